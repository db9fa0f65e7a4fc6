/*
 * Loads TARVEL.INI into the settings of the Nucleo and adjusts the view to match, and writes a few
 * settings back. CarregaConfiguracao works in numbered steps whose order counts, as later ones use
 * what earlier ones set: the resolved model decides on extension control, and the passwords must
 * be loaded before the calls view is protected. LeOpcoesInicio needs no Nucleo and returns its
 * options by value. The ticketing options have a reader and a writer that must agree on their
 * keys.
 */
#include "collector/core/carrega_configuracao.h"

#include "collector/core/log_operacao.h"
#include "collector/core/modelos.h"
#include "collector/core/nucleo.h"
#include "collector/core/regras_configuracao.h"
#include "collector/core/relator_uma_vez.h"
#include "collector/core/senhas.h"
#include "platform/pasta_programa.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>

namespace kolvane {
namespace {

// Section names as they stand in the file; changing one would lose the settings already stored
// under it.
const QString Com = QStringLiteral("Comunicacao");
const QString Loc = QStringLiteral("Localidade");

QString texto(const ArquivoIni& ini, const QString& secao, const QString& chave, const QString& padrao,
              int max = -1) {
    // Trims before cutting, so outer spaces do not use up the length. A negative `max` means no
    // limit.
    const QString v = ini.leTexto(secao, chave, padrao).trimmed();
    return max >= 0 ? v.left(max) : v;
}

// Only the first two characters count, so "21 - Sul" gives "21".
QString operadora(const ArquivoIni& ini) {
    return texto(ini, Loc, QStringLiteral("Operadora"), {}).left(2);
}

// The three digits behind the SZUNI0n defaults: [KOLVANE] SenhaFabricaZUNI, "000" unless set.
QString senhaFabricaZUNI(const ArquivoIni& ini) {
    const QString v = ini.leTexto(QStringLiteral("KOLVANE"), QStringLiteral("SenhaFabricaZUNI")).trimmed();
    // The result has three digits in every case, which lets the SZUNI loop index it from 0 to 2
    // without checking.
    if (v.size() == 3 && v.at(0).isDigit() && v.at(1).isDigit() && v.at(2).isDigit())
        return v;
    return QStringLiteral("000");
}

} // namespace

// Each function here that reads or writes TARVEL.INI gets its object from this one, so the path is
// set in a single place.
ArquivoIni Tarvel() {
    return ArquivoIni(caminho(QStringLiteral("TARVEL.INI")));
}

// Lists the IPv4 addresses other than loopback, in the order the system gives its interfaces. A
// computer without a network yields an empty list, and CarregaConfiguracao then falls back to
// 127.0.0.1.
QStringList EnderecosProprios() {
    QStringList r;
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            r << a.toString();
    return r;
}

OpcoesInicio LeOpcoesInicio() {
    const ArquivoIni ini = Tarvel();
    OpcoesInicio o;
    o.ELocal = ini.leBooleano(QStringLiteral("Parametros Gerais"), QStringLiteral("ELocal"), false);
    o.SemOperador = ini.leBooleano(QStringLiteral("KOLVANE"), QStringLiteral("SemOperador"), false);
    const QString cod = ini.leTexto(QStringLiteral("KOLVANE"), QStringLiteral("Codificacao")).trimmed();
    // Either spelling selects Latin-1, in upper or lower case; any other text leaves the default
    // of OpcoesInicio.
    if (cod.compare(QLatin1String("ISO-8859-1"), Qt::CaseInsensitive) == 0 ||
        cod.compare(QLatin1String("Latin1"), Qt::CaseInsensitive) == 0)
        o.Codificacao = CodificacaoTexto::Latin1;
    return o;
}

// Returns true on every path: a value that cannot be used is replaced or reported, and loading
// goes on. The settings object is filled in place, so a value set by an early step may be
// overruled by a later one.
bool CarregaConfiguracao(Nucleo& c) {
    ArquivoIni ini = Tarvel();
    Configuracao& g = c.cfg;
    Vista& v = c.vista();

    // 1. Own address, so that other programs find the collector.
    g.InterfaceZUNI = QStringLiteral("ZUNI A");
    const QStringList enderecos = EnderecosProprios();
    g.IPServidor = enderecos.isEmpty() ? QStringLiteral("127.0.0.1") : enderecos.first();
    // Written on each load, so the file follows a change of the computer's address.
    ini.escreveTexto(Com, QStringLiteral("IPServidor"), g.IPServidor);

    // 2. The carrier: without it the configuration dialog opens, and cannot be cancelled.
    g.Operadora = operadora(ini);
    // After the dialog the carrier is read again from the INI object, not taken from the dialog
    // itself. If it is still empty this is only logged.
    if (g.Operadora.isEmpty()) {
        v.AbreConfiguracao(false);
        g.Operadora = operadora(ini);
        if (g.Operadora.isEmpty())
            LogOperacao(QStringLiteral("Operadora padrão não configurada (Localidade/Operadora)"));
    }

    // 3. Locality.
    g.CodigoCidade = texto(ini, Loc, QStringLiteral("CodigoCidade"), QStringLiteral("16721"));
    g.DDD = texto(ini, Loc, QStringLiteral("DDD"), QStringLiteral("048"));
    g.Area = texto(ini, Loc, QStringLiteral("Area"), QStringLiteral("482"));
    // Area 011 has nine digits whatever DigitosLocais says; elsewhere the key counts, or 8 without
    // it. The comparison includes the leading zero, so "11" would not match.
    g.DigitosLocais =
        g.DDD == QLatin1String("011") ? 9 : ini.leInteiro(Loc, QStringLiteral("DigitosLocais"), 8);
    g.Capital = ini.leBooleano(Loc, QStringLiteral("Capital"), false);

    // 4. Port and model.
    g.Serial = NomePortaSerial(ini.leTexto(Com, QStringLiteral("Serial")));
    // The device is found in three tries: the file's own mapping for this port name, then the
    // default device for it, and last the port name itself.
    const QString mapeado = ini.leTexto(QStringLiteral("Portas Seriais"), g.Serial).trimmed();
    g.DispositivoSerial = !mapeado.isEmpty() ? mapeado : DispositivoPadrao(g.Serial);
    if (g.DispositivoSerial.isEmpty())
        g.DispositivoSerial = g.Serial;
    g.BilDCDTemE = ini.leBooleano(Com, QStringLiteral("BilDCDTemE"), true);
    g.Modelo = ini.leTexto(Com, QStringLiteral("Modelo"), QStringLiteral("Dunel I")).left(40);
    g.ModoSimulacao = ini.leBooleano(Com, QStringLiteral("ModoSimulacao"), false);
    // Comes before the model is checked and resolved, so everything derived from the model follows
    // the simulated one. The file keeps its own model.
    if (g.ModoSimulacao)
        g.Modelo = QStringLiteral("Arvo 1");
    g.LogCalculo = ini.leBooleano(Com, QStringLiteral("LogCalculo"), false);
    g.LogCalculoGeral = ini.leBooleano(Com, QStringLiteral("LogCalculoGeral"), false);
    if (!ModeloConhecido(g.Modelo))
        // Taken as model 0 all the same, as the suite does; the administrator must see why.
        RelataUmaVez(
            QStringLiteral("modelo"),
            QStringLiteral("Modelo \"%1\" desconhecido ([Comunicacao] Modelo de TARVEL.INI): tratado "
                           "como modelo 0; o modelo conhecido mais próximo é \"%2\"")
                .arg(g.Modelo, ModeloMaisProximo(g.Modelo)),
            Prioridade::Aviso);
    else
        TerminaCausa(QStringLiteral("modelo"));
    // Runs for unknown names as well. The fields below are copied from its result and not read
    // from the file.
    const ModeloResolvido m = ResolveModelo(g.Modelo);
    g.ModeloPABX = m.ModeloPABX;
    g.ProtocoloNovo = m.ProtocoloNovo;
    g.ColetaAtiva = m.ColetaAtiva;
    g.LimiteCodigosConta = m.LimiteCodigosConta;
    // Replaces the "ZUNI A" put there in step 1.
    g.InterfaceZUNI = m.InterfaceZUNI;
    // Must stay after BilDCDTemE is read from the file, since for these models the resolved value
    // overrules the setting.
    if (m.ForcaBilDCDFalso)
        g.BilDCDTemE = false;

    // 5. CTI server.
    g.SenhaFabricaZUNI = senhaFabricaZUNI(ini);
    // Reads SZUNI01 to SZUNI03. The default is the character code of the digit and not its value,
    // so "000" gives 48 three times.
    for (int i = 0; i < 3; ++i)
        g.SZUNI[size_t(i)] =
            ini.leInteiro(Com, QStringLiteral("SZUNI0%1").arg(i + 1), g.SenhaFabricaZUNI.at(i).unicode());
    g.ViaZUNI = ini.leBooleano(Com, QStringLiteral("ZUNI"), false);
    g.LogRx = ini.leBooleano(Com, QStringLiteral("LogRx"), false);
    g.IntervaloJalde3 = ini.leBooleano(Com, QStringLiteral("IntervaloJalde3"), false);
    g.Sincroniza = ini.leBooleano(Com, QStringLiteral("Sincroniza"), false);
    g.PortaBilhetador = ini.leInteiro(QStringLiteral("Bilhetador"), QStringLiteral("Porta"), 57600);
    // Unless the file says otherwise, only loopback addresses are listed, for IPv4 and IPv6.
    g.ClientesPermitidos = ini.leTexto(QStringLiteral("Bilhetador"), QStringLiteral("ClientesPermitidos"),
                                       QStringLiteral("127.0.0.0/8, ::1"));

    g.LimiteSpool = ini.leInteiro(QStringLiteral("Bilhetador"), QStringLiteral("LimiteSpool"), 50000);
    // Zero or a negative limit is treated as unset and becomes the default.
    if (g.LimiteSpool < 1)
        g.LimiteSpool = 50000;

    // 6. The CTI server's address; an unset one becomes this computer's.
    g.IP = LimpaIP(ini.leTexto(Com, QStringLiteral("IP"), QStringLiteral("127.0.0.1")));
    // Takes the last of the computer's addresses, whereas IPServidor takes the first; the two
    // differ when there are several. Writing it back means that the next load finds a real address
    // and skips this branch.
    if (g.IP.isEmpty() || g.IP == QLatin1String("0.0.0.0")) {
        g.IP = enderecos.isEmpty() ? QStringLiteral("127.0.0.1") : enderecos.last();
        ini.escreveTexto(Com, QStringLiteral("IP"), g.IP);
    }

    // 7. The rest of "Comunicacao".
    g.PortaServidor = ini.leInteiro(Com, QStringLiteral("PortaServidor"), 2001);
    g.Porta = texto(ini, Com, QStringLiteral("Porta"), QStringLiteral("2000"));
    g.DataOpCel = LeData(ini.leTexto(Com, QStringLiteral("DataOpCel")), QDate(2003, 11, 6));
    g.Minimizar = ini.leBooleano(Com, QStringLiteral("Minimizar"), false);
    // The count is touched only when minimizing is wanted; otherwise it keeps the value it had.
    if (g.Minimizar)
        c.est.ContagemMinimizar = 100;
    g.Integracao = ini.leBooleano(Com, QStringLiteral("Integracao"), false);
    g.Hotel = ini.leBooleano(Com, QStringLiteral("Hotel"), true);
    g.IntegracaoCP = ini.leBooleano(Com, QStringLiteral("IntegracaoCP"), false);
    g.IRAnterior = ini.leBooleano(Com, QStringLiteral("IRAnterior"), false);
    g.BilController = ini.leBooleano(Com, QStringLiteral("BilController"), true);
    g.ArquivoIntegracao =
        texto(ini, Com, QStringLiteral("ArquivoIntegracao"), QStringLiteral("LIGACOES.TXT"));
    g.PastaIntegracao = NormalizaPasta(ini.leTexto(Com, QStringLiteral("PastaIntegracao")));
    g.FalhaControle = ini.leBooleano(Com, QStringLiteral("FalhaControle"), false);
    g.Monitora = ini.leBooleano(Com, QStringLiteral("Monitora"), false);
    g.MonitoraSincronismo = ini.leBooleano(Com, QStringLiteral("MonitoraSincronismo"), false);
    g.EMonitor = ini.leBooleano(Com, QStringLiteral("EMonitor"), false);
    g.MaximoLigacoesTemp = ini.leInteiro(Com, QStringLiteral("MaximoLigacoesTemp"), 0);
    g.CarregaLigacoesTemp = ini.leBooleano(Com, QStringLiteral("CarregaLigacoesTemp"), true);
    g.AlertaOriginada = ini.leBooleano(Com, QStringLiteral("AlertaOriginada"), true);
    g.HorasAtrasoBilhete = ini.leInteiro(Com, QStringLiteral("HorasAtrasoBilhete"), 0);
    g.BilheteRecente =
        LeDataHora(ini.leTexto(Com, QStringLiteral("BilheteRecente"), QStringLiteral("01/01/2000 00:00:00")));

    // 8. Features.
    g.PSIAtivacao = ini.leBooleano(QStringLiteral("PSI"), QStringLiteral("Ativacao"), false);
    g.PDecimal = ini.leBooleano(QStringLiteral("Funcoes"), QStringLiteral("PDecimal"), false);
    g.CalculaRec = ini.leBooleano(QStringLiteral("Funcoes"), QStringLiteral("CalculaRec"), false);
    g.CalculaRecCobrar = ini.leBooleano(QStringLiteral("Funcoes"), QStringLiteral("CalculaRecCobrar"), false);
    g.Agenda = ini.leBooleano(QStringLiteral("Recursos"), QStringLiteral("Agenda"), true);
    g.Identificacao = ini.leBooleano(QStringLiteral("Recursos"), QStringLiteral("Identificacao"), true);
    // Extension control needs a model with active collection, so the setting alone is not enough.
    // ColetaAtiva comes from step 4, which must therefore run first.
    g.ControleRamais =
        ini.leBooleano(QStringLiteral("Recursos"), QStringLiteral("ControleRamais"), false) && g.ColetaAtiva;
    g.PostoServico = ini.leBooleano(QStringLiteral("Recursos"), QStringLiteral("PostoServico"), false);
    // One setting governs two actions here, Identificacao and Assinantes. Step 15 may still
    // disable both while they remain visible.
    v.MostraAcao(Acao::Identificacao, g.Identificacao);
    v.MostraAcao(Acao::Assinantes, g.Identificacao);
    v.MostraAcao(Acao::Agenda, g.Agenda);
    v.MostraAcao(Acao::CtrlRamal, g.ControleRamais);
    v.MostraAcao(Acao::PSI, g.PostoServico);

    // 9. Secrecy.
    const QString sig = QStringLiteral("Sigilo");
    // These seven texts are trimmed and cut to 20 characters; a missing key gives an empty text.
    g.TDDD = texto(ini, sig, QStringLiteral("TDDD"), {}, 20);
    g.TDDI = texto(ini, sig, QStringLiteral("TDDI"), {}, 20);
    g.TCelular = texto(ini, sig, QStringLiteral("TCelular"), {}, 20);
    g.TLocal = texto(ini, sig, QStringLiteral("TLocal"), {}, 20);
    g.TServicos = texto(ini, sig, QStringLiteral("TServicos"), {}, 20);
    g.TDemais = texto(ini, sig, QStringLiteral("TDemais"), {}, 20);
    g.TRecebe = texto(ini, sig, QStringLiteral("TRecebe"), {}, 20);
    g.SigiloRelatorios = ini.leBooleano(sig, QStringLiteral("Relatorios"), false);
    g.SigiloPaineis = ini.leBooleano(sig, QStringLiteral("Paineis"), false);

    // 10. Direct access and the collection interval.
    g.AcessoDireto = texto(ini, Com, QStringLiteral("AcessoDireto"), {}, 20);
    // The text is kept as written, up to 10 characters, and the number of seconds is taken from it
    // separately.
    g.Intervalo = ini.leTexto(Com, QStringLiteral("Intervalo"), QStringLiteral("05 seg")).left(10);
    bool intervaloOk = false;
    int segundos = SegundosIntervalo(g.Intervalo, &intervaloOk);
    if (!intervaloOk || segundos < IntervaloMinimoSegundos) {
        // A countdown of 0 never runs out, so collection would stop after the first request; a
        // value that is not a number would ask every tick.
        LogEvento(QStringLiteral("Intervalo de coleta \"%1\" inválido: usando %2 seg")
                      .arg(g.Intervalo)
                      .arg(IntervaloMinimoSegundos, 2, 10, QLatin1Char('0')),
                  Prioridade::Aviso);
        // Only the working value is corrected: g.Intervalo and the file keep the text as it was
        // entered.
        segundos = IntervaloMinimoSegundos;
    }
    // The countdown runs in ticks: at 10 ticks a second, 5 seconds would be 50. TicksPorSegundo
    // must be set before this load, and a later change to it is not picked up here.
    g.IntervaloColeta = segundos * c.est.TicksPorSegundo;

    // 11. Serial timings.
    const QString kol = QStringLiteral("KOLVANE");
    g.DuracaoDTR = ini.leInteiro(kol, QStringLiteral("DuracaoDTR"), 110);
    g.AtrasoDTR = ini.leInteiro(kol, QStringLiteral("AtrasoDTR"), 0);
    g.TATRBytes = ini.leInteiro(kol, QStringLiteral("TATRBytes"), 30);

    // 12. Panels.
    v.PanelPABX(g.Modelo);
    // LimiteRefresh comes from a file of its own and is read only for a link through ZUNI;
    // otherwise it keeps its earlier value.
    if (g.ViaZUNI) {
        g.LimiteRefresh = ArquivoIni(caminho(QStringLiteral("ZUNI.INI")))
                              .leInteiro(QStringLiteral("TCP/IP"), QStringLiteral("Limite Refresh"), 10);
        v.PanelNomeSerial(QStringLiteral("ZUNI"), c.est.EnlaceAtivo);
        // Comes after the call that showed the configured model, so this name is the one that
        // stays on the panel.
        v.PanelPABX(QStringLiteral("Corvantel Jalde 1/2/3"));
    } else {
        v.PanelNomeSerial(g.Serial, c.est.EnlaceAtivo);
    }

    // 13. Passwords.
    CarregaSenhas(c);

    // 14. Branches.
    g.FilialExiste = QFileInfo::exists(caminho(QStringLiteral("DADOS/Filial.dat")));
    v.MostraAcao(Acao::Ligacoes, false);

    // 15. Calls-view protection.
    const bool protegida = g.SenhaLigacoes != QLatin1String(SemProtecao);
    // Depends on the password loaded in step 13: any value other than SemProtecao hides the grid,
    // shows the password panel and disables the two actions. With SemProtecao all of this is
    // reversed, so a reload also lifts an earlier protection.
    c.est.LigacoesOcultas = protegida;
    v.HabilitaAcao(Acao::Assinantes, !protegida);
    v.HabilitaAcao(Acao::Identificacao, !protegida);
    v.MostraGrade(!protegida);
    v.MostraPainelSenha(protegida);
    return true;
}

// Rebuilds the name from the model number and the protocol flag instead of saving cfg.Modelo, so
// the next load resolves the model in use now even if the text differed.
void GravaModelo(Nucleo& c) {
    Tarvel().escreveTexto(Com, QStringLiteral("Modelo"), NomeModelo(c.cfg.ModeloPABX, c.cfg.ProtocoloNovo));
}

// Changes the file alone; no field of the running configuration is updated.
void GravaE1(bool possuiE1) {
    Tarvel().escreveBooleano(Com, QStringLiteral("E1"), possuiE1);
}

// Refreshes only these five options in place. An option missing from the file becomes false, even
// if it was true in memory.
void LeOpcoesBilhetagem(Nucleo& c) {
    const ArquivoIni ini = Tarvel();
    const QString b = QStringLiteral("Bilhetagem");
    OpcoesBilhetagemT& o = c.cfg.OpcoesBilhetagem;
    o.Originada = ini.leBooleano(b, QStringLiteral("Originada"), false);
    o.Recebida = ini.leBooleano(b, QStringLiteral("Recebida"), false);
    o.NaoAtendida = ini.leBooleano(b, QStringLiteral("NaoAtendida"), false);
    o.Identificacao = ini.leBooleano(b, QStringLiteral("Identificacao"), false);
    o.BloqueioBufferCheio = ini.leBooleano(b, QStringLiteral("BloqueioBufferCheio"), false);
}

// The counterpart of LeOpcoesBilhetagem: a new option has to be added to both under the same key,
// or it would be lost at the next read.
void GravaOpcoesBilhetagem(Nucleo& c) {
    ArquivoIni ini = Tarvel();
    const QString b = QStringLiteral("Bilhetagem");
    const OpcoesBilhetagemT& o = c.cfg.OpcoesBilhetagem;
    ini.escreveBooleano(b, QStringLiteral("Originada"), o.Originada);
    ini.escreveBooleano(b, QStringLiteral("Recebida"), o.Recebida);
    ini.escreveBooleano(b, QStringLiteral("NaoAtendida"), o.NaoAtendida);
    ini.escreveBooleano(b, QStringLiteral("Identificacao"), o.Identificacao);
    ini.escreveBooleano(b, QStringLiteral("BloqueioBufferCheio"), o.BloqueioBufferCheio);
}

} // namespace kolvane
