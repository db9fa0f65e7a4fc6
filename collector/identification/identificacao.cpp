/*
 * Drives the identification window from queued call to closing, and exchanges numbers and names
 * with the external agenda library. A queued call goes from TickIDAss to AcaoIdentificacao, which
 * selects its grid row, then to AtualizaIdentificacao, which fills the shared id.dados and hands
 * it to the window; PassoContagemIdentificacao later hides or minimises it. While an Ocupada guard
 * holds IdentificacaoOcupada, during registration or settings, the tick, the refresh and the
 * countdown return at once. CarregaAgenda must succeed before the library's function pointers are
 * used.
 */
#include "collector/identification/identificacao.h"

#include "collector/core/carrega_configuracao.h"
#include "collector/core/log_operacao.h"
#include "collector/core/senhas.h"
#include "collector/identification/agenda.h"
#include "collector/identification/identificador.h"
#include "collector/tariff/biblioteca_plano.h"
#include "kolvane_agenda.h"
#include "platform/pasta_programa.h"

#include <QDir>
#include <QLibrary>

namespace kolvane {
namespace {

const QString Kol = QStringLiteral("KOLVANE");
// Tied to the 20 ms tick of PassoContagemIdentificacao: 1000 / 20 = 50. If the timer interval
// changes, this has to change with it, or delays in seconds come out wrong.
constexpr int TicksPorSegundoRapido = 50;
// Both displayed and compared with the grid's destination text in AtualizaIdentificacao, so
// rewording it also changes that comparison.
const QString RamalPrincipal = QStringLiteral("Ramal do PABX principal");

// A zero-terminated copy in a buffer of `tamanho` bytes; false when the text does not fit, since a
// cut number or folder would name something else.
bool copiaTexto(const QString& texto, QByteArray* destino, int tamanho) {
    *destino = texto.toUtf8();
    // One byte is kept for the terminator: with `tamanho` 8, seven UTF-8 bytes fit and eight are
    // refused. Bytes are counted, not characters, so an accented letter takes two.
    if (destino->size() >= tamanho)
        return false;
    destino->resize(tamanho, '\0');
    return true;
}

// The folder goes to the agenda module with forward slashes and exactly one added when the end
// lacks it: on Windows "C:\Prog" becomes "C:/Prog/".
QString pastaComBarra() {
    QString p = QDir::fromNativeSeparators(pastaPrograma());
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

void exibe(Identificador& c) {
    c.ident.janela().Exibe(c.ident.dados);
}

} // namespace

// The earlier value is kept so that guards can nest: an inner one ending restores true, and the
// outer operation stays busy.
Ocupada::Ocupada(Identificador& c) : c_(c), antes_(c.est.IdentificacaoOcupada) {
    c_.est.IdentificacaoOcupada = true;
}
Ocupada::~Ocupada() {
    c_.est.IdentificacaoOcupada = antes_;
}

// The key names must match those written by AplicaConfigIdentificacao, or a saved choice is not
// read back. Numbers are not range-checked here; the users of each value cope with odd ones, as
// ReiniciaContagem does by raising a negative delay to 0.
ConfigIdentificacao LeConfigIdentificacao() {
    const ArquivoIni ini = Tarvel();
    ConfigIdentificacao k;
    k.IdRecebida = ini.leBooleano(Kol, QStringLiteral("IdRecebida"), true);
    k.IdOriginada = ini.leBooleano(Kol, QStringLiteral("IdOriginada"), true);
    k.AtivacaoIDA = ini.leInteiro(Kol, QStringLiteral("AtivacaoIDA"), 0);
    k.SonorizarIDA = ini.leBooleano(Kol, QStringLiteral("SonorizarIDA"), false);
    k.ControleIDA = ini.leInteiro(Kol, QStringLiteral("ControleIDA"), 0);
    k.MinimizarIDA = ini.leInteiro(Kol, QStringLiteral("MinimizarIDA"), 5);
    k.AutoAgendar = ini.leBooleano(Kol, QStringLiteral("AutoAgendar"), false);
    return k;
}

void ReiniciaContagem(Identificador& c) {
    // With a delay of 5 seconds the countdown starts at 5 * 50 = 250 ticks; 0 leaves it stopped.
    c.ident.Contagem = qMax(0, c.ident.cfg.MinimizarIDA) * TicksPorSegundoRapido;
}

void AcaoIdentificacao(Identificador& c, int tag) {
    EstadoIdentificacao& id = c.ident;
    JanelaAssinante& j = id.janela();
    if (!id.Posicionada) {
        j.Posiciona();
        id.Posicionada = true;
    }
    // A minimised window is only brought back, whichever tag was given. The queue is left alone,
    // so a waiting call is taken by a later tick, once the window is at normal size.
    if (j.Visivel() && j.Minimizada()) {
        j.Restaura();
        ReiniciaContagem(c);
        return;
    }
    j.Restaura();
    if (tag == 1) {
        if (j.Visivel()) {
            j.Oculta();
            j.MarcaMenu(false);
        } else {
            j.Mostra();
            j.MarcaMenu(true);
        }
    } else {
        // Numbers and rows are parallel lists, so both lose their first entry together. With
        // AtivacaoIDA above 0 one call is taken and the others wait for later ticks; otherwise the
        // whole queue is discarded and the current selection is shown.
        if (!id.FilaNumeros.isEmpty()) {
            if (id.cfg.AtivacaoIDA > 0) {
                c.reg.monitor.Grade.Seleciona(id.FilaLinhas.first());
                id.FilaNumeros.removeFirst();
                id.FilaLinhas.removeFirst();
            } else {
                id.FilaNumeros.clear();
                id.FilaLinhas.clear();
            }
        }
        if (!j.Visivel()) {
            j.Mostra();
            j.MarcaMenu(true);
        }
    }
    if (j.Visivel()) {
        if (id.cfg.SonorizarIDA)
            j.Sinal();
        j.TrazFrente();
        // The window must already be visible here, since the refresh returns early on a hidden
        // one, and the queued row must already be selected. The countdown restarts afterwards, so
        // time spent in an automatic registration does not shorten the display.
        AtualizaIdentificacao(c, c.reg.monitor.Grade.LinhaSelecionada());
        ReiniciaContagem(c);
    } else {
        id.Contagem = 0;
    }
}

void TickIDAss(Identificador& c) {
    EstadoIdentificacao& id = c.ident;
    if (id.FilaNumeros.isEmpty() || c.est.IdentificacaoOcupada || c.est.ControleRamaisMarcado ||
        c.est.PostoServicoMarcado)
        return;
    // Behind the view password (or with the feature off) no call may show by itself: the
    // queue is dropped rather than shown all at once after the password is typed.
    if (!IdentificacaoLiberada(c)) {
        id.FilaNumeros.clear();
        id.FilaLinhas.clear();
        return;
    }
    AcaoIdentificacao(c, 2);
}

void AtualizaIdentificacao(Identificador& c, int linha) {
    EstadoIdentificacao& id = c.ident;
    if (!c.cfg.Identificacao || c.est.IdentificacaoOcupada || !id.janela().Visivel())
        return;
    const GradeLigacoes& g = c.reg.monitor.Grade;
    DadosAssinante& d = id.dados;
    d.tronco = QStringLiteral("Tronco ") + g.Celula(linha, ColTrc);
    d.direcao = g.Celula(linha, ColTp).startsWith(QLatin1Char('S')) ? QStringLiteral("Originada")
                                                                    : QStringLiteral("Recebida");
    // Clears what the previous call left. This has to come before PodeAgendar, which receives a
    // pointer to the first value; clearing later would lose anything it puts there.
    d.valores.fill(QString());
    d.numero = TelefoneDaLinha(c, linha);
    d.agendar = PodeAgendar(c, d.numero, &d.valores[0]) && c.cfg.Agenda;
    if (!c.reg.monitor.RamaisSubSistema.contains(d.numero.trimmed())) {
        int codigo = 0;
        QString nome;
        std::array<QString, 7> valores;
        const bool achou = BuscaAgenda(c, d.numero, &codigo, &nome, &valores);
        if (achou)
            d.valores = valores;
        exibe(c);
        // Registration comes after the display because it works on id.dados.numero and can replace
        // the values just shown. It runs only for a number that was not found and that may be
        // registered.
        if (id.cfg.AutoAgendar && !achou && d.agendar)
            RegistraNaAgenda(c);
        return;
    }
    // An extension of the subsystem has no agenda look-up: the first row shows the grid's
    // destination and the second the main PABX text. If the destination already is that text, the
    // second row stays empty rather than repeating it.
    d.valores[0] = g.Celula(linha, ColDestino);
    if (d.valores[0] != RamalPrincipal)
        d.valores[1] = RamalPrincipal;
    exibe(c);
}

void PassoContagemIdentificacao(Identificador& c) {
    EstadoIdentificacao& id = c.ident;
    JanelaAssinante& j = id.janela();
    // 0 means stopped. A minimised window pauses the count, so the value reloaded after Minimiza
    // below only starts running once the window is restored.
    if (id.Contagem <= 0 || c.est.IdentificacaoOcupada || j.Minimizada())
        return;
    // Starting from 250, the 250th tick reaches 0 and acts, about 5 seconds later. With
    // ControleIDA other than 1 or 2 the count simply ends.
    if (--id.Contagem > 0)
        return;
    if (id.cfg.ControleIDA == 1) {
        j.Oculta();
        j.MarcaMenu(false);
    } else if (id.cfg.ControleIDA == 2) {
        j.Minimiza();
        ReiniciaContagem(c);
    }
}

void FechaIdentificacao(Identificador& c) {
    c.ident.janela().Oculta();
    c.ident.Contagem = 0;
    c.ident.janela().MarcaMenu(false);
}

bool CarregaAgenda(Identificador& c) {
    EstadoIdentificacao& id = c.ident;
    if (id.Agenda)
        return true;
    const QString arquivo = LocalizaBibliotecaExterna(QStringLiteral("AGENDA.DLL"));
    auto lib = std::make_shared<QLibrary>(arquivo);
    // An empty path skips load() altogether. A failure is logged once, but each later call tries
    // again, so a library that becomes available is still picked up.
    if (arquivo.isEmpty() || !lib->load()) {
        // No message for the user; one line for whoever looks after the machine.
        if (!id.FalhaAgendaRegistrada) {
            id.FalhaAgendaRegistrada = true;
            LogEvento(QStringLiteral("AGENDA.DLL não pôde ser carregada (") +
                          DescricaoBibliotecaProcurada(QStringLiteral("AGENDA.DLL"),
                                                       arquivo.isEmpty() ? QString() : lib->errorString()) +
                          QLatin1Char(')'),
                      Prioridade::Aviso);
        }
        return false;
    }
    id.Agenda = lib;
    // Either symbol may be missing and resolve to null while the function still returns true, so
    // callers test the pointer they need.
    id.CadastroAgenda = reinterpret_cast<void*>(lib->resolve("CadastroAgenda"));
    id.AtivaAgenda = reinterpret_cast<void*>(lib->resolve("AtivaAgenda"));
    return true;
}

void DescarregaAgenda(Identificador& c) {
    EstadoIdentificacao& id = c.ident;
    // The pointers lead into the library's code, so they are cleared before it is unloaded. A
    // later CarregaAgenda can load it again.
    id.CadastroAgenda = id.AtivaAgenda = nullptr;
    if (id.Agenda)
        id.Agenda->unload();
    id.Agenda.reset();
}

void RegistraNaAgenda(Identificador& c) {
    EstadoIdentificacao& id = c.ident;
    Ocupada ocupada(c);
    if (!CarregaAgenda(c) || !id.CadastroAgenda)
        return;
    const QString numero = id.dados.numero;
    QByteArray n, p;
    if (!copiaTexto(numero, &n, KOLVANE_AGENDA_NUMERO) ||
        !copiaTexto(pastaComBarra(), &p, KOLVANE_AGENDA_PASTA)) {
        LogOperacao(QStringLiteral("Telefone ou pasta do programa longos demais para a agenda"));
        return;
    }
    const auto cadastro = reinterpret_cast<KolvaneCadastroAgenda>(id.CadastroAgenda);
    int codigo = cadastro(id.janela().IdentificadorJanelaPrincipal(), n.constData(), p.constData());
    // Zero or a negative code ends the operation with the window and the grid unchanged.
    if (codigo <= 0)
        return;
    QString nome;
    std::array<QString, 7> valores;
    if (!BuscaAgenda(c, numero, &codigo, &nome, &valores))
        return;
    // The window is updated only if it still holds the number sent; the name is recorded for that
    // number either way. It calls exibe directly because AtualizaIdentificacao would return while
    // the busy flag is set.
    if (id.dados.numero == numero) {
        id.dados.valores = valores;
        exibe(c);
    }
    GravaNomeAgendado(c, numero, nome, codigo);
}

void AbreAgenda(Identificador& c) {
    EstadoIdentificacao& id = c.ident;
    // AgendaAberta refuses a second opening while the first call into the module has not returned.
    if (id.AgendaAberta || !CarregaAgenda(c))
        return;
    id.AgendaAberta = true;
    c.vista().MarcaAcao(Acao::Agenda, true);
    // Starts at 0, which is what the module receives if the look-up sets no code.
    int codigo = 0;
    BuscaAgenda(c, TelefoneDaLinha(c, c.reg.monitor.Grade.LinhaSelecionada()), &codigo, nullptr);
    QByteArray p;
    if (id.AtivaAgenda && copiaTexto(pastaComBarra(), &p, KOLVANE_AGENDA_PASTA))
        reinterpret_cast<KolvaneAtivaAgenda>(id.AtivaAgenda)(id.janela().IdentificadorJanelaPrincipal(),
                                                             codigo, p.constData());
    c.vista().MarcaAcao(Acao::Agenda, false);
    id.AgendaAberta = false;
}

void ConfiguraIdentificacao(
    Identificador& c, const std::function<bool(ConfigIdentificacao& valores, QString& atraso)>& dialogo) {
    Ocupada ocupada(c);
    // The dialog works on copies, so cancelling leaves c.ident.cfg as it was. The guard also
    // covers applying the new values.
    ConfigIdentificacao valores = c.ident.cfg;
    QString atraso = QString::number(valores.MinimizarIDA);
    if (dialogo(valores, atraso))
        AplicaConfigIdentificacao(c, valores, atraso);
}

void AplicaConfigIdentificacao(Identificador& c, ConfigIdentificacao k, const QString& atraso) {
    // "10" with ControleIDA 2 gives 10 seconds and 500 ticks. With ControleIDA 0 the field is
    // ignored and the stored delay is kept for later use.
    if (k.ControleIDA != 0) {
        bool ok = false;
        const int s = atraso.trimmed().toInt(&ok);
        k.MinimizarIDA = ok && s > 0 ? s : 0;
        if (k.MinimizarIDA == 0)
            k.ControleIDA = 0;
    }
    c.ident.cfg = k;
    c.ident.Contagem = k.ControleIDA != 0 ? k.MinimizarIDA * TicksPorSegundoRapido : 0;
    // The pipeline and the grid read these at start-up; they follow the dialog at once.
    c.reg.AtivacaoIDA = k.AtivacaoIDA;
    c.reg.monitor.IdRecebida = k.IdRecebida;
    c.reg.monitor.IdOriginada = k.IdOriginada;
    ArquivoIni ini = Tarvel();
    ini.escreveBooleano(Kol, QStringLiteral("IdRecebida"), k.IdRecebida);
    ini.escreveBooleano(Kol, QStringLiteral("IdOriginada"), k.IdOriginada);
    ini.escreveInteiro(Kol, QStringLiteral("AtivacaoIDA"), k.AtivacaoIDA);
    ini.escreveBooleano(Kol, QStringLiteral("SonorizarIDA"), k.SonorizarIDA);
    ini.escreveInteiro(Kol, QStringLiteral("ControleIDA"), k.ControleIDA);
    ini.escreveInteiro(Kol, QStringLiteral("MinimizarIDA"), k.MinimizarIDA);
    ini.escreveBooleano(Kol, QStringLiteral("AutoAgendar"), k.AutoAgendar);
}

} // namespace kolvane
