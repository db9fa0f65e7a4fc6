#include "collector/core/log_operacao.h"

#include "platform/ini.h"
#include "platform/pasta_programa.h"
#include "platform/relogio.h"

#include <QDir>
#include <QFile>

namespace kolvane {

void LogOperacao(const QString& texto) {
    const QDateTime agora = Agora();
    const QString arquivo = caminho(QStringLiteral("DADOS/LOG-") + agora.toString(QStringLiteral("MMyyyy")) +
                                    QStringLiteral(".DAT"));
    QDir().mkpath(caminho(QStringLiteral("DADOS")));
    // One call, one line: line breaks of a message text would split the entry.
    QString umaLinha = texto;
    umaLinha.replace(QLatin1String("\r\n"), QLatin1String(" "));
    umaLinha.replace(QLatin1Char('\r'), QLatin1Char(' '));
    umaLinha.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString linha = agora.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + QStringLiteral(" -> ") +
                          umaLinha + QLatin1Char('\n');
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    f.write(codificacaoNovosArquivos() == CodificacaoTexto::Latin1 ? linha.toLatin1() : linha.toUtf8());
}

} // namespace kolvane
