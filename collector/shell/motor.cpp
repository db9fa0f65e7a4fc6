#include "collector/shell/motor.h"

#include "collector/identification/identificacao.h"
#include "collector/shell/ciclo.h"
#include "collector/shell/sessao.h"
#include "platform/espera.h"

#include <QCoreApplication>
#include <QThread>

namespace kolvane {

Motor::Motor(QObject* pai)
    : QObject(pai),
      // Queued as a window's close is: the request comes from inside a tick or a prompt.
      vista_([this] {
          QMetaObject::invokeMethod(
              this, [this] { fecha(); }, Qt::QueuedConnection);
      }),
      c_(&vista_) {
    for (QTimer* t : {&timerGeral_, &temporizador_, &ocioso_})
        t->setTimerType(Qt::PreciseTimer);
    timerIDAss_.setInterval(1000);
    connect(&timerIDAss_, &QTimer::timeout, this, [this] {
        if (c_.est.TimerIDAssAtivo)
            TickIDAss(c_);
    });
    connect(&timerGeral_, &QTimer::timeout, this, [this] { PulsoGeral(c_); });
    connect(&temporizador_, &QTimer::timeout, this, [this] { PulsoRapido(c_); });
    // Idle: only from the outermost loop, never inside a wait or a modal prompt.
    connect(&ocioso_, &QTimer::timeout, this, [this] {
        if (thread()->loopLevel() <= 1 && ProfundidadeEspera() == 0 && tentativasFim_ == 0)
            Ocioso(c_);
    });
    CriacaoJanela(c_);
    timerGeral_.start(50);
    temporizador_.start(20);
    ocioso_.start(20);
    timerIDAss_.start();
}

void Motor::liga(Vista& janela) {
    vista_.liga(&janela);
}

void Motor::desliga(const Vista& janela) {
    vista_.desliga(&janela);
}

bool Motor::fecha() {
    if (fechado_)
        return true;
    if (!c_.est.ConfirmacaoRemovida && !ConfirmaFechamento(c_))
        return false;
    fechado_ = true;
    for (QTimer* t : {&timerGeral_, &temporizador_, &ocioso_, &timerIDAss_})
        t->stop();
    const int codigo = c_.est.CodigoSaida;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [codigo] { QCoreApplication::exit(codigo); }, Qt::QueuedConnection);
    emit fim();
    return true;
}

void Motor::encerraSessao() {
    if (fimSessao_ || fechado_)
        return;
    c_.est.PedidoEncerrar = true;
    // Inside a wait or a prompt the end runs once control is back in the outermost loop; an
    // open prompt is refused so that it returns. After 5 s the end runs wherever it is.
    if ((thread()->loopLevel() > 1 || ProfundidadeEspera() > 0) && tentativasFim_ < 250) {
        ++tentativasFim_;
        emit recusaPrompt();
        QTimer::singleShot(20, this, &Motor::encerraSessao);
        return;
    }
    fimSessao_ = true;
    FimSessao(c_);
    fecha();
}

} // namespace kolvane
