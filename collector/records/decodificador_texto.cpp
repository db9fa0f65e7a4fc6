/*
 * Decodes a printed ticket line by eating fixed-width fields from its front. DecodificaLinhaTexto
 * cleans the slot with MontaLinhaTexto, reads the fields in order through LeitorCampos and checks
 * them all before it writes to the record, so a refused line leaves the record cleared. The
 * direction comes from a leading "E", or from a blank number.
 */
#include "collector/records/decodificador_texto.h"

#include "collector/records/decodificador_binario.h"

namespace kolvane {

namespace {
// The line is consumed from the front as fields are read.
class LeitorCampos {
public:
    explicit LeitorCampos(QString linha) : resto_(std::move(linha)) {}
    QString le(int largura) {
        // Skipping blanks first lets a field start later than its column; the width is counted
        // from the first non-blank.
        pulaEspacos();
        const QString campo = resto_.left(largura);
        resto_.remove(0, campo.size());
        return campo;
    }
    QString espia(int largura) const { return resto_.left(largura); }
    void descarta(int largura) { resto_.remove(0, qMin<qsizetype>(largura, resto_.size())); }
    bool comecaCom(QChar c) const { return resto_.startsWith(c); }

private:
    void pulaEspacos() {
        qsizetype i = 0;
        while (i < resto_.size() && resto_.at(i) == QLatin1Char(' '))
            ++i;
        resto_.remove(0, i);
    }
    QString resto_;
};

// Only ever clears *ok, so one flag can gather the outcome of several calls. isDigit on both
// characters keeps out signs and blanks that toInt would take.
int doisDigitos(const QString& t, int posicao, bool* ok) {
    bool bom = false;
    const QString parte = t.mid(posicao, 2);
    const int v =
        parte.size() == 2 && parte.at(0).isDigit() && parte.at(1).isDigit() ? parte.toInt(&bom) : -1;
    if (!bom)
        *ok = false;
    return v;
}
} // namespace

bool HoraValida(const QString& texto) {
    if (texto.size() < 8)
        return false;
    bool ok = true;
    // Positions 2 and 5 are not looked at, so any separator passes.
    const int h = doisDigitos(texto, 0, &ok), m = doisDigitos(texto, 3, &ok), s = doisDigitos(texto, 6, &ok);
    return ok && h <= 23 && m <= 59 && s <= 59;
}

bool DataValida(const QString& texto) {
    if (texto.size() < 8)
        return false;
    bool ok = true;
    const int d = doisDigitos(texto, 0, &ok), m = doisDigitos(texto, 3, &ok), a = doisDigitos(texto, 6, &ok);
    return ok && d >= 1 && d <= 31 && m >= 1 && m <= 12 && a < 100;
}

QString MontaLinhaTexto(const QByteArray& slot) {
    QByteArray limpa;
    limpa.reserve(slot.size());
    for (char ch : slot)
        if (ch != '\0' && ch != '\r' && ch != '\n')
            limpa += ch;
    return QString::fromLatin1(limpa.left(62));
}

LinhaDecodificada DecodificaLinhaTexto(const QByteArray& slot, bool bilDCDTemE, const QDate& hoje,
                                       CallRecord& r) {
    r.limpa();
    LinhaDecodificada res;
    const QString linha = MontaLinhaTexto(slot);
    if (linha.size() <= 49)
        return res;

    LeitorCampos campos(linha);
    bool entrada = false;
    // An "E" in front of the trunk field is dropped here; one inside it, as in "E05", is handled
    // after the read and leaves "05".
    if (campos.comecaCom(QLatin1Char('E'))) {
        entrada = true;
        campos.descarta(1);
    }
    QString tronco = campos.le(3).trimmed();
    if (tronco.startsWith(QLatin1Char('E'))) {
        entrada = true;
        tronco = tronco.mid(1, 2);
    } else {
        tronco = tronco.left(2);
    }
    if (tronco.startsWith(QLatin1Char(':')) || tronco == QLatin1String("R0"))
        return res;
    QString ramal = campos.le(5).trimmed();
    if (ramal.startsWith(QLatin1Char('R')))
        ramal.remove(0, 1);

    QString numero;
    if (entrada) {
        // The blanks are left unread, since the next le skips them anyway.
        if (campos.espia(16).trimmed().isEmpty())
            numero = QString(16, QLatin1Char(' '));
        else
            numero = campos.le(17);
    } else if (!campos.espia(17).trimmed().isEmpty() || bilDCDTemE) {
        numero = campos.le(17);
    } else {
        // Without an "E" and without bilDCDTemE, a blank number is what marks the call as
        // incoming.
        numero = QString(20, QLatin1Char(' '));
        campos.descarta(17);
        entrada = true;
    }
    // Brings the 17 characters read to the record's 20.
    numero = (numero + QString(9, QLatin1Char(' '))).left(20);

    const QString inicio = campos.le(8);
    QString duracao = campos.le(8).trimmed();
    // A duration printed without its seconds is completed: "00:01:" becomes "00:01:00". Anything
    // still short of eight characters is refused below.
    if (duracao.size() < 8)
        duracao = (duracao + QStringLiteral("00")).left(8);
    const QString data = campos.le(8);

    if (tronco.size() != 2 || ramal.size() < 2 || numero.isEmpty() || inicio.size() != 8 ||
        !HoraValida(inicio) || duracao.size() != 8 || !HoraValida(duracao) || data.size() != 8 ||
        !DataValida(data))
        return res;
    // The operator, "OP" or "CR", is booked as extension 9; other texts must be a number in
    // 1..65535.
    int ramalnum = 9;
    if (ramal != QLatin1String("OP") && ramal != QLatin1String("CR")) {
        bool ok = false;
        ramalnum = ramal.toInt(&ok);
        if (!ok || ramalnum <= 0 || ramalnum > 0xFFFF)
            return res;
    }

    r.tronco = tronco;
    r.ramalnum = uint16_t(ramalnum);
    // Written from the number, so leading zeros are lost: "0123" is stored as "123".
    r.ramal = QString::number(ramalnum);
    r.ndisc = numero;
    r.data = DataLigacao(data.left(2).toInt(), data.mid(3, 2).toInt(), data.mid(6, 2).toInt(), hoje);
    r.hora = inicio;
    r.dura = duracao;
    r.tipo = 8;
    r.codconta = 128;
    r.categoria = 0;
    res.valida = true;
    res.entrada = entrada;
    return res;
}

} // namespace kolvane
