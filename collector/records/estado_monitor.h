#pragma once
// State of the store, the export files and the call grid that lives for the whole run
// (member `monitor` of Registros).
#include "collector/records/grade_ligacoes.h"
#include "collector/records/ligtmp.h"

#include <cstdint>
#include <functional>
#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace kolvane {

struct EstadoMonitor {
    // Loaded once per run by CarregaListasSigilo; a list whose query fails stays empty.
    QStringList NumerosSigilosos;
    QStringList RamaisSigilo;
    QStringList RamaisSubSistema;
    QSet<QString> SubSistemaComCodigo; // sub_ramal of the rows with sub_codigo > 0
    // [KOLVANE] IdOriginada / IdRecebida, read with the lists.
    bool IdOriginada = true;
    bool IdRecebida = true;

    // Running number of the day's LIGTMP rows; the next insert gets Sequencia + 1.
    int64_t Sequencia = 0;
    // Raised by the maintenance check at 00:00; the next store runs the daily reset check.
    bool MeiaNoite = false;
    // Day of the last daily check; a store on another day runs the check even without the flag.
    QDate DiaVerificado;
    // Today's rows of LIGTMP read by a start-up check that ran before the refill, which then
    // uses them instead of checking again.
    std::vector<LinhaLigTmp> LinhasVerificadas;
    bool VerificacaoPendente = false;

    // Switched by the text commands "HABILITA BILHETAGEM" / "DESABILITA BILHETAGEM".
    bool EnvioBilhetesSocket = false;
    // Sends a "BIL:" line to the notification client; false (or unset) means not sent, and the
    // line goes to the common export file instead.
    std::function<bool(const QString& linha)> EnviaClienteNotificacao;

    GradeLigacoes Grade;
};

} // namespace kolvane
