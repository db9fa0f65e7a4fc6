// Printed ticket lines of any bytes, taken as the collector takes them: the passive line's
// receiver cuts the stream into lines, and each line (and the whole input, as the simulation
// window hands a line over) passes the ring of lines to the decoder, which either refuses it
// or fills every field within its width.
#include "collector/link/recepcao_serial.h"
#include "collector/records/decodificador_texto.h"
#include "collector/records/fila_linhas.h"

#include <cstdlib>

using namespace kolvane;

namespace {

void decodifica(FilaLinhas& fila, const QByteArray& linha) {
    fila.Produz(linha);
    if (!fila.Retira())
        std::abort();
    const QByteArray slot = fila.TrabalhoBytes();
    for (bool dcdTemE : {false, true}) {
        CallRecord r;
        const LinhaDecodificada d = DecodificaLinhaTexto(slot, dcdTemE, QDate(2026, 12, 18), r);
        if (!d.valida)
            continue;
        if (r.tronco.size() != 2 || r.ramalnum == 0 || r.ndisc.size() != 20 || r.hora.size() != 8 ||
            r.dura.size() != 8 || !r.data.isValid() || !HoraValida(r.hora) || !HoraValida(r.dura))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    static FilaLinhas fila; // kept across inputs, like the collector's ring
    RecepcaoPassiva passiva;
    for (size_t i = 0; i < tamanho; ++i) {
        if (!passiva.Alimenta(dados[i]))
            continue;
        if (passiva.Linha().size() > RecepcaoPassiva::Limite)
            std::abort();
        decodifica(fila, passiva.Linha());
    }
    decodifica(fila, QByteArray(reinterpret_cast<const char*>(dados), qsizetype(tamanho)));
    return 0;
}
