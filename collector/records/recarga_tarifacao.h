#pragma once
// The tariff reload the suite's other programs ask for with [Comunicacao] Carrega of TARVEL.INI,
// looked at before each ticket is priced. The file is read only when it may hold something new:
// it changed since it was read, its last change was too recent to be told apart from a later one
// by its time stamp, or the reload it asked for could not be marked done in it.
#include <QString>
#include <QtGlobal>

namespace kolvane {

class Registrador;

// One version of a file, told without reading it.
struct MarcaArquivo {
    bool existe = false;
    qint64 modificacaoNs = 0;
    qint64 mudancaNs = 0; // status change: any write, rename or permission change
    qint64 tamanho = 0;
    quint64 dispositivo = 0;
    quint64 inode = 0;
    bool operator==(const MarcaArquivo&) const = default;
};

MarcaArquivo MarcaDe(const QString& caminho);

// A mark taken less than this after the file's last change may not tell that change from a
// following one on file systems with coarse time stamps.
constexpr qint64 MargemMarcaNs = 2'000'000'000;

struct EstadoRecarga {
    bool lida = false;      // the file was read at least once
    bool confiavel = false; // its mark was old enough to stand for its content
    bool devida = false;    // the last read found Carrega set and could not clear it
    MarcaArquivo marca;
};

// Whether the file must be read now, given its mark at `agoraNs` (the system's real time, as the
// file system stamps it); records the mark for the next call.
bool DeveLerTarvel(EstadoRecarga& e, const MarcaArquivo& atual, qint64 agoraNs);

void VerificaRecargaTarifacao(Registrador& c);

} // namespace kolvane
