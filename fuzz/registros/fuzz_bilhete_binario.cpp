// Byte tickets of any content, on any model and programming image, then the number forms of
// the finishing steps: nothing reads outside the ticket and every field keeps its width.
// Input: model byte, flags byte, 32 ticket bytes, then bytes for the image and trunk tables.
#include "collector/records/decodificador_binario.h"
#include "collector/records/normalizacao.h"

#include <cstdlib>
#include <cstring>

using namespace kolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 2)
        return 0;
    const int modelo = dados[0] % 16;
    const uint8_t flags = dados[1];
    const int tamanhoBilhete = (flags & 1) ? 32 : 16;
    dados += 2;
    tamanho -= 2;

    // A buffer of exactly 16 or 32 bytes lets a memory checker catch a read one byte past the
    // ticket. Shorter input leaves zeros at its end.
    std::vector<uint8_t> bilhete(size_t(tamanhoBilhete), 0);
    const size_t n = qMin<size_t>(tamanho, size_t(tamanhoBilhete));
    std::memcpy(bilhete.data(), dados, n);
    dados += n;
    tamanho -= n;

    ImagemProgramacao imagem;
    // Each extension number is a little-endian pair, so 0x34 0x12 gives 0x1234; an odd last byte
    // is left out.
    for (size_t i = 0; i < 96 && 2 * i + 1 < tamanho; ++i)
        imagem.NumerosRamais[i] = uint16_t(dados[2 * i] | dados[2 * i + 1] << 8);
    // Read backwards from the end, so the codes share no bytes with the numbers above once 292
    // bytes remain (192 + 100).
    for (size_t i = 0; i < 100 && i < tamanho; ++i)
        imagem.EstadoCodigos[i] = dados[tamanho - 1 - i];
    imagem.RamalQuatroDigitos = flags & 2;
    if (flags & 4)
        imagem.DataHoraPABX = QDateTime(QDate(2026, 12, 17), QTime(8, 0));

    const ParametrosBilhete p{modelo, &imagem, (flags & 8) ? QStringLiteral("Linha direta") : QString(),
                              QDate(2026, 12, 18)};
    CallRecord r;
    const BilheteDecodificado d = DecodificaBilhete(bilhete.data(), tamanhoBilhete, p, r);
    // A discarded ticket leaves here because the width checks below apply only to a ticket the
    // decoder kept.
    if (d.kind == CallKind::Discarded)
        return 0;
    if (r.tronco.size() > 2 || r.ramal.size() > 5 || r.ndisc.size() != 20 || r.hora.size() != 8 ||
        r.dura.size() != 8 || !r.data.isValid() || r.categoria >= 16)
        std::abort();

    TabelasTronco tab;
    // The bytes that filled the image serve again as text. Missing fields come out empty, so short
    // input still reaches the three number steps.
    const QString texto = QString::fromLatin1(reinterpret_cast<const char*>(dados), qsizetype(tamanho));
    const QStringList partes = texto.split(QLatin1Char('|'));
    const int t = r.tronco.toInt();
    // The trunk indexes the tables only from 1 to 46; text that is not a number gives 0 and leaves
    // them as constructed.
    if (t >= 1 && t <= 46) {
        tab.RotasTronco[size_t(t)] = partes.value(0);
        tab.PrefixosVoip[size_t(t)] = partes.value(1).left(10);
        tab.TroncoSemOperadora[size_t(t)] = flags & 16;
        tab.NumerosSemOperadora = partes.value(2).split(QLatin1Char(';'));
        tab.TroncosCelulares = QStringList{r.tronco};
    }
    Localidade local;
    local.hoje = QDate(2026, 12, 18);
    local.DDDInstalacao = partes.value(3, QStringLiteral("048")).left(4);
    QString numero = r.ndisc;
    OperadoraSaida(numero, t, tab, local);
    NormalizaEntrada(numero, local);
    FormaTarifa(numero, local, QStringList{partes.value(4)});
    return 0;
}
