/*
 * Runs the configuration interaction and supplies the dialog's rules without touching a widget.
 * ConfiguraPrograma pauses the timers, asks for the password, opens the dialog, reloads the
 * configuration and then decides between restarting the link and reprogramming the call options.
 * The dialog's values travel in ValoresConfig: LeValoresConfig fills it from TARVEL.INI,
 * ConfirmaValoresConfig checks it and GravaValoresConfig writes it back. The autostart choice is
 * kept as a desktop entry, whose presence is what the dialog later reads.
 */
#include "collector/shell/configura_programa.h"

#include "collector/core/carrega_configuracao.h"
#include "collector/core/log_operacao.h"
#include "collector/core/regras_configuracao.h"
#include "collector/core/senhas.h"
#include "collector/link/programacao.h"
#include "collector/link/transporte.h"
#include "collector/shell/coletor.h"
#include "platform/aviso.h"
#include "platform/pasta_programa.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSerialPortInfo>
#include <QStandardPaths>

namespace kolvane {
namespace {

// LeValoresConfig and GravaValoresConfig must use the same section and key names, or a saved
// choice would come back as its default.
const QString Com = QStringLiteral("Comunicacao");
const QString Bil = QStringLiteral("Bilhetagem");
const QString Rec = QStringLiteral("Recursos");
const QString Fun = QStringLiteral("Funcoes");

// Compares field by field: an option added to the type must be added here too, or a change to it
// alone would not reprogram the PABX.
bool iguais(const OpcoesBilhetagemT& a, const OpcoesBilhetagemT& b) {
    return a.Originada == b.Originada && a.Recebida == b.Recebida && a.NaoAtendida == b.NaoAtendida &&
           a.Identificacao == b.Identificacao && a.BloqueioBufferCheio == b.BloqueioBufferCheio;
}

// True when the prompt is answered with Ok. The expected password is copied into the check, which
// the prompt receives as confereSenha.
bool pedeSenhaConfiguracao(const Coletor& c) {
    PedidoAviso p;
    p.titulo = QStringLiteral("Programa de comunicação com o PABX");
    p.cabecalho = QStringLiteral("Comunicação com o PABX");
    p.icone = Icone::Pergunta;
    p.texto = QStringLiteral("Para acessar as configurações do programa\rinforme a senha para configuração.");
    p.botoes = {Resposta::Cancelar, Resposta::Ok};
    p.rotulos = {QStringLiteral("&Cancela"), QStringLiteral("&Ok")};
    p.padrao = Resposta::Cancelar;
    p.rotuloSenha = QStringLiteral("Senha para configuração");
    const QString esperada = SenhaEmVigor(c.cfg.SenhaConfiguracao);
    p.confereSenha = [esperada](const QString& s) { return ConfereSenha(s, esperada); };
    return confirma(Pergunta(p));
}

// Desktop entry Exec quoting: reserved characters inside double quotes, then the string escapes.
QString argumentoExec(const QString& a) {
    QString q;
    for (QChar ch : a) {
        // First pass: a backslash goes before the four characters that stay special inside double
        // quotes, so a$b becomes a\$b.
        if (ch == QLatin1Char('"') || ch == QLatin1Char('`') || ch == QLatin1Char('$') ||
            ch == QLatin1Char('\\'))
            q += QLatin1Char('\\');
        q += ch;
    }
    q = QLatin1Char('"') + q + QLatin1Char('"');
    // Must follow the first pass, because it also doubles the backslashes added there: a\$b ends
    // as a\\$b, and a single backslash in a path ends as four. The file reader undoes one level
    // and the Exec parser the other.
    q.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    // A lone percent sign in Exec starts a field code; doubled, it stands for itself.
    q.replace(QLatin1Char('%'), QLatin1String("%%"));
    return q;
}

} // namespace

// The old settings are copied before the dialog opens and compared with the reloaded ones
// afterwards, which decides how much of the link has to be redone.
void ConfiguraPrograma(Coletor& c) {
    EstadoPrincipal& e = c.est;
    Configuracao& g = c.cfg;
    Vista& v = c.vista();
    v.MarcaAcao(Acao::Configurar, true);
    // Every way out after this point has to call termina, or the action stays marked and the timer
    // flags stay off.
    const auto termina = [&] {
        v.MarcaAcao(Acao::Configurar, false);
        e.TimerGeralAtivo = true;
        e.TimerIDAssAtivo = true;
    };
    // The SemProtecao marker in place of a password skips the prompt. Otherwise both timers pause
    // while it is open.
    if (g.SenhaConfiguracao != QLatin1String(SemProtecao)) {
        e.TimerIDAssAtivo = false;
        e.TimerGeralAtivo = false;
        if (!pedeSenhaConfiguracao(c)) {
            termina();
            return;
        }
    }
    // Taken by value because CarregaConfiguracao overwrites g.
    const int modelo = g.ModeloPABX;
    const bool viaZUNI = g.ViaZUNI, protocoloNovo = g.ProtocoloNovo;
    const QString ip = g.IP, porta = g.Serial;
    const OpcoesBilhetagemT opcoes = g.OpcoesBilhetagem;
    e.TimerGeralAtivo = false;
    if (v.AbreConfiguracao(true)) {
        CarregaConfiguracao(c);
        // Both actions need the feature switched on and the link up; a feature enabled while the
        // link is down stays greyed here.
        v.HabilitaAcao(Acao::CtrlRamal, g.ControleRamais && e.EnlaceAtivo);
        v.HabilitaAcao(Acao::PSI, g.PostoServico && e.EnlaceAtivo);
        LeOpcoesBilhetagem(c);
    }
    c.enlace.ReprogramarBilhetagem = !iguais(opcoes, g.OpcoesBilhetagem);
    // A different route to the PABX makes the open connection useless, so it is closed and the
    // start count is set again. The model and protocol then stay as reloaded.
    if (g.ViaZUNI != viaZUNI || g.Serial != porta || g.IP != ip) {
        FechaComunicacao(c);
        e.ContagemInicio = 2;
    } else {
        // The connection is kept, so the model and protocol in use before the dialog replace
        // whatever the reload put there.
        g.ModeloPABX = modelo;
        g.ProtocoloNovo = protocoloNovo;
        // Without the link the connection sequence programs them once it is up again.
        if (c.enlace.ReprogramarBilhetagem && e.EnlaceAtivo)
            ProgramaOpcoesBilhetagem(c);
    }
    termina();
}

// Takes the stored name or the displayed one with the same result. "Jalde 3" is displayed as
// "Jalde 3 ou Jalde 4", which sets jalde34 and so gives "ZUNI B"; "Dunel I" keeps its name, sets
// no flag and gets "ZUNI A".
OfertaConfig OfertaDoModelo(const QString& modelo) {
    OfertaConfig o;
    o.modeloExibido = modelo == QLatin1String("Jalde 3") ? QStringLiteral("Jalde 3 ou Jalde 4") : modelo;
    o.arvo = modelo.startsWith(QLatin1String("Arvo"));
    o.jalde = modelo.startsWith(QLatin1String("Jalde"));
    o.jalde34 = o.modeloExibido == QLatin1String("Jalde 3 ou Jalde 4");
    // Whole names are compared, in both spellings, with a space and with a hyphen.
    static const QStringList antigas{QStringLiteral("Brenta 1"), QStringLiteral("Brenta-1"),
                                     QStringLiteral("Brenta 2"), QStringLiteral("Brenta-2"),
                                     QStringLiteral("Brenta 3"), QStringLiteral("Brenta-3")};
    o.brentaAntiga = antigas.contains(modelo);
    o.interfaceZUNI = o.jalde34 ? QStringLiteral("ZUNI B") : QStringLiteral("ZUNI A");
    return o;
}

// These texts are stored as they stand under Intervalo, so the "05 seg" used as default when
// reading and writing must remain one of them.
QStringList IntervalosOferecidos() {
    return {QStringLiteral("03 seg"), QStringLiteral("05 seg"), QStringLiteral("10 seg"),
            QStringLiteral("15 seg"), QStringLiteral("30 seg"), QStringLiteral("01 min"),
            QStringLiteral("02 min"), QStringLiteral("03 min"), QStringLiteral("05 min"),
            QStringLiteral("10 min"), QStringLiteral("15 min"), QStringLiteral("30 min"),
            QStringLiteral("1 hora")};
}

ValoresConfig LeValoresConfig(const QString& senhaFabrica) {
    const ArquivoIni ini = Tarvel();
    ValoresConfig v;
    v.modelo =
        OfertaDoModelo(ini.leTexto(Com, QStringLiteral("Modelo"), QStringLiteral("Dunel I"))).modeloExibido;
    v.minimizar = ini.leBooleano(Com, QStringLiteral("Minimizar"), false);
    // Comes from the desktop entry itself, not from the Iniciar key that GravaValoresConfig
    // writes, so an entry removed outside the program shows as off.
    v.iniciar = AutoInicioAtivo();
    v.integracao = ini.leBooleano(Com, QStringLiteral("Integracao"), false);
    // IRAnterior counts only together with Integracao; with Integracao off the stored value is
    // ignored.
    v.irAnterior = v.integracao && ini.leBooleano(Com, QStringLiteral("IRAnterior"), false);
    v.calculaRec = ini.leBooleano(Fun, QStringLiteral("CalculaRec"), false);
    v.calculaRecCobrar = ini.leBooleano(Fun, QStringLiteral("CalculaRecCobrar"), false);
    v.viaZUNI = ini.leBooleano(Com, QStringLiteral("ZUNI"), false);
    v.serial = NomePortaSerial(ini.leTexto(Com, QStringLiteral("Serial")));
    v.ip = LimpaIP(ini.leTexto(Com, QStringLiteral("IP"), QStringLiteral("127.0.0.1")));
    v.porta = ini.leTexto(Com, QStringLiteral("Porta"), QStringLiteral("2000")).remove(QLatin1Char(' '));
    // The password is stored as three character codes, SZUNI01 to SZUNI03; a code of 65 gives the
    // letter A. A missing key takes the factory character at that position, or '0' past its end.
    // Codes outside 1 to 65535 add nothing, so the text can come out shorter than three.
    for (int i = 0; i < 3; ++i) {
        const int codigo = ini.leInteiro(Com, QStringLiteral("SZUNI0%1").arg(i + 1),
                                         i < senhaFabrica.size() ? senhaFabrica.at(i).unicode() : '0');
        if (codigo > 0 && codigo <= 0xFFFF)
            v.senhaGeral += QChar(char16_t(codigo));
    }
    v.intervalo = ini.leTexto(Com, QStringLiteral("Intervalo"), QStringLiteral("05 seg")).trimmed();
    v.opcoes.Originada = ini.leBooleano(Bil, QStringLiteral("Originada"), true);
    v.opcoes.Recebida = ini.leBooleano(Bil, QStringLiteral("Recebida"), true);
    v.opcoes.NaoAtendida = ini.leBooleano(Bil, QStringLiteral("NaoAtendida"), false);
    v.opcoes.Identificacao = ini.leBooleano(Bil, QStringLiteral("Identificacao"), false);
    v.opcoes.BloqueioBufferCheio = ini.leBooleano(Bil, QStringLiteral("BloqueioBufferCheio"), false);
    v.agenda = ini.leBooleano(Rec, QStringLiteral("Agenda"), true);
    v.identificacao = ini.leBooleano(Rec, QStringLiteral("Identificacao"), true);
    v.controleRamais = ini.leBooleano(Rec, QStringLiteral("ControleRamais"), false);
    v.postoServico = ini.leBooleano(Rec, QStringLiteral("PostoServico"), false);
    return v;
}

// The check in ConfirmaValoresConfig and the write in GravaValoresConfig both go through here, so
// the text that is checked is the text that is stored.
QString SenhaGeralEfetiva(const ValoresConfig& v, const QString& senhaFabrica) {
    return v.viaZUNI ? v.senhaGeral.trimmed() : senhaFabrica;
}

// The autostart question comes first and its Yes is kept in v, so it survives when the password
// check then returns false and the dialog stays open.
bool ConfirmaValoresConfig(ValoresConfig& v, const QString& senhaFabrica) {
    if (!v.iniciar) {
        PedidoAviso p;
        p.titulo = QStringLiteral("Confirmação");
        p.icone = Icone::Pergunta;
        p.texto =
            QStringLiteral("A opção \"Iniciar o programa de comunicação com o PABX automaticamente\" não "
                           "está selecionada.\r\rDeseja que na próxima vez que o sistema for iniciado o "
                           "programa de comunicação seja executado ?");
        p.botoes = {Resposta::Sim, Resposta::Nao};
        p.padrao = Resposta::Nao;
        if (Pergunta(p) == Resposta::Sim)
            v.iniciar = true;
    }
    // Three is the number of codes GravaValoresConfig stores; spaces around a typed password do
    // not count, as they are trimmed first.
    if (SenhaGeralEfetiva(v, senhaFabrica).size() < 3) {
        PedidoAviso p;
        p.titulo = QStringLiteral("Erro");
        p.icone = Icone::Erro;
        p.texto = QStringLiteral("A senha geral do PABX deve possuir 3 digitos.");
        Pergunta(p);
        return false;
    }
    GravaValoresConfig(v, senhaFabrica);
    // The INI values are already written by now, so a failure here is only logged and the dialog
    // still closes as confirmed.
    if (!DefineAutoInicio(v.iniciar))
        LogOperacao(QStringLiteral("Não foi possível gravar a entrada de início automático ") +
                    ArquivoAutoInicio());
    return true;
}

void GravaValoresConfig(const ValoresConfig& v, const QString& senhaFabrica) {
    ArquivoIni ini = Tarvel();
    const QString senha = SenhaGeralEfetiva(v, senhaFabrica);
    ini.escreveTexto(Com, QStringLiteral("Serial"), v.serial);
    ini.escreveBooleano(Com, QStringLiteral("ZUNI"), v.viaZUNI);
    ini.escreveTexto(Com, QStringLiteral("IP"), QString(v.ip).remove(QLatin1Char(' ')));
    // The reverse of the loop in LeValoresConfig: one code per key, with '0' filling any position
    // the password lacks.
    for (int i = 0; i < 3; ++i)
        ini.escreveInteiro(Com, QStringLiteral("SZUNI0%1").arg(i + 1),
                           i < senha.size() ? senha.at(i).unicode() : '0');
    ini.escreveTexto(Com, QStringLiteral("Porta"), QString(v.porta).remove(QLatin1Char(' ')));
    // With nothing selected the default interval is stored, so the key is not left empty.
    ini.escreveTexto(Com, QStringLiteral("Intervalo"),
                     v.intervalo.isEmpty() ? QStringLiteral("05 seg") : v.intervalo);
    ini.escreveBooleano(Com, QStringLiteral("Iniciar"), v.iniciar);
    ini.escreveBooleano(Com, QStringLiteral("Minimizar"), v.minimizar);
    ini.escreveBooleano(Com, QStringLiteral("Integracao"), v.integracao);
    ini.escreveBooleano(Com, QStringLiteral("IRAnterior"), v.irAnterior);
    ini.escreveBooleano(Fun, QStringLiteral("CalculaRec"), v.calculaRec);
    ini.escreveBooleano(Fun, QStringLiteral("CalculaRecCobrar"), v.calculaRecCobrar);
    ini.escreveBooleano(Bil, QStringLiteral("Originada"), v.opcoes.Originada);
    ini.escreveBooleano(Bil, QStringLiteral("Recebida"), v.opcoes.Recebida);
    ini.escreveBooleano(Bil, QStringLiteral("NaoAtendida"), v.opcoes.NaoAtendida);
    ini.escreveBooleano(Bil, QStringLiteral("Identificacao"), v.opcoes.Identificacao);
    ini.escreveBooleano(Bil, QStringLiteral("BloqueioBufferCheio"), v.opcoes.BloqueioBufferCheio);
    ini.escreveBooleano(Rec, QStringLiteral("Agenda"), v.agenda);
    ini.escreveBooleano(Rec, QStringLiteral("Identificacao"), v.identificacao);
    ini.escreveBooleano(Rec, QStringLiteral("ControleRamais"), v.controleRamais);
    ini.escreveBooleano(Rec, QStringLiteral("PostoServico"), v.postoServico);
}

QStringList ListaPortas(const QStringList& dispositivos, const ArquivoIni& ini, const QString& configurada) {
    const QString secao = QStringLiteral("Portas Seriais");
    QStringList nomes;
    for (const QString& d : dispositivos) {
        QString nome;
        // In this section the key is the port name and its value the device path. The first key
        // whose value matches wins.
        for (const QString& chave : ini.leChaves(secao))
            if (ini.leTexto(secao, chave).trimmed() == d) {
                nome = chave;
                break;
            }
        // With no mapping, /dev/ttyS0 becomes COM1 and /dev/ttyS8 becomes COM9; /dev/ttyS9 or a
        // USB device keeps its path.
        if (nome.isEmpty()) {
            // COM1..COM9 are the only names of four characters the default mapping gives.
            for (int n = 1; n <= 9 && nome.isEmpty(); ++n)
                if (d == QStringLiteral("/dev/ttyS%1").arg(n - 1))
                    nome = QStringLiteral("COM%1").arg(n);
        }
        nomes << (nome.isEmpty() ? d : nome);
    }
    // The configured port is offered even when its device is absent now, so opening the dialog
    // does not lose the setting. It is often in the list already, hence the removal of duplicates
    // after it.
    if (!configurada.isEmpty())
        nomes << configurada;
    nomes.removeDuplicates();
    nomes.sort();
    return nomes;
}

// Uses the full location, such as /dev/ttyUSB0, because ListaPortas compares whole device paths.
QStringList DispositivosSeriais() {
    QStringList r;
    for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts())
        r << p.systemLocation();
    return r;
}

QString ArquivoAutoInicio() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/kolvane.desktop");
}

// Presence alone counts; the content of the entry is not read.
bool AutoInicioAtivo() {
    return QFileInfo::exists(ArquivoAutoInicio());
}

// Switching off succeeds when there is no entry to remove.
bool DefineAutoInicio(bool ativo) {
    const QString arquivo = ArquivoAutoInicio();
    if (!ativo)
        return !QFileInfo::exists(arquivo) || QFile::remove(arquivo);
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    // QSaveFile writes to a temporary file and replaces the entry on commit, so a failed write
    // leaves the old entry whole. An error in write also makes commit return false, which is why
    // its result is not tested separately.
    QSaveFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Program path and folder are quoted one by one, so that spaces in either do not split it into
    // several arguments.
    const QString exec = argumentoExec(QCoreApplication::applicationFilePath()) + QStringLiteral(" --home ") +
                         argumentoExec(QDir::fromNativeSeparators(pastaPrograma()));
    // A single arg call does not scan the inserted text again, so the doubled percent signs in
    // exec pass through unchanged.
    const QString texto = QStringLiteral("[Desktop Entry]\nType=Application\nName=Comunicação com PABX\n"
                                         "Exec=%1\nTerminal=false\nX-GNOME-Autostart-enabled=true\n")
                              .arg(exec);
    f.write(texto.toUtf8());
    return f.commit();
}

} // namespace kolvane
