#pragma once
// Text export files for other programs: the common file, the fixed-width per-extension files,
// the per-account-code files and the "BIL:" lines for the notification client.
#include "collector/core/call_record.h"

#include <QString>

namespace kolvane {
class Registrador;
struct Configuracao;
// Text export files for other programs, for the call `r`.
void GravaArquivosIntegracao(Registrador& c, const CallRecord& r, CallKind kind);

// Folder of every export file, ending in "/": PastaIntegracao, or INTEGRA/ under the program folder.
QString PastaExportacao(const Configuracao& cfg);
// "S", "E", "N", "A".
QChar LetraTipo(CallKind kind);
// The fields shared by the lines, from the record, the kind and the moment of writing.
struct CamposExportacao {
    QString agora, T, opera, tronco, R, N, hora, dura, D, CL, V, CP, DEST;
};
CamposExportacao CamposDe(Registrador& c, const CallRecord& r, CallKind kind);
// Common-file line, with or without the code column.
QString LinhaComum(const CamposExportacao& f, bool comCodigo);
// "BIL:" line (code column always, value without the PDecimal replacement).
QString LinhaBIL(const CamposExportacao& f);
// The 70-character record of the per-extension files.
QString RegistroFixo(const CallRecord& r, const QString& numeroMascarado, bool pDecimal);
// File name of a kind under IRAnterior: RMOnnnnn.TXT, RMRnnnnn.TXT, NAOATEND.TXT, IDEN_ASS.TXT.
QString ArquivoIRAnterior(const CallRecord& r, CallKind kind);

extern const char* const CabecalhoComCodigo;
extern const char* const CabecalhoSemCodigo;
extern const char* const CabecalhoBIL;
} // namespace kolvane
