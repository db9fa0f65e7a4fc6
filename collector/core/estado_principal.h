#pragma once
// Flags and counters of the main cycle. A tick is one event of the timer named.
#include <cstdint>

namespace kolvane {

struct EstadoPrincipal {
    int16_t ContagemInicio = 0;     // general ticks until the start-up sequence runs
    int16_t ContagemMinimizar = 0;  // general ticks until the window hides itself
    int32_t ContagemManutencao = 0; // general ticks until the maintenance check
    int32_t ContagemColeta = 0;     // general ticks until the next request or reconnection
    int32_t ContagemResposta = 0;   // fast ticks left to wait for an answer
    int32_t ContagemDTR = 300;      // fast ticks until the next DTR pulse
    int32_t FalhasResposta = 0;
    int16_t TicksPorSegundo = 20;

    bool EnlaceAtivo = false;
    bool PedidoEncerrar = false;
    bool TarefaEmCurso = false;
    bool AlertaAberto = false;
    bool Encerrando = false;
    bool FechamentoEmCurso = false;
    bool PedidoConfigurar = false;
    bool PedidoIntegracao = false;
    bool PedidoProgramacaoRamal = false;
    bool PedidoControleRamais = false;
    bool PedidoReabrir = false;
    bool PedidoTunel = false;
    bool TunelAtivo = false;
    bool TunelAberto = false;
    bool INISomenteLeitura = false;
    QString MotivoSomenteLeitura;       // what could not be written, for the message before the end
    bool IdentificacaoOcupada = false;  // owned by caller identification
    bool PostoServicoMarcado = false;   // a service post is open (tray item marked)
    bool ControleRamaisMarcado = false; // the extension control window is open (tray item marked)
    bool LigacoesOcultas = false;       // the calls are behind the view password panel
    bool ConfirmacaoRemovida = false;   // the main window closes without asking
    int CodigoSaida = 0;                // exit code of the process once the window has closed

    // The link did not open during the start-up sequence: the tariff load and the servers wait
    // for the first connection.
    bool InicioPendente = false;

    bool TimerGeralAtivo = false;
    bool TemporizadorAtivo = true;
    bool TimerIDAssAtivo = false;
};

} // namespace kolvane
