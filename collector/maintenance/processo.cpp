#include "collector/maintenance/manutencao.h"
#include "collector/maintenance/manutencao_subsistema.h"
#include "platform/espera.h"
#include "platform/pasta_programa.h"

#include <limits>
#include <QProcess>
#include <QProcessEnvironment>

namespace kolvane {

int ExecutaEAguarda(Manutencao& c, const QString& executavel, const QStringList& argumentos) {
    QProcess p;
    p.setProgram(executavel);
    p.setArguments(argumentos);
    p.setWorkingDirectory(pastaPrograma());
    // The program finds the folder even when it is reached through a link from elsewhere.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KOLVANE_HOME"), pastaPrograma());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    // The wait has no limit, as the suite's updater expects, but events keep running: the link
    // is served meanwhile, and requests that would change state wait as behind any other task.
    const bool tarefa = c.est.TarefaEmCurso;
    c.est.TarefaEmCurso = true;
    const bool terminou = EsperaEvento(
        std::numeric_limits<int>::max(), [&p] { return p.state() == QProcess::NotRunning; },
        &c.est.PedidoEncerrar);
    c.est.TarefaEmCurso = tarefa;
    if (!terminou) {
        // Shutdown: its open transaction rolls back and its marker is missing, so it runs again.
        p.terminate();
        if (!p.waitForFinished(3000)) {
            p.kill();
            p.waitForFinished(3000);
        }
        return -1;
    }
    if (p.error() == QProcess::FailedToStart || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

} // namespace kolvane
