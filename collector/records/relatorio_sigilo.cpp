/*
 * Builds the secrecy rule from the INI file and the database, merges the rules of several sites,
 * and applies a rule to one number. The INI gives the masks and the switch; the lists of secret
 * numbers and extensions are read only when the switch is on. The hiding itself is left to
 * AplicaSigilo.
 */
#include "collector/records/relatorio_sigilo.h"

#include "platform/banco_dados.h"
#include "platform/ini.h"

#include <QSqlError>

namespace kolvane {
namespace {

bool leLista(const BancoDados& db, const QString& sql, const QVariantList& p, QStringList* lista,
             QString* erro) {
    QSqlQuery q = db.consulta(Base::Dados, sql, p);
    if (!q.isActive()) {
        if (erro)
            *erro = q.lastError().text();
        return false;
    }
    while (q.next())
        *lista << q.value(0).toString().trimmed();
    return true;
}

} // namespace

RegraSigilo LeRegraSigilo(const ArquivoIni& ini, const BancoDados& db, QString* erro,
                          const QString& esquema) {
    RegraSigilo r;
    const QString sig = QStringLiteral("Sigilo");
    const auto mascara = [&](const char* chave) {
        return ini.leTexto(sig, QLatin1String(chave), {}).trimmed().left(20);
    };
    // Filled by position, in the order MascarasSigilo declares its fields; all are QString, so a
    // swapped pair would still compile.
    r.mascaras = {mascara("TRecebe"), mascara("TDDD"),      mascara("TDDI"),   mascara("TCelular"),
                  mascara("TLocal"),  mascara("TServicos"), mascara("TDemais")};
    r.chave = ini.leBooleano(sig, QStringLiteral("Relatorios"), false);
    // With the switch off nothing is hidden, so the lists are not needed and a database failure
    // cannot set *erro.
    if (!r.chave)
        return r;
    const QString em = esquema.isEmpty() ? QString() : esquema + QLatin1Char('.');
    // The results are not tested here because a failure stays in *erro: the second read overwrites
    // it only if it fails too.
    leLista(db,
            QStringLiteral("SELECT gen_descri FROM %1generica WHERE gen_tipo = ? AND gen_bloq = ?").arg(em),
            {QStringLiteral("2"), QStringLiteral("1")}, &r.numeros, erro);
    leLista(db, QStringLiteral("SELECT rml_ramal FROM %1ramal WHERE rml_sigilo = ?").arg(em), {true},
            &r.ramais, erro);
    return r;
}

RegraSigilo UneRegras(const std::vector<RegraSigilo>& regras) {
    RegraSigilo u;
    // A space or 'N' in a mask shows the digit and any other character hides it. The shorter mask
    // is padded with spaces first, so "**" joined with "NN*" gives "***".
    const auto une = [](QString& a, const QString& b) {
        if (a.size() < b.size())
            a = a.leftJustified(b.size(), QLatin1Char(' '));
        for (qsizetype i = 0; i < b.size(); ++i)
            if (b.at(i) != QLatin1Char(' ') && b.at(i) != QLatin1Char('N'))
                a[i] = QLatin1Char('*');
    };
    for (const RegraSigilo& r : regras) {
        // A site whose switch is off hides nothing of its own.
        if (!r.chave)
            continue;
        u.chave = true;
        MascarasSigilo& m = u.mascaras;
        const MascarasSigilo& o = r.mascaras;
        une(m.TRecebe, o.TRecebe);
        une(m.TDDD, o.TDDD);
        une(m.TDDI, o.TDDI);
        une(m.TCelular, o.TCelular);
        une(m.TLocal, o.TLocal);
        une(m.TServicos, o.TServicos);
        une(m.TDemais, o.TDemais);
        for (const QString& n : r.numeros)
            if (!u.numeros.contains(n))
                u.numeros << n;
        for (const QString& n : r.ramais)
            if (!u.ramais.contains(n))
                u.ramais << n;
    }
    return u;
}

QString NumeroExibido(const RegraSigilo& r, const QString& numero, const QString& ramal,
                      const QString& classe, bool entrada) {
    // Works on a copy, so the caller keeps the bare number.
    QString n = numero;
    AplicaSigilo(n, ramal, classe, r.chave, entrada, r.mascaras, r.numeros, r.ramais);
    return n;
}

} // namespace kolvane
