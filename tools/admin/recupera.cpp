// kolvane-admin recupera: the recovery-log lines back into their archive tables. Idempotent:
// each line's digest is committed with its row, so a second run (or a run over a call the
// exchange resent and the collector stored) writes nothing twice.
#include "tools/admin/recupera.h"

#include "collector/core/modelos.h"
#include "collector/records/recuperacao.h"
#include "collector/shell/coletor.h"
#include "platform/banco_dados.h"
#include "platform/ini.h"
#include "platform/pasta_programa.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kolvane::admin {

int recupera(const QString& home, const QStringList& arquivosPedidos, QTextStream& saida,
             QTextStream& erros) {
    if (home.isEmpty() || !QFileInfo(home).isDir()) {
        erros << "Erro: a pasta do programa não existe: " << home << "\n";
        return 1;
    }
    definePastaPrograma(QDir(home).absolutePath());
    const ConfigBanco cfg = leConfigBanco(caminho(QStringLiteral("TARVEL.INI")));
    // The collector's own stores and charges, with the settings that decide the charges.
    Coletor c;
    BancoDados& banco = c.db;
    QString erro;
    if (!banco.conecta(Base::Bilhetes, cfg, &erro)) {
        erros << "Erro ao conectar: " << erro << "\n";
        return 1;
    }
    const ArquivoIni ini(caminho(QStringLiteral("TARVEL.INI")));
    c.cfg.ColetaAtiva = ResolveModelo(ini.leTexto(QStringLiteral("Comunicacao"), QStringLiteral("Modelo"),
                                                  QStringLiteral("Dunel I")))
                            .ColetaAtiva;
    c.cfg.PostoServico = ini.leBooleano(QStringLiteral("Recursos"), QStringLiteral("PostoServico"), false);
    // Without DBDados the archive rows are still written; their charges wait for the next replay.
    if ((c.cfg.ColetaAtiva || c.cfg.PostoServico) && !banco.conecta(Base::Dados, cfg, &erro))
        erros << "Aviso: sem o banco DBDados (" << erro
              << "); crédito e cabine das ligações ficam para a "
                 "próxima recuperação\n";
    QStringList arquivos = arquivosPedidos;
    if (arquivos.isEmpty()) {
        const QDir dados(caminho(QStringLiteral("DADOS")));
        for (const QString& n : dados.entryList({QStringLiteral("RBK-*.DAT")}, QDir::Files, QDir::Name))
            arquivos << dados.filePath(n);
    }
    int gravadas = 0, jaGravadas = 0, invalidas = 0, falhas = 0;
    for (const QString& a : arquivos) {
        QFile f(a);
        if (!f.open(QIODevice::ReadOnly)) {
            erros << "Erro: não foi possível ler " << a << ": " << f.errorString() << "\n";
            ++falhas;
            continue;
        }
        int numero = 0;
        while (!f.atEnd()) {
            const QString linha = QString::fromLocal8Bit(f.readLine()).trimmed();
            ++numero;
            if (linha.isEmpty())
                continue;
            QString e;
            switch (RepoeLinhaRecuperacao(c, linha, &e)) {
            case Reposicao::Gravada:
                ++gravadas;
                break;
            case Reposicao::JaGravada:
                ++jaGravadas;
                break;
            case Reposicao::Invalida:
                ++invalidas;
                erros << "Linha ignorada (" << QFileInfo(a).fileName() << ":" << numero << "): " << linha
                      << "\n";
                break;
            case Reposicao::Falhou:
                ++falhas;
                erros << "Falha (" << QFileInfo(a).fileName() << ":" << numero << "): " << e << "\n";
                break;
            }
        }
    }
    saida << "Gravadas: " << gravadas << "; já gravadas: " << jaGravadas << "; ignoradas: " << invalidas
          << "; falhas: " << falhas << "\n";
    return falhas == 0 ? 0 : 1;
}

} // namespace kolvane::admin
