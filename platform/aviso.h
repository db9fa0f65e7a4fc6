#pragma once
// The prompt service: every message box and question of the collector goes through here.
// The window layer installs a dialog-backed service; unattended runs answer with the default
// at once; tests queue the answers they want.
#include <QList>
#include <QQueue>
#include <QString>
#include <functional>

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
};

class ServicoAviso {
public:
    virtual ~ServicoAviso() = default;
    virtual Resposta pergunta(const PedidoAviso& pedido) = 0;
};

// Answers every question with its default and reports it through `registra` (title, text).
class AvisoSemOperador : public ServicoAviso {
public:
    explicit AvisoSemOperador(std::function<void(const QString&, const QString&)> registra)
        : registra_(std::move(registra)) {}
    Resposta pergunta(const PedidoAviso& p) override {
        if (registra_)
            registra_(p.titulo, p.texto);
        return p.padrao;
    }

private:
    std::function<void(const QString&, const QString&)> registra_;
};

// Test double: answers from a queue (the default once it is empty) and keeps every question.
class AvisoRoteirizado : public ServicoAviso {
public:
    QQueue<Resposta> respostas;
    QList<PedidoAviso> perguntas;
    Resposta pergunta(const PedidoAviso& p) override {
        perguntas << p;
        return respostas.isEmpty() ? p.padrao : respostas.dequeue();
    }
};

void instalaServicoAviso(ServicoAviso* servico);
ServicoAviso& servicoAviso();
inline Resposta Pergunta(const PedidoAviso& p) { return servicoAviso().pergunta(p); }

} // namespace kolvane
