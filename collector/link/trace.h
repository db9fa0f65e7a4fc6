#pragma once
// The four trace files of the link, in the program folder, named with today's date "ddmmyy",
// appended one record at a time and opened and closed for each:
//   "C"+date+".TXT"       frames sent ("Monitora") and received ("Monitora" or "EMonitor")
//   "C"+date+"-ZUNI.TXT"  messages received from the CTI server ("Monitora")
//   "BRX"+date+".TXT"     every serial reception chunk ("LogRx")
//   "SYN"+date+".TXT"     the buffer around a model-15 resynchronisation ("MonitoraSincronismo")
#include <QByteArray>
#include <QString>

namespace kolvane {

class Comunicador;

// Bytes as two hexadecimal digits and a space each, `porLinha` to a line, continuation lines
// indented by `recuo` spaces.
QString HexTrace(const QByteArray& bytes, int porLinha, int recuo);

void TraceEnviado(Comunicador& c, const QByteArray& quadro);
void TraceRecebido(Comunicador& c, const QByteArray& recebido, int esperado);
// Over the CTI server, a request that got no answer.
void TraceNaoRecebido(Comunicador& c);
void TraceZUNI(Comunicador& c, const QByteArray& mensagem);
// `contagem`: the fill counter before the chunk.
void TraceBRX(Comunicador& c, const QByteArray& pedaco, int contagem);
void TraceSYN(Comunicador& c, const QByteArray& buffer);

} // namespace kolvane
