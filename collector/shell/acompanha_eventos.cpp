#include "collector/shell/acompanha_eventos.h"

#include "collector/core/arquivo_estado.h"
#include "collector/core/eventos.h"
#include "collector/link/transporte.h"
#include "collector/shell/coletor.h"
#include "platform/relogio.h"

#include <QSqlQuery>

namespace kolvane {
namespace {

struct Eventos {
    const Coletor* dono = nullptr;
    bool enlace = false;
    QDateTime enlaceDesde; // when the link last came up or went down
    int tentativas = 0;
    int hora = -1; // hour of the last hourly line
    QDate dia;     // day of `ligacoesAntes`
    qint64 ligacoesAntes = -1;
    qint64 recuperacaoAntes = 0;
    QDate diaInicio; // the day's count when the running phase began
    qint64 ligacoesInicio = -1;
};

Eventos& eventos(const Coletor& c) {
    static Eventos e;
    if (e.dono != &c) {
        e = Eventos{};
        e.dono = &c;
    }
    return e;
}

QString onde(const Coletor& c) {
    const Configuracao& g = c.cfg;
    if (g.ViaZUNI)
        return QStringLiteral(" via %1 %2:%3").arg(g.InterfaceZUNI, g.IP, g.Porta.trimmed());
    return QStringLiteral(" em ") + g.Serial;
}

qint64 ligacoesHoje(Coletor& c, const QDate& hoje) {
    if (!c.db.conectado(Base::Dados))
        return -1;
    QSqlQuery q =
        c.db.consulta(Base::Dados, QStringLiteral("SELECT COUNT(*) FROM LIGTMP WHERE DATASIS = ?"), {hoje});
    return q.next() ? q.value(0).toLongLong() : -1;
}

// A passive line has no connection sequence: its link is the open port.
bool enlaceAtivo(Coletor& c) {
    return c.cfg.ColetaAtiva ? c.est.EnlaceAtivo : PortaSerialAberta(c);
}

void enlace(Coletor& c, Eventos& ev, const QDateTime& agora) {
    const EstadoPrincipal& e = c.est;
    const bool ativo = enlaceAtivo(c);
    if (ativo == ev.enlace)
        return;
    ev.enlace = ativo;
    const QDateTime desde = ev.enlaceDesde;
    ev.enlaceDesde = agora;
    if (ativo) {
        ev.tentativas = 0;
        LogEvento(QStringLiteral("Comunicação com o PABX estabelecida: %1 (modelo %2)%3")
                      .arg(c.cfg.Modelo)
                      .arg(c.cfg.ModeloPABX)
                      .arg(onde(c)),
                  Prioridade::Info);
        return;
    }
    if (e.Encerrando || e.PedidoEncerrar)
        return;
    // The alert that ended the link was raised in the same tick, before this one runs; one
    // raised before the link came up belongs to an earlier loss.
    QString alerta;
    QDateTime quando;
    UltimoAlerta(&alerta, &quando);
    const bool recente = !alerta.isEmpty() && quando.isValid() && (!desde.isValid() || quando > desde);
    LogEvento(QStringLiteral("Comunicação com o PABX perdida: ") +
                  (recente ? alerta : QStringLiteral("enlace fechado")),
              Prioridade::Aviso);
}

void horaria(Coletor& c, Eventos& ev, const QDateTime& agora) {
    const int hora = agora.time().hour();
    if (hora == ev.hora)
        return;
    const QDate hoje = agora.date();
    const qint64 total = ligacoesHoje(c, hoje);
    const qint64 recuperacao = LinhasRecuperacaoGravadas();
    if (ev.hora >= 0 && total >= 0) {
        const qint64 naHora = ev.dia == hoje && ev.ligacoesAntes >= 0 ? total - ev.ligacoesAntes : total;
        QString texto =
            QStringLiteral("Ligações armazenadas: %1 na última hora, %2 hoje").arg(naHora).arg(total);
        if (recuperacao > ev.recuperacaoAntes)
            texto += QStringLiteral(", %1 no log de recuperação").arg(recuperacao - ev.recuperacaoAntes);
        LogEvento(texto, Prioridade::Info);
    }
    ev.hora = hora;
    ev.dia = hoje;
    ev.ligacoesAntes = total;
    ev.recuperacaoAntes = recuperacao;
}

} // namespace

void AcompanhaEventos(Coletor& c) {
    const EstadoPrincipal& e = c.est;
    Eventos& ev = eventos(c);
    if (e.ContagemInicio != 0) {
        // Before the start-up sequence (again, after a configuration change) the link is down;
        // the run's own count goes on.
        Eventos nova;
        nova.dono = &c;
        nova.diaInicio = ev.diaInicio;
        nova.ligacoesInicio = ev.ligacoesInicio;
        ev = nova;
        return;
    }
    const QDateTime agora = Agora();
    if (ev.ligacoesInicio < 0 && !ev.diaInicio.isValid()) {
        ev.diaInicio = agora.date();
        ev.ligacoesInicio = ligacoesHoje(c, ev.diaInicio);
    }
    enlace(c, ev, agora);
    horaria(c, ev, agora);
    // CicloColeta (CicloPassivo) reopens the link on the tick its countdown runs out.
    if (!ev.enlace && e.ContagemColeta == 1 && !e.PedidoEncerrar)
        LogEvento(QStringLiteral("Tentativa %1 de reconexão com o PABX%2").arg(++ev.tentativas).arg(onde(c)),
                  Prioridade::Info);
}

void ResumoEventos(Coletor& c) {
    Eventos& ev = eventos(c);
    if (!ev.diaInicio.isValid())
        return; // the start-up sequence never ran
    const QDate hoje = Agora().date();
    const qint64 total = ligacoesHoje(c, hoje);
    if (total < 0)
        return;
    const qint64 nestaExecucao =
        ev.diaInicio == hoje && ev.ligacoesInicio >= 0 ? total - ev.ligacoesInicio : total;
    LogEvento(
        QStringLiteral("Ligações armazenadas: %1 nesta execução, %2 hoje").arg(nestaExecucao).arg(total),
        Prioridade::Info);
}

} // namespace kolvane
