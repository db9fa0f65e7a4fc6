#pragma once
// The framing of the integration protocol: STX opens a batch, LF ends a line, ETX ends the
// batch and hands it to ProcessaLoteIntegracao. One line buffer and one batch serve every
// connection, as the peers expect; the busy reply is what keeps two batches apart.
#include <QByteArray>
#include <QString>

namespace kolvane {

class Coletor;

// Bounds of the receive state: a longer line is cut (its further bytes are dropped until its
// end), and lines past the batch bound are dropped.
constexpr int MaxLinhaIntegracao = 2048;
constexpr int MaxLinhasLote = 256;

// The bytes of one read of the connection `chave`, handled one by one.
void RecebeDadosIntegracao(Coletor& c, const QString& chave, const QByteArray& dados);

} // namespace kolvane
