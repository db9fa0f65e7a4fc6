// One commit per database for the calls of a ticket block: what made a durable store cost two
// forced flushes per call now costs two per block.
#include "collector/core/eventos.h"
#include "collector/records/armazenamento.h"
#include "collector/records/digestos.h"
#include "collector/records/ligtmp.h"
#include "collector/records/monitor.h"
#include "collector/records/registrador.h"
#include "platform/relogio.h"

namespace kolvane {
namespace {

const QString kDigesto = QStringLiteral("INSERT INTO LIGDIGESTO (DIGESTO, TABELA, GRAVADO) VALUES (?, ?, ?) "
                                        "ON CONFLICT DO NOTHING");

// The moment a block's digests are written, bound as text once for all of them (the text has
// whole seconds only).
QVariant momentoGravado() {
    return BancoDados::valorParametro(Agora());
}

// The digest written in the open transaction, or found already there (*repetido).
bool reserva(Registrador& c, Base base, const QString& digesto, const QString& tabela,
             const QVariant& gravado, bool* repetido) {
    int linhas = -1;
    if (!c.reg.Preparadas.executa(c.db, base, kDigesto, {digesto, tabela, gravado}, nullptr, &linhas))
        return false;
    *repetido = linhas == 0;
    return true;
}

bool arquivos(Registrador& c, const std::vector<ChamadaDoBloco>& chamadas, std::vector<bool>* devida) {
    if (!DigestosProntos(c, Base::Bilhetes))
        return false;
    Transacao t(c.db, Base::Bilhetes);
    if (!t.ativa())
        return false;
    const QVariant gravado = momentoGravado();
    for (size_t i = 0; i < chamadas.size(); ++i) {
        const ChamadaDoBloco& ch = chamadas[i];
        const QString sql = InsercaoArquivo(ch.tabela);
        bool repetido = false;
        if (sql.isEmpty() || ch.digesto.isEmpty() ||
            !reserva(c, Base::Bilhetes, ch.digesto, ch.tabela, gravado, &repetido))
            return false;
        if (!repetido &&
            !c.reg.Preparadas.executa(c.db, Base::Bilhetes, sql, ValoresArquivo(*ch.registro), nullptr))
            return false;
        (*devida)[i] = ch.tabela == QLatin1String("LIGORI");
    }
    if (!t.confirma())
        return false;
    GravacaoFeita(Base::Bilhetes);
    return true;
}

struct LinhaGravada {
    bool repetida = false;
    qint64 sequencia = 0;
    Cobranca cobranca;
    bool cobrada = false;
};

bool ligTmp(Registrador& c, const std::vector<ChamadaDoBloco>& chamadas, const std::vector<bool>& devida,
            std::vector<LinhaGravada>* linhas) {
    if (!DigestosProntos(c, Base::Dados))
        return false;
    Transacao t(c.db, Base::Dados);
    if (!t.ativa())
        return false;
    qint64 sequencia = c.reg.monitor.Sequencia;
    const QVariant gravado = momentoGravado();
    for (size_t i = 0; i < chamadas.size(); ++i) {
        const ChamadaDoBloco& ch = chamadas[i];
        LinhaGravada& l = (*linhas)[i];
        if (!reserva(c, Base::Dados, ch.digesto, QStringLiteral("LIGTMP"), gravado, &l.repetida))
            return false;
        if (!l.repetida) {
            l.sequencia = ++sequencia;
            if (!c.reg.Preparadas.executa(c.db, Base::Dados, InsercaoLigTmp,
                                          ValoresLigTmp(*ch.registro, l.sequencia), nullptr))
                return false;
        }
        // Read inside the transaction: a second call of one extension sees the first one's count.
        const bool credito = devida[i] && c.cfg.ColetaAtiva, cabine = devida[i] && c.cfg.PostoServico;
        if (credito || cabine) {
            l.cobranca = CobrancaDoRegistro(c, *ch.registro, credito, cabine);
            if (!CobraUmaVez(t, ch.digesto, l.cobranca, &l.cobrada))
                return false;
        }
    }
    if (!t.confirma())
        return false;
    GravacaoFeita(Base::Dados);
    return true;
}

} // namespace

bool ArmazenaBloco(Registrador& c, const std::vector<ChamadaDoBloco>& chamadas,
                   const std::function<void(size_t, int, bool)>& aposGravar) {
    VerificaMeiaNoite(c);
    std::vector<bool> devida(chamadas.size(), false);
    if (!arquivos(c, chamadas, &devida))
        return false;
    // Rows left from an outage are tried first: they are the older calls.
    CuidaPendentesLigTmp(c);
    std::vector<LinhaGravada> linhas(chamadas.size());
    if (!ligTmp(c, chamadas, devida, &linhas))
        return false;
    EstadoMonitor& m = c.reg.monitor;
    for (size_t i = 0; i < chamadas.size(); ++i) {
        const LinhaGravada& l = linhas[i];
        if (l.cobrada)
            l.cobranca.avisa();
        int linha = -1;
        // Already in LIGTMP, so already in the grid that start-up refilled from it.
        if (!l.repetida) {
            m.Sequencia = l.sequencia;
            linha = AdicionaLinhaGrade(c, *chamadas[i].registro);
        }
        if (aposGravar)
            aposGravar(i, linha, l.repetida);
    }
    return true;
}

} // namespace kolvane
