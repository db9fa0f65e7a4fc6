#pragma once
// The framing of the integration protocol: STX opens a batch, LF ends a line, ETX ends the
// batch. Each connection has its own line buffer and batch; complete batches wait in arrival
// order and are worked one at a time (ProcessaLoteIntegracao at their turn).
#include <QByteArray>
#include <QString>

namespace kolvane {

class Integrador;

// Bounds of the receive state: a longer line is cut (its further bytes are dropped until its
// end), and lines past the batch bound are dropped.
constexpr int MaxLinhaIntegracao = 2048;
constexpr int MaxLinhasLote = 256;
// Bounds of the batches waiting for their turn: per connection, and the text of all of them.
// A batch beyond either gets the busy reply and is dropped.
constexpr int MaxLotesEsperaConexao = 16;
constexpr qint64 MaxBytesEspera = 16 << 20;

// The bytes of one read of the connection `chave`, handled one by one.
void RecebeDadosIntegracao(Integrador& c, const QString& chave, const QByteArray& dados);
// A connection that closed: its receive state and its waiting batches go.
void EsqueceConexaoIntegracao(Integrador& c, const QString& chave);
// When no batch is in execution, the waiting batches take their turn until one is accepted;
// a refused one is echoed to its client.
void TomaProximoLote(Integrador& c);

} // namespace kolvane
