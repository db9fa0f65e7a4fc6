#pragma once
// The life of the main window without the window: program entry, creation, the close
// confirmation and the ends of the program. The engine object (motor.h) and the window's
// handlers call these.
#include <QString>

namespace kolvane {
class Coletor;

// Program entry after the single-instance check: with "ELocal" set returns true (create the
// windows). Otherwise asks whether to run the locality configuration (default "Não", so an
// unattended machine starts nothing), starts RIDudove.EXE on "Sim" and returns false.
bool LocalidadeConfigurada();

// Why the program ends after LocalidadeConfigurada returned false: TARVEL.INI missing,
// unreadable or without sections (SaidaConfiguracao), else the locality not finished
// (SaidaLocalidade), with the text for standard error.
struct FalhaInicio {
    int codigo = 0;
    QString motivo;
};
FalhaInicio MotivoSemLocalidade();

// Window creation (FormCreate): number formats, initial panels and actions, the start-up
// countdown, the writes that detect a read-only configuration, the comparison list, and the
// general timer.
void CriacaoJanela(Coletor& c);

// Connects DBDados and DBBilhetes as [BancoDados] of TARVEL.INI says. A database that cannot
// be opened, or a file that is not a database, is logged and left disconnected.
void ConectaBancos(Coletor& c);

// "Encerrar": ignored while a close is being confirmed; while the fast timer runs it only
// raises PedidoEncerrar (the idle handler closes later), otherwise it closes at once.
void AcaoEncerrar(Coletor& c);

// The close confirmation (FormCloseQuery); true when the window may close, after the orderly
// end has run.
bool ConfirmaFechamento(Coletor& c);

// The end of the system session (SIGTERM, SIGINT): no confirmation, every failure ignored.
void FimSessao(Coletor& c);

// The texts of the close confirmation, for the window layer's prompt.
QString TextoConfirmacaoFechamento(bool comSenha);
} // namespace kolvane
