/*
 * Each public call loads the whole file through le() into a Conteudo, scans its lines with
 * secaoDaLinha() and separaChave(), and lets go of it on return. A write goes through
 * escreveTexto(), which changes or adds one line in that list and hands it to grava(); the integer
 * and boolean writers only format their value first. Conteudo carries encoding, line end, BOM and
 * final break from le() to grava() so that the rewritten file keeps its form. The one state shared
 * between calls is codificacaoNova, the encoding used when the file's bytes do not settle it.
 */
#include "platform/ini.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace kolvane {
namespace {

CodificacaoTexto codificacaoNova = CodificacaoTexto::Utf8;

// The defaults describe a file that does not exist yet, since le() returns them untouched when it
// cannot open the path.
struct Conteudo {
    QStringList linhas;
    QString fimLinha = QStringLiteral("\n");
    CodificacaoTexto codificacao = codificacaoNova;
    bool finalComQuebra = true;
    bool bom = false;
};

bool soAscii(const QByteArray& b) {
    for (char ch : b)
        if (uchar(ch) >= 0x80)
            return false;
    return true;
}

Conteudo le(const QString& caminho) {
    Conteudo c;
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return c;
    const QByteArray bruto = f.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = utf8(bruto);
    // Bytes that are not valid UTF-8 are taken as Latin-1, where each byte is one character, so
    // toLatin1() in grava() gives the same bytes back for untouched lines.
    if (utf8.hasError()) {
        texto = QString::fromLatin1(bruto);
        c.codificacao = CodificacaoTexto::Latin1;
    } else if (soAscii(bruto)) {
        // Plain ASCII tells nothing about the file's encoding: the setting decides.
        c.codificacao = codificacaoNova;
    } else {
        c.codificacao = CodificacaoTexto::Utf8;
    }
    // The decoder drops a leading BOM itself; remember it so that a write keeps it.
    c.bom = bruto.startsWith("\xef\xbb\xbf");
    if (texto.startsWith(QChar(0xFEFF)))
        texto.remove(0, 1);
    if (texto.contains(QLatin1String("\r\n")))
        c.fimLinha = QStringLiteral("\r\n");
    // Lines are held without their breaks; grava() joins them again with fimLinha.
    texto.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    c.finalComQuebra = texto.isEmpty() || texto.endsWith(QLatin1Char('\n'));
    // Without the chop, split() would add an empty last line: "[A]\nx=1\n" must give two lines,
    // not three. finalComQuebra, taken just before, remembers the break.
    if (texto.endsWith(QLatin1Char('\n')))
        texto.chop(1);
    // Splitting an empty string would give one empty line; an empty list is what grava() and
    // escreveTexto() take for an empty file.
    if (!texto.isEmpty())
        c.linhas = texto.split(QLatin1Char('\n'));
    return c;
}

bool grava(const QString& caminho, const Conteudo& c) {
    QString texto = c.linhas.join(c.fimLinha);
    if (!c.linhas.isEmpty() && c.finalComQuebra)
        texto += c.fimLinha;
    if (c.bom)
        texto.prepend(QChar(0xFEFF));
    const QByteArray bruto = c.codificacao == CodificacaoTexto::Latin1 ? texto.toLatin1() : texto.toUtf8();
    // QSaveFile writes a temporary file and replaces the target in commit(), so returning early
    // after a short write leaves the old content. The fallback writes straight into the target
    // when the folder does not admit a temporary file, and then that protection is absent.
    QSaveFile f(caminho);
    f.setDirectWriteFallback(true);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bruto) != bruto.size())
        return false;
    return f.commit();
}

// Section name of a line "[name]", or a null string when the line is not a section header.
QString secaoDaLinha(const QString& linha) {
    const QString t = linha.trimmed();
    // Text after the bracket is ignored: in "[Geral] x" the ] is at index 6, so mid(1, 5) gives
    // "Geral".
    if (t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']')))
        return t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
    return QString();
}

// Cuts at the first '=', so a value may itself contain one: a = "x=1" gives key a and value x=1.
// Blank lines, ';' comments and lines with nothing before the '=' return false and leave the
// outputs alone.
bool separaChave(const QString& linha, QString* chave, QString* valor) {
    const QString t = linha.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
        return false;
    const int eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    *chave = t.left(eq).trimmed();
    QString v = t.mid(eq + 1).trimmed();
    // Only one matching outer pair of quotes is removed, which keeps spaces inside them. The size
    // test stops a lone quote from counting as both ends.
    if (v.size() >= 2 && ((v.front() == QLatin1Char('"') && v.back() == QLatin1Char('"')) ||
                          (v.front() == QLatin1Char('\'') && v.back() == QLatin1Char('\''))))
        v = v.mid(1, v.size() - 2);
    *valor = v;
    return true;
}

// A line break inside a written name or value would add lines (keys) of its own to the file.
QString umaLinha(QString t) {
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

bool mesmoNome(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Finds the first line of key `chave` in a section named `secao`; returns its index or -1.
int achaChave(const QStringList& linhas, const QString& secao, const QString& chave, QString* valor) {
    bool dentro = false;
    for (int i = 0; i < linhas.size(); ++i) {
        const QString s = secaoDaLinha(linhas[i]);
        if (!s.isNull()) {
            // Decided anew at each header, so when a section name occurs twice the keys of both
            // blocks are searched, in file order.
            dentro = mesmoNome(s, secao);
            continue;
        }
        QString k, v;
        if (dentro && separaChave(linhas[i], &k, &v) && mesmoNome(k, chave)) {
            if (valor)
                *valor = v;
            return i;
        }
    }
    return -1;
}

} // namespace

void defineCodificacaoNovosArquivos(CodificacaoTexto c) {
    codificacaoNova = c;
}
CodificacaoTexto codificacaoNovosArquivos() {
    return codificacaoNova;
}

ArquivoIni::ArquivoIni(QString caminhoArquivo) : caminho_(std::move(caminhoArquivo)) {}

QString ArquivoIni::leTexto(const QString& secao, const QString& chave, const QString& padrao) const {
    QString v;
    // A key that is present with nothing after the '=' gives an empty text, not the default.
    return achaChave(le(caminho_).linhas, secao, chave, &v) >= 0 ? v : padrao;
}

int ArquivoIni::leInteiro(const QString& secao, const QString& chave, int padrao) const {
    QString v;
    if (achaChave(le(caminho_).linhas, secao, chave, &v) < 0)
        return padrao;
    bool ok = false;
    // toInt() also fails outside the int range, so 2147483648 gives the default just as "12a"
    // does.
    const int n = v.toInt(&ok);
    return ok ? n : padrao;
}

bool ArquivoIni::leBooleano(const QString& secao, const QString& chave, bool padrao) const {
    QString v;
    if (achaChave(le(caminho_).linhas, secao, chave, &v) < 0)
        return padrao;
    bool ok = false;
    // Read as long long so that a number too big for int, such as 4294967296, still counts as true
    // instead of falling back to the default.
    const long long n = v.toLongLong(&ok);
    return ok ? n != 0 : padrao;
}

bool ArquivoIni::existeChave(const QString& secao, const QString& chave) const {
    return achaChave(le(caminho_).linhas, secao, chave, nullptr) >= 0;
}

QStringList ArquivoIni::leChaves(const QString& secao) const {
    QStringList chaves;
    bool dentro = false;
    for (const QString& l : le(caminho_).linhas) {
        const QString s = secaoDaLinha(l);
        if (!s.isNull()) {
            dentro = mesmoNome(s, secao);
            continue;
        }
        QString k, v;
        if (dentro && separaChave(l, &k, &v)) {
            // Keys that differ only in case are one key, listed in the spelling of its first line,
            // the one achaChave() would find.
            bool repetida = false;
            for (const QString& j : chaves)
                repetida = repetida || mesmoNome(j, k);
            if (!repetida)
                chaves << k;
        }
    }
    return chaves;
}

QStringList ArquivoIni::leSecoes() const {
    QStringList secoes;
    for (const QString& l : le(caminho_).linhas) {
        const QString s = secaoDaLinha(l);
        if (!s.isNull() && !secoes.contains(s, Qt::CaseInsensitive))
            secoes << s;
    }
    return secoes;
}

bool ArquivoIni::escreveTexto(const QString& secaoDada, const QString& chaveDada, const QString& valor) {
    const QString secao = umaLinha(secaoDada).trimmed();
    const QString chave = umaLinha(chaveDada).trimmed();
    // These names could not be read back as this key: '=' would cut it short, ';' would make the
    // line a comment and '[' could make it a header.
    if (secao.isEmpty() || chave.isEmpty() || chave.contains(QLatin1Char('=')) ||
        chave.startsWith(QLatin1Char('[')) || chave.startsWith(QLatin1Char(';')))
        return false;
    Conteudo c = le(caminho_);
    if (c.linhas.isEmpty())
        c.finalComQuebra = true;
    const QString nova = chave + QLatin1Char('=') + umaLinha(valor);
    const int i = achaChave(c.linhas, secao, chave, nullptr);
    if (i >= 0) {
        // The whole line is replaced, so the key takes the caller's spelling and any quotes or
        // spacing around the old value go.
        c.linhas[i] = nova;
        return grava(caminho_, c);
    }
    // Append to the end of the first section of that name, after its last non-blank line.
    int fimSecao = -1;
    bool dentro = false;
    for (int j = 0; j < c.linhas.size(); ++j) {
        const QString s = secaoDaLinha(c.linhas[j]);
        if (!s.isNull()) {
            if (dentro)
                break;
            dentro = mesmoNome(s, secao);
            // Starting at the header itself puts the first key of an empty section right below it.
            if (dentro)
                fimSecao = j;
            continue;
        }
        if (dentro && !c.linhas[j].trimmed().isEmpty())
            fimSecao = j;
    }
    // With the lines "[A]", "x=1", "", "[B]", fimSecao is 1 and the new line goes in at index 2,
    // so the blank line still separates the sections.
    if (fimSecao >= 0) {
        c.linhas.insert(fimSecao + 1, nova);
    } else {
        // A new section is set off by one blank line, unless the file is empty or already ends in
        // one.
        if (!c.linhas.isEmpty() && !c.linhas.last().trimmed().isEmpty())
            c.linhas << QString();
        c.linhas << QLatin1Char('[') + secao + QLatin1Char(']') << nova;
    }
    return grava(caminho_, c);
}

bool ArquivoIni::escreveInteiro(const QString& secao, const QString& chave, int valor) {
    return escreveTexto(secao, chave, QString::number(valor));
}

bool ArquivoIni::escreveBooleano(const QString& secao, const QString& chave, bool valor) {
    return escreveTexto(secao, chave, valor ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace kolvane
