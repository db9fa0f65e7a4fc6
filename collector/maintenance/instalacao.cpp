#include "collector/maintenance/apoio_manutencao.h"
#include "collector/maintenance/manutencao.h"
#include "collector/maintenance/manutencao_subsistema.h"
#include "platform/pasta_programa.h"
#include "platform/programa_externo.h"

#include <filesystem>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kolvane {
namespace {

std::filesystem::path caminhoNativo(const QString& p) {
    return std::filesystem::path(QFile::encodeName(p).toStdString());
}

} // namespace

QString NomeInstalado(const QString& arquivoEXW) {
    const QString base = QFileInfo(arquivoEXW).fileName().section(QLatin1Char('.'), 0, 0);
    if (base.isEmpty())
        return {};
    return NomeLinuxExterno(base + QStringLiteral(".exe"));
}

void InstalaExecutaveis(Manutencao& c) {
    const QDir pasta(pastaPrograma());
    // Name filters without QDir::CaseSensitive match as Windows does: "prog.exw" too.
    const QStringList entregues = pasta.entryList({QStringLiteral("*.EXW")}, QDir::Files, QDir::Name);
    for (const QString& nome : entregues) {
        const QString destino = NomeInstalado(nome);
        if (destino.isEmpty())
            continue;
        const QString novo = pasta.filePath(destino);
        // rename replaces the old program in one step: it is never missing, and a failure leaves
        // the delivered file for the next start.
        std::error_code erro;
        std::filesystem::rename(caminhoNativo(pasta.filePath(nome)), caminhoNativo(novo), erro);
        if (erro)
            continue;
        QFile::Permissions p = QFile::permissions(novo) | QFile::ExeOwner | QFile::ExeUser;
        if (p & QFile::ReadGroup)
            p |= QFile::ExeGroup;
        if (p & QFile::ReadOther)
            p |= QFile::ExeOther;
        QFile::setPermissions(novo, p);
        // An older copy under its Windows name ("PROG.exe", any case) would be found first.
        const QString windows = nome.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".exe");
        for (const QString& antigo : pasta.entryList(QDir::Files))
            if (antigo != destino && antigo.compare(windows, Qt::CaseInsensitive) == 0)
                QFile::remove(pasta.filePath(antigo));
    }
    if (!pasta.entryList({QStringLiteral("VERO-SCRIPTS*.BKP")}, QDir::Files).isEmpty())
        IniciaProgramaManutencao(c, QStringLiteral("TVSCRIPT.EXE"), {QStringLiteral("auto")});
}

} // namespace kolvane
