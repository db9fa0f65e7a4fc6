// Until the notification server's sends land with the server itself.
#include "collector/extensions/posto_servico.h"
namespace kolvane {
bool NotificacaoConectada(Coletor&) { return false; }
bool EnviaNotificacao(Coletor&, const QString&) { return false; }
}
