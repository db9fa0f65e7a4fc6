/*
 * Writes the link's traffic as readable text records, one daily file per kind of trace. Each
 * tracer returns at once when its configuration switches are off; otherwise it builds a heading,
 * adds the bytes through HexTrace and passes the record to acrescenta, which does the file work.
 * No file or position is kept between records, so the first record after midnight goes to the new
 * day's file.
 */
#include "collector/link/trace.h"

#include "collector/link/comunicador.h"
#include "collector/link/quadro_cti.h"
#include "platform/pasta_programa.h"
#include "platform/relogio.h"

#include <QFile>

namespace kolvane {

namespace {

void acrescenta(const QString& prefixo, const QString& sufixo, const QString& texto) {
    const QString nome = prefixo + Agora().toString(QStringLiteral("ddMMyy")) + sufixo;
    QFile f(caminho(nome));
    // A file that does not open loses the record in silence, and the link carries on. Text mode is
    // not asked for, so the line ends are written exactly as given.
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(texto.toLatin1());
}

QString hora() {
    return Agora().toString(QStringLiteral("hh:mm:ss zzz"));
}
// Three digits are a minimum, not a limit: 7 gives 007 and 1234 stays whole.
QString tres(int n) {
    return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

} // namespace

QString HexTrace(const QByteArray& bytes, int porLinha, int recuo) {
    QString s;
    for (int i = 0; i < bytes.size(); ++i) {
        // The break comes before a byte, so no line is left empty at the end: 45 bytes at 20 a
        // line give 20, 20 and 5. `porLinha` divides here and must not be zero.
        if (i > 0 && i % porLinha == 0)
            s += QStringLiteral("\r\n") + QString(recuo, QLatin1Char(' '));
        s += QStringLiteral("%1 ").arg(uint8_t(bytes[i]), 2, 16, QLatin1Char('0')).toUpper();
    }
    return s;
}

void TraceEnviado(Comunicador& c, const QByteArray& quadro) {
    if (!c.cfg.Monitora)
        return;
    const QString n = tres(int(quadro.size()));
    // The trace is read by whoever looks at the folder: the CTI password stays out of it.
    const QByteArray mostrado = c.cfg.ViaZUNI ? SemSenhaCTI(quadro) : quadro;
    // The indent of 15 is the width of "TX (012/012)-> ", which lines up the continuation lines
    // under the first byte.
    acrescenta(QStringLiteral("C"), QStringLiteral(".TXT"),
               QStringLiteral("\r\n") + hora() + QStringLiteral("\r\nTX (") + n + QLatin1Char('/') + n +
                   QStringLiteral(")-> ") + HexTrace(mostrado, 20, 15) + QStringLiteral("\r\n"));
}

void TraceRecebido(Comunicador& c, const QByteArray& recebido, int esperado) {
    if (!c.cfg.Monitora && !c.cfg.EMonitor)
        return;
    QString t = QStringLiteral("\r\n");
    if (c.cfg.EMonitor)
        t += Agora().toString(QStringLiteral("dd/MM/yy hh:mm:ss zzz")) + QStringLiteral("\r\n");
    // Received length first, expected second: "RX (005/008)" shows an answer cut short by three
    // bytes.
    t += QStringLiteral("RX (") + tres(int(recebido.size())) + QLatin1Char('/') + tres(esperado) +
         QStringLiteral(")-> ") + HexTrace(recebido, 20, 15) + QStringLiteral("\r\n");
    acrescenta(QStringLiteral("C"), QStringLiteral(".TXT"), t);
}

void TraceNaoRecebido(Comunicador& c) {
    if (!c.cfg.Monitora && !c.cfg.EMonitor)
        return;
    acrescenta(QStringLiteral("C"), QStringLiteral(".TXT"), QStringLiteral("\r\nRX: nao recebido bloco\r\n"));
}

void TraceZUNI(Comunicador& c, const QByteArray& mensagem) {
    if (!c.cfg.Monitora)
        return;
    acrescenta(QStringLiteral("C"), QStringLiteral("-ZUNI.TXT"),
               QStringLiteral("\r\n") + hora() + QStringLiteral("\r\nRX: ") + HexTrace(mensagem, 20, 4) +
                   QStringLiteral("\r\n"));
}

void TraceBRX(Comunicador& c, const QByteArray& pedaco, int contagem) {
    if (!c.cfg.LogRx)
        return;
    QString t;
    // Only the chunk that finds the reception empty gets the time; the following ones continue its
    // record.
    if (contagem == 0)
        t += hora() + QStringLiteral("\r\n");
    t += tres(int(pedaco.size())) + QLatin1Char(' ') + tres(contagem) + QStringLiteral("-> ") +
         HexTrace(pedaco, 20, 10) + QStringLiteral("\r\n");
    acrescenta(QStringLiteral("BRX"), QStringLiteral(".TXT"), t);
}

void TraceSYN(Comunicador& c, const QByteArray& buffer) {
    if (!c.cfg.MonitoraSincronismo)
        return;
    acrescenta(QStringLiteral("SYN"), QStringLiteral(".TXT"),
               hora() + QStringLiteral("\r\n") + tres(int(buffer.size())) + QStringLiteral("-> ") +
                   HexTrace(buffer, 20, 6) + QStringLiteral("\r\n"));
}

} // namespace kolvane
