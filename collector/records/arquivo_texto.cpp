#include "collector/records/arquivo_texto.h"

#include "platform/ini.h"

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

bool AnexaLinhaTexto(const QString& caminhoArquivo, const QString& linha, const QString& cabecalho,
                     bool noDisco) {
    QFile f(caminhoArquivo);
    const bool existe = f.exists();
    if (!existe)
        QDir().mkpath(QFileInfo(caminhoArquivo).absolutePath());
    if (!f.open(QIODevice::ReadWrite)) {
        qWarning("não foi possível gravar %s: %s", qPrintable(caminhoArquivo), qPrintable(f.errorString()));
        return false;
    }
    const bool novo = f.size() == 0;
    const Forma forma = novo ? Forma() : formaExistente(f);
    QByteArray bruto;
    if (novo && !cabecalho.isEmpty())
        bruto += codifica(cabecalho, forma.codificacao) + forma.fimLinha;
    bruto += codifica(linha, forma.codificacao) + forma.fimLinha;
    if (!f.seek(f.size()) || f.write(bruto) != bruto.size() ||
        (noDisco && (!f.flush() || ::fsync(f.handle()) != 0))) {
        qWarning("falha ao gravar %s: %s", qPrintable(caminhoArquivo), qPrintable(f.errorString()));
        return false;
    }
    return true;
}

QString AlinhaDireita(const QString& texto, int largura) {
    return texto.rightJustified(largura, QLatin1Char(' '));
}
QString CompletaDireita(const QString& texto, int largura) {
    return texto.leftJustified(largura, QLatin1Char(' '));
}

} // namespace kolvane
