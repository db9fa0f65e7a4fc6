#pragma once
// Text commands of the notification server: a local program of the suite blocks, releases or
// programs the wake-up call of extensions with the profiles of table ramal, or switches the live
// "BIL:" ticket stream. Main thread only; started by the general timer under PedidoIntegracao
// and then served by it a step per tick, so that collection runs between the replies' pauses.
// Every reply goes to the connection the text came from, as one line ending in CR LF.
#include <array>
#include <cstdint>
#include <functional>
#include <QByteArray>
#include <QList>
#include <QString>

namespace kolvane {
class Integrador;

// One command of a text, as the parser judged it.
struct ComandoTexto {
    QString texto;    // the command as received (what the replies quote)
    int operacao = 0; // 1 release, 2 block, 3 wake-up; 0 when not a number
    bool operacaoValida = false;
    QString ramal;           // the extension word, first 5 characters
    int posicao = 0;         // 1-based position in the exchange, 0 when unknown
    int erroDespertador = 0; // 4, 5 or 6 for operation 3, else 0
    std::array<uint8_t, 5> registro{0x60, 0x60, 0x60, 0x60, 0x60}; // wake-up record, operation 3
    // Syntax replies before the final one, in order (2 and 3).
    QList<int> respostas;
    bool programavel() const { return operacaoValida && posicao > 0 && erroDespertador == 0; }
    // 10, or the wake-up error.
    int respostaFinal() const { return erroDespertador != 0 ? erroDespertador : 10; }
};

// The command text of received bytes: upper-cased character by character and trimmed.
QString TextoDoComando(const QByteArray& dados);
// The commands one message may carry; the rest get one reply 11 and one log line. At three
// replies a command and the peers' pause after each, this bounds a message's run to about 30 s.
constexpr int MaxComandosTexto = 20;

// The commands of a text separated by ';'; `posicaoDoRamal` gives the 1-based position of an
// extension word (0 when the exchange does not know it). With `maximo` at or above 0, only the
// first `maximo` commands are taken and `alemDoLimite` counts the others.
QList<ComandoTexto> AnalisaComandosTexto(const QString& texto,
                                         const std::function<int(const QString&)>& posicaoDoRamal,
                                         int maximo = -1, int* alemDoLimite = nullptr);
// Reply text `codigo` (0 to 11); `despertador` chooses the wake-up phrase of 0 and 1. For 11,
// `comando` is the number of commands ignored.
QString TextoResposta(int codigo, const QString& comando = {}, const QString& ramal = {},
                      bool despertador = false);

// Starts the run of the text received last (c.ramais.TextoRecebido) and takes it as far as the
// pauses allow. A run already going is only advanced; the new text then waits for its end.
void ComandoTextoIntegracao(Integrador& c);
// One step of the running text command: the replies whose pause is over, the exchange writes
// once no ticket request is out, the next stored ticket line. True while the run goes on.
bool AvancaComandoTexto(Integrador& c);
bool ComandoTextoEmCurso(const Integrador& c);
// Replies and stored ticket lines the running text command has still to send (0 when idle).
qint64 EnviosTextoPendentes(const Integrador& c);

} // namespace kolvane
