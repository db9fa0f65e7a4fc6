// Printed ticket lines of any bytes: the decoder either refuses them or fills every field
// within its width.
#include "collector/records/decodificador_texto.h"

#include <cstdlib>

using namespace kolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    QByteArray slot(reinterpret_cast<const char*>(dados), qsizetype(qMin<size_t>(tamanho, 100)));
    slot.resize(100, '\0');
    for (bool dcdTemE : {false, true}) {
        CallRecord r;
        const LinhaDecodificada d = DecodificaLinhaTexto(slot, dcdTemE, QDate(2026, 12, 18), r);
        if (!d.valida)
            continue;
        if (r.tronco.size() != 2 || r.ramalnum == 0 || r.ndisc.size() != 20 || r.hora.size() != 8 ||
            r.dura.size() != 8 || !r.data.isValid() || !HoraValida(r.hora) || !HoraValida(r.dura))
            std::abort();
    }
    return 0;
}
