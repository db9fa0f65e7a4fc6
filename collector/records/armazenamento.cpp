#include "collector/records/armazenamento.h"

#include "collector/core/coletor.h"
#include "collector/core/eventos.h"
#include "collector/extensions/ramais_hooks.h"
#include "collector/records/arquivo_texto.h"
#include "collector/records/digestos.h"
#include "collector/records/ligtmp.h"
#include "collector/records/monitor.h"
#include "platform/pasta_programa.h"
#include "platform/relogio.h"

#include <QDebug>
#include <QLocale>

namespace kolvane {
namespace {

// The table name is the one part of the statement that cannot be bound: only these four.
bool tabelaArquivoValida(const QString& t) {
    return t == QLatin1String("LIGORI") || t == QLatin1String("LIGREC") || t == QLatin1String("LIGNATE") ||
           t == QLatin1String("L_AATEND");
}

QDateTime momentoChamada(const CallRecord& r) {
    QTime t = QTime::fromString(r.hora, QStringLiteral("hh:mm:ss"));
    if (!t.isValid())
        t = QTime(0, 0);
    return QDateTime(r.data, t);
}

// Texts are cut to their column sizes, as the fixed-size columns of the shared tables expect.
QString coluna(const QString& s, int tamanho) {
    return s.left(tamanho);
}

// One row and, for a binary ticket, its digest, in one transaction with a forced flush. A digest
// already there means the row committed before: nothing is written and *repetido is set.
bool insereComDigesto(Coletor& c, Base base, const QString& tabela, const QString& sql,
                      const QVariantList& valores, bool* repetido, QString* erro) {
    *repetido = false;
    const QString& digesto = c.reg.Digesto;
    if (digesto.isEmpty())
        return c.db.executa(base, sql, valores, erro);
    bool& pronto = c.reg.DigestosProntos[base == Base::Dados ? 0 : 1];
    if (!pronto)
        pronto = CriaDigestos(c.db, base, erro);
    Transacao t(c.db, base);
    const Reserva r = ReservaDigesto(t, digesto, tabela, Agora());
    if (r == Reserva::Repetida) {
        *repetido = true;
        return true;
    }
    if (r == Reserva::Falhou || !t.executa(sql, valores, erro) || !t.confirma(erro)) {
        if (erro && erro->isEmpty())
            *erro = t.erro();
        pronto = false; // a database replaced or restored: the table is made again next time
        return false;
    }
    return true;
}

} // namespace

QString TextoCodigo(const CallRecord& r) {
    if (r.codconta < 128)
        return QStringLiteral("%1").arg(int(r.codconta), 2, 10, QLatin1Char('0'));
    if (r.tipo >= 50 && r.categoria != 0)
        return QStringLiteral("%1").arg(int(r.categoria), 2, 10, QLatin1Char('0'));
    return QStringLiteral("  ");
}

QString TextoValor(double valor) {
    QString s = QString::number(valor, 'f', 2);
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    s.remove(QLatin1Char(' '));
    return s;
}

QString FormataValor(double valor) {
    QString s = QString::number(valor, 'f', 2);
    s.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return s;
}

int TipoArquivo(int tipo) {
    return tipo >= 50 ? tipo - 50 : tipo;
}

QString ArquivoRecuperacao(const QDate& dia) {
    return caminho(QStringLiteral("DADOS/RBK-") + dia.toString(QStringLiteral("MMyyyy")) +
                   QStringLiteral(".DAT"));
}

QString LinhaRecuperacao(const CallRecord& r, int marcador, const QDateTime& momento) {
    const QChar sp(QLatin1Char(' '));
    QString l = momento.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + QStringLiteral("-> ");
    l += QString::number(marcador) + sp + r.opera + sp + r.tronco + sp + AlinhaDireita(r.ramal, 5) + sp;
    l += CompletaDireita(r.ndisc.trimmed(), 20) + sp;
    l += QStringLiteral("%1").arg(int(r.codconta), 2, 16, QLatin1Char('0')).toUpper() + sp;
    l += r.hora + sp + r.dura + sp + r.data.toString(QStringLiteral("dd/MM/yyyy")) + sp;
    l += QStringLiteral("%1").arg(int(r.tipo), 2, 10, QLatin1Char('0')) + sp;
    l += FormataValor(r.valor) + sp + r.destino;
    return l;
}

bool ArmazenaArquivoTabela(Coletor& c, const QString& tabela, bool bilheteTexto) {
    VerificaMeiaNoite(c);
    const CallRecord& r = c.reg.Registro;
    bool ok = false;
    QString erro;
    c.reg.ArquivoRepetido = false;
    if (tabelaArquivoValida(tabela)) {
        const QString sql =
            QStringLiteral("INSERT INTO %1 (tronco, ramal, ndisc, hora, dura, data, valor, tipo, "
                           "codigo, opera, codage, codpre, opdisc, pulsos) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(tabela);
        ok = insereComDigesto(c, Base::Bilhetes, tabela, sql,
                              {coluna(r.tronco, 2), coluna(r.ramal, 5), coluna(r.ndisc, 20), momentoChamada(r),
                               coluna(r.dura, 8), r.data, TextoValor(r.valor).toDouble(), TipoArquivo(r.tipo),
                               TextoCodigo(r), coluna(r.opera, 2), r.codage, r.codpre, int(r.opdisc), r.pulsos},
                              &c.reg.ArquivoRepetido, &erro);
    } else {
        erro = QStringLiteral("tabela desconhecida: ") + tabela;
    }
    // The row and its follow-ups were done by the life that committed it.
    if (c.reg.ArquivoRepetido)
        return true;
    if (!ok) {
        const QString recuperacao = ArquivoRecuperacao(Hoje());
        AnexaLinhaTexto(recuperacao, LinhaRecuperacao(r, bilheteTexto ? 1 : 0, Agora()));
        GravacaoFalhou(Base::Bilhetes, tabela, erro, recuperacao); // said once, not per call
    } else {
        GravacaoFeita(Base::Bilhetes);
    }
    if (tabela == QLatin1String("LIGORI")) {
        if (ok && c.cfg.ColetaAtiva)
            AtualizaCreditoRamal(c);
        if (c.cfg.PostoServico)
            CobraCabine(c);
    }
    return ok;
}

void ArmazenaArquivo(Coletor& c, const QString& tabela, bool bilheteTexto) {
    ArmazenaArquivoTabela(c, tabela, bilheteTexto);
}

int ArmazenaLigTmp(Coletor& c, bool /*bilheteTexto*/) {
    VerificaMeiaNoite(c);
    const CallRecord& r = c.reg.Registro;
    EstadoMonitor& m = c.reg.monitor;
    const qint64 sequencia = m.Sequencia + 1;
    QString erro;
    bool repetido = false;
    const bool ok = insereComDigesto(
        c, Base::Dados, QStringLiteral("LIGTMP"),
        QStringLiteral(
            "INSERT INTO LIGTMP (SEQUEN, TRONCO, RAMAL, NDISC, HORA, DURA, DATA, VALOR, TIPO, CODIGO, "
            "DESTINO, OPERA, CLASSE, TEMDEST, CODAGE, CODPRE, OPDISC, PULSOS, DATASIS) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {qlonglong(sequencia), coluna(r.tronco, 2), coluna(r.ramal, 5), coluna(r.ndisc, 20),
         momentoChamada(r), coluna(r.dura, 8), r.data, TextoValor(r.valor).toDouble(), int(r.tipo),
         TextoCodigo(r), coluna(r.destino, 25), coluna(r.opera, 2), coluna(r.classe, 5), false, r.codage,
         r.codpre, int(r.opdisc), r.pulsos, Hoje()},
        &repetido, &erro);
    c.reg.LigTmpRepetido = repetido;
    // Already in LIGTMP, so already in the grid that start-up refilled from it.
    if (repetido)
        return -1;
    m.Sequencia = sequencia;
    if (!ok)
        GravacaoFalhou(Base::Dados, QStringLiteral("LIGTMP"), erro);
    else
        GravacaoFeita(Base::Dados);
    return AdicionaLinhaGrade(c);
}

} // namespace kolvane
