#pragma once
// Text commands of the notification server: a local program of the suite blocks, releases or
// programs the wake-up call of extensions with the profiles of table ramal, or switches the live
// "BIL:" ticket stream. Main thread only; served by the general timer under PedidoIntegracao.
#include <array>
#include <cstdint>
#include <functional>
#include <QByteArray>
#include <QList>
#include <QString>

namespace kolvane {
class Coletor;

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
// The commands of a text separated by ';'; `posicaoDoRamal` gives the 1-based position of an
// extension word (0 when the exchange does not know it).
QList<ComandoTexto> AnalisaComandosTexto(const QString& texto,
                                         const std::function<int(const QString&)>& posicaoDoRamal);
// Reply text `codigo` (0 to 10); `despertador` chooses the wake-up phrase of 0 and 1.
QString TextoResposta(int codigo, const QString& comando = {}, const QString& ramal = {},
                      bool despertador = false);

// Runs the text received last (c.ramais.TextoRecebido).
void ComandoTextoIntegracao(Coletor& c);

} // namespace kolvane
