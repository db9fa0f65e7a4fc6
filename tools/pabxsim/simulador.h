#pragma once
// The exchange simulator: stands in for the exchange on a serial line (pseudo-terminal) or for
// its CTI server on loopback TCP. Runs on the caller's Qt event loop; no threads.
#include "tools/pabxsim/bilhete.h"
#include "tools/pabxsim/familia.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;
class QTimer;

namespace pabxsim {

// Faults injected on request. Counts are 1-based; 0 switches a fault off.
struct Falhas {
    int fcsRuimNoBloco = 0;    // the Nth ticket block sent carries a bad FCS / checksum (its resend is good)
    int perdeBytesNoBloco = 0; // the Nth ticket block sent loses bytes in the middle
    int bytesPerdidos = 3;     // how many bytes it loses
    int atrasoRespostaMs = 0;  // every answer leaves this late ...
    int atrasoAPartirDoPedido = 0;  // ... from this request on (0: from the first)
    int silencioAposPedidos = 0;    // after N requests of any kind, requests get no answer ...
    int duracaoSilencio = 0;        // ... for this many requests (0: for ever)
    int derrubaAposPedidos = 0;     // after N requests the connection is dropped (CTI) or the line hangs up
    int recusaEscritaNumero = 0;    // the Nth block write is refused (NAK / CTI status 0x15)
    int recusaEscritasDoBloco = -1; // every write of this block code is refused (-1: none)
    int cortaLeituras = 0;          // block-read answers lose this many bytes at their end
    bool verificacaoRuimNasLeituras = false; // block-read answers carry a bad FCS / checksum
    int erroCtiNoLogin = 0;                  // CTI: answer the login with this error code (1..5) and close
    // Faults by chance, drawn from one engine seeded with `semente` so that a run can be repeated.
    int fcsRuimPorCento = 0;    // each ticket block sent (serial) carries a bad check with this chance
    int perdeBytesPorCento = 0; // each ticket block (serial) or printed line loses `bytesPerdidos`
    int atrasoPorCento = 0;     // each answer leaves `atrasoSorteadoMs` late with this chance
    int atrasoSorteadoMs = 0;
    int derrubaACadaS = 0; // a CTI connection drops S s after it was made; the serial line dies every S s ...
    int linhaMortaMs = 3000; // ... on serial for this long, then comes back
    quint32 semente = 1;
};

struct Config {
    int modelo = 14; // model code 0..15
    Protocolo protocolo = Protocolo::Enquadrado;
    int modeloReportado = -1;           // byte 0 of the calendar; -1: the code (14 as 20, 15 as 21)
    int tamanhoBilhete = 0;             // 16 or 32; 0: by family
    int intervaloLinhasMs = 2000;       // passive mode: one printed line per interval
    bool bitMaisEspera = true;          // set bit 7 of the count byte when more tickets wait
    bool reenviaSemConfirmacao = true;  // a block neither ACKed nor NAKed is sent again on the next request
    std::optional<bool> envioContinuo;  // push blocks without requests (unset: only for model 15)
    int intervaloContinuoMs = 100;      // pause between pushed blocks
    QByteArray senhaCti;                // three characters; empty accepts any password
    bool exigeLogin = true;             // CTI: requests before the login get no answer
    int limiteRefreshS = 0;             // CTI: drop a client silent for this long (0: never)
    int bytesFinaisCti = 3;             // CTI ticket answer: bytes after the last record
    int bytesPorSegundo = 0;            // serial: line rate to emulate (0: as fast as the device takes)
    qint64 desvioRelogioS = 0;          // the exchange clock runs this far from the computer's
    bool calendarioInvalido = false;    // the calendar answer carries month 0x13
    bool possuiE1 = false;              // the board list holds an E1 board
    std::function<QDateTime()> relogio; // unset: the system clock
    Falhas falhas;
};

struct Contadores {
    int pedidosBilhetes = 0;   // ticket requests seen
    int blocosEnviados = 0;    // ticket blocks sent (resends included)
    int reenvios = 0;          // of which resends
    int bilhetesEntregues = 0; // tickets removed from the buffer after an ACK (or a CTI send)
    int semBilhetes = 0;       // "no tickets" answers (142)
    int acks = 0;              // acknowledgements of ticket blocks received
    int naks = 0;
    int leituras = 0; // programming block reads answered
    int escritas = 0; // programming block writes accepted
    int escritasRecusadas = 0;
    int commits = 0;          // 208
    int paradas = 0;          // 211
    int pedidos = 0;          // every request (reads and ticket requests)
    int quadrosInvalidos = 0; // frames with a bad FCS / checksum / envelope
    bool loginVisto = false;
    QByteArray senhaRecebida;
    int keepAlives = 0;
    int linhasImpressas = 0;
    int conexoes = 0; // CTI clients accepted
    // Faults that happened (the fixed and the drawn ones alike).
    int verificacoesRuins = 0; // ticket blocks sent with a bad check
    int blocosComPerda = 0;    // ticket blocks or printed lines that lost bytes
    int respostasAtrasadas = 0;
    int quedas = 0;          // CTI connections dropped / serial line deaths
    QMap<int, int> comandos; // command code -> times seen (requests and writes)
};

// A frame the simulator received, whole, as it came (envelope included).
struct QuadroRecebido {
    QByteArray bytes;
    bool valido = true;
};

class Simulador : public QObject {
    Q_OBJECT
public:
    explicit Simulador(Config config, QObject* parent = nullptr);
    ~Simulador() override;

    // Serial mode on a device path (a tty or either side of a pseudo-terminal), set raw.
    bool abreSerial(const QString& dispositivo);
    // Serial mode on a pseudo-terminal pair of its own; returns the path of the side the
    // collector opens, empty on failure. With `ligacao`, a symbolic link to it is made there.
    QString abrePtyPropria(const QString& ligacao = {});
    // CTI server mode on loopback; port 0 picks a free port (see portaTcp()).
    bool escutaTcp(quint16 porta, const QHostAddress& endereco = QHostAddress::LocalHost);
    quint16 portaTcp() const;
    void fecha();

    // Ticket buffer.
    void adicionaBilhete(const Bilhete& bilhete);
    // Reads a script file (format in README.md); returns the number of tickets added, -1 on error.
    int carregaRoteiro(const QString& arquivo, QString* erro = nullptr);
    // Adds `quantos` varied tickets of every kind, reproducible from `semente`.
    void geraBilhetes(int quantos, quint32 semente = 1);
    int bilhetesPendentes() const;

    // Programming blocks held (data bytes, no envelope), by command code.
    QByteArray bloco(int codigo) const;
    void defineBloco(int codigo, const QByteArray& dados);
    // Extension number at a position of the numbering the simulator reports.
    int numeroRamal(int indice) const;
    int indiceRamal(int numero) const; // -1 when the numbering lacks it

    // CTI events sent to the connected client.
    void enviaEstadoLinha(int entrada, int indiceRamal, bool ocupado); // type 0x0C
    void enviaEstadoRamal(int indiceRamal, bool ocupado);              // type 0x11
    void enviaErroCti(int codigo);                                     // type 0x0B

    const Config& config() const { return config_; }
    Falhas& falhas() { return config_.falhas; }
    Familia familia() const;
    int tamanhoBilhete() const;
    const Contadores& contadores() const { return contadores_; }
    const QList<QuadroRecebido>& quadrosRecebidos() const { return recebidos_; }
    // One line per event, for the program's log and for test failures.
    const QStringList& diario() const { return diario_; }

signals:
    void quadroRecebido(const QByteArray& bytes);
    void blocoEnviado(int numero, int bilhetes);
    void linhaImpressa(const QByteArray& linha);
    void evento(const QString& texto);

private:
    struct Estado;
    std::unique_ptr<Estado> e_;
    Config config_;
    Contadores contadores_;
    QList<QuadroRecebido> recebidos_;
    QStringList diario_;

    void registra(const QString& texto);
    const QVector<int>& numeracao() const;
    void usaDescritor(int fd, const QString& nome);
    void recebeSerial();
    void escreveSerial();
    // `bilhetes`: the tickets a CTI block carries, delivered only once its bytes are written.
    void envia(const QByteArray& bytes, std::vector<Bilhete> bilhetes = {});
    void enviaAgora(const QByteArray& bytes);
    void liberaAtrasadas();
    void devolveBilhetes(std::vector<Bilhete>& bilhetes);
    bool sorteia(int porCento);
    void quedaPeriodica();
    void trataBufferSerial();
    void trataBufferCti();
    void trataQuadroEnquadrado(const QByteArray& q, bool valido);
    void trataQuadroLegado(const QByteArray& q, bool valido);
    void trataMensagemCti(const QByteArray& m);
    bool contaPedido(); // false: this request goes unanswered (silence / dropped)
    void responde(const QByteArray& dados, int codigo);
    void respondeLeitura(int codigo);
    void aceitaEscrita(int codigo, const QByteArray& dados);
    void respondePedidoBilhetes();
    void enviaBlocoBilhetes(bool pedido);
    void confirmacaoBloco(bool aceito);
    void imprimeLinha();
    void empurraContinuo();
    void novoClienteCti();
    void derruba();
    QByteArray montaBlocoBilhetes(int* quantos, bool* mais) const;
    QByteArray envelope(int codigo, const QByteArray& dados) const;
    QByteArray confirmacao(bool aceito) const;
};

} // namespace pabxsim
