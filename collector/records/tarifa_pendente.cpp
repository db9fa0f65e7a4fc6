#include "collector/records/tarifa_pendente.h"

#include "collector/core/eventos.h"
#include "collector/core/log_operacao.h"
#include "collector/core/relator_uma_vez.h"
#include "collector/records/armazenamento.h"
#include "collector/records/arquivo_texto.h"
#include "collector/records/finalizacao.h"
#include "collector/records/registrador.h"
#include "platform/pasta_programa.h"
#include "platform/relogio.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

namespace kolvane {
namespace {

const QString kMomento = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const QString kData = QStringLiteral("yyyy-MM-dd");

// A failed pricing is tried again after this many seconds, as the tariff load itself.
constexpr int kEsperaS = 60;

struct Marca {
    QString tabela;
    LigacaoGuardada ligacao;
    QDateTime hora; // the HORA column: the call's date and time
    double valor = 0;
    int tipo = 8; // as in the archive
};

CallKind tipoDaTabela(const QString& t) {
    if (t == QLatin1String("LIGREC"))
        return CallKind::Received;
    if (t == QLatin1String("LIGNATE"))
        return CallKind::Unanswered;
    if (t == QLatin1String("L_AATEND"))
        return CallKind::Identification;
    return CallKind::Originated;
}

bool entrada(CallKind k) {
    return k != CallKind::Originated;
}

bool leMarca(const QString& linha, Marca* m) {
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(linha.toUtf8(), &e);
    if (e.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    m->tabela = o.value(QStringLiteral("tabela")).toString();
    // The table name goes into the statement: only the four archive tables.
    if (TabelaArquivo(tipoDaTabela(m->tabela)) != m->tabela)
        return false;
    LigacaoGuardada& l = m->ligacao;
    l.kind = tipoDaTabela(m->tabela);
    l.tronco = o.value(QStringLiteral("tronco")).toString();
    l.ramal = o.value(QStringLiteral("ramal")).toString();
    l.ndisc = o.value(QStringLiteral("ndisc")).toString();
    l.dura = o.value(QStringLiteral("dura")).toString();
    l.opera = o.value(QStringLiteral("opera")).toString();
    l.data = QDate::fromString(o.value(QStringLiteral("data")).toString(), kData);
    l.categoria = uint8_t(o.value(QStringLiteral("categoria")).toInt());
    m->hora = QDateTime::fromString(o.value(QStringLiteral("hora")).toString(), kMomento);
    l.hora = m->hora.time().toString(QStringLiteral("hh:mm:ss"));
    m->valor = o.value(QStringLiteral("valor")).toDouble();
    m->tipo = o.value(QStringLiteral("tipo")).toInt(8);
    return l.data.isValid() && m->hora.isValid() && !l.tronco.isEmpty();
}

// The columns that find the call's rows, in the order of the statements below.
QVariantList chave(const Marca& m) {
    const LigacaoGuardada& l = m.ligacao;
    return {l.tronco, l.ramal, l.ndisc, m.hora, l.dura, l.data};
}

} // namespace

QString ArquivoTarifaPendente() {
    return caminho(QStringLiteral("DADOS/TARIFA-PEND.DAT"));
}

void MarcaSemTarifa(Registrador& c, const CallRecord& r, CallKind kind) {
    const QString tabela = TabelaArquivo(kind);
    if (tabela.isEmpty())
        return;
    QTime hora = QTime::fromString(r.hora, QStringLiteral("hh:mm:ss"));
    if (!hora.isValid())
        hora = QTime(0, 0);
    // The values as the stores write them (texts cut to their columns), so they find the rows.
    QJsonObject o;
    o.insert(QStringLiteral("tabela"), tabela);
    o.insert(QStringLiteral("tronco"), r.tronco.left(2));
    o.insert(QStringLiteral("ramal"), r.ramal.left(5));
    o.insert(QStringLiteral("ndisc"), r.ndisc.left(20));
    o.insert(QStringLiteral("hora"), QDateTime(r.data, hora).toString(kMomento));
    o.insert(QStringLiteral("dura"), r.dura.left(8));
    o.insert(QStringLiteral("data"), r.data.toString(kData));
    o.insert(QStringLiteral("opera"), r.opera.left(2));
    o.insert(QStringLiteral("categoria"), int(r.categoria));
    o.insert(QStringLiteral("valor"), TextoValor(r.valor).toDouble());
    o.insert(QStringLiteral("tipo"), TipoArquivo(r.tipo));
    if (AnexaLinhaNoDisco(ArquivoTarifaPendente(), QJsonDocument(o).toJson(QJsonDocument::Compact)))
        c.reg.MarcadasSemTarifa = qMax(0, c.reg.MarcadasSemTarifa) + 1;
}

TarifacaoPendente TarifaPendentes(Registrador& c) {
    TarifacaoPendente res;
    c.reg.UltimaTarifacaoMarcadas = Agora();
    const QString nome = ArquivoTarifaPendente();
    QList<QByteArray> linhas;
    if (!LeLinhasArquivo(nome, &linhas, &res.erro)) {
        res.falhou = true;
        return res;
    }
    if (linhas.isEmpty()) {
        c.reg.MarcadasSemTarifa = 0;
        return res;
    }
    // Priced before any transaction opens: a look-up that fails inside one would undo it on a server.
    std::vector<std::pair<Marca, PrecoLigacao>> marcas;
    for (const QByteArray& bruta : linhas) {
        const QString linha = QString::fromUtf8(bruta).trimmed();
        if (linha.isEmpty())
            continue;
        Marca m;
        if (!leMarca(linha, &m)) {
            ++res.invalidas;
            continue;
        }
        const PrecoLigacao p = PrecificaGuardada(c, m.ligacao);
        marcas.emplace_back(std::move(m), p);
    }
    Transacao bilhetes(c.db, Base::Bilhetes);
    Transacao dados(c.db, Base::Dados);
    for (const auto& [m, p] : marcas) {
        const int soma = entrada(m.ligacao.kind) ? 50 : 0;
        // Only a row that still holds what was stored: a second run, or a row priced since, is left.
        // A call the agenda identified shows the name in place of the destination, as when priced at once.
        int arquivo = 0, tmp = 0;
        QString erro;
        if (!bilhetes.executa(QStringLiteral("UPDATE %1 SET valor = ?, tipo = ?, codpre = ?, pulsos = ? "
                                             "WHERE tronco = ? AND ramal = ? AND ndisc = ? AND hora = ? AND "
                                             "dura = ? AND data = ? AND tipo = ? AND valor = ?")
                                  .arg(m.tabela),
                              QVariantList{p.valor, p.tipo, p.codpre, p.pulsos} + chave(m) +
                                  QVariantList{m.tipo, m.valor},
                              &erro, &arquivo) ||
            !dados.executa(
                QStringLiteral("UPDATE LIGTMP SET VALOR = ?, TIPO = ?, CLASSE = ?, "
                               "DESTINO = CASE WHEN CODAGE > 0 THEN DESTINO ELSE ? END, "
                               "CODPRE = ?, PULSOS = ? WHERE TRONCO = ? AND RAMAL = ? AND NDISC = ? "
                               "AND HORA = ? AND DURA = ? AND DATA = ? AND TIPO = ? AND VALOR = ?"),
                QVariantList{p.valor, p.tipo + soma, p.classe, p.destino, p.codpre, p.pulsos} + chave(m) +
                    QVariantList{m.tipo + soma, m.valor},
                &erro, &tmp)) {
            res.falhou = true;
            res.erro = erro;
            break;
        }
        if (p.tipo == m.tipo && p.valor == m.valor)
            ++res.inalteradas;
        else if (arquivo + tmp == 0)
            ++res.ausentes;
        else
            ++res.tarifadas;
    }
    // Both or neither: a try that fails leaves every mark, and the rows a half-done try priced
    // no longer match theirs.
    if (!res.falhou && !bilhetes.confirma(&res.erro))
        res.falhou = true;
    if (!res.falhou && !dados.confirma(&res.erro))
        res.falhou = true;
    if (res.falhou) {
        RelataUmaVez(QStringLiteral("tarifa-pendente"),
                     QStringLiteral("Ligações guardadas sem tarifas não puderam ser tarifadas: ") +
                         res.erro.simplified(),
                     Prioridade::Aviso);
        return res;
    }
    TerminaCausa(QStringLiteral("tarifa-pendente"));
    QFile::remove(nome);
    c.reg.MarcadasSemTarifa = 0;
    QString texto = QStringLiteral("%1 ligação(ões) tarifada(s) após a carga das tarifas").arg(res.tarifadas);
    if (res.inalteradas > 0)
        texto += QStringLiteral("; %1 sem tarifa").arg(res.inalteradas);
    if (res.ausentes > 0)
        texto += QStringLiteral("; %1 não encontrada(s)").arg(res.ausentes);
    if (res.invalidas > 0)
        texto += QStringLiteral("; %1 linha(s) ilegível(is) descartada(s)").arg(res.invalidas);
    LogEvento(texto, Prioridade::Info);
    return res;
}

void CuidaTarifaPendente(Registrador& c) {
    int& marcadas = c.reg.MarcadasSemTarifa;
    if (marcadas < 0)
        marcadas = QFile::exists(ArquivoTarifaPendente()) ? 1 : 0;
    if (marcadas == 0)
        return;
    // Priced only with the data loaded whole, and with the LIGTMP rows in their table.
    const Tarifacao& t = c.tarifa;
    if (!t.FalhaCarga.isEmpty() || !t.TentativaCarga.isValid() || c.reg.PendentesLigTmp != 0 ||
        !c.db.conectado(Base::Dados) || !c.db.conectado(Base::Bilhetes))
        return;
    const QDateTime ultima = c.reg.UltimaTarifacaoMarcadas;
    if (ultima.isValid() && ultima <= Agora() && ultima.secsTo(Agora()) < kEsperaS)
        return;
    TarifaPendentes(c);
}

} // namespace kolvane
