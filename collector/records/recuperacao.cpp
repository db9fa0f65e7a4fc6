/*
 * Turns a line of the recovery log back into a call and stores it once in its archive table.
 * LeLinhaRecuperacao parses the line, TabelaRecuperacao picks the table, and the BancoDados form
 * of RepoeLinhaRecuperacao commits the row together with the line's digest in Base::Bilhetes. The
 * Registrador form runs that first, then charges an outgoing call in Base::Dados in a second
 * transaction. As the two commits are separate, the charge goes through its own once-only step
 * with the same digest, so a replay can finish what an earlier one left undone.
 */
#include "collector/records/recuperacao.h"

#include "collector/records/armazenamento.h"
#include "collector/records/digestos.h"
#include "collector/records/registrador.h"
#include "platform/relogio.h"

#include <QRegularExpression>
#include <QSqlError>

namespace kolvane {

bool LeLinhaRecuperacao(const QString& linha, CallRecord* r, int* marcador) {
    static const QRegularExpression re(QStringLiteral(
        R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d-> ([01]) (.*) ([0-9A-F]{2}) (\d\d:\d\d:\d\d) (\d\d:\d\d:\d\d) )"
        R"((\d\d/\d\d/\d{4}) (\d{2,3}) (-?\d+[.,]\d\d)(?: (.*))?$)"));
    QString l = linha;
    while (l.endsWith(QLatin1Char('\r')) || l.endsWith(QLatin1Char('\n')))
        l.chop(1);
    const QRegularExpressionMatch m = re.match(l);
    if (!m.hasMatch())
        return false;
    // The middle is opera, then trunk (2), extension (5, right-aligned) and number (20).
    const QString meio = m.captured(2);
    // The fields are found from the right, since only opera has no fixed width. With a 2-character
    // opera the middle has 32 characters: opera at 0, trunk at 3, extension at 6, number at 12,
    // and the separating spaces at 2, 5 and 11.
    if (meio.size() < 30 || meio.at(meio.size() - 21) != QLatin1Char(' ') ||
        meio.at(meio.size() - 27) != QLatin1Char(' ') || meio.at(meio.size() - 30) != QLatin1Char(' '))
        return false;
    // The pattern checks digits only, so 31/02/2024 gets this far and is refused here, with *r
    // still untouched.
    const QDate data = QDate::fromString(m.captured(6), QStringLiteral("dd/MM/yyyy"));
    if (!data.isValid())
        return false;
    CallRecord c;
    c.limpa();
    c.opera = meio.left(meio.size() - 30);
    c.tronco = meio.mid(meio.size() - 29, 2);
    c.ramal = meio.mid(meio.size() - 26, 5).trimmed();
    c.ndisc = meio.right(20);
    c.codconta = uint8_t(m.captured(3).toInt(nullptr, 16));
    c.hora = m.captured(4);
    c.dura = m.captured(5);
    c.data = data;
    c.tipo = uint8_t(m.captured(7).toInt());
    QString valor = m.captured(8);
    valor.replace(QLatin1Char(','), QLatin1Char('.'));
    c.valor = valor.toDouble();
    c.destino = m.captured(9);
    // Outgoing numbers are stored padded, as the decoder leaves them; incoming ones trimmed.
    if (c.tipo >= 50)
        c.ndisc = c.ndisc.trimmed();
    if (marcador)
        *marcador = m.captured(1).toInt();
    *r = c;
    return true;
}

QString TabelaRecuperacao(const CallRecord& r) {
    // The type is tested first, so an outgoing call whose extension reads NATD still goes to
    // LIGORI.
    if (r.tipo < 50)
        return QStringLiteral("LIGORI");
    if (r.ramal == QLatin1String("NATD"))
        return QStringLiteral("LIGNATE");
    if (r.ramal == QLatin1String("IDASS"))
        return QStringLiteral("L_AATEND");
    return QStringLiteral("LIGREC");
}

Reposicao RepoeLinhaRecuperacao(BancoDados& db, const QString& linha, QString* erro, bool* cobrar) {
    if (cobrar)
        *cobrar = false;
    CallRecord r;
    if (!LeLinhaRecuperacao(linha, &r))
        return Reposicao::Invalida;
    const QString tabela = TabelaRecuperacao(r);
    if (!CriaDigestos(db, Base::Bilhetes, erro))
        return Reposicao::Falhou;
    // An hour that is no real time, such as 25:00:00, does not refuse the line: the call is stored
    // at midnight of its date.
    QTime t = QTime::fromString(r.hora, QStringLiteral("hh:mm:ss"));
    const QDateTime momento(r.data, t.isValid() ? t : QTime(0, 0));
    Transacao tr(db, Base::Bilhetes);
    const Reserva reserva = ReservaDigesto(tr, DigestoLinhaRecuperacao(linha), tabela, Agora());
    if (reserva == Reserva::Falhou) {
        if (erro)
            *erro = tr.erro();
        return Reposicao::Falhou;
    }
    // An earlier replay committed this digest but may have stopped before the charge, so the
    // caller is told to try it; CobraUmaVez settles whether it is still owed.
    if (reserva == Reserva::Repetida) {
        if (cobrar)
            *cobrar = true;
        return Reposicao::JaGravada;
    }
    // The table name comes from TabelaRecuperacao: one of four fixed names.
    QSqlQuery q = tr.consulta(QStringLiteral("SELECT 1 FROM %1 WHERE tronco = ? AND ramal = ? AND "
                                             "TRIM(ndisc) = ? AND hora = ? AND dura = ?")
                                  .arg(tabela),
                              {r.tronco, r.ramal, r.ndisc.trimmed(), momento, r.dura});
    if (!q.isActive()) {
        if (erro)
            *erro = q.lastError().text();
        return Reposicao::Falhou;
    }
    const bool existe = q.next();
    q.finish();
    if (!existe &&
        !tr.executa(
            QStringLiteral("INSERT INTO %1 (tronco, ramal, ndisc, hora, dura, data, valor, tipo, codigo, "
                           "opera, codage, codpre, opdisc, pulsos) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(tabela),
            {r.tronco.left(2), r.ramal.left(5), r.ndisc.left(20), momento, r.dura.left(8), r.data,
             TextoValor(r.valor).toDouble(), TipoArquivo(r.tipo), TextoCodigo(r), r.opera.left(2), 0, 0, 0,
             0},
            erro))
        return Reposicao::Falhou;
    // Reached also when the call was already in the table: the digest alone is then committed, and
    // later replays of the line stop at the reservation.
    if (!tr.confirma(erro))
        return Reposicao::Falhou;
    if (cobrar)
        *cobrar = !existe;
    return existe ? Reposicao::JaGravada : Reposicao::Gravada;
}

Reposicao RepoeLinhaRecuperacao(Registrador& c, const QString& linha, QString* erro) {
    bool cobrar = false;
    const Reposicao r = RepoeLinhaRecuperacao(c.db, linha, erro, &cobrar);
    CallRecord chamada;
    if (!cobrar || !LeLinhaRecuperacao(linha, &chamada) ||
        TabelaRecuperacao(chamada) != QLatin1String("LIGORI") || !c.db.conectado(Base::Dados))
        return r;
    const bool credito = c.cfg.ColetaAtiva, cabine = c.cfg.PostoServico;
    if (!credito && !cabine)
        return r;
    if (!CriaDigestos(c.db, Base::Dados, erro))
        return Reposicao::Falhou;
    const Cobranca p = CobrancaDoRegistro(c, chamada, credito, cabine);
    Transacao t(c.db, Base::Dados);
    bool feita = false;
    // A failure here leaves the archive row committed, yet answers Falhou so that the line is
    // replayed; the reservation then finds the digest, sets cobrar and leads back to this charge.
    if (!CobraUmaVez(t, DigestoLinhaRecuperacao(linha), p, &feita) || !t.confirma(erro)) {
        if (erro && erro->isEmpty())
            *erro = t.erro();
        return Reposicao::Falhou;
    }
    // The notice waits for the commit, so it does not tell of a charge that was rolled back.
    if (feita)
        p.avisa();
    return r;
}

} // namespace kolvane
