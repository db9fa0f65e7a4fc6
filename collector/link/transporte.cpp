#include "collector/link/transporte.h"

#include "collector/core/alerta.h"
#include "collector/core/carrega_configuracao.h"
#include "collector/core/coletor.h"
#include "collector/extensions/ramais_hooks.h"
#include "collector/link/bloco_programacao.h"
#include "collector/link/coleta.h"
#include "collector/link/comandos.h"
#include "collector/link/crc16.h"
#include "collector/link/programacao.h"
#include "collector/link/quadro.h"
#include "collector/link/quadro_cti.h"
#include "collector/link/quadro_novo.h"
#include "collector/link/ramal_codigo.h"
#include "collector/link/trace.h"
#include "collector/records/pipeline.h"
#include "platform/bytes.h"
#include "platform/espera.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <functional>

namespace kolvane {

// The Qt objects behind the link, created on first use and owned by the collector's state.
struct DispositivosEnlace {
    QSerialPort porta;   // VaComm1
    QTcpSocket socket;   // ClientSocket
    QTcpServer servidor; // ServerSocket1
    QList<QPointer<QTcpSocket>> clientes;
    QTimer keepAlive;
    bool passivo = false; // reception routed to the passive line handler
    bool lendoCTI = false;
};

namespace {

Variante variante(const Coletor& c) {
    return VarianteDe(c.cfg);
}

bool modeloComTunel(int m) {
    return m == 3 || m == 4 || m == 9 || m == 15;
}

std::span<const uint8_t> bytesDe(const QByteArray& a) {
    return {reinterpret_cast<const uint8_t*>(a.constData()), size_t(a.size())};
}

// Hands the block to the pipeline, keeping the time it took apart from the link's own.
bool entregaBloco(Coletor& c) {
    QElapsedTimer t;
    t.start();
    const bool ok = ProcessaBlocoBilhetes(c);
    c.enlace.TempoPipelineMs += t.elapsed();
    return ok;
}

void copiaParaDadosBloco(Coletor& c, const char* origem, qsizetype n) {
    n = std::clamp<qsizetype>(n, 0, qsizetype(c.DadosBloco.size()));
    if (n > 0)
        std::memcpy(c.DadosBloco.data(), origem, size_t(n));
}

QString dispositivoSerial(const Coletor& c) {
    if (!c.cfg.DispositivoSerial.isEmpty())
        return c.cfg.DispositivoSerial;
    const QString s = c.cfg.Serial;
    if (s.startsWith(QLatin1Char('/')))
        return s;
    const int n = s.size() >= 4 ? s.at(3).digitValue() : -1;
    return QStringLiteral("/dev/ttyS%1").arg(n > 0 ? n - 1 : 0);
}

void defineDTR(DispositivosEnlace& d, bool alto) {
    if (!d.porta.isOpen())
        return;
    // A pseudo-terminal has no modem lines: the refusal is not an error of the link.
    if (!d.porta.setDataTerminalReady(alto))
        d.porta.clearError();
}

void VaComm1RxChar(Coletor& c);
void VaComm1RxCharDCD(Coletor& c);
void ClientSocketConnect(Coletor& c);
void ClientSocketRead(Coletor& c);
void ServerSocket1ClientRead(Coletor& c, QTcpSocket* cliente);

DispositivosEnlace& dispositivos(Coletor& c) {
    if (c.enlace.disp)
        return *c.enlace.disp;
    c.enlace.disp = std::make_shared<DispositivosEnlace>();
    DispositivosEnlace& d = *c.enlace.disp;
    Coletor* pc = &c;
    QObject::connect(&d.porta, &QSerialPort::readyRead, &d.porta, [pc] {
        if (pc->enlace.disp->passivo)
            VaComm1RxCharDCD(*pc);
        else
            VaComm1RxChar(*pc);
    });
    QObject::connect(&d.porta, &QSerialPort::errorOccurred, &d.porta,
                     [pc](QSerialPort::SerialPortError erro) {
                         // The device went away: closing it stops a storm of failed reads; the unanswered
                         // requests then declare the link lost and the reconnection reopens it.
                         if (erro == QSerialPort::ResourceError)
                             pc->enlace.disp->porta.close();
                     });
    QObject::connect(&d.socket, &QTcpSocket::connected, &d.socket, [pc] { ClientSocketConnect(*pc); });
    QObject::connect(&d.socket, &QTcpSocket::readyRead, &d.socket, [pc] { ClientSocketRead(*pc); });
    QObject::connect(&d.socket, &QTcpSocket::disconnected, &d.socket, [pc] {
        // ClientSocketDisconnect. A close of our own clears SocketZUNIAtivo first: only a
        // connection lost while it was up asks for the reconnection.
        const bool perdida = pc->enlace.SocketZUNIAtivo;
        pc->enlace.SocketZUNIAtivo = false;
        ParaKeepAlive(*pc);
        if (perdida && pc->est.EnlaceAtivo)
            pc->est.PedidoReabrir = true;
    });
    QObject::connect(&d.socket, &QTcpSocket::errorOccurred, &d.socket, [pc](QAbstractSocket::SocketError) {
        // ClientSocketError: consumed here; a lost link is reconnected by the general timer.
        if (pc->est.EnlaceAtivo)
            pc->est.PedidoReabrir = true;
    });
    QObject::connect(&d.keepAlive, &QTimer::timeout, &d.keepAlive, [pc] {
        Enlace& e = pc->enlace;
        if (e.SocketZUNIAtivo && e.KeepAlive &&
            pc->enlace.disp->socket.state() == QAbstractSocket::ConnectedState)
            pc->enlace.disp->socket.write(MontaKeepAliveCTI());
    });
    QObject::connect(&d.servidor, &QTcpServer::newConnection, &d.servidor, [pc] {
        DispositivosEnlace& dd = *pc->enlace.disp;
        while (QTcpSocket* s = dd.servidor.nextPendingConnection()) {
            dd.clientes.append(s);
            QObject::connect(s, &QTcpSocket::readyRead, s, [pc, s] { ServerSocket1ClientRead(*pc, s); });
            QObject::connect(s, &QTcpSocket::disconnected, s, [pc, s] {
                pc->enlace.disp->clientes.removeAll(s);
                s->deleteLater();
            });
        }
    });
    return d;
}

// ---- serial writes -------------------------------------------------------------------------

bool enviaSerial(Coletor& c, const QByteArray& bytes) {
    DispositivosEnlace& d = dispositivos(c);
    if (!d.porta.isOpen())
        return false;
    if (c.cfg.ProtocoloNovo) {
        d.porta.write(bytes);
        d.porta.flush();
        return true;
    }
    // The legacy exchanges need a pause before every byte.
    for (char b : bytes) {
        if (c.est.PedidoEncerrar)
            return false;
        if (c.cfg.TATRBytes > 0)
            Espera(c.cfg.TATRBytes, nullptr, &c.est.PedidoEncerrar);
        d.porta.write(&b, 1);
        d.porta.flush();
    }
    return true;
}

// ---- answers to the bridge client ------------------------------------------------------------

void enviaClienteTunel(Coletor& c, const QByteArray& mensagem) {
    DispositivosEnlace& d = dispositivos(c);
    for (const QPointer<QTcpSocket>& s : d.clientes) {
        if (s && s->state() == QAbstractSocket::ConnectedState) {
            s->write(mensagem);
            return;
        }
    }
}

void RespondeClienteTunel(Coletor& c, const QByteArray& quadro) {
    if (quadro.size() < 7)
        return;
    const auto* q = reinterpret_cast<const uint8_t*>(quadro.constData());
    if (q[4] == 0xFF && q[5] == 6) {
        enviaClienteTunel(c, QByteArray::fromHex("550100180000"));
        return;
    }
    if (!FcsValido(bytesDe(quadro)))
        return;
    const uint8_t comando = q[4];
    QByteArray m;
    m.append(char(0x55));
    m.append(char(quadro.size() & 0xFF));
    m.append(char((quadro.size() >> 8) & 0xFF));
    m.append(char(0x09));
    m.append(quadro.mid(4, quadro.size() - 6));
    if (comando == cmd::InfoBuffer && c.cfg.ModeloPABX == 9)
        m.append(quadro.right(2));
    if (comando == cmd::InfoBuffer && quadro.size() >= 9) {
        c.imagem.InfoBufferCheio[0] = q[5];
        c.imagem.InfoBufferCheio[1] = q[6];
    }
    enviaClienteTunel(c, m);
    if (comando == cmd::ListaPlacas)
        c.est.ContagemColeta = 5;
}

// ---- active serial reception ----------------------------------------------------------------

void quadroBilhetes(Coletor& c, const QByteArray& quadro) {
    c.est.FalhasResposta = 0;
    c.enlace.RespostaRecebida = true;
    TraceRecebido(c, quadro, int(quadro.size()));
    const bool fcs = FcsValido(bytesDe(quadro));
    bool processado = false;
    if (fcs) {
        copiaParaDadosBloco(c, quadro.constData() + 5, quadro.size() - 5);
        c.enlace.MaisBilhetes = (uint8_t(quadro[5]) & 0x80) != 0;
        if (modeloComTunel(c.cfg.ModeloPABX))
            RespondeClienteTunel(c, quadro);
        processado = entregaBloco(c);
    }
    Confirma(c, fcs && processado, fcs && processado);
}

void quadroSemBilhetes(Coletor& c, const QByteArray& quadro) {
    c.est.ContagemResposta = 0;
    c.est.FalhasResposta = 0;
    c.enlace.RespostaRecebida = true;
    TraceRecebido(c, quadro, int(quadro.size()));
    Confirma(c, true, false);
}

void blocoLegado(Coletor& c, const QByteArray& quadro) {
    c.est.FalhasResposta = 0;
    c.enlace.RespostaRecebida = true;
    TraceRecebido(c, quadro, int(quadro.size()));
    copiaParaDadosBloco(c, quadro.constData() + 3, quadro.size() - 3);
    const auto* q = reinterpret_cast<const uint8_t*>(quadro.constData());
    uint32_t soma = 0;
    for (qsizetype i = 3; i < quadro.size() - 1; ++i)
        soma += q[i];
    const bool somaCerta = uint16_t(soma) == uint16_t((q[1] << 8) | q[2]);
    c.enlace.MaisBilhetes = (q[3] & 0x80) != 0;
    const bool processado = somaCerta && entregaBloco(c);
    Confirma(c, processado, processado);
}

// One serial handler at a time: bytes arriving while a handler runs (its waits let events in) are
// taken by that handler's loop, which drains the port chunk by chunk through `porPedaco`.
void drenaSerial(Coletor& c, const std::function<void(QSerialPort&)>& porPedaco) {
    Enlace& e = c.enlace;
    QSerialPort& porta = dispositivos(c).porta;
    if (e.SerialOcupada)
        return;
    e.SerialOcupada = true;
    while (porta.isOpen() && porta.bytesAvailable() > 0)
        porPedaco(porta);
    e.SerialOcupada = false;
}

void VaComm1RxChar(Coletor& c) {
    Enlace& e = c.enlace;
    drenaSerial(c, [&](QSerialPort& porta) {
        const QByteArray pedaco = porta.read(2048);
        TraceBRX(c, pedaco, e.Rx.Contagem());
        for (char ch : pedaco) {
            ContextoRecepcao& k = e.Rx.contexto;
            k.ProtocoloNovo = c.cfg.ProtocoloNovo;
            k.ModeloPABX = c.cfg.ModeloPABX;
            k.Sincroniza = c.cfg.Sincroniza;
            const EventoRecepcao ev = e.Rx.Alimenta(uint8_t(ch));
            if (e.Rx.Ressincronizou()) {
                TraceSYN(c, e.Rx.AntesRessincronia());
                TraceSYN(c, e.Rx.Conteudo());
            }
            switch (ev) {
            case EventoRecepcao::Bilhetes:
                quadroBilhetes(c, e.Rx.Quadro());
                break;
            case EventoRecepcao::SemBilhetes:
                quadroSemBilhetes(c, e.Rx.Quadro());
                break;
            case EventoRecepcao::Tunel:
                TraceRecebido(c, e.Rx.Quadro(), e.Rx.contexto.TamanhoTunel);
                RespondeClienteTunel(c, e.Rx.Quadro());
                e.Rx.contexto.TunelEsperando = false;
                e.Rx.contexto.TamanhoTunel = 8192;
                break;
            case EventoRecepcao::BlocoLegado:
                blocoLegado(c, e.Rx.Quadro());
                break;
            case EventoRecepcao::Nada:
            case EventoRecepcao::Descartado:
                break;
            }
        }
    });
}

// ---- passive line --------------------------------------------------------------------------

void VaComm1RxCharDCD(Coletor& c) {
    Enlace& e = c.enlace;
    DispositivosEnlace& d = dispositivos(c);
    drenaSerial(c, [&](QSerialPort& porta) {
        c.est.ContagemDTR = 300;
        const QByteArray pedaco = porta.read(2048);
        TraceBRX(c, pedaco, e.RxPassiva.Contagem());
        for (char ch : pedaco) {
            if (!e.RxPassiva.Alimenta(uint8_t(ch)))
                continue;
            if (c.cfg.AtrasoDTR > 0)
                Espera(c.cfg.AtrasoDTR, nullptr, &c.est.PedidoEncerrar);
            // The exchange holds its output while DTR is low; no timer task may run meanwhile.
            const bool geral = c.est.TimerGeralAtivo, rapido = c.est.TemporizadorAtivo;
            c.est.TimerGeralAtivo = false;
            c.est.TemporizadorAtivo = false;
            defineDTR(d, false);
            QElapsedTimer t;
            t.start();
            c.reg.Linhas.Produz(e.RxPassiva.Linha());
            const int resta = c.cfg.DuracaoDTR - int(t.elapsed());
            if (resta > 0)
                Espera(resta, nullptr, &c.est.PedidoEncerrar);
            defineDTR(d, true);
            c.est.TimerGeralAtivo = geral;
            c.est.TemporizadorAtivo = rapido;
        }
    });
}

// ---- CTI -------------------------------------------------------------------------------------

void ClientSocketConnect(Coletor& c) {
    Enlace& e = c.enlace;
    c.vista().PanelNomeSerial(c.cfg.InterfaceZUNI, true);
    e.LoginEnviado = false;
    auto caiu = [&e] { return !e.SocketZUNIAtivo; };
    Espera(500, caiu, &c.est.PedidoEncerrar);
    if (e.SocketZUNIAtivo)
        Espera(500, caiu, &c.est.PedidoEncerrar);
    if (e.SocketZUNIAtivo && !c.est.PedidoEncerrar) {
        std::array<uint8_t, 3> senha{};
        for (int i = 0; i < 3; ++i)
            senha[size_t(i)] = uint8_t(c.cfg.SZUNI[size_t(i)]);
        const QByteArray login = MontaLoginCTI(senha);
        dispositivos(c).socket.write(login);
        TraceEnviado(c, login);
        e.LoginEnviado = true;
        Espera(200, nullptr, &c.est.PedidoEncerrar);
    }
    c.est.TimerGeralAtivo = true;
}

void mensagemCTI(Coletor& c, const QByteArray& m) {
    Enlace& e = c.enlace;
    const auto* q = reinterpret_cast<const uint8_t*>(m.constData());
    const int l = int(m.size()) - 3;
    const uint8_t tipo = q[3];
    if (tipo == TipoCTIDados && m.size() >= 5) {
        const int comando = q[4];
        if (comando == e.Rx.contexto.CodigoEsperado) {
            c.est.FalhasResposta = 0;
            copiaParaDadosBloco(c, m.constData() + 5, m.size() - 5);
            e.RespostaBloco = true;
            e.ContagemRxCTI = l + 3;
        } else if (comando == cmd::Bilhetes) {
            c.est.FalhasResposta = 0;
            e.RespostaRecebida = true;
            if (l > 3) {
                // The count byte and every record: the message ends with the last record.
                copiaParaDadosBloco(c, m.constData() + 5, m.size() - 5);
                e.MaisBilhetes = (q[5] & 0x80) != 0;
                entregaBloco(c);
                if (RamalAguardaProgramacao(c))
                    ProgramaRamalPendente(c);
            }
        } else if (comando == cmd::SemBilhetes && l > 3) {
            c.est.ContagemResposta = 0;
            c.est.FalhasResposta = 0;
            e.RespostaRecebida = true;
        }
    } else if (tipo == TipoCTIErro && m.size() >= 5) {
        const int codigo = q[4];
        if (codigo >= 1 && codigo <= 5) {
            e.SocketZUNIAtivo = false;
            dispositivos(c).socket.abort();
            AlertaComunicacao(c, 5, codigo);
        }
    } else if (tipo == TipoCTIEstadoLinha && c.cfg.PostoServico && m.size() >= 6) {
        const int entrada = q[4];
        if (entrada <= 46) {
            uint8_t& estado = e.EstadoLinhasPSI[size_t(entrada)];
            if (estado == 0xBB) {
                estado = q[5];
            } else if (m.size() >= 9) {
                const bool ocupado = q[8] != 0;
                AvisaEstadoRamalPSI(c, ocupado ? QStringLiteral("02") : QStringLiteral("03"),
                                    StRamal(c, estado));
                if (!ocupado)
                    estado = 0xBB;
            }
        }
    } else if (tipo == TipoCTIEstadoRamal && c.cfg.PostoServico && m.size() >= 6) {
        AvisaEstadoRamalPSI(c, q[5] != 0 ? QStringLiteral("02") : QStringLiteral("03"), StRamal(c, q[4]));
    } else if (tipo == TipoCTIConfirmacao) {
        e.ConfirmacaoCTI = true;
    }
}

void ClientSocketRead(Coletor& c) {
    Enlace& e = c.enlace;
    DispositivosEnlace& d = dispositivos(c);
    if (d.lendoCTI)
        return;
    d.lendoCTI = true;
    for (;;) {
        if (d.socket.bytesAvailable() > 0 && e.RxCTI.size() < int(TamanhoBufferQuadro))
            e.RxCTI.append(d.socket.read(qMin<qint64>(2000, int(TamanhoBufferQuadro) - e.RxCTI.size())));
        const ResultadoQuadro r = AnalisaMensagemCTI(bytesDe(e.RxCTI));
        if (r.estado == EstadoQuadro::Incompleto) {
            if (d.socket.bytesAvailable() > 0 && e.RxCTI.size() < int(TamanhoBufferQuadro))
                continue;
            break;
        }
        const QByteArray m = e.RxCTI.left(qsizetype(r.consumidos));
        e.RxCTI.remove(0, qsizetype(r.consumidos));
        if (r.completo()) {
            TraceZUNI(c, m);
            mensagemCTI(c, m);
        }
    }
    d.lendoCTI = false;
}

// ---- bridge server -------------------------------------------------------------------------

void ServerSocket1ClientRead(Coletor& c, QTcpSocket* cliente) {
    while (cliente->bytesAvailable() > 0) {
        const QByteArray dados = cliente->read(2048);
        if (dados.isEmpty())
            break;
        if (uint8_t(dados[0]) == 0x55 || TunelIncompleto(c.enlace.Tunel)) {
            if (TunelRecebe(c.enlace.Tunel, reinterpret_cast<const uint8_t*>(dados.constData()),
                            size_t(dados.size())))
                c.est.PedidoTunel = true;
        } else if (c.enlace.AoTextoServidor) {
            c.enlace.AoTextoServidor(c, dados);
        }
    }
}

} // namespace

// ---- opening and closing -------------------------------------------------------------------

bool AbreComunicacao(Coletor& c) {
    Enlace& e = c.enlace;
    DispositivosEnlace& d = dispositivos(c);
    c.imagem.PossuiE1 = false;
    c.est.FalhasResposta = 0;
    c.vista().CorNomeSerial(false);
    if (c.cfg.ViaZUNI) {
        e.RxCTI.clear();
        e.LoginEnviado = false;
        e.SocketZUNIAtivo = false;
        d.socket.abort();
        e.SocketZUNIAtivo = true;
        d.socket.connectToHost(c.cfg.IP, quint16(c.cfg.Porta.trimmed().toUInt()));
        c.vista().PanelGeral(QStringLiteral("Aguardando conexão com servidor ") + c.cfg.InterfaceZUNI +
                             QStringLiteral("..."));
        return true;
    }
    e.Rx.contexto.TunelEsperando = false;
    e.Rx.contexto.TamanhoTunel = 8192;
    e.Rx.Esvazia();
    e.RxPassiva.Esvazia();
    if (d.porta.isOpen())
        d.porta.close();
    d.porta.setPortName(dispositivoSerial(c));
    d.passivo = !c.cfg.ColetaAtiva;
    if (d.porta.open(QIODevice::ReadWrite)) {
        d.porta.setBaudRate(c.cfg.ProtocoloNovo ? 9600 : 4800);
        d.porta.setDataBits(QSerialPort::Data8);
        d.porta.setParity(QSerialPort::NoParity);
        d.porta.setStopBits(QSerialPort::OneStop);
        d.porta.setFlowControl(QSerialPort::NoFlowControl);
        d.porta.clearError();
        if (!c.cfg.ColetaAtiva)
            defineDTR(d, true);
        return true;
    }
    if (!c.est.PedidoEncerrar)
        AlertaComunicacao(c, 1);
    return false;
}

void FechaComunicacao(Coletor& c) {
    if (!c.enlace.disp)
        return;
    DispositivosEnlace& d = *c.enlace.disp;
    // Both sides are closed: a configuration change may have switched the link since it opened.
    c.enlace.SocketZUNIAtivo = false;
    if (d.socket.state() != QAbstractSocket::UnconnectedState)
        d.socket.abort();
    ParaKeepAlive(c);
    defineDTR(d, false);
    if (d.porta.isOpen())
        d.porta.close();
}

void PulsoDTR(Coletor& c) {
    DispositivosEnlace& d = dispositivos(c);
    if (!d.porta.isOpen())
        return;
    defineDTR(d, false);
    Espera(500, nullptr, &c.est.PedidoEncerrar);
    defineDTR(d, true);
}

bool PortaSerialAberta(Coletor& c) {
    return c.enlace.disp && c.enlace.disp->porta.isOpen();
}
bool SocketZUNIConectado(Coletor& c) {
    return c.enlace.disp && c.enlace.disp->socket.state() == QAbstractSocket::ConnectedState;
}

// ---- keep-alive ------------------------------------------------------------------------------

void IniciaKeepAlive(Coletor& c) {
    DispositivosEnlace& d = dispositivos(c);
    c.enlace.KeepAlive = true;
    d.keepAlive.start(qMax(1, c.cfg.LimiteRefresh / 2) * 1000);
}

void ParaKeepAlive(Coletor& c) {
    c.enlace.KeepAlive = false;
    if (c.enlace.disp)
        c.enlace.disp->keepAlive.stop();
}

// ---- sending and reading blocks -------------------------------------------------------------

bool EnviaBytes(Coletor& c, const QByteArray& bytes) {
    if (c.cfg.ViaZUNI) {
        DispositivosEnlace& d = dispositivos(c);
        if (d.socket.state() != QAbstractSocket::ConnectedState)
            return false;
        d.socket.write(bytes);
        return true;
    }
    return enviaSerial(c, bytes);
}

bool LeBloco(Coletor& c, uint8_t codigo, size_t esperado) {
    Enlace& e = c.enlace;
    const Variante v = variante(c);
    const QByteArray pedido = EnviaComando(v, codigo);
    e.Rx.contexto.CodigoEsperado = codigo;
    bool ok = false;
    if (c.cfg.ViaZUNI) {
        e.RespostaBloco = false;
        // A request written before the login would reach the server first: let the login go.
        Espera(
            4000, [&] { return e.LoginEnviado || !e.SocketZUNIAtivo; }, &c.est.PedidoEncerrar);
        EnviaBytes(c, pedido);
        ProcessaMensagens();
        TraceEnviado(c, pedido);
        ok = Espera(
            4000, [&] { return e.RespostaBloco; }, &c.est.PedidoEncerrar);
        if (!ok)
            TraceNaoRecebido(c);
    } else {
        // A bridge answer that never came must not take this answer for itself.
        e.Rx.contexto.TunelEsperando = false;
        e.Rx.Esvazia();
        enviaSerial(c, pedido);
        TraceEnviado(c, pedido);
        Espera(
            2000, [&] { return size_t(e.Rx.Contagem()) >= esperado; }, &c.est.PedidoEncerrar);
        const QByteArray resposta = e.Rx.Conteudo();
        TraceRecebido(c, resposta, int(esperado));
        if (size_t(resposta.size()) >= esperado) {
            const ResultadoQuadro r = AnalisaResposta(v, codigo, bytesDe(resposta), esperado);
            if (r.completo()) {
                copiaParaDadosBloco(c, resposta.constData() + r.inicioDados, qsizetype(r.tamanhoDados));
                ok = true;
            }
        }
    }
    e.Rx.contexto.CodigoEsperado = 255;
    if (!ok)
        return false;
    InterpretaBloco(c, codigo);
    return true;
}

bool EnviaQuadro(Coletor& c, bool esperaConfirmacao, const QByteArray& quadro) {
    Enlace& e = c.enlace;
    const Variante v = variante(c);
    if (c.cfg.ViaZUNI) {
        e.ConfirmacaoCTI = false;
        EnviaBytes(c, quadro);
        TraceEnviado(c, quadro);
        if (!esperaConfirmacao || c.cfg.ModeloPABX == 15)
            return true;
        return Espera(
            1000, [&] { return e.ConfirmacaoCTI; }, &c.est.PedidoEncerrar);
    }
    e.Rx.contexto.TunelEsperando = false;
    e.Rx.Esvazia();
    if (!enviaSerial(c, quadro))
        return false;
    TraceEnviado(c, quadro);
    if (!esperaConfirmacao)
        return true;
    const int n = c.cfg.ProtocoloNovo ? 8 : 5;
    Espera(
        2000, [&] { return e.Rx.Contagem() >= n; }, &c.est.PedidoEncerrar);
    if (c.est.PedidoEncerrar || e.Rx.Contagem() < n)
        return false;
    const QByteArray resposta = e.Rx.Conteudo();
    TraceRecebido(c, resposta, n);
    return ConfirmacaoPositiva(v, bytesDe(resposta));
}

bool EscreveBloco(Coletor& c, uint8_t codigo) {
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
        if (c.est.PedidoEncerrar)
            return false;
        if (c.enlace.ReprogramarBilhetagem)
            LeOpcoesBilhetagem(c);
        const Variante v = variante(c);
        const long n = PreparaBloco(c, codigo);
        if (n < 0)
            return false;
        const QByteArray quadro =
            MontaBloco(v, codigo, std::span<const uint8_t>(c.DadosBloco.data(), size_t(n)));
        if (quadro.isEmpty())
            return false;
        bool ok = EnviaQuadro(c, true, quadro);
        if (ok && v.serialEnquadrado() && UsaEfetivacao(v)) {
            bool seguinte = false;
            for (Operacao op : {Operacao::NumeracaoRamais, Operacao::CodigosConta, Operacao::CategoriasRamais,
                                Operacao::Despertadores})
                seguinte = seguinte || (BlocosDe(v, op).seguinte != 0 && BlocosDe(v, op).seguinte == codigo);
            if (seguinte)
                ok = EnviaQuadro(c, true, EnviaComando(v, cmd::Efetiva));
        }
        if (ok)
            return true;
    }
    return false;
}

void Confirma(Coletor& c, bool aceito, bool agenda) {
    if (c.cfg.ViaZUNI)
        return;
    const QByteArray q = MontaConfirmacao(variante(c), aceito);
    enviaSerial(c, q);
    TraceEnviado(c, q);
    if (agenda && RamalAguardaProgramacao(c))
        c.est.PedidoProgramacaoRamal = true;
}

// ---- local bridge --------------------------------------------------------------------------

void AbreServidorTunel(Coletor& c) {
    DispositivosEnlace& d = dispositivos(c);
    if (d.servidor.isListening())
        d.servidor.close();
    // The bridge hands the exchange to another program of this computer: loopback only.
    d.servidor.listen(QHostAddress::LocalHost, quint16(c.cfg.PortaServidor));
}

void FechaServidorTunel(Coletor& c) {
    if (!c.enlace.disp)
        return;
    DispositivosEnlace& d = *c.enlace.disp;
    d.servidor.close();
    for (const QPointer<QTcpSocket>& s : d.clientes)
        if (s)
            s->abort();
    d.clientes.clear();
}

uint16_t PortaServidorTunel(Coletor& c) {
    return c.enlace.disp && c.enlace.disp->servidor.isListening() ? c.enlace.disp->servidor.serverPort() : 0;
}

void EncaminhaTunel(Coletor& c) {
    Enlace& e = c.enlace;
    const PedidoTunel p = TunelPedido(e.Tunel);
    if (!p.valido)
        return;
    e.Tunel.contagem = 0;
    const bool comDados = p.tipo == 0x61;
    const QByteArray quadro =
        comDados ? MontaBlocoNovo(p.comando, bytesDe(p.dados)) : MontaRequisicaoNova(p.comando);
    if (quadro.isEmpty())
        return;
    if (comDados && p.comando == 4) {
        Variante v = variante(c);
        DecodificaNumeracao(bytesDe(p.dados), MaxPosicoesRamal, v, true, c.imagem);
    }
    if (!comDados && p.comando == cmd::InfoBuffer)
        c.imagem.InfoBufferCheio = {0, 0};
    if (c.cfg.ModeloPABX == 15 && !c.est.TunelAberto) {
        c.est.TunelAberto = true;
        c.est.TunelAtivo = true;
        EnviaFimTransmissao(c);
        Espera(200, nullptr, &c.est.PedidoEncerrar);
    }
    e.Rx.contexto.TunelEsperando = true;
    e.Rx.contexto.TamanhoTunel =
        comDados ? 8 : TamanhoRespostaTunel(c.cfg.ModeloPABX, p.comando, c.imagem.InfoBufferCheio[0]) + 7;
    e.Rx.Esvazia();
    DispositivosEnlace& d = dispositivos(c);
    if (d.porta.isOpen()) {
        for (char b : quadro) {
            if (c.est.PedidoEncerrar)
                break;
            d.porta.write(&b, 1);
        }
        d.porta.flush();
    }
    TraceEnviado(c, quadro);
    c.est.ContagemColeta = 50;
    if (p.comando == cmd::ListaPlacas || p.comando == cmd::Efetiva) {
        if (c.cfg.ModeloPABX == 15)
            c.est.TunelAberto = false;
        else
            c.est.ContagemColeta = 5;
    }
}

} // namespace kolvane
