#pragma once
// A demo program folder driven by the real programs: kolvane-admin prepares it, pabxsim stands
// in for the exchange on a pseudo-terminal and the collector runs unattended against it.
#include <gtest/gtest.h>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <memory>

namespace kolvane::e2e {

// A program of the build: KOLVANE_BIN_DIR, else the test program's own folder.
QString binario(const QString& nome);

// A loopback port free right now (0 when none), for a server of the collector under test.
quint16 portaLivre();

// Polls `pronto` every 50 ms while letting events run; false once `ms` have passed.
bool aguarda(const std::function<bool()>& pronto, int ms = 20000);

// The variables that make a program see a clock starting at `momento` ("yyyy-MM-dd hh:mm:ss"),
// through the fake-time library preloaded into the program itself (no wrapper process, so
// signals reach it); empty when the library is not installed.
QProcessEnvironment relogioFalso(const QString& momento);

// The variables that make a program's clock, its timers and its waits run `fator` times faster
// than the real ones, from now on; empty when the library is not installed.
QProcessEnvironment relogioAcelerado(int fator);

using Linha = QVariantMap; // one row of a query, by upper-case column name

class ColetaE2E : public ::testing::Test {
protected:
    QTemporaryDir pasta;

    void SetUp() override;
    void TearDown() override;

    QString caminho(const QString& relativo) const { return pasta.filePath(relativo); }
    void define(const QString& secao, const QString& chave, const QString& valor);
    QString leIni(const QString& secao, const QString& chave) const;
    void escreveArquivo(const QString& relativo, const QByteArray& conteudo);
    QByteArray leArquivo(const QString& relativo) const;
    QStringList linhasArquivo(const QString& relativo) const; // without line ends

    // Statements run on DBDados (the demo tariff data lives there), outside the collector.
    void executaDados(const QString& sql);
    // Rows of a query on "DADOS/dados.db" or "BILHETES/bilhetes.db".
    QList<Linha> consulta(const QString& base, const QString& sql) const;
    int contaLinhas(const QString& base, const QString& tabela) const;

    // The exchange: `roteiro` becomes its script file; `extra` adds options; `ambiente` adds
    // variables (a fake clock).
    void iniciaSimulador(const QString& roteiro, const QStringList& extra = {},
                         const QProcessEnvironment& ambiente = {});
    QMap<QString, int> contadores() const;
    void encerraSimulador();
    void iniciaColetor(const QProcessEnvironment& ambiente = {});
    // With it set before iniciaColetor, the collector's standard error goes to this file of the
    // folder instead of the test's.
    QString erroColetor;
    // SIGTERM, then the orderly end: exit code 0.
    void encerraColetor();
    // Sends `sinal` and waits for the end; the exit code, or -1 when it did not end normally.
    int sinalizaColetor(int sinal);
    QString errosColetor() const; // what went to erroColetor
    // Waits until LIGTMP holds `n` rows and the exchange has nothing pending.
    bool aguardaLigacoes(int n, int ms = 20000);

    QString logOperacao() const; // DADOS/LOG-mmyyyy.DAT of every month present
    QString diario() const;      // the simulator's event log

    bool pronto = false;

private:
    std::unique_ptr<QProcess> inicia(const QString& programa, const QStringList& args,
                                     const QProcessEnvironment& ambiente, const QString& erro = {});
    std::unique_ptr<QProcess> simulador_;
    std::unique_ptr<QProcess> coletor_;
};

} // namespace kolvane::e2e
