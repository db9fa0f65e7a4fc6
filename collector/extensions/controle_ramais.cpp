/*
 * Keeps the exchange's extensions in step with table ramal. Two passes over the table work out who
 * is to be released, blocked or given an alarm and stage the changes in c.imagem; the phases then
 * write them to the exchange and clear the marked tasks in the table. Between runs the pending
 * work lives in the bits of rml_tarefa, within a run in the RamalAlterado marks.
 * ControleAutomaticoRamais drives the whole sequence, while the credit functions feed it by adding
 * the block task when a charged call reaches a limit.
 */
#include "collector/extensions/controle_ramais.h"

#include "collector/core/log_operacao.h"
#include "collector/core/modelos.h"
#include "collector/core/relator_uma_vez.h"
#include "collector/extensions/gestor_ramais.h"
#include "collector/extensions/perfil_ramal.h"
#include "collector/extensions/posto_servico.h"
#include "collector/link/coleta.h"
#include "collector/link/comandos.h"
#include "collector/link/programacao.h"
#include "collector/link/ramal_codigo.h"
#include "collector/link/transporte.h"
#include "collector/records/insercoes_preparadas.h"
#include "platform/aviso.h"
#include "platform/espera.h"
#include "platform/relogio.h"

#include <QSqlError>
#include <QSqlQuery>

namespace kolvane {

namespace {

// Accepts a column that arrives either as a date-time or as text. Text is tried with a space
// between date and time, then as ISO, then as a date alone, which counts as midnight; when nothing
// fits the result is invalid.
QDateTime momento(const QVariant& v) {
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    const QString s = v.toString().trimmed();
    QDateTime d = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!d.isValid())
        d = QDateTime::fromString(s, Qt::ISODate);
    if (!d.isValid())
        d = QDateTime(QDate::fromString(s, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return d;
}

// Decides the tasks of the controlled extensions and writes them to the table for segundaPassagem
// to read. The changes are collected first and written after the SELECT is finished, so no update
// runs while its own read is still open.
void primeiraPassagem(GestorRamais& c) {
    QSqlQuery q = c.db.consulta(
        Base::Dados, QStringLiteral("SELECT rml_ramal, rml_ctrlram, rml_tarefa, rml_dhbloq, rml_valcred, "
                                    "rml_autolib, rml_rstcred, rml_iniper, rml_fimper, rml_livre "
                                    "FROM ramal WHERE rml_ctrlram > 0"));
    if (!q.isActive()) {
        RelataFalhaRamais(c, QStringLiteral("controle-leitura"),
                          QStringLiteral("Controle de ramais: leitura da tabela ramal falhou: ") +
                              q.lastError().text());
        return;
    }
    struct Mudanca {
        QString ramal;
        int tarefa;
        bool zera;
    };
    QList<Mudanca> mudancas;
    const QDateTime agora = Agora();
    while (q.next() && !c.est.PedidoEncerrar) {
        const QString ramal = q.value(0).toString();
        const int ctrl = q.value(1).toInt();
        const int original = q.value(2).toInt();
        int tarefa = original;
        bool zera = false;
        // Control 1 goes by credit, every other positive value by the period. Without automatic
        // release, or with rml_valcred at zero or below, a credit extension keeps the task it has.
        if (ctrl == 1) {
            const int valcred = q.value(4).toInt();
            if (q.value(5).toBool() && valcred > 0) {
                tarefa = RenovacaoDevida(valcred, momento(q.value(3)), agora.date()) ? TarefaLiberar : 0;
                // The used value, duration and quantity go back to zero only together with a
                // renewal, and only when rml_rstcred asks for it.
                zera = tarefa == TarefaLiberar && q.value(6).toBool();
            }
        } else {
            // The period's task is added to the pending bits, so an alarm still waiting is not
            // lost. A null rml_livre counts as free.
            tarefa |= TarefaDoPeriodo(q.value(9).isNull() || q.value(9).toBool(), momento(q.value(7)),
                                      momento(q.value(8)), agora);
        }
        // A result of 0 is not written: a credit extension whose renewal is not due keeps the
        // table's value. An unchanged task is written again only when the counters must be zeroed.
        if (tarefa != 0 && (tarefa != original || zera))
            mudancas.append({ramal, tarefa, zera});
    }
    q.finish();
    for (const Mudanca& m : mudancas) {
        if (c.est.PedidoEncerrar)
            break;
        // One transaction per extension: a failure is reported and the others still go through,
        // and a shutdown between two of them leaves the finished ones stored.
        Transacao t(c.db, Base::Dados);
        if (m.zera)
            t.executa(QStringLiteral("UPDATE ramal SET rml_tarefa = ?, rml_vatual = 0, rml_datual = 0, "
                                     "rml_qatual = 0 WHERE rml_ramal = ?"),
                      {m.tarefa, m.ramal});
        else
            t.executa(QStringLiteral("UPDATE ramal SET rml_tarefa = ? WHERE rml_ramal = ?"),
                      {m.tarefa, m.ramal});
        QString erro;
        if (!t.confirma(&erro))
            RelataFalhaRamais(c, QStringLiteral("controle-tarefa"),
                              QStringLiteral("Controle de ramais: tarefa do ramal ") + m.ramal.trimmed() +
                                  QStringLiteral(" não gravada: ") + erro);
    }
}

// Stages every pending task in the image, including those not set by primeiraPassagem, and returns
// which kinds were really staged. The rows are copied out first because the loop runs further
// queries on the same table.
MarcasControle segundaPassagem(GestorRamais& c) {
    MarcasControle m;
    QSqlQuery q =
        c.db.consulta(Base::Dados, QStringLiteral("SELECT rml_ramal, rml_tarefa, rml_tdesp, rml_hdesp, "
                                                  "rml_idesp FROM ramal WHERE rml_tarefa > 0"));
    if (!q.isActive())
        return m;
    struct Pendente {
        QString ramal;
        int tarefa, tdesp;
        QString hdesp, idesp;
    };
    QList<Pendente> pendentes;
    while (q.next())
        pendentes.append({q.value(0).toString(), q.value(1).toInt(), q.value(2).toInt(),
                          q.value(3).toString(), q.value(4).toString()});
    q.finish();
    for (const Pendente& p : pendentes) {
        const int pos = PosicaoDoRamal(c, p.ramal.trimmed());
        if (pos == 0)
            continue; // not in the exchange: stays pending
        // When both bits are set the release wins and the block is not staged. GravaTarefasRamais
        // later clears the two bits together.
        if (p.tarefa & TarefaLiberar) {
            if (CategoriasDoRamal(c, p.ramal, pos, false))
                m.liberacao = true;
        } else if (p.tarefa & TarefaBloquear) {
            if (CategoriasDoRamal(c, p.ramal, pos, true))
                m.bloqueio = true;
        }
        if (p.tarefa & TarefaDespertador) {
            const auto r = RegistroDespertadorDaTabela(p.tdesp, p.hdesp, p.idesp);
            const uint8_t antes = c.imagem.RamalAlterado[size_t(pos - 1)];
            // The call returns nothing, so the mark tells whether the alarm was accepted; a type
            // it refuses leaves the mark as it was and is reported below.
            DespertadorDoRamal(c, p.ramal, pos, r.data());
            if (c.imagem.RamalAlterado[size_t(pos - 1)] & DespertadorAlterado)
                m.despertador = true;
            else if (!(antes & DespertadorAlterado))
                RelataFalhaRamais(c, QStringLiteral("despertador-tipo:") + p.ramal.trimmed(),
                                  QStringLiteral("Controle de ramais: tipo de despertador ") +
                                      QString::number(p.tdesp) + QStringLiteral(" do ramal ") +
                                      p.ramal.trimmed() + QStringLiteral(" ignorado"),
                                  Prioridade::Aviso);
        }
    }
    return m;
}

} // namespace

void RelataFalhaRamais(GestorRamais& c, const QString& causa, const QString& texto, Prioridade prioridade) {
    // The key alone decides what is new. A key that contains the extension is reported once for
    // each extension, while a fixed one such as "controle-tarefa" covers them all until the cause
    // is ended.
    c.ramais.FalhasRelatadas.relata(causa, texto, prioridade, Causa::Chave);
}

// Positions count from 1, so that 0 can mean "not found"; the image arrays and StRamal use the
// position minus one. The search stops at the model's capacity or at MaxPosicoesRamal, whichever
// is smaller.
int PosicaoDoRamal(const GestorRamais& c, const QString& ramal) {
    if (ramal.isEmpty())
        return 0;
    const int n = qMin(GetMaxRamais(c.cfg.ModeloPABX, c.cfg.ProtocoloNovo), MaxPosicoesRamal);
    for (int i = 0; i < n; ++i)
        if (StRamal(c, i) == ramal)
            return i + 1;
    return 0;
}

bool CategoriasDoRamal(GestorRamais& c, const QString& ramal, int posicao, bool bloqueio) {
    if (posicao < 1 || posicao > MaxPosicoesRamal)
        return false;
    QSqlQuery q = c.db.consulta(Base::Dados,
                                bloqueio ? QStringLiteral("SELECT rml_acebloq FROM ramal WHERE rml_ramal = ?")
                                         : QStringLiteral("SELECT rml_acelib FROM ramal WHERE rml_ramal = ?"),
                                {ramal.trimmed()});
    // Covers a failed query as well as an extension with no row; in both cases nothing is staged.
    if (!q.next())
        return false;
    const QString perfil = q.value(0).toString();
    const auto sets = CategoriasDoPerfil(perfil);
    if (!sets) {
        RelataFalhaRamais(c, QStringLiteral("perfil:") + ramal.trimmed(),
                          QStringLiteral("Controle de ramais: perfil de categorias inválido no ramal ") +
                              ramal.trimmed() + QStringLiteral(" (\"") + perfil + QStringLiteral("\")"),
                          Prioridade::Aviso);
        // Leaving before the mark is set keeps the extension's task pending, so a corrected
        // profile is picked up by a later run.
        return false;
    }
    const size_t i = size_t(posicao - 1);
    // Both category sets are replaced, whichever profile was read; the mark alone records whether
    // it was the block or the release.
    c.imagem.NovasCategorias[0][i] = (*sets)[0];
    c.imagem.NovasCategorias[1][i] = (*sets)[1];
    c.imagem.RamalAlterado[i] |= bloqueio ? RamalBloqueado : RamalLiberado;
    return true;
}

void DespertadorDoRamal(GestorRamais& c, const QString& /*ramal*/, int posicao, const uint8_t registro[5]) {
    if (posicao < 1 || posicao > MaxPosicoesRamal)
        return;
    std::array<uint8_t, 5> r{registro[0], registro[1], registro[2], registro[3], registro[4]};
    // A refused type returns before the image is touched, so an alarm staged earlier for this
    // position stays as it is.
    if (!AplicaTipoDespertador(r))
        return;
    const size_t i = size_t(posicao - 1);
    c.imagem.Despertadores[i] = r;
    c.imagem.RamalAlterado[i] |= DespertadorAlterado;
}

// Records the programming in the table, going by the marks in RamalAlterado; callers must
// therefore run it before those marks are cleared. All updates share one transaction, so a failed
// commit leaves every task pending.
void GravaTarefasRamais(GestorRamais& c) {
    Transacao t(c.db, Base::Dados);
    const QDateTime agora = Agora();
    for (int p = 1; p <= MaxPosicoesRamal; ++p) {
        const uint8_t a = c.imagem.RamalAlterado[size_t(p - 1)];
        if (a == 0)
            continue;
        const QString ramal = StRamal(c, p - 1).left(5);
        // Only the tasks this programming carried are done; a task written meanwhile, or one of
        // a phase that failed, stays pending.
        int feitas = 0;
        if (a & CategoriasAlteradas)
            feitas |= TarefaLiberar | TarefaBloquear;
        if (a & DespertadorAlterado)
            feitas |= TarefaDespertador;
        // Keeps every bit except the finished ones, without the sign bit so that the parameter
        // stays positive: with feitas at 3 the mask is 0x7FFFFFFC. The AND runs in SQL on the
        // row's current value, which is how a bit set in the meantime survives.
        const int mantem = ~feitas & 0x7FFFFFFF;
        // A release stamps rml_dhbloq just as a block does; primeiraPassagem passes that time to
        // RenovacaoDevida.
        if (a & CategoriasAlteradas)
            t.executa(QStringLiteral("UPDATE ramal SET rml_tarefa = (rml_tarefa & ?), rml_dhbloq = ?, "
                                     "rml_livre = ? WHERE rml_ramal = ?"),
                      {mantem, agora, (a & RamalBloqueado) == 0, ramal});
        else
            t.executa(QStringLiteral("UPDATE ramal SET rml_tarefa = (rml_tarefa & ?) WHERE rml_ramal = ?"),
                      {mantem, ramal});
    }
    QString erro;
    if (!t.confirma(&erro))
        RelataFalhaRamais(c, QStringLiteral("grava-tarefas"),
                          QStringLiteral("Controle de ramais: resultado da programação não gravado: ") +
                              erro);
}

// Writes the staged changes to the exchange, categories before alarms. A failed phase is noted in
// the result and does not stop the next one.
ResultadoFases ExecutaFasesProgramacao(GestorRamais& c, bool categorias, bool despertadores,
                                       const std::function<void(FaseProgramacao, bool)>& aoTerminar) {
    ResultadoFases res;
    bool rearmar = false;
    const auto fase = [&](FaseProgramacao f) {
        if (c.est.PedidoEncerrar)
            return;
        // Zeroed first because the block builder may leave a second block code here; it is read
        // straight after the call, before other link work can change it.
        c.enlace.CodigoSeguinte = 0;
        const uint8_t primeiro =
            f == FaseProgramacao::Categorias ? BlocoCategorias(c) : BlocoDespertadores(c);
        const uint8_t seguinte = c.enlace.CodigoSeguinte;
        const uint8_t marcas = f == FaseProgramacao::Categorias ? CategoriasAlteradas : DespertadorAlterado;
        bool ok = false;
        // 255 means there is no block to write: aoTerminar is not called and nothing is recorded.
        if (primeiro != 255) {
            // The stop is sent at most once, before the first phase that really writes, and
            // rearmar remembers that the tickets must be asked for again.
            if (TransmissaoContinua(c.cfg.ModeloPABX) && !rearmar) {
                ParaTransmissao(c);
                rearmar = true;
            }
            ok = EscreveOperacao(c, primeiro, seguinte);
            if (aoTerminar)
                aoTerminar(f, ok);
            if (ok)
                GravaTarefasRamais(c);
            else if (f == FaseProgramacao::Categorias)
                res.falhaCategorias = true;
            else
                res.falhaDespertadores = true;
        }
        // This phase's marks are settled: a later phase must not record them.
        for (uint8_t& a : c.imagem.RamalAlterado)
            a &= uint8_t(~marcas);
    };
    if (categorias)
        fase(FaseProgramacao::Categorias);
    if (despertadores)
        fase(FaseProgramacao::Despertadores);
    // Also reached when a shutdown request skipped the second phase, so a stopped transmission is
    // always requested again.
    if (rearmar)
        SolicitaBilhetes(c);
    return res;
}

// Works out what one charged call does to the extension's credit without writing anything.
// Splitting this from GravaCreditoRamal lets the caller put the update in a transaction of its own
// choice.
CreditoPreparado PreparaCreditoRamal(GestorRamais& c, const QString& ramal, double valor,
                                     const QString& dura) {
    static const QString sql =
        QStringLiteral("SELECT rml_ctrlram, rml_cabine, rml_tarefa, rml_vlimit, rml_vatual, "
                       "rml_dlimit, rml_datual, rml_qlimit, rml_qatual "
                       "FROM ramal WHERE rml_ramal = ?");
    CreditoPreparado p;
    // Prepared once per connection: it runs for every charged call of a block.
    QSqlQuery* preparada = c.reg.Preparadas.consulta(c.db, Base::Dados, sql, {ramal});
    const InsercoesPreparadas::Leitura reseta(preparada);
    // A failed read aborts a PostgreSQL transaction: read again the plain way, which keeps the
    // open block from committing. On SQLite the failure reads as no row, as it did before.
    QSqlQuery avulsa;
    if (!preparada && c.db.motor(Base::Dados) == MotorBanco::PostgreSQL)
        avulsa = c.db.consulta(Base::Dados, sql, {ramal});
    QSqlQuery& q = preparada ? *preparada : avulsa;
    if (!q.next())
        return p;
    // Credit is kept for extensions under control 1 and, when the service post is on, for those
    // with a booth number above zero; others return with nothing to apply.
    if (!(q.value(0).toInt() == 1 || (c.cfg.PostoServico && q.value(1).toInt() > 0)))
        return p;
    // GravaCreditoRamal writes the whole task value, so the bits already pending are carried along
    // and the block bit is added to them.
    p.tarefa = q.value(2).toInt();
    CreditoRamal antes;
    antes.vlimit = q.value(3).toDouble();
    antes.vatual = q.value(4).toDouble();
    antes.dlimit = q.value(5).toInt();
    antes.datual = q.value(6).toInt();
    antes.qlimit = q.value(7).toInt();
    antes.qatual = q.value(8).toInt();
    q.finish();
    const ResultadoCredito res = AvaliaCredito(antes, valor, SegundosDaDuracao(dura));
    if (res.limiteAtingido)
        p.tarefa |= TarefaBloquear;
    p.aplicar = true;
    p.limite = res.limiteAtingido;
    p.ramal = ramal;
    p.vatual = res.vatual;
    p.datual = res.datual;
    p.qatual = res.qatual;
    return p;
}

bool GravaCreditoRamal(Transacao& t, const CreditoPreparado& p, QString* erro) {
    // Nothing to apply counts as success, so the caller's transaction goes on.
    if (!p.aplicar)
        return true;
    return t.executa(
        QStringLiteral("UPDATE ramal SET rml_tarefa = ?, rml_vatual = ?, rml_datual = ?, rml_qatual = ? "
                       "WHERE rml_ramal = ?"),
        {p.tarefa, p.vatual, p.datual, p.qatual, p.ramal}, erro);
}

void AtualizaCreditoRamal(GestorRamais& c, const CallRecord& r) {
    // RamalLimite is not cleared here: a later call of the same ticket block would otherwise
    // take back the block of an extension that reached its limit. The reprogramming clears it.
    const CobrancaPreparada p = PreparaCobranca(c, CobradaDoRegistro(r), true, false);
    if (!p.credito.aplicar)
        return;
    Transacao t(c.db, Base::Dados);
    GravaCobranca(t, p);
    QString erro;
    if (!t.confirma(&erro)) {
        RelataFalhaRamais(c, QStringLiteral("credito"),
                          QStringLiteral("Controle de ramais: crédito do ramal ") + p.ch.ramal +
                              QStringLiteral(" não atualizado: ") + erro);
        return;
    }
    // Reached only after the commit, so no follow-up happens for a charge that was not stored.
    AposCobranca(c, p);
}

// The second pass reads what the first has just committed, so the order matters. On a shutdown
// request the empty marks keep the caller from programming anything.
MarcasControle PreparaControleRamais(GestorRamais& c) {
    primeiraPassagem(c);
    return c.est.PedidoEncerrar ? MarcasControle{} : segundaPassagem(c);
}

void ControleAutomaticoRamais(GestorRamais& c) {
    // Cleared at the start, so a request raised during this run is still there for the next one.
    c.est.PedidoControleRamais = false;
    c.ramais.ControleEmCurso = true;
    c.vista().PanelGeral(QStringLiteral("Realizando controle automático dos ramais"));
    // Marks left from earlier work would otherwise be programmed and recorded as part of this run.
    c.imagem.LimpaAlteracoes();
    ResultadoFases res;
    if (c.db.conectado(Base::Dados)) {
        const MarcasControle m = PreparaControleRamais(c);
        // Pending window events run here and may ask for the shutdown, which is why the flag is
        // tested right after.
        ProcessaMensagens();
        if (!c.est.PedidoEncerrar && m.algum())
            res = ExecutaFasesProgramacao(c, m.bloqueio || m.liberacao, m.despertador);
    }
    if (c.cfg.FalhaControle && (res.falhaCategorias || res.falhaDespertadores)) {
        PedidoAviso p;
        p.titulo = QStringLiteral("Erro");
        p.icone = Icone::Erro;
        // One notice serves both phases; when both failed it names the alarms.
        p.texto = res.falhaDespertadores
                      ? QStringLiteral("Falha ao receber/enviar informações de despertador")
                      : QStringLiteral("Falha ao receber/enviar informações dos ramais");
        Pergunta(p);
    }
    c.ramais.ControleEmCurso = false;
    if (TransmissaoContinua(c.cfg.ModeloPABX))
        c.vista().PanelGeral(QStringLiteral("Aguardando envio de ligações registradas"));
    if (c.ramais.PedidoPSI && c.ramais.ClienteConectado && NotificacaoConectada(c)) {
        EnviaNotificacao(c, QStringLiteral("OK ") + c.ramais.RamalPSI.left(8));
        Espera(c.ramais.PausaRespostaMs, nullptr, &c.est.PedidoEncerrar);
    }
    // Dropped even when no client was there to answer, so a later run does not reply to an old
    // request.
    c.ramais.PedidoPSI = false;
}

} // namespace kolvane
