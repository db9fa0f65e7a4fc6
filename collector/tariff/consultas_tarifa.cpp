/*
 * Holds the SQL of the per-call look-ups and runs it on the Dados connection. A caller passes a
 * Consulta and its values, built with candidatosPrefixo for the IN look-ups, to executa, which
 * prepares the text on first use, binds, reads the rows out and resets the statement. The order of
 * columns and ? marks in texto() is a contract: values are bound by position and rows are read by
 * column number, so a changed SELECT needs its readers changed too.
 */
#include "collector/tariff/consultas_tarifa.h"

#include "platform/banco_dados.h"

#include <cmath>
#include <QSqlError>
#include <QSqlRecord>

namespace kolvane {
namespace {

QString marcadores(int n) {
    QString s;
    for (int i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

QString texto(Consulta c) {
    switch (c) {
    case Consulta::NumeroEspecial:
        return QStringLiteral(
            "SELECT nes_codigo, nes_descri, nes_valor, nes_tarifa FROM numesp WHERE nes_numero = ?");
    // Among leading parts of one number the longer text sorts after the shorter, so descending
    // order with LIMIT 1 gives the longest match: with 0054 and 00541 both held, 00541 is
    // returned.
    case Consulta::PrefixoInternacional:
        return QStringLiteral(
                   "SELECT pai_codigo, pi_subpref, pi_prefixo FROM prefixoint WHERE pi_prefixo IN (%1) "
                   "ORDER BY pi_prefixo DESC LIMIT 1")
            .arg(marcadores(CandidatosInternacional));
    case Consulta::Pais:
        return QStringLiteral("SELECT pai_descri FROM pais WHERE pai_codigo = ?");
    // The first mark takes the installation area, the other seven the candidates. The LEFT JOINs
    // keep the prefix row when it has no city or no matrix step; those columns are then null.
    case Consulta::Prefixo:
        // The city comes with the prefix (cid_codigo is the key of cidade), and the matrix step of the
        // installation area to the city's area with them: one round trip instead of three.
        return QStringLiteral(
                   "SELECT p.pre_prefix, p.pre_tipo, p.cid_codigo, p.pre_degrau, p.ope_codigo, c.cid_descri, "
                   "c.cid_area, c.uf_codigo, c.setor, c.cid_capital, c.ddd_codigo, m.mtz_degrau "
                   "FROM prefixo p LEFT JOIN cidade c ON c.cid_codigo = p.cid_codigo "
                   "LEFT JOIN matriz m ON m.mtz_areao = ? AND m.mtz_aread = c.cid_area "
                   "WHERE p.pre_prefix IN (%1) ORDER BY p.pre_prefix DESC LIMIT 1")
            .arg(marcadores(CandidatosPrefixo));
    case Consulta::PrefixoMovel:
        return QStringLiteral(
                   "SELECT p.pre_prefix, p.pre_tipo, p.cid_codigo, p.pre_degrau, p.ope_codigo, c.cid_descri, "
                   "c.cid_area, c.uf_codigo, c.setor, c.cid_capital, c.ddd_codigo FROM prefixo p "
                   "LEFT JOIN cidade c ON c.cid_codigo = p.cid_codigo "
                   "WHERE p.pre_prefix IN (%1) ORDER BY p.pre_prefix DESC LIMIT 1")
            .arg(marcadores(CandidatosPrefixoMovel));
    // The row is the nearest prefix at or below the first value, not necessarily a leading part of
    // the number: for 1195 down to 11, a held 1194 is returned.
    case Consulta::PrefixoFaixa:
        // The city columns come from the cities held with the tariff data: each column costs the
        // driver a field record per run.
        return QStringLiteral("SELECT pre_prefix, pre_tipo, cid_codigo, pre_degrau, ope_codigo FROM prefixo "
                              "WHERE pre_prefix <= ? AND pre_prefix >= ? ORDER BY pre_prefix DESC LIMIT 1");
    case Consulta::PrefixoInternacionalFaixa:
        return QStringLiteral("SELECT pai_codigo, pi_subpref, pi_prefixo FROM prefixoint "
                              "WHERE pi_prefixo <= ? AND pi_prefixo >= ? ORDER BY pi_prefixo DESC LIMIT 1");
    case Consulta::PrefixoGenerico:
        return QStringLiteral("SELECT pfg_codigo, pfg_area, pfg_tipo, pfg_ddd, uf_codigo, ope_codigo, setor "
                              "FROM prefgen WHERE pfg_pref IN (?,?) ORDER BY pfg_pref DESC LIMIT 1");
    case Consulta::Matriz:
        return QStringLiteral("SELECT mtz_degrau FROM matriz WHERE mtz_areao = ? AND mtz_aread = ? LIMIT 1");
    // No LIMIT here: for group 9 CalculaPlano reads a second row, so the gr_tipo order decides
    // which step it uses.
    case Consulta::GrupoInternacional:
        return QStringLiteral("SELECT gr_ngrupo FROM grupoint WHERE pai_codigo = ? AND ope_codigo = ? AND "
                              "plt_codigo = ? ORDER BY gr_tipo");
    // In SQLite || joins text and binds tighter than the comparisons, so the number, bound twice,
    // is tested between prefix+start and prefix+end: prefix 3322 with range 1000 to 1999 takes in
    // 33221500. Where ranges overlap, the lowest fil_codigo wins.
    case Consulta::Filial:
        return QStringLiteral("SELECT fil_codigo, fil_descricao, fil_prefixo, fil_faixaini FROM filial "
                              "WHERE ? >= fil_prefixo || fil_faixaini AND ? <= fil_prefixo || fil_faixafim "
                              "ORDER BY fil_codigo LIMIT 1");
    case Consulta::Telefone:
        return QStringLiteral("SELECT age_codigo FROM telefone WHERE tlf_numero LIKE ?");
    case Consulta::TelefoneIgual:
        // Through the number's index; SQLite reads equal numbers in the order of their rows, as
        // a scan of the table did.
        return QStringLiteral("SELECT age_codigo FROM telefone WHERE tlf_numero = ?");
    case Consulta::Agenda:
        return QStringLiteral("SELECT age_nome FROM agenda WHERE age_codigo = ?");
    // The count that sizes the arrays of ConsultasTarifa; it has no statement and must not be
    // passed to executa, whose arrays end just before it.
    case Consulta::Quantidade:
        break;
    }
    return {};
}

} // namespace

Resultado ConsultasTarifa::executa(Consulta c, const QVariantList& valores) {
    const size_t i = size_t(c);
    QSqlQuery& q = q_[i];
    // A reconnection (a server restarted) replaced the connection the statement was prepared on.
    if (!preparada_[i] || geracao_[i] != db_.geracao(Base::Dados)) {
        // Cleared before preparing, so that a prepare that throws leaves the statement marked
        // unprepared and the next call tries again.
        preparada_[i] = false;
        geracao_[i] = db_.geracao(Base::Dados);
        q = QSqlQuery(db_.conexao(Base::Dados));
        q.setForwardOnly(true);
        if (!q.prepare(texto(c)))
            throw ErroTarifa(q.lastError().text());
        preparada_[i] = true;
    }
    q.finish();
    for (int k = 0; k < valores.size(); ++k)
        q.bindValue(k, valores[k]);
    if (!q.exec()) {
        // Copied before finish(), which can clear the error.
        const QString erro = q.lastError().text();
        q.finish();
        throw ErroTarifa(erro);
    }
    Resultado r;
    const int colunas = q.record().count();
    while (q.next()) {
        QVariantList l;
        l.reserve(colunas);
        for (int k = 0; k < colunas; ++k)
            l << q.value(k);
        r.linhas.push_back(std::move(l));
    }
    q.finish();
    return r;
}

std::optional<qint64> ChaveCidade(const QVariant& v) {
    if (v.isNull())
        return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong();
    // A real value passes only when integral: 3550.0 gives 3550, 3550.5 gives none. The 9.0e18
    // limit keeps the cast inside qint64 and turns away infinity; NaN already fails the equality.
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (d == std::floor(d) && std::abs(d) < 9.0e18)
            return qint64(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// With 11987, lengths 4 to 10 and 7 slots, the list is 1198, 11987 and five more 11987; repeats do
// not alter an IN test. maximo must not be below minimo, or a long enough number leaves the list
// empty and v.last() has nothing to return.
QVariantList candidatosPrefixo(const QString& numero, int minimo, int maximo, int vagas) {
    QVariantList v;
    if (numero.size() < minimo) {
        v << numero;
    } else {
        for (int n = minimo; n <= std::min<int>(maximo, int(numero.size())); ++n)
            v << numero.left(n);
    }
    while (v.size() < vagas)
        v << v.last();
    // With fewer slots than lengths, the longest candidates are the ones dropped.
    while (v.size() > vagas)
        v.removeLast();
    return v;
}

} // namespace kolvane
