/*
 * Translates the calendar block between BCD bytes and Qt dates. Reading decodes the six fields,
 * lets Qt judge whether they form a real date and time, and stores the clock difference in the
 * programming image. Writing encodes the same fields in the same order.
 */
#include "collector/link/calendario.h"

#include "collector/link/imagem_programacao.h"

#include <cstdlib>

namespace kolvane {

uint8_t ParaBCD(int valor) {
    // Any input lands in 0 to 99, negatives included: -5 gives 95, sent as 0x95.
    valor = ((valor % 100) + 100) % 100;
    return uint8_t(((valor / 10) << 4) | (valor % 10));
}

int DeBCD(uint8_t bcd) {
    const int alto = bcd >> 4, baixo = bcd & 0x0F;
    if (alto > 9 || baixo > 9)
        return -1;
    return alto * 10 + baixo;
}

int ModeloDoIdentificador(uint8_t identificador) {
    if (identificador == 20)
        return 14;
    if (identificador == 21)
        return 15;
    return identificador <= 15 ? identificador : -1;
}

int InterpretaCalendario(std::span<const uint8_t> d, const QDateTime& agora, int modeloAtual,
                         ImagemProgramacao& im) {
    if (d.size() < 7)
        return -1;
    const int modelo = ModeloDoIdentificador(d[0]);
    const int s = DeBCD(d[1]), mi = DeBCD(d[2]), h = DeBCD(d[3]);
    const int dia = DeBCD(d[4]), mes = DeBCD(d[5]), ano = DeBCD(d[6]);
    // The range check comes first because a failed field is -1, and 2000 - 1 would still be a
    // valid year.
    const QDate data = (dia < 0 || mes < 0 || ano < 0) ? QDate() : QDate(2000 + ano, mes, dia);
    const QTime hora = (s < 0 || mi < 0 || h < 0) ? QTime() : QTime(h, mi, s);
    if (data.isValid() && hora.isValid()) {
        im.CalendarioInvalido = false;
        im.DataHoraPABX = QDateTime(data, hora);
        im.DiferencaRelogio = std::abs(agora.secsTo(im.DataHoraPABX));
    } else {
        im.CalendarioInvalido = true;
        im.DiferencaRelogio = 5 * 60;
    }
    return modelo < 0 ? modeloAtual : modelo;
}

void PreparaCalendario(int modelo, const QDateTime& agora, size_t tamanho, uint8_t* p) {
    const QDate d = agora.date();
    const QTime t = agora.time();
    p[0] = uint8_t(modelo);
    p[1] = ParaBCD(t.second());
    p[2] = ParaBCD(t.minute());
    p[3] = ParaBCD(t.hour());
    p[4] = ParaBCD(d.day());
    p[5] = ParaBCD(d.month());
    p[6] = ParaBCD(d.year() % 100);
    p[7] = uint8_t(d.dayOfWeek() % 7 + 1); // Qt counts Monday 1 .. Sunday 7; the exchange Sunday 1
    // Byte 7 is written whatever the size, so the destination needs 8 bytes at least.
    if (tamanho >= 9)
        p[8] = 0;
}

} // namespace kolvane
