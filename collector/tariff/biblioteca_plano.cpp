/*
 * Finds and loads an external tariff library and calls its CalculaValor function. The library
 * receives a number instead of a pointer to the tariff lines, and exchanges it for the list
 * through the callback in hospede. ChamaCalculaValor publishes the list and its number just for
 * the duration of one call.
 */
#include "collector/tariff/biblioteca_plano.h"

#include "platform/bytes.h"
#include "platform/pasta_programa.h"

#include <QFileInfo>
#include <QLibrary>

namespace kolvane {
namespace {

// Requests never overlap (one call at a time on the main thread), so one list is in flight.
KolvaneListaLinhas listaEmCurso{};
uint32_t handleEmCurso = 0;
uint32_t ultimoHandle = 0;

// Zero and numbers of earlier calls give null, so a library that kept an old handle does not
// receive another call's lines.
const KolvaneListaLinhas* listaLinhasHospede(uint32_t linhas) {
    return linhas != 0 && linhas == handleEmCurso ? &listaEmCurso : nullptr;
}

const KolvaneHospede hospede{KOLVANE_HOSPEDE_VERSAO, sizeof(KolvaneHospede), &listaLinhasHospede};

} // namespace

QString LocalizaBibliotecaExterna(const QString& nome) {
    const QString n = nome.trimmed();
    if (n.isEmpty())
        return {};
    const QString comoNomeado = caminho(n);
    if (QFileInfo(comoNomeado).isFile())
        return comoNomeado;
    // "TARIFA.DLL" is also looked for as "TARIFA.so"; the name as given has priority.
    if (n.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)) {
        const QString so = caminho(n.left(n.size() - 4) + QStringLiteral(".so"));
        if (QFileInfo(so).isFile())
            return so;
    }
    return {};
}

QString DescricaoBibliotecaProcurada(const QString& nome, const QString& erro) {
    const QString n = nome.trimmed();
    const QString achado = LocalizaBibliotecaExterna(n);
    if (!achado.isEmpty())
        return achado + QStringLiteral(": ") + (erro.isEmpty() ? QStringLiteral("não carregou") : erro);
    QString r = QStringLiteral("procurado em ") + caminho(n);
    if (n.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        r += QStringLiteral(" e ") + caminho(n.left(n.size() - 4) + QStringLiteral(".so"));
    return r;
}

// *calculaValor can be null although the library loaded, if the function is not exported. The
// address is valid only while the returned pointer or a copy of it lives.
std::shared_ptr<QLibrary> CarregaBibliotecaPlano(const QString& nome, void** calculaValor, QString* erro) {
    *calculaValor = nullptr;
    const QString arquivo = LocalizaBibliotecaExterna(nome);
    if (arquivo.isEmpty()) {
        if (erro)
            *erro = QStringLiteral("arquivo não encontrado");
        return nullptr;
    }
    auto lib = std::make_shared<QLibrary>(arquivo);
    if (!lib->load()) {
        if (erro)
            *erro = lib->errorString();
        return nullptr;
    }
    *calculaValor = reinterpret_cast<void*>(lib->resolve("CalculaValor"));
    // This export is optional. hospede is static, so the library may keep its address.
    if (auto registra = reinterpret_cast<KolvaneRegistraHospedeFn>(lib->resolve("RegistraHospede")))
        registra(&hospede);
    // Destroying a QLibrary does not unload it, so the last owner's deleter does that explicitly
    // and then drops the captured lib.
    return std::shared_ptr<QLibrary>(lib.get(), [lib](QLibrary*) mutable {
        lib->unload();
        lib.reset();
    });
}

double ChamaCalculaValor(void* calculaValor, RegistroCalculo& reg,
                         const std::vector<const KolvaneLinhaTarifa*>* linhas) {
    uint32_t handle = 0;
    if (linhas && !linhas->empty()) {
        // Skips 0 when the counter wraps, because 0 means "no lines".
        if (++ultimoHandle == 0)
            ++ultimoHandle;
        handle = ultimoHandle;
        // Points into the caller's vector without copying, so the vector must not change during
        // the call.
        listaEmCurso =
            KolvaneListaLinhas{0, uint32_t(linhas->size()), uint32_t(linhas->capacity()), 0, linhas->data()};
    }
    handleEmCurso = handle;
    poe32(reg.bloco.data() + offsetof(KolvaneRegistroCalculo, linhas), handle);
    const double v = reinterpret_cast<KolvaneCalculaValorFn>(calculaValor)(reg.comoC());
    // Withdraws the handle before the caller can alter or free the lines.
    handleEmCurso = 0;
    listaEmCurso = {};
    return v;
}

} // namespace kolvane
