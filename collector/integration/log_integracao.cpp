/*
 * Writes the integration log, one file per day, and masks the account passwords in the text before
 * it reaches the disk. LogInt passes each text through MascaraSenhas, which works on a copy, so
 * the caller's text still holds the real passwords. A static flag shared by all callers lets one
 * write run at a time.
 */
#include "collector/integration/log_integracao.h"

#include "platform/ini.h"
#include "platform/pasta_programa.h"
#include "platform/relogio.h"

#include <QFile>
#include <QRegularExpression>

#include <atomic>

namespace kolvane {

QString MascaraSenhas(const QString& texto) {
    QString t = texto;
    static const QRegularExpression senha(QStringLiteral("(Senha=)[^;\\x02\\x03\\n\\r]{0,4}"),
                                          QRegularExpression::CaseInsensitiveOption);
    t.replace(senha, QStringLiteral("\\1****"));
    // The operation-8 list: every "n:password" after its RESULT=, up to the line's end.
    static const QRegularExpression lista(QStringLiteral("Operacao=8;RESULT="),
                                          QRegularExpression::CaseInsensitiveOption);
    qsizetype de = 0;
    // "Operacao=8;RESULT=0:1234;3:5678" becomes "Operacao=8;RESULT=0:****;3:****". The search
    // resumes after the masked list, otherwise the same match would be found again without end.
    for (auto m = lista.match(t, de); m.hasMatch(); m = lista.match(t, de)) {
        qsizetype i = m.capturedEnd();
        QString resto;
        while (i < t.size() && t[i] != QChar(0x02) && t[i] != QChar(0x03) && t[i] != QLatin1Char('\n') &&
               t[i] != QLatin1Char('\r'))
            ++i;
        const qsizetype inicio = m.capturedEnd();
        QStringList entradas = t.mid(inicio, i - inicio).split(QLatin1Char(';'));
        for (QString& e : entradas) {
            const qsizetype doisPontos = e.indexOf(QLatin1Char(':'));
            if (doisPontos >= 0)
                e = e.left(doisPontos + 1) + QStringLiteral("****");
        }
        const QString mascarado = entradas.join(QLatin1Char(';'));
        t.replace(inicio, i - inicio, mascarado);
        de = inicio + mascarado.size();
    }
    return t;
}

void LogInt(const QString& texto) {
    static std::atomic<bool> escrevendo{false};
    if (escrevendo.exchange(true))
        return;
    // The clock is read once, so that a line written around midnight carries the time of the day
    // its file is named after.
    const QDateTime agora = Agora();
    QFile f(caminho(QStringLiteral("Integra_") + agora.toString(QStringLiteral("ddMMyyyy")) +
                    QStringLiteral(".txt")));
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        const QString linha = agora.toString(QStringLiteral("hh:mm:ss zzz")) + QStringLiteral(" -> ") +
                              MascaraSenhas(texto) + QLatin1Char('\n');
        f.write(codificacaoNovosArquivos() == CodificacaoTexto::Latin1 ? linha.toLatin1() : linha.toUtf8());
    }
    // Also reached when the file did not open; a flag left set would silence the log from then on.
    escrevendo = false;
}

} // namespace kolvane
