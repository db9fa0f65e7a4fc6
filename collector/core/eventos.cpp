/*
 * Keeps, for two databases, the running account of an outage: why the last write failed, and how
 * many lines went to which recovery log. GravacaoFalhou fills the account and reports it under a
 * key per database; GravacaoFeita uses that same key to see whether an outage is open, announces
 * its end and clears the account. Connection failures are held apart, and the total of recovery
 * lines outlives each outage.
 */
#include "collector/core/eventos.h"

#include "collector/core/relator_uma_vez.h"
#include "platform/pasta_programa.h"

#include <QDir>

namespace kolvane {
namespace {

struct EstadoBase {
    qint64 recuperacao = 0; // lines while unavailable
    QString arquivo;
    QString motivo;
};

// Indexed by int(Base), so the values of Base must stay 0 and 1.
EstadoBase bases[2];
QString conexoes[2]; // the last connection failure of each base
qint64 recuperacaoTotal = 0;

QString nome(Base b) {
    return b == Base::Dados ? QStringLiteral("DBDados") : QStringLiteral("DBBilhetes");
}

QString chaveBase(Base b) {
    return QStringLiteral("banco:") + nome(b);
}

QString relativo(const QString& arquivo) {
    return QDir(pastaPrograma()).relativeFilePath(arquivo);
}

} // namespace

void GravacaoFalhou(Base base, const QString& tabela, const QString& erro,
                    const QString& arquivoRecuperacao) {
    EstadoBase& e = bases[int(base)];
    if (!arquivoRecuperacao.isEmpty()) {
        ++e.recuperacao;
        ++recuperacaoTotal;
        e.arquivo = arquivoRecuperacao;
    }
    // Replaced on every failure, even when the report is not repeated, so MotivoIndisponivel gives
    // the latest reason.
    e.motivo = tabela + QStringLiteral(": ") + erro.simplified();
    QString texto =
        QStringLiteral("Banco de dados %1 indisponível (%2: %3)").arg(nome(base), tabela, erro.simplified());
    if (!arquivoRecuperacao.isEmpty())
        texto +=
            QStringLiteral("; as ligações vão para o log de recuperação ") + relativo(arquivoRecuperacao);
    RelataUmaVez(chaveBase(base), texto, Prioridade::Erro, Causa::Chave);
}

void GravacaoFeita(Base base) {
    EstadoBase& e = bases[int(base)];
    // With no cause open under this key there is nothing to announce, and an ordinary successful
    // write ends here.
    if (!RelatorProcesso().aberta(chaveBase(base)))
        return;
    QString texto = QStringLiteral("Banco de dados %1 disponível novamente").arg(nome(base));
    if (e.recuperacao > 0)
        texto += QStringLiteral("; %1 linha(s) gravada(s) no log de recuperação %2")
                     .arg(e.recuperacao)
                     .arg(relativo(e.arquivo));
    LogEvento(texto, Prioridade::Info);
    TerminaCausa(chaveBase(base));
    // Must follow the building of the text, which reads the count and file being cleared.
    // recuperacaoTotal is left alone.
    e = EstadoBase{};
}

void ConexaoFalhou(Base base, const QString& erro) {
    conexoes[int(base)] = erro.simplified();
}

QString MotivoConexao(Base base) {
    return conexoes[int(base)];
}

QString MotivoIndisponivel(Base base) {
    return bases[int(base)].motivo;
}

qint64 LinhasRecuperacaoGravadas() {
    return recuperacaoTotal;
}

} // namespace kolvane
