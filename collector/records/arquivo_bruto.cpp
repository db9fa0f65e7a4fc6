/*
 * Appends each ticket block, bytes unchanged, to the current month's file and passes the outcome
 * to ResultadoGravacao under that file's name.
 */
#include "collector/records/arquivo_bruto.h"

#include "collector/records/falha_gravacao.h"

#include "platform/pasta_programa.h"
#include "platform/relogio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kolvane {

// Any size other than 32 goes to the RC16 file.
QString NomeArquivoBruto(int tamanhoBilhete) {
    return caminho(QStringLiteral("DADOS/RC%1-%2.DAT")
                       .arg(tamanhoBilhete == 32 ? QStringLiteral("32") : QStringLiteral("16"),
                            Hoje().toString(QStringLiteral("MMyyyy"))));
}

bool GravaArquivoBruto(const uint8_t* dados, int bytes, int tamanhoBilhete) {
    const QString nome = NomeArquivoBruto(tamanhoBilhete);
    QDir().mkpath(QFileInfo(nome).absolutePath());
    QFile f(nome);
    // flush() empties Qt's buffer so that a write error shows in ok; it does not force the bytes
    // to disk.
    const bool ok = f.open(QIODevice::WriteOnly | QIODevice::Append) &&
                    f.write(reinterpret_cast<const char*>(dados), bytes) == bytes && f.flush();
    ResultadoGravacao(nome, ok, f.errorString());
    return ok;
}

} // namespace kolvane
