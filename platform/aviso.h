#pragma once
// The prompt service: every message box and question of the collector goes through here.
// The window layer installs a dialog-backed service; unattended runs answer with the default
// at once; tests queue the answers they want.
#include <functional>
#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

namespace kolvane {

enum class Icone { Nenhum, Informacao, Aviso, Erro, Pergunta };
enum class Resposta { Ok, Sim, Nao, Cancelar };

struct PedidoAviso {
    QString titulo;
    Icone icone = Icone::Informacao;
    QString texto;
    QList<Resposta> botoes{Resposta::Ok};
    Resposta padrao = Resposta::Ok;
    int respostaAutomaticaMs = 0; // 0: waits for the user
    QStringList rotulos;          // button captions in the order of `botoes`; empty: the usual ones
    QString cabecalho;            // a heading line above the text
    // What a user of this system reads instead of `texto` where the suite's text sends him to one
    // of its Windows programs; the operation log keeps `texto`, which other programs read.
    QString textoLocal;
    bool anunciado = false; // its first line already went out as an event (the link alert)
    bool destaque = false;  // the link alert: highlighted text, stays on top, beeps
    // When set, the prompt shows a password field; a confirming answer (Sim/Ok) is given only
    // once this accepts the typed text. A mismatch shows "Senha incorreta" and keeps asking.
    std::function<bool(const QString&)> confereSenha;
    QString rotuloSenha;
};

inline bool confirma(Resposta r) {
    return r == Resposta::Sim || r == Resposta::Ok;
}

// The first button of the request that does not confirm (Não/Cancelar), or Não.
inline Resposta recusa(const PedidoAviso& p) {
    for (Resposta b : p.botoes)
        if (!confirma(b))
            return b;
    return Resposta::Nao;
}

class ServicoAviso {
public:
    virtual ~ServicoAviso() = default;
    virtual Resposta pergunta(const PedidoAviso& pedido) = 0;
};

// Answers every question with its default and reports it through `registra` (title, text).
// Nobody can type a password here, so a password prompt is refused.
class AvisoSemOperador : public ServicoAviso {
public:
    explicit AvisoSemOperador(std::function<void(const QString&, const QString&)> registra)
        : registra_(std::move(registra)) {}
    // Instead of the title-and-text callback: the whole request, for a record that needs more.
    void registraPedido(std::function<void(const PedidoAviso&)> f) { registraPedido_ = std::move(f); }
    Resposta pergunta(const PedidoAviso& p) override {
        if (registraPedido_)
            registraPedido_(p);
        else if (registra_)
            registra_(p.titulo, p.cabecalho.isEmpty() ? p.texto : p.cabecalho + QLatin1Char('\r') + p.texto);
        if (p.confereSenha && confirma(p.padrao))
            return recusa(p);
        return p.padrao;
    }

private:
    std::function<void(const QString&, const QString&)> registra_;
    std::function<void(const PedidoAviso&)> registraPedido_;
};

// Test double: answers from a queue (the default once it is empty) and keeps every question.
// A confirming answer to a password prompt types the queued passwords in turn; when they run
// out without a match the prompt is refused.
class AvisoRoteirizado : public ServicoAviso {
public:
    QQueue<Resposta> respostas;
    QQueue<QString> senhas;
    QList<PedidoAviso> perguntas;
    Resposta pergunta(const PedidoAviso& p) override {
        perguntas << p;
        const Resposta r = respostas.isEmpty() ? p.padrao : respostas.dequeue();
        if (!p.confereSenha || !confirma(r))
            return r;
        while (!senhas.isEmpty()) {
            if (p.confereSenha(senhas.dequeue()))
                return r;
            PedidoAviso erro;
            erro.titulo = QStringLiteral("Erro");
            erro.icone = Icone::Erro;
            erro.texto = QStringLiteral("Senha incorreta");
            perguntas << erro;
        }
        return recusa(p);
    }
};

void instalaServicoAviso(ServicoAviso* servico);
ServicoAviso& servicoAviso();
inline Resposta Pergunta(const PedidoAviso& p) {
    return servicoAviso().pergunta(p);
}

} // namespace kolvane
