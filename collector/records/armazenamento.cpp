#include "collector/records/armazenamento.h"

#include "collector/core/eventos.h"
#include "collector/records/arquivo_texto.h"
#include "collector/records/digestos.h"
#include "collector/records/ligtmp.h"
#include "collector/records/monitor.h"
#include "collector/records/pendentes_ligtmp.h"
#include "collector/records/registrador.h"
#include "platform/pasta_programa.h"
#include "platform/relogio.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSaveFile>

namespace kolvane {
namespace {

// The table name is the one part of the statement that cannot be bound: only these four.
bool tabelaArquivoValida(const QString& t) {
    return t == QLatin1String("LIGORI") || t == QLatin1String("LIGREC") || t == QLatin1String("LIGNATE") ||
           t == QLatin1String("L_AATEND");
}

// "hh:mm:ss" as the decoders write it, read without the general parser (it ran twice per call);
// anything else goes to QTime::fromString.
QTime horaChamada(const QString& hora) {
    if (hora.size() == 8 && hora[2] == QLatin1Char(':') && hora[5] == QLatin1Char(':')) {
        int v[3];
        bool ok = true;
        for (int i = 0; i < 3 && ok; ++i) {
            const char16_t a = hora[3 * i].unicode(), b = hora[3 * i + 1].unicode();
            ok = a >= u'0' && a <= u'9' && b >= u'0' && b <= u'9';
            v[i] = (a - u'0') * 10 + (b - u'0');
        }
        if (ok && v[0] < 24 && v[1] < 60 && v[2] < 60)
            return QTime(v[0], v[1], v[2]);
    }
    return QTime::fromString(hora, QStringLiteral("hh:mm:ss"));
}

QDateTime momentoChamada(const CallRecord& r) {
    QTime t = horaChamada(r.hora);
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
// `junto`, when given, writes more in the same transaction after the row (the call's charges).
bool insereComDigesto(Registrador& c, Base base, const QString& tabela, const QString& sql,
                      const QVariantList& valores, const QString& digesto, bool* repetido, QString* erro,
                      const std::function<bool(Transacao&)>& junto = {}) {
    *repetido = false;
    if (digesto.isEmpty() && !junto)
        return c.db.executa(base, sql, valores, erro);
    if (digesto.isEmpty()) {
        Transacao t(c.db, base);
        if (t.executa(sql, valores, erro) && junto(t) && t.confirma(erro))
            return true;
        if (erro && erro->isEmpty())
            *erro = t.erro();
        return false;
    }
    bool& pronto = c.reg.DigestosProntos[base == Base::Dados ? 0 : 1];
    if (!DigestosProntos(c, base, erro))
        return false;
    Transacao t(c.db, base);
    const Reserva r = ReservaDigesto(t, digesto, tabela, Agora());
    if (r == Reserva::Repetida) {
        *repetido = true;
        return true;
    }
    if (r == Reserva::Falhou || !t.executa(sql, valores, erro) || (junto && !junto(t)) || !t.confirma(erro)) {
        if (erro && erro->isEmpty())
            *erro = t.erro();
        pronto = false; // a database replaced or restored: the table is made again next time
        return false;
    }
    return true;
}

} // namespace

bool DigestosProntos(Registrador& c, Base base, QString* erro) {
    bool& pronto = c.reg.DigestosProntos[base == Base::Dados ? 0 : 1];
    if (!pronto)
        pronto = CriaDigestos(c.db, base, erro);
    return pronto;
}

QString InsercaoArquivo(const QString& tabela) {
    if (!tabelaArquivoValida(tabela))
        return {};
    // Built once per table: the text is also the key of its prepared statement.
    static const auto sql = [](const char* t) {
        return QStringLiteral(
                   "INSERT INTO %1 (tronco, ramal, ndisc, hora, dura, data, valor, tipo, codigo, opera, "
                   "codage, codpre, opdisc, pulsos) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(QLatin1String(t));
    };
    static const QString ori = sql("LIGORI"), rec = sql("LIGREC"), nate = sql("LIGNATE"),
                         aatend = sql("L_AATEND");
    if (tabela == QLatin1String("LIGORI"))
        return ori;
    if (tabela == QLatin1String("LIGREC"))
        return rec;
    return tabela == QLatin1String("LIGNATE") ? nate : aatend;
}

QVariantList ValoresArquivo(const CallRecord& r) {
    return {coluna(r.tronco, 2),
            coluna(r.ramal, 5),
            coluna(r.ndisc, 20),
            momentoChamada(r),
            coluna(r.dura, 8),
            r.data,
            TextoValor(r.valor).toDouble(),
            TipoArquivo(r.tipo),
            TextoCodigo(r),
            coluna(r.opera, 2),
            r.codage,
            r.codpre,
            int(r.opdisc),
            r.pulsos};
}

static void anotaRecuperacao(const CallRecord& r, const QString& tabela, bool bilheteTexto,
                             const QString& erro, ResultadoArquivo* res) {
    const QString recuperacao = ArquivoRecuperacao(Hoje());
    // The only copy of the call until it is replayed: on disk before the block is acknowledged.
    QString erroArquivo;
    const bool anotada = AnexaLinhaTexto(recuperacao, LinhaRecuperacao(r, bilheteTexto ? 1 : 0, Agora()), {},
                                         true, &erroArquivo);
    if (!anotada) {
        res->guardado = false;
        res->causa = QStringLiteral("DBBilhetes recusou a ligação (%1) e o log de recuperação "
                                    "não foi gravado (%2)")
                         .arg(erro.simplified(), erroArquivo);
    }
    // Said once, not per call; only lines really written are counted.
    GravacaoFalhou(Base::Bilhetes, tabela, erro, anotada ? recuperacao : QString());
}

Cobranca CobrancaDoRegistro(Registrador& c, const CallRecord& r, bool credito, bool cabine) {
    const auto& preparo = c.reg.Ganchos.CobrancaDoRegistro;
    return (credito || cabine) && preparo ? preparo(r, credito, cabine) : Cobranca{};
}

bool CobraUmaVez(Transacao& t, const QString& digesto, const Cobranca& p, bool* feita) {
    *feita = false;
    if (!p.devida)
        return true;
    if (!digesto.isEmpty()) {
        const Reserva r = ReservaDigesto(t, QStringLiteral("C:") + digesto, QStringLiteral("ramal"), Agora());
        if (r == Reserva::Falhou)
            return false;
        if (r == Reserva::Repetida)
            return true;
    }
    *feita = true;
    return p.escreve(t);
}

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

ResultadoArquivo ArmazenaArquivo(Registrador& c, const CallRecord& r, const QString& tabela,
                                 bool bilheteTexto, const QString& digesto) {
    VerificaMeiaNoite(c);
    ResultadoArquivo res;
    QString erro;
    bool ok = false;
    const QString sql = InsercaoArquivo(tabela);
    if (!sql.isEmpty()) {
        ok = insereComDigesto(c, Base::Bilhetes, tabela, sql, ValoresArquivo(r), digesto, &res.repetido,
                              &erro);
    } else {
        erro = QStringLiteral("tabela desconhecida: ") + tabela;
    }
    res.gravado = ok && !res.repetido;
    // Credit and cabin follow the archive row: charged with the LIGTMP row, once (a row from an
    // earlier life may still owe them). A call sent to the recovery log is charged when replayed.
    res.cobrancaDevida = ok && tabela == QLatin1String("LIGORI");
    if (res.repetido)
        return res;
    if (!ok)
        anotaRecuperacao(r, tabela, bilheteTexto, erro, &res);
    else
        GravacaoFeita(Base::Bilhetes);
    return res;
}

const QString InsercaoLigTmp =
    QStringLiteral("INSERT INTO LIGTMP (SEQUEN, TRONCO, RAMAL, NDISC, HORA, DURA, DATA, VALOR, TIPO, CODIGO, "
                   "DESTINO, OPERA, CLASSE, TEMDEST, CODAGE, CODPRE, OPDISC, PULSOS, DATASIS) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

namespace {

// A database that refused a row is not asked again for the waiting rows before this many seconds.
constexpr int kEsperaReposicaoS = 10;

} // namespace

QVariantList ValoresLigTmp(const CallRecord& r, qint64 sequencia) {
    return {qlonglong(sequencia),
            coluna(r.tronco, 2),
            coluna(r.ramal, 5),
            coluna(r.ndisc, 20),
            momentoChamada(r),
            coluna(r.dura, 8),
            r.data,
            TextoValor(r.valor).toDouble(),
            int(r.tipo),
            TextoCodigo(r),
            coluna(r.destino, 25),
            coluna(r.opera, 2),
            coluna(r.classe, 5),
            false,
            r.codage,
            r.codpre,
            int(r.opdisc),
            r.pulsos,
            Hoje()};
}

ResultadoLigTmp ArmazenaLigTmp(Registrador& c, const CallRecord& r, const QString& digesto, bool devida) {
    VerificaMeiaNoite(c);
    // Rows left from an outage are tried first: they are the older calls.
    CuidaPendentesLigTmp(c);
    ResultadoLigTmp res;
    EstadoMonitor& m = c.reg.monitor;
    const qint64 sequencia = m.Sequencia + 1;
    const QVariantList valores = ValoresLigTmp(r, sequencia);
    QString erro;
    const bool credito = devida && c.cfg.ColetaAtiva, cabine = devida && c.cfg.PostoServico;
    const Cobranca cobranca = CobrancaDoRegistro(c, r, credito, cabine);
    bool feita = false;
    const auto cobra = [&](Transacao& t) { return CobraUmaVez(t, digesto, cobranca, &feita); };
    bool ok = insereComDigesto(c, Base::Dados, QStringLiteral("LIGTMP"), InsercaoLigTmp, valores, digesto,
                               &res.repetido, &erro,
                               credito || cabine ? std::function<bool(Transacao&)>(cobra) : nullptr);
    // Already in LIGTMP, so already in the grid that start-up refilled from it; the charges of an
    // archive row written only now go alone.
    if (res.repetido) {
        if (cobranca.devida) {
            Transacao t(c.db, Base::Dados);
            if (cobra(t) && t.confirma(&erro)) {
                if (feita)
                    cobranca.avisa();
            } else {
                // Not acknowledged: the resent call finds both rows and tries the charges again.
                res.guardado = false;
                res.causa = QStringLiteral("DBDados recusou o crédito da ligação (%1)")
                                .arg((erro.isEmpty() ? t.erro() : erro).simplified());
                GravacaoFalhou(Base::Dados, QStringLiteral("ramal"), erro.isEmpty() ? t.erro() : erro);
            }
        }
        return res;
    }
    if (!ok) {
        // Kept for the database's return, with the charges it owes; the grid shows the call meanwhile.
        QString erroArquivo;
        if (GuardaPendenteLigTmp(LinhaPendenteLigTmp(valores, digesto, credito, cabine), &erroArquivo)) {
            c.reg.PendentesLigTmp = qMax(0, c.reg.PendentesLigTmp) + 1;
            c.reg.UltimaReposicao = Agora();
        } else {
            // Nowhere to keep it: the block is not acknowledged and the exchange sends the call again.
            res.guardado = false;
            res.causa =
                QStringLiteral("DBDados recusou a ligação (%1) e %2 não foi gravado (%3)")
                    .arg(erro.simplified(), QDir(pastaPrograma()).relativeFilePath(ArquivoPendentesLigTmp()),
                         erroArquivo);
            GravacaoFalhou(Base::Dados, QStringLiteral("LIGTMP"), erro);
            return res;
        }
        GravacaoFalhou(Base::Dados, QStringLiteral("LIGTMP"), erro);
    } else {
        if (feita)
            cobranca.avisa();
        GravacaoFeita(Base::Dados);
    }
    m.Sequencia = sequencia;
    res.linha = AdicionaLinhaGrade(c, r);
    return res;
}

ReposicaoLigTmp RepoePendentesLigTmp(Registrador& c) {
    ReposicaoLigTmp res;
    c.reg.UltimaReposicao = Agora();
    const QString nome = ArquivoPendentesLigTmp();
    QList<QByteArray> linhas;
    if (!LeLinhasArquivo(nome, &linhas, &res.erro)) {
        res.falhou = true;
        return res;
    }
    if (linhas.isEmpty()) {
        c.reg.PendentesLigTmp = 0;
        return res;
    }
    QByteArray restantes;
    int mantidas = 0;
    for (const QByteArray& bruta : linhas) {
        const QString linha = QString::fromUtf8(bruta).trimmed();
        if (linha.isEmpty())
            continue;
        if (res.falhou) {
            restantes += bruta.trimmed() + '\n';
            ++mantidas;
            continue;
        }
        QVariantList valores;
        QString digesto;
        bool credito = false, cabine = false;
        if (!LeLinhaPendenteLigTmp(linha, &valores, &digesto, &credito, &cabine)) {
            ++res.invalidas;
            continue;
        }
        // LIGTMP holds one day: an earlier day's call is in its archive table (or recovery log) only.
        if (valores.at(18).toDate() != Hoje()) {
            ++res.outroDia;
            continue;
        }
        bool repetido = false;
        const auto& preparo = c.reg.Ganchos.CobrancaDaLinha;
        const Cobranca cobranca =
            (credito || cabine) && preparo ? preparo(valores, credito, cabine) : Cobranca{};
        bool feita = false;
        const auto cobra = [&](Transacao& t) { return CobraUmaVez(t, digesto, cobranca, &feita); };
        if (!insereComDigesto(c, Base::Dados, QStringLiteral("LIGTMP"), InsercaoLigTmp, valores, digesto,
                              &repetido, &res.erro,
                              credito || cabine ? std::function<bool(Transacao&)>(cobra) : nullptr)) {
            res.falhou = true;
            restantes += bruta.trimmed() + '\n';
            ++mantidas;
            continue;
        }
        if (!repetido && feita)
            cobranca.avisa();
        ++(repetido ? res.jaGravadas : res.gravadas);
    }
    // Written whole and renamed over the old file: a crash leaves one or the other, and a row
    // written twice is recognised by its digest.
    if (mantidas == 0) {
        QFile::remove(nome);
    } else {
        QSaveFile s(nome);
        if (!s.open(QIODevice::WriteOnly) || s.write(restantes) != restantes.size() || !s.commit())
            qWarning("não foi possível regravar %s: %s", qPrintable(nome), qPrintable(s.errorString()));
    }
    c.reg.PendentesLigTmp = mantidas;
    if (res.gravadas + res.jaGravadas + res.outroDia + res.invalidas > 0) {
        QString texto = QStringLiteral("%1 ligação(ões) pendente(s) gravada(s) em LIGTMP").arg(res.gravadas);
        if (res.outroDia > 0)
            texto += QStringLiteral("; %1 de outro dia descartada(s)").arg(res.outroDia);
        if (res.invalidas > 0)
            texto += QStringLiteral("; %1 linha(s) ilegível(is) descartada(s)").arg(res.invalidas);
        if (mantidas > 0)
            texto += QStringLiteral("; %1 ainda pendente(s)").arg(mantidas);
        LogOperacao(texto);
    }
    if (!res.falhou && res.gravadas + res.jaGravadas > 0)
        GravacaoFeita(Base::Dados);
    return res;
}

void CuidaPendentesLigTmp(Registrador& c) {
    if (c.reg.PendentesLigTmp == 0)
        return;
    const QDateTime ultima = c.reg.UltimaReposicao;
    if (ultima.isValid() && ultima.secsTo(Agora()) < kEsperaReposicaoS && ultima <= Agora())
        return;
    RepoePendentesLigTmp(c);
}

} // namespace kolvane
