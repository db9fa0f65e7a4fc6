/*
 * Charges service-post cabin calls and opens the post for an operator. A call, taken from its
 * record or its LIGTMP row, becomes a ChamadaCobrada; preparation reads table ramal and fixes the
 * amounts, writing stores them inside a transaction, and a last step names an extension at its
 * limit and sends message "01". Line and extension events send "02" and "03" by the same route,
 * which stays silent unless est.PostoServicoMarcado is set, as AcaoPSI does around the module
 * call. Texts from notification clients are only stored here, with a flag that asks for their
 * handling.
 */
#include "collector/extensions/posto_servico.h"

#include "collector/core/senhas.h"
#include "collector/extensions/controle_ramais.h"
#include "collector/extensions/gestor_ramais.h"
#include "collector/extensions/modulos_ramais.h"
#include "collector/extensions/perfil_ramal.h"
#include "collector/link/ramal_codigo.h"
#include "collector/link/transporte.h"
#include "collector/records/armazenamento.h"
#include "collector/records/insercoes_preparadas.h"
#include "platform/aviso.h"
#include "platform/espera.h"

#include <cmath>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTimer>

namespace kolvane {

namespace {

// The static is built on first use, so the interface can be installed or read at any moment of
// start-up. Until then its functions are empty, and callers test each one before calling it.
InterfacePostoServico& interfaceAtual() {
    static InterfacePostoServico i;
    return i;
}

} // namespace

void instalaInterfacePostoServico(const InterfacePostoServico& i) {
    interfaceAtual() = i;
}
const InterfacePostoServico& interfacePostoServico() {
    return interfaceAtual();
}

double ExtraCabine(int tipocab, double extra, const QString& dura) {
    // NaN or infinity would pass through the rounding into rml_textras and spoil every later sum
    // built on that total.
    if (!std::isfinite(extra))
        return 0;
    // With extra 0.35 and a duration of "00:03:20", four minutes have started and the extra is
    // 1.40; type 2 would give 0.35 whatever the duration.
    if (tipocab == 1)
        return extra * MinutosIniciados(dura);
    if (tipocab == 2)
        return extra;
    return 0;
}

ChamadaCobrada CobradaDoRegistro(const CallRecord& r) {
    ChamadaCobrada ch;
    ch.tronco = r.tronco;
    // The trimmed form is the key bound to rml_ramal in the queries and updates.
    ch.ramal = r.ramal.trimmed();
    ch.ramalBruto = r.ramal;
    ch.ndisc = r.ndisc;
    ch.hora = r.hora;
    ch.dura = r.dura;
    ch.data = r.data;
    ch.valor = r.valor;
    ch.tipo = TipoArquivo(r.tipo);
    ch.codigo = TextoCodigo(r);
    ch.opera = r.opera;
    ch.codpre = int(r.codpre);
    return ch;
}

ChamadaCobrada CobradaDaLinhaLigTmp(const QVariantList& v) {
    ChamadaCobrada ch;
    // A short row gives an empty call instead of reading past the end of the list.
    if (v.size() < 19)
        return ch;
    ch.tronco = v[1].toString();
    ch.ramal = v[2].toString().trimmed();
    ch.ramalBruto = v[2].toString();
    ch.ndisc = v[3].toString();
    // The column holds a date and time; only the time is kept, in the "hh:mm:ss" form that
    // lgcabpsi takes. An invalid time becomes an empty text.
    ch.hora = v[4].toDateTime().time().toString(QStringLiteral("hh:mm:ss"));
    ch.dura = v[5].toString();
    ch.data = v[6].toDate();
    ch.valor = v[7].toDouble();
    ch.tipo = TipoArquivo(v[8].toInt());
    ch.codigo = v[9].toString();
    ch.opera = v[11].toString();
    ch.codpre = v[15].toInt();
    return ch;
}

namespace {

CabinePreparada preparaCabine(GestorRamais& c, const ChamadaCobrada& ch) {
    static const QString sql =
        QStringLiteral("SELECT rml_cabine, rml_tipocab, rml_extra, rml_extmin, rml_textras "
                       "FROM ramal WHERE rml_ramal = ?");
    CabinePreparada p;
    // As the credit query: prepared once per connection, read again the plain way when it failed
    // on PostgreSQL so that the open block does not commit.
    QSqlQuery* preparada = c.reg.Preparadas.consulta(c.db, Base::Dados, sql, {ch.ramal});
    const InsercoesPreparadas::Leitura reseta(preparada);
    // On an engine other than PostgreSQL a failed prepared read leaves this query empty: next()
    // then answers false and the cabin is not charged.
    QSqlQuery avulsa;
    if (!preparada && c.db.motor(Base::Dados) == MotorBanco::PostgreSQL)
        avulsa = c.db.consulta(Base::Dados, sql, {ch.ramal});
    QSqlQuery& q = preparada ? *preparada : avulsa;
    // No row, or an rml_cabine that is null, zero or negative, means the extension is not a cabin;
    // cobrar stays false and nothing is written or sent.
    if (!q.next() || q.value(0).toInt() <= 0)
        return p;
    bool extraNumerico = false;
    double extra = q.value(2).toDouble(&extraNumerico);
    // A null extra counts as 0 without a word; only a text that is not a number is reported.
    if (!extraNumerico && !q.value(2).isNull()) {
        RelataFalhaRamais(c, QStringLiteral("extra:") + ch.ramal,
                          QStringLiteral("Posto de serviço: extra da cabine ") + ch.ramal +
                              QStringLiteral(" não é um número; cobrado sem extra"),
                          Prioridade::Aviso);
        extra = 0;
    }
    // Both amounts are rounded to cents before they are stored, so fractions do not pile up in the
    // running total: 10.10 so far plus an extra of 1.40 gives 11.50.
    p.valorExtra = std::round(ExtraCabine(q.value(1).toInt(), extra, ch.dura) * 100.0) / 100.0;
    p.textras = std::round((q.value(4).toDouble() + p.valorExtra) * 100.0) / 100.0;
    p.cobrar = true;
    return p;
}

bool gravaCabine(Transacao& t, const ChamadaCobrada& ch, const CabinePreparada& p) {
    // Nothing to charge counts as success, otherwise GravaCobranca would report a failure for each
    // call that is not from a cabin.
    if (!p.cobrar)
        return true;
    // The texts are cut to fixed widths before binding, and the type is padded to two digits, so 3
    // is stored as "03".
    t.executa(
        QStringLiteral("INSERT INTO lgcabpsi (tronco, ramal, ndisc, hora, dura, data, valor, tipo, codigo, "
                       "operadora, destino, ctrl, extras) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {ch.tronco.left(2), ch.ramalBruto.left(5), ch.ndisc.left(20), ch.hora.left(8), ch.dura.left(8),
         ch.data, TextoValor(ch.valor).toDouble(), QStringLiteral("%1").arg(ch.tipo, 2, 10, QLatin1Char('0')),
         ch.codigo.left(2), ch.opera.left(2), ch.codpre, 0, p.valorExtra});
    // The total fixed at preparation is written as it stands, not added to in SQL. A prepared
    // charge therefore has to be written before the next one for the same extension is prepared.
    return t.executa(QStringLiteral("UPDATE ramal SET rml_textras = ? WHERE rml_ramal = ?"),
                     {p.textras, ch.ramal});
}

} // namespace

// A part that is not asked for keeps its defaults, which for the cabin means nothing to write and
// no message.
CobrancaPreparada PreparaCobranca(GestorRamais& c, const ChamadaCobrada& ch, bool credito, bool cabine) {
    CobrancaPreparada p;
    p.ch = ch;
    if (credito)
        p.credito = PreparaCreditoRamal(c, ch.ramal, ch.valor, ch.dura);
    if (cabine)
        p.cabine = preparaCabine(c, ch);
    return p;
}

bool GravaCobranca(Transacao& t, const CobrancaPreparada& p) {
    // The credit goes first; when it fails the cabin is not attempted, and the caller gets false
    // for the whole charge.
    return GravaCreditoRamal(t, p.credito) && gravaCabine(t, p.ch, p.cabine);
}

Cobranca CobrancaDe(GestorRamais& c, const ChamadaCobrada& ch, bool credito, bool cabine) {
    const CobrancaPreparada p = PreparaCobranca(c, ch, credito, cabine);
    Cobranca r;
    r.devida = p.credito.aplicar || p.cabine.cobrar;
    // Both functions run after this one has returned, so each holds its own copy of the prepared
    // charge. `apos` also keeps a reference to c, which must outlive it.
    r.grava = [p](Transacao& t) { return GravaCobranca(t, p); };
    r.apos = [&c, p] { AposCobranca(c, p); };
    return r;
}

void AposCobranca(GestorRamais& c, const CobrancaPreparada& p) {
    // Not cleared here: the reprogramming after the ticket block takes it.
    if (p.credito.aplicar && p.credito.limite)
        c.enlace.RamalLimite = p.ch.ramal;
    if (p.cabine.cobrar)
        AvisaPSI(c, QStringLiteral("01"), p.ch.ramal);
}

void CobraCabine(GestorRamais& c, const CallRecord& r) {
    // Only the cabin part is asked for, so this path leaves the credit counters alone. The read
    // comes before the transaction is opened.
    const CobrancaPreparada p = PreparaCobranca(c, CobradaDoRegistro(r), false, true);
    if (!p.cabine.cobrar)
        return;
    Transacao t(c.db, Base::Dados);
    GravaCobranca(t, p);
    QString erro;
    if (!t.confirma(&erro))
        RelataFalhaRamais(c, QStringLiteral("cabine"),
                          QStringLiteral("Posto de serviço: cobrança da cabine ") + p.ch.ramal +
                              QStringLiteral(" não gravada: ") + erro);
    AposCobranca(c, p);
}

void AvisaPSI(GestorRamais& c, const QString& codigo, const QString& ramal) {
    if (!c.est.PostoServicoMarcado || !NotificacaoConectada(c))
        return;
    ProcessaMensagens();
    // A charge on extension 2001 sends "PSI:01;2001".
    EnviaNotificacao(c, QStringLiteral("PSI:") + codigo.left(5) + QLatin1Char(';') + ramal.left(5));
    Espera(c.ramais.PausaPSIMs, nullptr, &c.est.PedidoEncerrar);
    ProcessaMensagens();
}

void EventoLinhaPSI(GestorRamais& c, int canal, uint8_t posicao, bool ocupado) {
    if (canal < 0 || canal > 46)
        return;
    // 0xBB marks a channel with no extension position yet. The first event fills it and later ones
    // keep it: busy at position 12 followed by a free event carrying another position still
    // reports the extension at 12. The name is looked up before the entry is reset, or the "03"
    // message would lose its extension.
    uint8_t& entrada = c.enlace.EstadoLinhasPSI[size_t(canal)];
    if (entrada == 0xBB)
        entrada = posicao;
    const QString ramal = StRamal(c, entrada);
    if (!ocupado)
        entrada = 0xBB;
    AvisaPSI(c, ocupado ? QStringLiteral("02") : QStringLiteral("03"), ramal);
}

void EventoRamalPSI(GestorRamais& c, uint8_t posicao, bool ocupado) {
    AvisaPSI(c, ocupado ? QStringLiteral("02") : QStringLiteral("03"), StRamal(c, posicao));
}

void RecebeTextoNotificacao(GestorRamais& c, const QByteArray& dados, QTcpSocket* origem) {
    // The three characters after "PSI" are skipped unread. The extension is stored before the
    // flags are raised, so whoever serves the request finds it in place.
    if (dados.startsWith("PSI")) {
        c.ramais.RamalPSI = QString::fromLatin1(dados.mid(6, 5));
        c.ramais.PedidoPSI = true;
        c.est.PedidoControleRamais = true;
        return;
    }
    // The newest text replaces one the general timer has not served yet.
    c.ramais.TextoRecebido = dados.left(2048);
    c.ramais.OrigemTexto = origem;
    c.est.PedidoIntegracao = true;
}

QList<OperadorPSI> LeOperadores(GestorRamais& c) {
    QList<OperadorPSI> l;
    QSqlQuery q = c.db.consulta(
        Base::Dados, QStringLiteral("SELECT ope_codigo, ope_nome FROM operador ORDER BY ope_codigo"));
    while (q.next())
        l.append({q.value(0).toInt(), q.value(1).toString().trimmed()});
    return l;
}

QString ItemOperador(const OperadorPSI& o) {
    // Two digits is a minimum width: 7 gives "07 - Caixa", 123 gives "123 - Caixa". LoginOperador
    // reads the code back from this text, so the separator must stay the same in both.
    return QStringLiteral("%1").arg(o.codigo, 2, 10, QLatin1Char('0')) + QStringLiteral(" - ") + o.nome;
}

bool ConfereSenhaOperador(GestorRamais& c, int codigo, const QString& digitada) {
    QSqlQuery q = c.db.consulta(
        Base::Dados, QStringLiteral("SELECT ope_senha FROM operador WHERE ope_codigo = ?"), {codigo});
    if (!q.next())
        return false;
    // A stored text that cannot be decoded gives nullopt and refuses the login, as an unknown
    // operator does. Blanks around either password are ignored.
    const std::optional<QString> senha = DecodificaSenha(q.value(0).toString().trimmed());
    return senha && senha->trimmed() == digitada.trimmed();
}

std::optional<int> LoginOperador(GestorRamais& c) {
    const QList<OperadorPSI> operadores = LeOperadores(c);
    // Without operators there is nobody to choose: 0 is returned as a value, not nullopt, so
    // AcaoPSI goes on.
    if (operadores.isEmpty())
        return 0;
    QStringList itens;
    for (const OperadorPSI& o : operadores)
        itens << ItemOperador(o);
    const auto& pede = interfacePostoServico().pedeSenha;
    if (!pede)
        return std::nullopt;
    // A wrong password shows the error and asks again; the loop ends only with a match or a
    // cancelled dialog.
    for (;;) {
        const auto escolha = pede(itens);
        if (!escolha)
            return std::nullopt;
        // The number is what stands before " - " (two digits for the suite's numbers).
        const int codigo = escolha->first.section(QStringLiteral(" - "), 0, 0).trimmed().toInt();
        if (ConfereSenhaOperador(c, codigo, escolha->second)) {
            // Code 0 ends the login as a cancel does, even when its password matched.
            if (codigo > 0)
                return codigo;
            return std::nullopt;
        }
        PedidoAviso p;
        p.titulo = QStringLiteral("Erro");
        p.icone = Icone::Erro;
        p.texto = QStringLiteral("Senha inválida.");
        Pergunta(p);
    }
}

void AcaoPSI(GestorRamais& c) {
    // The flag is set for as long as the module call lasts, so a second request, from the menu or
    // the timer, cannot open the post twice.
    if (c.est.PostoServicoMarcado)
        return;
    const InterfacePostoServico& i = interfacePostoServico();
    if (i.larguraTela && i.larguraTela() < 800) {
        PedidoAviso p;
        p.titulo = QStringLiteral("Informação");
        p.icone = Icone::Erro;
        p.texto =
            QStringLiteral("O recurso de posto de serviço necessita de resolução 800 x 600 ou superior.");
        Pergunta(p);
        return;
    }
    const std::optional<int> operador = LoginOperador(c);
    if (!operador)
        return;
    // The module is resolved before the flag, the menu mark and the window change, so a missing
    // module leaves nothing to restore.
    const KolvaneAtivaPSI ativa = ModuloPSI(c);
    if (!ativa)
        return;
    c.est.PostoServicoMarcado = true;
    c.vista().MarcaAcao(Acao::PSI, true);
    c.vista().OcultaJanela();
    char pasta[KOLVANE_TVPSI_PASTA];
    PastaParaModulo(pasta, sizeof pasta);
    // The call lasts until the post is closed, and the flag must already be set by then because
    // AvisaPSI sends nothing without it. The lines after it undo the three changes made before.
    ativa(i.janela ? i.janela() : 0, int32_t(*operador), pasta);
    c.est.PostoServicoMarcado = false;
    c.vista().MarcaAcao(Acao::PSI, false);
    c.vista().MostraJanela();
}

void IniciaPSIAutomatico(GestorRamais& c) {
    // The timer is created once and kept; a later call only restarts the one-second wait. Its
    // function holds a plain pointer to c, which must live as long as the timer.
    if (!c.ramais.TimerPSIAuto) {
        c.ramais.TimerPSIAuto = std::make_shared<QTimer>();
        c.ramais.TimerPSIAuto->setSingleShot(true);
        GestorRamais* pc = &c;
        QObject::connect(c.ramais.TimerPSIAuto.get(), &QTimer::timeout, c.ramais.TimerPSIAuto.get(),
                         [pc] { AcaoPSI(*pc); });
    }
    c.ramais.TimerPSIAuto->start(1000);
}

} // namespace kolvane
