/*
 * Half-hourly maintenance paced by a tick countdown: each call reloads ContagemManutencao, and the
 * work runs only in minutes 00 and 30.
 */
#include "collector/maintenance/manutencao.h"
#include "collector/maintenance/manutencao_subsistema.h"
#include "platform/relogio.h"

namespace kolvane {

void VerificacaoManutencao(Manutencao& c) {
    EstadoPrincipal& e = c.est;
    EstadoManutencao& m = c.manutencao;
    const QDateTime agora = Agora();
    const QTime t = agora.time();
    const QString horario = t.toString(QStringLiteral("hhmm"));
    const int minuto = 60 * e.TicksPorSegundo;
    // UltimoHorario stops a second call in the same minute from repeating the work. At 10 ticks
    // per second, a call at 10:07:20 sets 600 - 200 = 400 ticks, or 40 s.
    if ((t.minute() != 0 && t.minute() != 30) || horario == m.UltimoHorario) {
        // The next check falls at the start of the next minute.
        e.ContagemManutencao = minuto - e.TicksPorSegundo * t.second();
        return;
    }
    if (agora.date() != m.UltimaData) {
        m.UltimaData = agora.date();
        VerificaNoveDigitos(c);
    }
    m.UltimoHorario = horario;
    if (t.hour() == 0 && t.minute() == 0) {
        c.reg.monitor.MeiaNoite = true;
        MarcaBackupMensal(c);
    }
    VerificaAtualizacao(c);
    e.PedidoControleRamais = (c.cfg.ColetaAtiva || c.cfg.ViaZUNI) && e.EnlaceAtivo;
    e.ContagemManutencao = minuto;
}

} // namespace kolvane
