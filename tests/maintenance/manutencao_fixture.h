/*
 * Gives the maintenance tests a collector whose surroundings they control. SetUp installs the
 * scripted prompts, connects the database, loads two schema scripts and replaces both ways of
 * starting a program with recorders. A test then sets the clock with agora, puts files in the
 * folder or rows in the tables, calls a maintenance function and reads iniciados, executados,
 * avisos or a column back. A derived SetUp must call this one first and may then change the hooks.
 */
#pragma once
// A collector on a temporary program folder with the project's DBDados schema, the manual clock,
// scripted prompts, and the outside programs recorded instead of started.
#include "collector/maintenance/manutencao.h"
#include "collector/shell/coletor.h"
#include "platform/aviso.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace kolvane::teste {

class ManutencaoTeste : public ::testing::Test {
protected:
    void SetUp() override {
        instalaServicoAviso(&avisos);
        QString erro;
        ASSERT_TRUE(c.db.conecta(Base::Dados, ConfigBanco{}, &erro)) << erro.toStdString();
        for (const char* arq : {"dados_suite.sql", "dados_tarifas.sql"}) {
            QFile f(QStringLiteral(KOLVANE_SOURCE_DIR "/db/sqlite/%1").arg(QLatin1String(arq)));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            ASSERT_TRUE(c.db.executaScript(Base::Dados, QString::fromUtf8(f.readAll()), &erro))
                << erro.toStdString();
        }
        c.manutencao.Programas.Inicia = [this](const QString& nome, const QStringList& args) {
            iniciados << nome + QLatin1Char(' ') + args.join(QLatin1Char(' '));
            return true;
        };
        // The folder is cut from the path because it differs between runs; tests compare file name
        // and arguments. The 0 stands for a program that ended well.
        c.manutencao.Programas.ExecutaEspera = [this](const QString& exe, const QStringList& args) {
            executados << QFileInfo(exe).fileName() + QLatin1Char(' ') + args.join(QLatin1Char(' '));
            return 0;
        };
    }
    // The installed pointer leads to a member of this fixture and must not outlive it.
    void TearDown() override { instalaServicoAviso(nullptr); }

    void agora(int ano, int mes, int dia, int h = 10, int m = 0, int s = 0) {
        pasta.relogio.define(QDateTime(QDate(ano, mes, dia), QTime(h, m, s)));
    }
    void sql(const QString& texto) {
        QString erro;
        EXPECT_TRUE(c.db.executaScript(Base::Dados, texto + QStringLiteral("\n"), &erro))
            << erro.toStdString();
    }
    QStringList coluna(const QString& consulta) {
        QStringList r;
        QSqlQuery q = c.db.consulta(Base::Dados, consulta);
        while (q.next())
            r << q.value(0).toString();
        return r;
    }
    // An executable file in the program folder.
    void programa(const QString& nome, const QByteArray& conteudo = "#!/bin/sh\nexit 0\n") {
        pasta.escreve(nome, conteudo);
        // Adds the owner's execute bit to the permissions the file already has.
        QFile::setPermissions(pasta.caminho(nome), QFile::permissions(pasta.caminho(nome)) | QFile::ExeOwner);
    }

    // Declared before the collector, so the folder is set up first and removed after the collector
    // is gone.
    PastaTemporaria pasta;
    AvisoRoteirizado avisos;
    Coletor c;
    QStringList iniciados;
    QStringList executados;
};

} // namespace kolvane::teste
