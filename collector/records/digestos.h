#pragma once
// The digests of stored tickets: a small table of the collector's own, LIGDIGESTO, in each
// database. A binary ticket's digest is written in the same transaction as its row (the
// archive row in DBBilhetes, the LIGTMP row in DBDados), so a ticket the exchange resends after
// the collector died between a commit and the duplicate memory is recognised by the database
// itself and not stored again. Digests older than DiasDigestos are pruned at start-up and at
// the daily reset; an exchange resends an unacknowledged block within minutes, and even a
// collector stopped for weeks gets the buffered tickets once.
#include "platform/banco_dados.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kolvane {

inline constexpr int DiasDigestos = 35;

// What the digest store answered for one row.
enum class Reserva { Nova, Repetida, Falhou };

// Hexadecimal SHA-256 of the raw ticket bytes and the site, prefixed with the ticket's size
// ("32:" or "16:"). The site (the collector's own schema on a central PostgreSQL, empty on
// SQLite) keeps two sites' identical tickets apart in the archive schema they share.
QString DigestoBilhete(const QByteArray& bruto, const QString& site = QString());
// The digest of a recovery-log line (its fields after the moment of the failure): a line
// replayed twice is recognised.
QString DigestoLinhaRecuperacao(const QString& linha);

// The statements that create LIGDIGESTO and its index.
QStringList DefinicaoDigestos();
// Creates the table when missing; false when it could not.
bool CriaDigestos(BancoDados& db, Base base, QString* erro = nullptr);
// Inside the row's open transaction: writes the digest, or finds it already there.
Reserva ReservaDigesto(Transacao& t, const QString& digesto, const QString& tabela, const QDateTime& agora);
// Deletes the digests written before `limite`; the number deleted, -1 on error.
int PodaDigestos(BancoDados& db, Base base, const QDateTime& limite);

} // namespace kolvane
