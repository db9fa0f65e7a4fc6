#pragma once
// The record of the call in progress and the decoder's verdict on a ticket.
#include <cstdint>
#include <QDate>
#include <QString>

namespace kolvane {

enum class CallKind : uint8_t {
    Originated = 0,
    Received = 1,
    Unanswered = 2,
    Identification = 3,
    Discarded = 4,
    Failed = 5,
};

// Archive table of a kind ("LIGORI", "LIGREC", "LIGNATE", "L_AATEND"); empty for kinds 4 and 5.
QString TabelaArquivo(CallKind kind);

// Fields are named after the columns of LIGTMP; texts hold at most the stated characters.
struct CallRecord {
    QString tronco;        // 2: "01".."46"
    uint16_t ramalnum = 0; // extension as an integer, or the raw party code
    QString ramal;         // 5
    QString ndisc;         // 20
    QDate data;
    QString hora; // 8: hh:mm:ss
    QString dura; // 8: hh:mm:ss
    double valor = 0.0;
    uint8_t codconta = 128; // 0..99, 128 when none
    uint8_t tipo = 8;
    uint8_t categoria = 0;
    QString classe; // 5
    QString opera;  // 2
    int32_t codage = 0;
    int32_t codpre = 0;
    uint8_t opdisc = 0;
    QString ntarifa; // 20
    QString destino; // 25
    int32_t pulsos = 0;

    void limpa() { *this = CallRecord(); }
};

} // namespace kolvane
