// One command line, as InterpretaComandoIntegracao gets it from a batch, on any exchange
// variant: it must queue at most one entry, never crash, and the run over it must end.
#include "coletor_fuzz.h"
#include "collector/integration/protocolo_integracao.h"

using namespace kolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 1)
        return 0;
    Coletor& c = fuzz::coletor();
    fuzz::configura(c, dados[0]);
    TPABXIntegra& in = c.integracao;
    const qsizetype antes = in.FilaRamais.size() + in.FilaCodigos.size() + in.FilaDespertador.size() +
                            in.FilaDiversos.size() + in.FilaEnvio.size();
    const QString linha =
        QString::fromLatin1(reinterpret_cast<const char*>(dados + 1), qsizetype(tamanho - 1));
    QString erro;
    bool tratado = false;
    InterpretaComandoIntegracao(c, linha, QStringLiteral("127.0.0.1:5000"), erro, tratado);
    const qsizetype depois = in.FilaRamais.size() + in.FilaCodigos.size() + in.FilaDespertador.size() +
                             in.FilaDiversos.size() + in.FilaEnvio.size();
    if (depois - antes > 1 || (!erro.isEmpty() && !tratado && depois != antes))
        std::abort();
    in.NovosCodigos.clear();
    in.TrabalhoRodando = false;
    IniciaTrabalhoIntegracao(c);
    fuzz::rodaTrabalho(c);
    return 0;
}
