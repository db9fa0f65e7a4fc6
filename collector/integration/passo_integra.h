#pragma once
// The main-thread step of the integration worker: list replies and changes from the blocks the
// transfer read, the table `codigo`, the delivery of replies, the forwarding of ticket lines
// and the spool file.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace kolvane {

class Integrador;

void PassoIntegra(Integrador& c);

// After a write: ";WAIT" and what follows become ";RESULT=" and Mensagem in the queue of `tipo`.
void MarcaResultado(Integrador& c, uint8_t tipo);

// Changes prepared from the queues; each returns whether at least one entry was valid.
bool PreparaRamais(Integrador& c);
bool PreparaDespertadores(Integrador& c);
bool PreparaCodigos(Integrador& c, const std::function<int(int)>& sorteio);
// The exchange refused the account-code write: the rows of table codigo go back as they were.
void DesfazCodigos(Integrador& c);

// An entry as queued: neither answered, nor prepared for a write, nor refused.
bool EntradaPendente(const QString& entrada);
// The reply form of a queued entry: key;PABX=..;Operacao=..[;Ramal=..|;Conta=..];RESULT=resultado.
QString FormaResposta(const Integrador& c, const QString& entrada, const QString& resultado);
// At the end of a run: entries still waiting for the exchange get "FALHA ao executar comando".
void FechaEntradas(Integrador& c);

// List replies, each answering the list requests of its queue not yet answered.
void RespostaRamais(Integrador& c);
void RespostaCodigos(Integrador& c);
void RespostaDespertadores(Integrador& c);
void RespostaRelogio(Integrador& c);

// Every entry of the four operation queues to its client, framed per client.
void EntregaRespostas(Integrador& c);
// Ticket and alarm lines to their subscribers; the rest to the spool file.
void EncaminhaFilaEnvio(Integrador& c);
// The subscription at the head of FilaEnvio.
void AtendeAssinatura(Integrador& c);
// The spool file's path: PastaIntegra + "INTEGRA.TMP".
QString ArquivoSpool(const Integrador& c);
// Appends lines to the spool file, which keeps at most [Bilhetador] LimiteSpool lines.
void GravaSpool(Integrador& c, const QStringList& linhas);

} // namespace kolvane
