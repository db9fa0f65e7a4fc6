#pragma once
// The grid's secrecy rule for readers outside the collector (the web console, the reports of
// kolvane-admin): the same masks, switch and lists, read from TARVEL.INI and DBDados.
#include "collector/records/sigilo.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace kolvane {
class ArquivoIni;
class BancoDados;

struct RegraSigilo {
    MascarasSigilo mascaras;
    bool chave = false; // [Sigilo] Relatorios, the switch of the grid
    QStringList numeros, ramais;
};

// The masks and the switch of `tarvel`, the secret numbers and extensions of DBDados. A list that
// cannot be read leaves *erro set: callers refuse to show numbers rather than show them bare.
// `esquema`, when given, is a quoted schema (another site's tables on one PostgreSQL).
RegraSigilo LeRegraSigilo(const ArquivoIni& tarvel, const BancoDados& db, QString* erro,
                          const QString& esquema = {});
// One rule for rows whose site is not known (the archive shared by several sites): a number secret
// anywhere, an extension secret anywhere, and each mask hiding every place some site's mask hides.
RegraSigilo UneRegras(const std::vector<RegraSigilo>& regras);
// The number as the grid shows it.
QString NumeroExibido(const RegraSigilo& r, const QString& numero, const QString& ramal,
                      const QString& classe, bool entrada);

} // namespace kolvane
