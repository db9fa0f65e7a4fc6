/*
 * Appends lines to text files and reads them back whole. AnexaLinhaTexto continues an existing
 * file in its own encoding and line ending, while AnexaLinhaNoDisco writes the given bytes as they
 * are. Both note the size first, cut the file back to it when a write fails, and end in
 * ArquivoGravado, which reports or clears one cause per file.
 */
#include "collector/records/arquivo_texto.h"

#include "collector/core/relator_uma_vez.h"
#include "platform/ini.h"
#include "platform/pasta_programa.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <unistd.h>

namespace kolvane {
namespace {

struct Forma {
    CodificacaoTexto codificacao = codificacaoNovosArquivos();
    QByteArray fimLinha = QByteArrayLiteral("\r\n");
};

// Reading moves the file position, so the caller must seek before writing. A pure ASCII start
// keeps the default encoding, and a start without a line feed keeps CRLF.
Forma formaExistente(QFile& f) {
    Forma forma;
    const QByteArray inicio = f.read(64 * 1024);
    bool ascii = true;
    for (char ch : inicio) {
        if (uchar(ch) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (!ascii) {
        // Stateful: a sequence cut by the 64 KiB limit is not an error.
        QStringDecoder utf8(QStringDecoder::Utf8);
        // Decoding is needed only to set hasError(). For example, bytes C3 A7 pass as UTF-8, but
        // E7 followed by 'a' does not, so the file is taken as Latin-1.
        const QString texto = utf8.decode(inicio);
        Q_UNUSED(texto);
        forma.codificacao = utf8.hasError() ? CodificacaoTexto::Latin1 : CodificacaoTexto::Utf8;
    }
    const int lf = inicio.indexOf('\n');
    if (lf >= 0)
        forma.fimLinha =
            lf > 0 && inicio.at(lf - 1) == '\r' ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    return forma;
}

QByteArray codifica(const QString& texto, CodificacaoTexto c) {
    return c == CodificacaoTexto::Latin1 ? texto.toLatin1() : texto.toUtf8();
}

} // namespace

// Returns `ok`, so callers can return its result directly; *erro is left untouched on success.
bool ArquivoGravado(const QString& arquivo, bool ok, const QString& razao, QString* erro) {
    const QString chave = QStringLiteral("arquivo:") + arquivo;
    if (ok) {
        TerminaCausa(chave);
        return true;
    }
    if (erro)
        *erro = razao;
    RelataUmaVez(
        chave,
        QStringLiteral("Falha ao gravar %1: %2").arg(QDir(pastaPrograma()).relativeFilePath(arquivo), razao),
        Prioridade::Erro);
    return false;
}

bool AnexaLinhaTexto(const QString& caminhoArquivo, const QString& linha, const QString& cabecalho,
                     bool noDisco, QString* erro) {
    QFile f(caminhoArquivo);
    const bool existe = f.exists();
    if (!existe)
        QDir().mkpath(QFileInfo(caminhoArquivo).absolutePath());
    // ReadWrite neither truncates nor forces writes to the end, and it lets formaExistente read
    // the start.
    if (!f.open(QIODevice::ReadWrite))
        return ArquivoGravado(caminhoArquivo, false, f.errorString(), erro);
    const qint64 antes = f.size();
    // An existing but empty file counts as new and gets the header too.
    const bool novo = antes == 0;
    const Forma forma = novo ? Forma() : formaExistente(f);
    QByteArray bruto;
    if (novo && !cabecalho.isEmpty())
        bruto += codifica(cabecalho, forma.codificacao) + forma.fimLinha;
    bruto += codifica(linha, forma.codificacao) + forma.fimLinha;
    if (!f.seek(antes) || f.write(bruto) != bruto.size() || !f.flush() ||
        (noDisco && ::fsync(f.handle()) != 0)) {
        // Copied before resize(), which may change the file's error text.
        const QString razao = f.errorString();
        // A line cut short by a full disk must not have the next one glued to it.
        f.resize(antes);
        return ArquivoGravado(caminhoArquivo, false, razao, erro);
    }
    return ArquivoGravado(caminhoArquivo, true, {}, erro);
}

QString AlinhaDireita(const QString& texto, int largura) {
    return texto.rightJustified(largura, QLatin1Char(' '));
}
QString CompletaDireita(const QString& texto, int largura) {
    return texto.leftJustified(largura, QLatin1Char(' '));
}

bool AnexaLinhaNoDisco(const QString& caminhoArquivo, const QByteArray& linha, QString* erro) {
    QDir().mkpath(QFileInfo(caminhoArquivo).absolutePath());
    QFile f(caminhoArquivo);
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Append);
    if (ok) {
        const qint64 antes = f.size();
        const QByteArray bruto = linha + '\n';
        ok = f.write(bruto) == bruto.size() && f.flush() && ::fsync(f.handle()) == 0;
        // The next line must not be glued to one a full disk cut short.
        if (!ok)
            f.resize(antes);
    }
    return ArquivoGravado(caminhoArquivo, ok, f.errorString(), erro);
}

// A missing file is success with no lines. "a\nb\n" gives "a", "b" and an empty last item, so
// callers must skip blanks. `erro` must not be null.
bool LeLinhasArquivo(const QString& caminhoArquivo, QList<QByteArray>* linhas, QString* erro) {
    linhas->clear();
    QFile f(caminhoArquivo);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        *erro = f.errorString();
        return false;
    }
    *linhas = f.readAll().split('\n');
    return true;
}

} // namespace kolvane
