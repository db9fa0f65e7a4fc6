#pragma once
// What arrives from the exchange, taken apart byte by byte with no port, socket or clock: the
// transport feeds the bytes and acts on the result. Fuzz targets and tests call the same:
//
//   RecepcaoAtiva r; r.contexto = {...};   EventoRecepcao e = r.Alimenta(byte);  r.Quadro()
//   bool aceito = QuadroIntegro(e, r.Quadro());
//   RecepcaoPassiva p;                      bool linha = p.Alimenta(byte);        p.Linha()
//   BufferTunel t;  bool pedido = TunelRecebe(t, dados, tamanho);  PedidoTunel q = TunelPedido(t)
//   int n = TamanhoRespostaTunel(modelo, comando, infoBufferCheio0);
//
// None of them allocates without bound or reads past what it was given.
#include <array>
#include <cstddef>
#include <cstdint>
#include <QByteArray>

namespace kolvane {

// What the active reception needs to know of the link at the moment a byte arrives.
struct ContextoRecepcao {
    bool ProtocoloNovo = true;
    int ModeloPABX = 0;
    bool Sincroniza = false;
    int CodigoEsperado = 255;         // 255: no block read waits
    bool ConfirmacaoEsperada = false; // a written frame waits for the exchange's acknowledgement
    bool TunelEsperando = false;
    int TamanhoTunel = 8192; // 8192: no bridge answer length known
};

enum class EventoRecepcao {
    Nada,        // frame not complete yet (or not one this machine completes)
    Bilhetes,    // framed ticket frame (command 200), FCS not yet checked
    SemBilhetes, // framed "no tickets" frame (command 142)
    Tunel,       // an answer for the bridge client
    BlocoLegado, // legacy ticket block (17, 45 or 200), checksum not yet checked
    Descartado,  // the buffer announced a frame that cannot fit and was emptied
};

// Active serial reception (exchanges that answer requests). Holds the receive buffer that
// block reads also watch: a frame this machine does not complete stays in the buffer.
class RecepcaoAtiva {
public:
    static constexpr int Capacidade = 2048;
    static constexpr int Limite = 2040; // the fill counter stops here; later bytes overwrite the last

    ContextoRecepcao contexto;

    EventoRecepcao Alimenta(uint8_t byte);
    void Esvazia() { contagem_ = 0; }
    int Contagem() const { return contagem_; }
    const uint8_t* Dados() const { return buffer_.data(); }
    QByteArray Conteudo() const {
        return QByteArray(reinterpret_cast<const char*>(buffer_.data()), contagem_);
    }
    // The frame of the last completion (the buffer itself is emptied on completion).
    const QByteArray& Quadro() const { return quadro_; }
    // Model-15 resynchronisation of the last byte: the buffer before bytes were dropped.
    bool Ressincronizou() const { return ressincronizou_; }
    const QByteArray& AntesRessincronia() const { return antes_; }

private:
    EventoRecepcao testaNovo();
    EventoRecepcao testaLegado();
    EventoRecepcao completa(EventoRecepcao e);
    void descartaPrimeiros(int n);

    std::array<uint8_t, Capacidade> buffer_{};
    int contagem_ = 0;
    QByteArray quadro_;
    bool ressincronizou_ = false;
    QByteArray antes_;
};

// Whether a completed ticket frame holds by its own check, as the serial handler judges it before
// handing it on: the FCS of a framed ticket frame, the checksum of a legacy block; a "no tickets"
// frame is taken as it comes. Other events: false.
bool QuadroIntegro(EventoRecepcao e, const QByteArray& quadro);

// Passive line of the Arvo exchanges: a line ends at a carriage return that follows more than
// 60 bytes; a shorter carriage return is an ordinary byte of the line.
class RecepcaoPassiva {
public:
    static constexpr int Limite = RecepcaoAtiva::Limite;
    static constexpr int MinimoLinha = 60;

    bool Alimenta(uint8_t byte);
    // The completed line, carriage return included (the buffer is emptied on completion).
    const QByteArray& Linha() const { return linha_; }
    int Contagem() const { return contagem_; }
    void Esvazia() { contagem_ = 0; }

private:
    std::array<uint8_t, RecepcaoAtiva::Capacidade> buffer_{};
    int contagem_ = 0;
    QByteArray linha_;
};

// Bridge client's request, kept as received from the local bridge server.
struct BufferTunel {
    std::array<uint8_t, 2048> dados{};
    int contagem = 0;
};
// Keeps the bytes of one read (a read continues the held request while it is incomplete).
// True when the buffer holds a whole request of type 0x60 or 0x61; other types are ignored.
bool TunelRecebe(BufferTunel& t, const uint8_t* dados, size_t tamanho);
// The buffer holds the start of a bridge request whose rest has not arrived.
bool TunelIncompleto(const BufferTunel& t);

struct PedidoTunel {
    bool valido = false;
    uint8_t tipo = 0; // 0x60 request without data, 0x61 with data
    uint8_t comando = 0;
    QByteArray dados; // data bytes for 0x61
};
PedidoTunel TunelPedido(const BufferTunel& t);

// Data bytes the exchange answers to a bridged request without data.
int TamanhoRespostaTunel(int modelo, int comando, uint8_t infoBufferCheio0);

} // namespace kolvane
