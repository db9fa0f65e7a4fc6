#pragma once
// The configuration interaction: ConfiguraPrograma (configuration password, the dialog, and how a
// changed configuration is applied) and the rules of the dialog TFormConfig that need no widget:
// what a model is offered, the values it starts from, the "&Ok" checks and writes, the port list
// and the autostart entry. The dialog in ui/ only shows and collects these values.
#include "collector/core/configuracao.h"

#include <QString>
#include <QStringList>

namespace kolvane {
class ArquivoIni;
class Coletor;

// Runs the whole configuration interaction (served under PedidoConfigurar).
void ConfiguraPrograma(Coletor& c);

// What TFormConfig offers for the configured model string.
struct OfertaConfig {
    QString modeloExibido; // "Jalde 3" is shown as "Jalde 3 ou Jalde 4"
    QString interfaceZUNI; // the CTI interface name in the captions
    bool arvo = false, jalde = false, jalde34 = false, brentaAntiga = false;

    bool intervalo() const { return !arvo && !jalde34; }
    bool opcoesBilhetagem() const { return !arvo; }
    bool naoAtendidaEIdentificacao() const { return !arvo && !brentaAntiga; }
    bool controleRamais() const { return !arvo; }
    bool calculaRec() const { return !arvo; }
    bool calculaRecCobrar() const { return jalde; }
    bool cti() const { return jalde; }
};
OfertaConfig OfertaDoModelo(const QString& modelo);

// The values the dialog edits, as its controls hold them.
struct ValoresConfig {
    QString modelo;
    bool minimizar = false, iniciar = false, integracao = false, irAnterior = false;
    bool calculaRec = false, calculaRecCobrar = false;
    bool viaZUNI = false;
    QString serial, ip, porta, senhaGeral;
    QString intervalo; // the selected text; empty when none is selected
    OpcoesBilhetagemT opcoes;
    bool agenda = true, identificacao = true, controleRamais = false, postoServico = false;
};

// The collection intervals offered, in their order.
QStringList IntervalosOferecidos();
// The dialog's starting values from TARVEL.INI with its own defaults, and the autostart entry.
ValoresConfig LeValoresConfig(const QString& senhaFabrica);
// "&Ok" after the widgets: the autostart question when it is not ticked (Yes ticks it), the check
// of the general password (message, false: the dialog stays open), the writes in their order and
// the autostart entry.
bool ConfirmaValoresConfig(ValoresConfig& v, const QString& senhaFabrica);
// The general password the dialog stores: the typed one with the CTI option, else the factory one.
QString SenhaGeralEfetiva(const ValoresConfig& v, const QString& senhaFabrica);
void GravaValoresConfig(const ValoresConfig& v, const QString& senhaFabrica);

// The port list: each available device under its port name ([Portas Seriais] mapping first, then
// COMn for /dev/ttyS(n-1), else the device path), and the configured port, sorted.
QStringList ListaPortas(const QStringList& dispositivos, const ArquivoIni& ini, const QString& configurada);
// The device paths of the serial ports the system offers now.
QStringList DispositivosSeriais();

// The XDG autostart entry that starts the collector with the desktop session.
QString ArquivoAutoInicio();
bool AutoInicioAtivo();
bool DefineAutoInicio(bool ativo);

} // namespace kolvane
