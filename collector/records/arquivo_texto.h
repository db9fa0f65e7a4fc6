#pragma once
// Appending lines to text files that other programs read (export files, recovery log).
#include <QByteArray>
#include <QList>
#include <QString>

namespace kolvane {

// Appends one line. An existing file keeps its encoding (UTF-8 or Latin-1, judged from its
// first 64 KiB) and its line ends; a file that is only ASCII, or a new one, is written in
// codificacaoNovosArquivos(). A new file gets CR LF line ends and `cabecalho` first when given.
// Returns false when the file could not be written. With `noDisco` the line is on disk (fsync)
// before it returns: for a line that is the only copy of a call.
// A failure is said once per file and cause (operation log and standard error) and the line
// cut short, if any, is taken off again; *erro gets the reason.
bool AnexaLinhaTexto(const QString& caminhoArquivo, const QString& linha, const QString& cabecalho = {},
                     bool noDisco = false, QString* erro = nullptr);
// Appends `linha` and a LF as they are (a file of the collector's own, read by no other program) and
// has it on disk before it returns; a line cut short is taken off again, a failure said as above.
bool AnexaLinhaNoDisco(const QString& caminhoArquivo, const QByteArray& linha, QString* erro = nullptr);
// The lines of such a file. False when it exists and cannot be read (*erro the reason); a file
// that is not there has none.
bool LeLinhasArquivo(const QString& caminhoArquivo, QList<QByteArray>* linhas, QString* erro);
// Reports the outcome of a write to `arquivo`: a failure once per file and reason, until a
// write to it succeeds again. Returns `ok`; *erro gets the reason of a failure.
bool ArquivoGravado(const QString& arquivo, bool ok, const QString& razao, QString* erro = nullptr);

// Text helpers of the fixed layouts.
QString AlinhaDireita(const QString& texto, int largura);   // left-padded, never cut
QString CompletaDireita(const QString& texto, int largura); // right-padded, never cut

} // namespace kolvane
