/*
 * Fills the call monitor's grid and decides what its cells hold. New calls and rows read back from
 * the day's table go through two parallel conversions into the same cells, and the phone number is
 * masked by a function installed in the grid. The secrecy and sub-system lists have to be loaded
 * first, because the conversions and the mask read them from the shared monitor state, which also
 * holds the running sequence number.
 */
#include "collector/records/monitor.h"

#include "collector/core/carrega_configuracao.h"
#include "collector/records/armazenamento.h"
#include "collector/records/ligtmp.h"
#include "collector/records/registrador.h"
#include "collector/records/sigilo.h"
#include "platform/espera.h"

#include <QSqlQuery>

namespace kolvane {
namespace {

// A failed query is not active, so it yields an empty list.
QStringList leLista(Registrador& c, const QString& sql, const QVariantList& parametros) {
    QStringList r;
    QSqlQuery q = c.db.consulta(Base::Dados, sql, parametros);
    while (q.isActive() && q.next())
        r << q.value(0).toString().trimmed();
    return r;
}

bool identificadaPorAgenda(const Registrador& c, int codage, bool entrada) {
    return codage > 0 && ((entrada && c.reg.monitor.IdRecebida) || (!entrada && c.reg.monitor.IdOriginada));
}

} // namespace

// The lists are replaced, not extended, so this can be called again to refresh them.
void CarregaListasSigilo(Registrador& c) {
    EstadoMonitor& m = c.reg.monitor;
    m.NumerosSigilosos =
        leLista(c, QStringLiteral("SELECT gen_descri FROM generica WHERE gen_tipo = ? AND gen_bloq = ?"),
                {QStringLiteral("2"), QStringLiteral("1")});
    m.RamaisSigilo = leLista(c, QStringLiteral("SELECT rml_ramal FROM ramal WHERE rml_sigilo = ?"), {true});
    m.RamaisSubSistema.clear();
    m.SubSistemaComCodigo.clear();
    QSqlQuery q = c.db.consulta(Base::Dados, QStringLiteral("SELECT sub_ramal, sub_codigo FROM sub_sistem"));
    while (q.isActive() && q.next()) {
        const QString ramal = q.value(0).toString().trimmed();
        m.RamaisSubSistema << ramal;
        // New calls are matched against the whole extension list, rows read back only against this
        // set of extensions with a code above 0.
        if (q.value(1).toInt() > 0)
            m.SubSistemaComCodigo.insert(ramal);
    }
    const ArquivoIni ini = Tarvel();
    m.IdOriginada = ini.leBooleano(QStringLiteral("KOLVANE"), QStringLiteral("IdOriginada"), true);
    m.IdRecebida = ini.leBooleano(QStringLiteral("KOLVANE"), QStringLiteral("IdRecebida"), true);
    ConfiguraMascaraGrade(c);
}

QString TelefoneExibido(const Registrador& c, const QString& numero, const QString& ramal,
                        const QString& classe, bool entrada) {
    // AplicaSigilo changes its first argument, so it is given a copy and the caller's number stays
    // whole.
    QString n = numero;
    AplicaSigilo(n, ramal, classe, c.cfg.SigiloRelatorios, entrada, MascarasDe(c.cfg),
                 c.reg.monitor.NumerosSigilosos, c.reg.monitor.RamaisSigilo);
    return n;
}

void ConfiguraMascaraGrade(Registrador& c) {
    // The lambda holds c by reference, so c must outlive the grid's use of the mask.
    c.reg.monitor.Grade.DefineMascara(
        [&c](const QString& numero, const QString& ramal, const QString& classe, bool entrada) {
            // While the program closes the lists are being released: the number is shown as is.
            if (c.est.Encerrando || c.est.FechamentoEmCurso)
                return numero;
            return TelefoneExibido(c, numero, ramal, classe, entrada);
        });
}

// "dd/MM/yy" without the general formatter, which took a third of a grid row.
static QString dataCurta(const QDate& d) {
    if (!d.isValid() || d.year() < 0)
        return d.toString(QStringLiteral("dd/MM/yy"));
    const int v[3] = {d.day(), d.month(), d.year() % 100};
    // The slashes come from the fill, and the loop overwrites the digit pairs at 0, 3 and 6. For 5
    // March 2024 the values 5, 3 and 24 give "05/03/24".
    QString s(8, QLatin1Char('/'));
    for (int i = 0; i < 3; ++i) {
        s[3 * i] = QLatin1Char(char('0' + v[i] / 10));
        s[3 * i + 1] = QLatin1Char(char('0' + v[i] % 10));
    }
    return s;
}

GradeLigacoes::Linha LinhaDoRegistro(const Registrador& c, const CallRecord& r, qint64 sequencia) {
    GradeLigacoes::Linha l;
    const bool entrada = r.tipo >= 50;
    l[ColSeq] = QString::number(sequencia);
    l[ColTp] = entrada ? QStringLiteral("E") : QStringLiteral("S");
    l[ColData] = dataCurta(r.data);
    l[ColHora] = r.hora;
    l[ColTrc] = r.tronco;
    l[ColRamal] = r.ramal;
    l[ColOp] = r.opera;
    l[ColTelefone] = r.ndisc;
    l[ColDuracao] = r.dura;
    // The code goes under ColCat for an incoming call (type 50 and up) and under ColCod for an
    // outgoing one; the other cell stays empty.
    l[entrada ? ColCat : ColCod] = TextoCodigo(r);
    l[ColClasse] = r.classe;
    l[ColDestino] = r.destino;
    l[ColValor] = FormataValor(r.valor);
    // The added "I" makes the cell "SI" or "EI", so readers of this column must test its first
    // letter and not the whole text.
    if (c.reg.monitor.RamaisSubSistema.contains(r.ndisc.trimmed()) ||
        identificadaPorAgenda(c, r.codage, entrada))
        l[ColTp] += QLatin1Char('I');
    return l;
}

GradeLigacoes::Linha LinhaDaTabela(const Registrador& c, const LinhaLigTmp& t, qint64 sequencia) {
    GradeLigacoes::Linha l;
    const bool entrada = t.tipo >= 50;
    const QString numero = t.ndisc.trimmed();
    l[ColSeq] = QString::number(sequencia);
    l[ColTp] = entrada ? QStringLiteral("E") : QStringLiteral("S");
    l[ColData] = t.data.toString(QStringLiteral("dd/MM/yy"));
    l[ColHora] = t.hora.time().toString(QStringLiteral("hh:mm:ss"));
    l[ColTrc] = t.tronco;
    l[ColRamal] = t.ramal;
    l[ColOp] = t.opera;
    l[ColTelefone] = t.ndisc;
    l[ColDuracao] = t.dura;
    l[entrada ? ColCat : ColCod] = t.codigo;
    l[ColClasse] = t.classe;
    // Without a number neither the destination nor the "I" is shown, whatever the table holds.
    l[ColDestino] = numero.isEmpty() ? QString() : t.destino;
    l[ColValor] = FormataValor(t.valor);
    if (!numero.isEmpty() &&
        (c.reg.monitor.SubSistemaComCodigo.contains(numero) || identificadaPorAgenda(c, t.codage, entrada)))
        l[ColTp] += QLatin1Char('I');
    return l;
}

int AdicionaLinhaGrade(Registrador& c, const CallRecord& r) {
    GradeLigacoes& g = c.reg.monitor.Grade;
    const int maximo = c.cfg.MaximoLigacoesTemp;
    // RowCount() includes row 0, which lies above the first data row. A limit of 1 or less drops
    // nothing.
    if (maximo > 1 && g.RowCount() >= maximo)
        g.RemovePrimeiraLinhaDados();
    // A written row has "E" or "S" in this cell, so an empty one in row 1 means a blank first row,
    // which is filled before any other is added.
    if (!g.Celula(1, ColTp).isEmpty())
        g.AdicionaLinha();
    const int linha = g.RowCount() - 1;
    // Sequencia is used as it stands. Nothing here advances it, so the caller must already have
    // set this call's number.
    g.DefineLinha(linha, LinhaDoRegistro(c, r, c.reg.monitor.Sequencia));
    g.Seleciona(linha);
    if (c.reg.Ganchos.LinhaMostrada)
        c.reg.Ganchos.LinhaMostrada(linha);
    return linha;
}

void RecarregaGrade(Registrador& c) {
    EstadoMonitor& m = c.reg.monitor;
    std::vector<LinhaLigTmp> linhas;
    // The rows of a check that has just run are used once; with the flag cleared, the next refill
    // runs the check again.
    if (m.VerificacaoPendente) {
        linhas = std::move(m.LinhasVerificadas);
        m.LinhasVerificadas.clear();
        m.VerificacaoPendente = false;
    } else {
        VerificaLigTmp(c, &linhas);
    }
    m.Sequencia = 0;
    if (!c.cfg.CarregaLigacoesTemp) {
        m.Sequencia = qint64(linhas.size());
        return;
    }
    // Only a refill says so: with the refill off the grid stays as it is.
    c.vista().PanelGeral(QStringLiteral("Carregando arquivo de monitoração da comunicação..."));
    ProcessaMensagens();
    size_t inicio = 0;
    const int maximo = c.cfg.MaximoLigacoesTemp;
    // Keeps the end of the list: 250 rows with a limit of 100 start at index 150. The rows shown
    // are numbered from 1, so Sequencia then ends at 100.
    if (maximo > 0 && linhas.size() > size_t(maximo))
        inicio = linhas.size() - size_t(maximo);
    m.Grade.Dimensiona(int(linhas.size() - inicio));
    int linhaGrade = 1;
    for (size_t i = inicio; i < linhas.size(); ++i, ++linhaGrade) {
        // Messages are handled after each row, so a request to close can arrive in the middle of
        // the refill, and the remaining rows are then not filled.
        if (c.est.Encerrando || c.est.PedidoEncerrar)
            break;
        ++m.Sequencia;
        m.Grade.DefineLinha(linhaGrade, LinhaDaTabela(c, linhas[i], m.Sequencia));
        m.Grade.Seleciona(linhaGrade);
        ProcessaMensagens();
    }
}

AcaoGrade AcaoDuploClique(const Registrador& c) {
    return c.cfg.ModoSimulacao ? AcaoGrade::Simulacao : AcaoGrade::Identificacao;
}

QByteArray LinhaSimulacao(const QString& via, const QString& ramal, const QString& telefone,
                          const QTime& hora, const QTime& duracao, const QDate& data, bool recebida) {
    // "E" with two blanks is as wide as three blanks, so the columns do not move. The number is
    // padded to 18 but not cut, and the time follows without a gap: 8 digits get 10 blanks, while
    // more than 18 push the rest to the right.
    QString l = (recebida ? QStringLiteral("E  ") : QStringLiteral("   ")) + via + QStringLiteral("   ") +
                ramal + QStringLiteral("   ") + telefone.trimmed().leftJustified(18, QLatin1Char(' ')) +
                hora.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("   ") +
                duracao.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("   ") +
                data.toString(QStringLiteral("dd/MM/yy")) + QStringLiteral("\r\n");
    return l.toLatin1();
}

void EnviaLinhaSimulacao(Registrador& c, const QByteArray& linha) {
    c.reg.Linhas.Produz(linha);
}

} // namespace kolvane
