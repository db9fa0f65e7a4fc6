#include "collector/core/log_operacao.h"

#include "platform/ini.h"
#include "platform/pasta_programa.h"
#include "platform/relogio.h"

#include <cstdio>
#include <QDir>
#include <QFile>

namespace kolvane {

namespace {
QString semQuebras(QString s) {
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}
} // namespace

QByteArray LinhaJournal(const QString& texto, Prioridade prioridade) {
    return '<' + QByteArray::number(int(prioridade)) + '>' + semQuebras(texto).toUtf8() + '\n';
}

namespace {

void registra(const QString& texto, Prioridade prioridade, bool saidaErros) {
    // The journal stamps the time itself; the file keeps its own format.
    if (saidaErros || qEnvironmentVariableIsSet("JOURNAL_STREAM")) {
        const QByteArray l = LinhaJournal(texto, prioridade);
        std::fwrite(l.constData(), 1, size_t(l.size()), stderr);
    }
    const QDateTime agora = Agora();
    const QString arquivo = caminho(QStringLiteral("DADOS/LOG-") + agora.toString(QStringLiteral("MMyyyy")) +
                                    QStringLiteral(".DAT"));
    QDir().mkpath(caminho(QStringLiteral("DADOS")));
    // One call, one line: line breaks of a message text would split the entry.
    const QString umaLinha = semQuebras(texto);
    const QString linha = agora.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + QStringLiteral(" -> ") +
                          umaLinha + QLatin1Char('\n');
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    f.write(codificacaoNovosArquivos() == CodificacaoTexto::Latin1 ? linha.toLatin1() : linha.toUtf8());
}

} // namespace

void LogOperacao(const QString& texto, Prioridade prioridade) {
    registra(texto, prioridade, false);
}

void LogEvento(const QString& texto, Prioridade prioridade) {
    registra(texto, prioridade, true);
}

} // namespace kolvane
