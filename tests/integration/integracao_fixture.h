#pragma once
// An integration object on a temporary program folder, model 14 on the framed protocol with
// extensions 201, 202, ... (position 5 holds 45, written "045"), the link up, DBDados with the
// suite's tables, and the exchange put aside: a transfer records what was asked, lets the test
// change the image, and ends with the result the test chose. Passes run by hand.
#include "collector/integration/integracao_hooks.h"
#include "collector/integration/passo_integra.h"
#include "collector/integration/protocolo_integracao.h"
#include "collector/integration/quadro_integracao.h"
#include "collector/integration/servidor_integracao.h"
#include "collector/integration/trabalho_integra.h"
#include "collector/shell/coletor.h"
#include "platform/espera.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <vector>

namespace kolvane::teste {

constexpr char STX = 0x02, ETX = 0x03, LF = 0x0A;

inline QByteArray lote(std::initializer_list<const char*> linhas) {
    QByteArray b(1, STX);
    bool primeira = true;
    for (const char* l : linhas) {
        if (!primeira)
            b += LF;
        b += QByteArray(l);
        primeira = false;
    }
    return b + ETX;
}

// A front-desk client on loopback that keeps what it received.
struct Cliente {
    QTcpSocket s;
    QByteArray rx;
    explicit Cliente(quint16 porta) {
        QObject::connect(&s, &QTcpSocket::readyRead, [this] { rx += s.readAll(); });
        s.connectToHost(QHostAddress::LocalHost, porta);
        s.waitForConnected(3000);
    }
    QString chave() const { return QStringLiteral("127.0.0.1:%1").arg(s.localPort()); }
    void envia(const QByteArray& b) {
        s.write(b);
        s.flush();
    }
    // Waits until `n` ETX have arrived.
    bool aguardaQuadros(int n, int ms = 3000) {
        return Espera(
            ms, [&] { return rx.count(ETX) >= n; }, nullptr);
    }
    QString texto() const { return QString::fromLatin1(rx); }
};

class IntegracaoTeste : public ::testing::Test {
protected:
    struct Pedido {
        int direcao, tipo;
    };

    void SetUp() override {
        c.cfg.ModeloPABX = 14;
        c.cfg.ProtocoloNovo = true;
        c.cfg.PortaBilhetador = 0;
        c.est.EnlaceAtivo = true;
        for (int i = 0; i < MaxPosicoesRamal; ++i)
            c.imagem.NumerosRamais[size_t(i)] = uint16_t(201 + i);
        c.imagem.NumerosRamais[4] = 45;
        c.imagem.EstadoCodigos.fill(CodigoLivre);
        ASSERT_TRUE(c.db.conecta(Base::Dados, ConfigBanco()));
        QFile f(QStringLiteral(KOLVANE_SOURCE_DIR "/db/sqlite/dados_suite.sql"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QString erro;
        ASSERT_TRUE(c.db.executaScript(Base::Dados, QString::fromUtf8(f.readAll()), &erro))
            << qPrintable(erro);
        CriaPABXIntegracao(c);
        c.integracao.TrabalhoManual = true;
        c.integracao.Transferencia = [this](Integrador&, uint8_t direcao, uint8_t tipo) {
            pedidos.push_back({direcao, tipo});
            if (!iniciaTransferencia)
                return false;
            if (aoTransferir)
                aoTransferir(direcao, tipo);
            c.imagem.ResultadoTransferencia = resultado;
            return true;
        };
    }
    void TearDown() override { DestroiPABXIntegracao(c); }

    // Runs the passes of the current run 20 ms of ticks apart; the number of passes it took.
    int rodaTrabalho(int maxPassos = 1000) {
        uint32_t t = c.integracao.Prazo - 10000;
        for (int i = 1; i <= maxPassos; ++i) {
            t += 20;
            const FimPasso r = PassoExecutaIntegra(c, t);
            if (r == FimPasso::Fim)
                return i;
            if (r == FimPasso::NovaExecucao)
                IniciaExecucaoIntegra(c, t);
        }
        return -1;
    }
    // Queues the lines as one batch from `chave` and processes it, as an ETX would.
    bool processa(const QStringList& linhas, const QString& chave = QStringLiteral("10.0.0.1:5000")) {
        c.integracao.rx.ComandosRecebidos = linhas;
        return ProcessaLoteIntegracao(c, chave);
    }
    void abreServidor() {
        AbreServidorIntegracao(c);
        ASSERT_NE(PortaServidorIntegracao(c), 0);
    }
    // A client of the server, connected and seen by it.
    Cliente& conecta() {
        if (!PortaServidorIntegracao(c))
            AbreServidorIntegracao(c);
        clientes.push_back(std::make_unique<Cliente>(PortaServidorIntegracao(c)));
        const int n = int(clientes.size());
        Espera(
            3000, [&] { return c.integracao.servidor->conexoes() >= n; }, nullptr);
        return *clientes.back();
    }
    // A batch from `cli` processed and its run worked off; what the client received.
    QString executa(Cliente& cli, const QStringList& linhas, int quadros = 1) {
        EXPECT_TRUE(processa(linhas, cli.chave()));
        EXPECT_GT(rodaTrabalho(), 0);
        cli.aguardaQuadros(quadros);
        const QString t = cli.texto();
        cli.rx.clear();
        return t;
    }
    QString logInt() const {
        return QString::fromUtf8(pasta.le("Integra_" + pasta.relogio.agora().toString("ddMMyyyy") + ".txt"));
    }
    QList<QStringList> linhasCodigo() {
        QList<QStringList> r;
        QSqlQuery q =
            c.db.consulta(Base::Dados, QStringLiteral("SELECT cdg_codigo, rml_ramal, cdg_senha, cdg_descri, "
                                                      "cdg_usuario FROM codigo ORDER BY cdg_codigo"));
        while (q.next())
            r << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                             q.value(3).toString(), q.value(4).toString()};
        return r;
    }

    PastaTemporaria pasta;
    Coletor c;
    std::vector<std::unique_ptr<Cliente>> clientes;
    std::vector<Pedido> pedidos;
    std::function<void(int, int)> aoTransferir;
    uint8_t resultado = 1;
    bool iniciaTransferencia = true;
};

} // namespace kolvane::teste
