#pragma once
// INI profile files with the semantics the suite's other programs expect: the file is opened
// and closed on every access (no cache), section and key names match case-insensitively, the
// first occurrence wins, a missing key yields its default, and a write keeps every other line
// of the file byte for byte in the file's own encoding and line ends.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kolvane {

enum class CodificacaoTexto { Utf8, Latin1 };

// Encoding of files the collector creates (existing files keep theirs).
void defineCodificacaoNovosArquivos(CodificacaoTexto c);
CodificacaoTexto codificacaoNovosArquivos();

class ArquivoIni {
public:
    explicit ArquivoIni(QString caminhoArquivo);

    const QString& caminho() const { return caminho_; }

    QString leTexto(const QString& secao, const QString& chave, const QString& padrao = {}) const;
    // Digits with an optional sign; anything else, or a missing key, gives the default.
    int leInteiro(const QString& secao, const QString& chave, int padrao) const;
    // 0 is false, any other number true; a value that is not a number gives the default.
    bool leBooleano(const QString& secao, const QString& chave, bool padrao) const;
    bool existeChave(const QString& secao, const QString& chave) const;
    QStringList leChaves(const QString& secao) const;
    QStringList leSecoes() const;

    // Each write returns false when the file could not be written.
    bool escreveTexto(const QString& secao, const QString& chave, const QString& valor);
    bool escreveInteiro(const QString& secao, const QString& chave, int valor);
    bool escreveBooleano(const QString& secao, const QString& chave, bool valor);

private:
    QString caminho_;
};

} // namespace kolvane
