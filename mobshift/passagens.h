#pragma once
// The two passes of the nine-digit mobile change of area code 011 over DBDados: the first adds
// the nine-digit prefixes and a nine-digit copy of every mobile number of the agenda; the
// second removes the old prefixes and the old numbers. A marker row in prefixo makes each run
// once. Both need a connected DBDados and nothing else (no window, no INI).
#include "platform/banco_dados.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace kolvane {

inline constexpr char MarcaPrimeiraPassagem[] = "0111119";
inline constexpr char MarcaSegundaPassagem[] = "0111118";
inline constexpr int CidadeCelular011 = 16832;

enum class Passagem { Nenhuma, Primeira, Segunda };

// "/PREFIXO9DSP" or "/PREFIXO8DSP", without regard to case; anything else is Nenhuma.
Passagem PassagemDoArgumento(const QString& argumento);

// One agenda number the first pass copies: the row as stored, the trimmed number and its copy.
struct NumeroAgenda {
    QVariant codigo; // TLF_CODIGO
    QVariant agenda; // AGE_CODIGO
    QString numero;  // trimmed TLF_NUMERO
    QVariant tipo;   // TLF_TIPO
    QVariant pref;   // TLF_PREF
    QString novo;    // the nine-digit number
    // The line of the transfer file: TLF_CODIGO;AGE_CODIGO;number;TLF_TIPO;TLF_PREF.
    QString linha() const;
};

// Pure rules of the conversion, by the local area code ("011" holds the numbers of area 011
// without the area code).
bool NumeroCelular011(const QString& numeroAparado, const QString& dddLocal);
QString NumeroNoveDigitos(const QString& numeroAparado, const QString& dddLocal);
// A prefix of list A: its nine-digit copy ("0116..." -> "01196...").
QString PrefixoNoveDigitos(const QString& prefixo);
// The prefixes of area 011 that are not copied (their copies are inserted as they are).
bool PrefixoExcluido(const QString& prefixo);

// The first field of a transfer line as an integer (blanks at its start skipped).
bool CodigoDaLinha(const QString& linha, qint64* codigo);

struct ResultadoPassagem {
    bool executada = false;  // false when the marker was already there
    bool concluida = false;  // the marker was written
    QString erro;            // why the pass stopped, or the first guarded failure
    int falhasIgnoradas = 0; // statements skipped by their own guard
};

// The first pass (/PREFIXO9DSP). `arquivoTransferencia` is AGENDA9SP.CSV of the program folder.
ResultadoPassagem PrimeiraPassagem(BancoDados& db, const QString& dddLocal,
                                   const QString& arquivoTransferencia);
// The second pass (/PREFIXO8DSP).
ResultadoPassagem SegundaPassagem(BancoDados& db, const QString& arquivoTransferencia);

} // namespace kolvane
