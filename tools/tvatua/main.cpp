// Stand-in for the suite's program updater TVATUA.EXE: started with "auto" it records the
// start in TVATUA.TXT and writes [Controle] Atualizado of ATUALIZA.INI as an update would, so
// the collector's update check sees a fresh date. It downloads and installs nothing.
#include "platform/ini.h"
#include "platform/pasta_programa.h"

#include <cstdio>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    kolvane::definePastaPrograma(
        kolvane::resolvePastaPrograma(QString(), QCoreApplication::applicationDirPath()));
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.contains(QStringLiteral("auto"), Qt::CaseInsensitive)) {
        std::fputs("tvatua: substituto do atualizador; só a opção \"auto\" faz algo\n", stderr);
        return 2;
    }
    const QString agora = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    QFile registro(kolvane::caminho(QStringLiteral("TVATUA.TXT")));
    if (registro.open(QIODevice::Append))
        registro.write(
            (agora + QStringLiteral(" ") + args.join(QLatin1Char(' ')) + QStringLiteral("\r\n")).toUtf8());
    kolvane::ArquivoIni ini(kolvane::caminho(QStringLiteral("ATUALIZA.INI")));
    if (!ini.escreveTexto(QStringLiteral("Controle"), QStringLiteral("Atualizado"), agora)) {
        std::fputs("tvatua: ATUALIZA.INI não gravado\n", stderr);
        return 1;
    }
    return 0;
}
