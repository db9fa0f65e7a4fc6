/*
 * Keeps a state file up to date and tells the service manager how the collector is doing.
 * ServicoPronto makes the first write and reports readiness, AcompanhaServico is called repeatedly
 * and writes again on a change or after the interval, and ServicoEncerrado makes the last write.
 * EstadoAtual gathers the figures, while grava adds what was remembered and stores the result. The
 * memory between calls is one Acompanhamento, against which the next call detects changes.
 */
#include "collector/shell/servico.h"

#include "collector/core/eventos.h"
#include "collector/core/log_operacao.h"
#include "collector/core/relator_uma_vez.h"
#include "collector/integration/comando_texto.h"
#include "collector/link/transporte.h"
#include "collector/records/armazenamento.h"
#include "collector/shell/coletor.h"
#include "platform/notificacao_servico.h"
#include "platform/pasta_programa.h"
#include "platform/relogio.h"

#include <memory>
#include <QFile>
#include <QSqlQuery>
#include <unistd.h>

namespace kolvane {
namespace {

// Also written into the file as intervaloSegundos.
constexpr int IntervaloEstado = 60;      // seconds
constexpr int IntervaloMinimoEstado = 1; // seconds between writes for stored calls

// Mostly a copy of what the last write saw; the -1 values match no real count, so the first
// comparison differs.
struct Acompanhamento {
    const Coletor* dono = nullptr;
    bool pronto = false;
    bool enlace = false;
    bool texto = false; // a text command was running at the last write
    bool retendo = false;
    QDateTime gravado;
    qint64 sequencia = -1; // the last call handed to LIGTMP when the file was written
    int pendentes = -1;
    // The day's figures of the last write that could read them, kept when DBDados is gone.
    QDate diaFiguras;
    qint64 ligacoesHoje = 0;
    double valorHoje = 0.0;
    QDateTime ultimoBilhete;
    QString ultimoRamal, ultimoDestino;
    RelatorUmaVez falhas;
    std::unique_ptr<NotificadorServico> notificador;
};

// There is one record per process. A different Coletor starts it afresh with a new notifier, and
// pronto is false again until ServicoPronto is called for it.
Acompanhamento& acompanhamento(const Coletor& c) {
    static Acompanhamento a;
    if (a.dono != &c) {
        a = Acompanhamento{};
        a.dono = &c;
        a.notificador = std::make_unique<NotificadorServico>();
    }
    return a;
}

QString resumo(const Coletor& c) {
    return c.est.EnlaceAtivo ? QStringLiteral("Coletando do PABX")
                             : QStringLiteral("Sem comunicação com o PABX");
}

void grava(Coletor& c, Acompanhamento& a, bool fim = false) {
    EstadoColetor e = EstadoAtual(c);
    const bool leuFiguras = c.db.conectado(Base::Dados);
    // At the end the file must show no link, even if the flag is still set.
    if (fim)
        e.enlaceAtivo = false;
    // With DBDados gone, the day's figures come from the last write that could read them: after 12
    // calls the file goes on showing 12. Once the date changes they no longer apply, and the zeros
    // from EstadoAtual stand.
    if (leuFiguras) {
        a.diaFiguras = e.gravado.date();
        a.ligacoesHoje = e.ligacoesHoje;
        a.valorHoje = e.valorHoje;
        a.ultimoBilhete = e.ultimoBilhete;
        a.ultimoRamal = e.ultimoRamal;
        a.ultimoDestino = e.ultimoDestino;
    } else if (a.diaFiguras == e.gravado.date()) {
        e.ligacoesHoje = a.ligacoesHoje;
        e.valorHoje = a.valorHoje;
        e.ultimoBilhete = a.ultimoBilhete;
        e.ultimoRamal = a.ultimoRamal;
        e.ultimoDestino = a.ultimoDestino;
    }
    // Recorded before the file is written, so a failed write counts as an attempt too. The next
    // one then waits for a change or for the interval instead of coming with each call.
    a.gravado = e.gravado;
    a.enlace = e.enlaceAtivo;
    a.texto = ComandoTextoEmCurso(c);
    a.sequencia = c.reg.monitor.Sequencia;
    a.pendentes = c.reg.PendentesLigTmp;
    a.retendo = !e.retendoBilhetes.isEmpty();
    QString erro;
    const QString chave = QStringLiteral("estado");
    if (GravaEstado(ArquivoEstado(), e, &erro)) {
        a.falhas.termina(chave);
        return;
    }
    a.falhas.relata(chave, QStringLiteral("Não foi possível gravar o arquivo de estado: ") + erro,
                    Prioridade::Aviso);
}

} // namespace

// Without DBDados the day's figures keep their starting values, which grava may replace.
EstadoColetor EstadoAtual(Coletor& c) {
    EstadoColetor e;
    e.pid = qint64(::getpid());
    e.gravado = Agora();
    e.intervaloSegundos = IntervaloEstado;
    e.enlaceAtivo = c.est.EnlaceAtivo;
    e.modelo = c.cfg.Modelo;
    e.modeloPABX = c.cfg.ModeloPABX;
    e.porta = c.cfg.ViaZUNI ? QStringLiteral("ZUNI") : c.cfg.Serial;
    const QDate hoje = e.gravado.date();
    if (c.db.conectado(Base::Dados)) {
        QSqlQuery q = c.db.consulta(
            Base::Dados, QStringLiteral("SELECT COUNT(*), SUM(VALOR) FROM LIGTMP WHERE DATASIS = ?"), {hoje});
        if (q.next()) {
            e.ligacoesHoje = q.value(0).toLongLong();
            e.valorHoje = q.value(1).toDouble();
        }
        q = c.db.consulta(Base::Dados,
                          QStringLiteral("SELECT DATA, HORA, RAMAL, DESTINO FROM LIGTMP WHERE DATASIS = ? "
                                         "ORDER BY SEQUEN DESC LIMIT 1"),
                          {hoje});
        if (q.next()) {
            // Date and time lie in separate columns, so the date part of one is joined with the
            // time part of the other.
            e.ultimoBilhete = QDateTime(q.value(0).toDate(), q.value(1).toDateTime().time());
            e.ultimoRamal = q.value(2).toString().trimmed();
            e.ultimoDestino = q.value(3).toString().trimmed();
        }
    }
    e.linhasRecuperacao = ContaLinhasTexto(ArquivoRecuperacao(hoje));
    // A negative count is shown as 0, whereas the change check in AcompanhaServico compares the
    // raw number.
    e.pendentesLigTmp = qMax(0, c.reg.PendentesLigTmp);
    e.filaIntegracao = c.integracao.FilaEnvio.size();
    e.comandosTexto = EnviosTextoPendentes(c);
    e.retendoBilhetes = c.reg.Retencao;
    UltimoAlerta(&e.ultimoAlerta, &e.ultimoAlertaEm);
    for (Base b : {Base::Dados, Base::Bilhetes}) {
        const QString nome = b == Base::Dados ? QStringLiteral("DBDados") : QStringLiteral("DBBilhetes");
        // A base never connected says why it could not be; the write that failed then says less.
        const QString conexao = MotivoConexao(b);
        const QString motivo = MotivoIndisponivel(b);
        // Without a connection there is always an entry: the connection's reason, else the failed
        // operation's, else a fixed text. A connected base is listed only when it has a reason.
        if (!c.db.conectado(b))
            e.falhas.insert(nome, !conexao.isEmpty()  ? conexao
                                  : !motivo.isEmpty() ? motivo
                                                      : QStringLiteral("não conectado"));
        else if (!motivo.isEmpty())
            e.falhas.insert(nome, motivo);
    }
    if (!c.tarifa.FalhaCarga.isEmpty())
        e.falhas.insert(QStringLiteral("Tarifas"),
                        QStringLiteral("dados de tarifação não carregados: ") + c.tarifa.FalhaCarga);
    const QString servidor = FalhaServidorTunel(c);
    if (!servidor.isEmpty())
        e.falhas.insert(QStringLiteral("Servidor"), servidor);
    return e;
}

// The file is written before readiness is reported, so whoever waits for the report can already
// look for it.
void ServicoPronto(Coletor& c) {
    Acompanhamento& a = acompanhamento(c);
    a.pronto = true;
    grava(c, a);
    a.notificador->pronto(resumo(c));
}

void AcompanhaServico(Coletor& c) {
    Acompanhamento& a = acompanhamento(c);
    // Sent before the pronto check, so the watchdog is also fed while the start-up is still going
    // on.
    a.notificador->pulsoWatchdog();
    if (!a.pronto)
        return;
    const bool mudou = a.enlace != c.est.EnlaceAtivo;
    const QDateTime agora = Agora();
    // A text command's start and end show at once: its run may last longer than a minute.
    // Calls stored (or kept waiting) show in the file within a second, not a minute later.
    const bool ligacoes = (a.sequencia != c.reg.monitor.Sequencia || a.pendentes != c.reg.PendentesLigTmp) &&
                          a.gravado.isValid() && a.gravado.secsTo(agora) >= IntervaloMinimoEstado;
    // retendo holds "not empty" from the last write, so being equal to isEmpty() now means the
    // state has flipped: true then and empty now is a change. The last test covers a clock set
    // back, where the elapsed time would be negative and the interval would not come due for a
    // long while.
    if (mudou || ligacoes || a.texto != ComandoTextoEmCurso(c) || a.retendo == c.reg.Retencao.isEmpty() ||
        !a.gravado.isValid() || a.gravado.secsTo(agora) >= IntervaloEstado || agora < a.gravado) {
        grava(c, a);
        // The notifier hears of link changes only; the other causes touch just the file.
        if (mudou)
            a.notificador->estado(resumo(c));
    }
}

void ServicoEncerrado(Coletor& c) {
    Acompanhamento& a = acompanhamento(c);
    if (!a.pronto)
        return;
    // Clearing pronto first makes a second call do nothing, and a late AcompanhaServico cannot
    // overwrite the final state.
    a.pronto = false;
    grava(c, a, true);
}

} // namespace kolvane
