/*
 * Loads the two extension modules on demand, hands them a host callback and runs the
 * extension-control window. Both lookups share one loader that keeps the library in c.ramais, so
 * later calls only resolve the export again. A failed load leaves that entry empty and the next
 * call tries again. The action asks for the automatic control only after the module's call has
 * returned.
 */
#include "collector/extensions/modulos_ramais.h"

#include "collector/extensions/controle_ramais.h"
#include "collector/extensions/gestor_ramais.h"
#include "collector/extensions/posto_servico.h"
#include "collector/tariff/biblioteca_plano.h"
#include "platform/espera.h"
#include "platform/pasta_programa.h"

#include <cstring>
#include <QLibrary>

namespace kolvane {

namespace {

void processaEventos(int32_t ms) {
    Espera(qMax(0, ms), nullptr, nullptr);
}

// Static storage, because the modules receive its address and it has to stay valid after the
// registration call returns.
const KolvaneHospedeModulo hospede{&processaEventos};

// A missing file gives nullptr without a report; a failed load is reported under a cause that
// includes the module name, so one module's failure does not silence the other's.
void* carrega(GestorRamais& c, std::shared_ptr<QLibrary>& lib, const QString& nome, const char* exportacao) {
    if (!lib) {
        const QString arquivo = LocalizaBibliotecaExterna(nome);
        if (arquivo.isEmpty())
            return nullptr;
        auto l = std::make_shared<QLibrary>(arquivo);
        if (!l->load()) {
            RelataFalhaRamais(c, QStringLiteral("modulo:") + nome,
                              nome + QStringLiteral(" não carregado: ") + l->errorString());
            return nullptr;
        }
        // The registration export is optional, and it runs once per load, before the caller gets
        // the export it asked for.
        if (auto registra = reinterpret_cast<KolvaneRegistraHospedeModulo>(l->resolve("RegistraHospede")))
            registra(&hospede);
        lib = l;
    }
    return reinterpret_cast<void*>(lib->resolve(exportacao));
}

} // namespace

KolvaneControleRamal ModuloCtrlRamal(GestorRamais& c) {
    return reinterpret_cast<KolvaneControleRamal>(
        carrega(c, c.ramais.BibliotecaCtrlRamal, QStringLiteral("CTRLRAMAL.DLL"), "ControleRamal"));
}

KolvaneAtivaPSI ModuloPSI(GestorRamais& c) {
    return reinterpret_cast<KolvaneAtivaPSI>(
        carrega(c, c.ramais.BibliotecaPSI, QStringLiteral("TVPSIDLL.DLL"), "AtivaPSI"));
}

void PastaParaModulo(char* destino, size_t tamanho) {
    if (tamanho == 0)
        return;
    const QByteArray p = pastaPrograma().toLocal8Bit();
    // One byte is held back for the terminator: a 12-byte path in a 10-byte buffer keeps 9 bytes
    // and a zero.
    const size_t n = qMin(size_t(p.size()), tamanho - 1);
    std::memcpy(destino, p.constData(), n);
    std::memset(destino + n, 0, tamanho - n);
}

void AcaoCtrlRamal(GestorRamais& c) {
    // The mark stays set for as long as controle runs, so a call that arrives meanwhile ends here.
    if (c.est.ControleRamaisMarcado)
        return;
    const KolvaneControleRamal controle = ModuloCtrlRamal(c);
    if (!controle)
        return;
    const InterfacePostoServico& i = interfacePostoServico();
    c.est.ControleRamaisMarcado = true;
    c.vista().MarcaAcao(Acao::CtrlRamal, true);
    auto trabalho = std::make_unique<char[]>(KOLVANE_CTRLRAMAL_TRABALHO);
    std::memset(trabalho.get(), 0, KOLVANE_CTRLRAMAL_TRABALHO);
    auto pasta = std::make_unique<char[]>(KOLVANE_CTRLRAMAL_PASTA);
    PastaParaModulo(pasta.get(), KOLVANE_CTRLRAMAL_PASTA);
    controle(i.janela ? i.janela() : 0, trabalho.get(), pasta.get());
    c.est.PedidoControleRamais = true;
    c.est.ControleRamaisMarcado = false;
    c.vista().MarcaAcao(Acao::CtrlRamal, false);
}

void DescarregaBibliotecasRamais(GestorRamais& c) {
    // Pointers to the members themselves, so reset empties the shared state and not a copy.
    // Function pointers obtained from either module must not be called after this.
    for (std::shared_ptr<QLibrary>* l : {&c.ramais.BibliotecaCtrlRamal, &c.ramais.BibliotecaPSI}) {
        if (*l)
            (*l)->unload();
        l->reset();
    }
}

} // namespace kolvane
