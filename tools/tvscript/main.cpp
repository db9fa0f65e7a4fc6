// Stand-in for the suite's script updater TVSCRIPT.EXE: started with "auto" it takes every
// VERO-SCRIPTS*.BKP of the program folder as applied (renamed to .APLICADO, so the next start
// of the collector does not start it again) and records each in TVSCRIPT.TXT. It runs nothing.
#include "platform/pasta_programa.h"

#include <cstdio>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    kolvane::definePastaPrograma(
        kolvane::resolvePastaPrograma(QString(), QCoreApplication::applicationDirPath()));
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.contains(QStringLiteral("auto"), Qt::CaseInsensitive)) {
        std::fputs("tvscript: substituto do atualizador de scripts; só a opção \"auto\" faz algo\n", stderr);
        return 2;
    }
    const QDir pasta(kolvane::pastaPrograma());
    QFile registro(pasta.filePath(QStringLiteral("TVSCRIPT.TXT")));
    const bool comRegistro = registro.open(QIODevice::Append);
    int falhas = 0;
    for (const QString& nome :
         pasta.entryList({QStringLiteral("VERO-SCRIPTS*.BKP")}, QDir::Files, QDir::Name)) {
        const QString aplicado = nome.left(nome.size() - 4) + QStringLiteral(".APLICADO");
        QFile::remove(pasta.filePath(aplicado));
        const bool ok = QFile::rename(pasta.filePath(nome), pasta.filePath(aplicado));
        falhas += ok ? 0 : 1;
        if (comRegistro)
            registro.write((QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss ")) +
                            nome + (ok ? QStringLiteral(" aplicado\r\n") : QStringLiteral(" falhou\r\n")))
                               .toUtf8());
    }
    return falhas ? 1 : 0;
}
