#pragma once
// Run-time state of the simulator, shared by its serial and CTI halves.
#include "tools/pabxsim/simulador.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QVector>

#include <deque>
#include <random>
#include <vector>

namespace pabxsim {

constexpr int kMaxQuadrosGuardados = 20000;

struct Simulador::Estado {
    // serial
    int fd = -1;
    int fdPar = -1; // the other side of a pseudo-terminal of our own, kept open so the line never hangs up
    QSocketNotifier* leitura = nullptr;
    QSocketNotifier* escrita = nullptr;
    QByteArray entrada;
    QByteArray saida;
    QElapsedTimer ultimoByte;
    QTimer* taxa = nullptr;
    QString ligacao;
    bool linhaCaida = false;
    // CTI
    QTcpServer* servidor = nullptr;
    QPointer<QTcpSocket> cliente;
    QByteArray entradaCti;
    bool logado = false;
    QElapsedTimer ultimoCti;
    QTimer* vigia = nullptr;
    // tickets
    std::deque<Bilhete> fila;
    QByteArray blocoPendente; // count byte and records of the block awaiting its acknowledgement
    int bilhetesNoPendente = 0;
    bool aguardaConfirmacao = false;
    bool nakRecebido = false;
    bool continuoAtivo = false;
    QTimer* continuo = nullptr;
    QTimer* impressao = nullptr;
    // programming
    QMap<int, QByteArray> blocos;
    QVector<int> numeracao;
    bool numeracaoValida = false;
    int pedidosVistos = 0;
    int escritasVistas = 0;
    // faults
    std::mt19937 sorteio;
    QTimer* queda = nullptr; // --drop-every
    QTimer* volta = nullptr; // the dead serial line comes back
    int geracao = 0;         // changes with every CTI client, so a late answer never reaches the next one
    struct Atrasada {
        qint64 quando = 0; // on `relogioSaida`
        QByteArray bytes;
        int geracao = 0;
        std::vector<Bilhete> bilhetes;
    };
    std::deque<Atrasada> atrasadas; // in the order they were answered: a late answer holds back the next ones
    QTimer* liberacao = nullptr;
    QElapsedTimer relogioSaida;
    int bilhetesEmVoo = 0; // CTI tickets in late answers not yet written
};

} // namespace pabxsim
