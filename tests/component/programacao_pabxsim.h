/*
 * Joins a Coletor to a simulated exchange, so that a test can drive the real link code and then
 * look at what the exchange received and now holds. A test first calls serial() or cti(), which
 * build the simulator and point the collector's configuration at it, then conecta() or abre() to
 * open the link. recebidos() marks a position in the simulator's input, and comandos() lists the
 * command codes that came after it. Both read sim, so the exchange has to be built first.
 */
#pragma once
// The collector's programming of the exchange against the project's exchange simulator: a
// pseudo-terminal pair (framed and legacy serial) or the CTI server on loopback.
#include "collector/integration/transferencia.h"
#include "collector/link/coleta.h"
#include "collector/link/transporte.h"
#include "collector/shell/coletor.h"
#include "platform/aviso.h"
#include "platform/espera.h"
#include "support/pasta_temporaria.h"
#include "tools/pabxsim/simulador.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace kolvane::teste {

class ProgramacaoPabxsim : public ::testing::Test {
protected:
    PastaTemporaria pasta;
    AvisoRoteirizado avisos;
    Coletor c;
    std::unique_ptr<pabxsim::Simulador> sim;

    ProgramacaoPabxsim() {
        instalaServicoAviso(&avisos);
        c.cfg.ColetaAtiva = true;
        c.cfg.TATRBytes = 0;
        c.cfg.AlertaOriginada = false;
        c.cfg.IntervaloColeta = 100;
        c.reg.Estacoes.Arquivo = [](Registrador&, const CallRecord&, const QString&, bool, const QString&) {
            return ResultadoArquivo{};
        };
        c.reg.Estacoes.LigTmp = [](Registrador&, const CallRecord&, bool, const QString&, bool) {
            return ResultadoLigTmp::NaLinha(1);
        };
    }
    // The transfer thread goes before the link it works on. sim is still alive while the link
    // closes, because members are destroyed only after this body. The notice service is
    // uninstalled here because it points to avisos, which is about to go.
    ~ProgramacaoPabxsim() override {
        c.imagem.ThreadTransferencia.reset();
        FechaComunicacao(c);
        instalaServicoAviso(nullptr);
    }

    static pabxsim::Config configuracao(int modelo, pabxsim::Protocolo p) {
        pabxsim::Config k;
        k.modelo = modelo;
        k.protocolo = p;
        k.relogio = [] { return Agora(); };
        k.envioContinuo = false;
        return k;
    }
    // The exchange on a serial line; the collector is configured for it.
    pabxsim::Simulador& serial(int modelo, bool enquadrado,
                               const std::function<void(pabxsim::Config&)>& ajusta = {}) {
        pabxsim::Config k =
            configuracao(modelo, enquadrado ? pabxsim::Protocolo::Enquadrado : pabxsim::Protocolo::Legado);
        // Runs before the simulator is built from k, so that a test can override the defaults, for
        // example with a clock offset in desvioRelogioS.
        if (ajusta)
            ajusta(k);
        sim = std::make_unique<pabxsim::Simulador>(k);
        c.cfg.ViaZUNI = false;
        c.cfg.ProtocoloNovo = enquadrado;
        c.cfg.ModeloPABX = modelo;
        c.cfg.DispositivoSerial = sim->abrePtyPropria();
        return *sim;
    }
    pabxsim::Simulador& cti(int modelo, const std::function<void(pabxsim::Config&)>& ajusta = {}) {
        pabxsim::Config k = configuracao(modelo, pabxsim::Protocolo::Enquadrado);
        if (ajusta)
            ajusta(k);
        sim = std::make_unique<pabxsim::Simulador>(k);
        // Port 0 lets the system pick a free port, so portaTcp() has a usable number only after
        // this call.
        EXPECT_TRUE(sim->escutaTcp(0));
        c.cfg.ViaZUNI = true;
        c.cfg.ProtocoloNovo = false;
        c.cfg.ModeloPABX = modelo;
        c.cfg.IP = QStringLiteral("127.0.0.1");
        c.cfg.Porta = QString::number(sim->portaTcp());
        return *sim;
    }
    bool conecta() { return AbreComunicacao(c) && SequenciaConexao(c); }
    // Opens the link without the connection sequence (over CTI, once logged in).
    bool abre() {
        if (!AbreComunicacao(c))
            return false;
        if (!c.cfg.ViaZUNI)
            return true;
        return Espera(
            5000, [&] { return c.enlace.LoginEnviado; }, nullptr);
    }

    // A transfer on its worker thread, waited for as the integration worker does.
    int transfere(uint8_t direcao, uint8_t tipo) {
        if (!TransfereProgramacao(c, direcao, tipo))
            return -1;
        // If the 12 seconds run out the value returned is 0, distinct from the -1 of a transfer
        // that did not start.
        Espera(
            12000, [&] { return c.imagem.ResultadoTransferencia != 0; }, nullptr);
        return c.imagem.ResultadoTransferencia;
    }

    // The command codes the exchange received since `desde`, acknowledgements left out.
    std::vector<int> comandos(qsizetype desde = 0) const {
        std::vector<int> r;
        const auto& q = sim->quadrosRecebidos();
        for (qsizetype i = desde; i < q.size(); ++i) {
            const QByteArray& b = q[i].bytes;
            // A framed message has its code at index 4, so 0x55 with 0xD3 there gives 211; with
            // four bytes or fewer it stays at -1. A legacy message has it at index 0, or at index
            // 3 after a leading 0xFE.
            int codigo = -1;
            if (uint8_t(b[0]) == 0x55 || (uint8_t(b[0]) == 0xFF && c.cfg.ProtocoloNovo))
                codigo = b.size() > 4 ? uint8_t(b[4]) : -1;
            else
                codigo = uint8_t(b[0]) == 0xFE ? uint8_t(b[3]) : uint8_t(b[0]);
            // The test for -1 comes first: it guarantees that a 0x55 message has more than four
            // bytes before b[3] is read.
            if (codigo >= 0 && codigo != 0xFF &&
                (uint8_t(b[0]) != 0x55 || uint8_t(b[3]) == 0x60 || uint8_t(b[3]) == 0x61))
                r.push_back(codigo);
        }
        return r;
    }
    qsizetype recebidos() const { return sim->quadrosRecebidos().size(); }
};

} // namespace kolvane::teste
