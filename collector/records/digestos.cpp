/*
 * Builds digest keys for tickets and recovery lines and keeps them in LIGDIGESTO, whose primary
 * key does the duplicate check. ReservaDigesto runs in the caller's transaction, so a rollback of
 * the row takes the digest with it.
 */
#include "collector/records/digestos.h"

#include <QCryptographicHash>

namespace kolvane {

QString DigestoBilhete(const QByteArray& bruto, const QString& site) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(bruto);
    if (!site.isEmpty()) {
        // The zero byte separates the ticket bytes from the site name in the hash input.
        h.addData(QByteArrayView("\0", 1));
        h.addData(site.toUtf8());
    }
    return QString::number(bruto.size()) + QLatin1Char(':') + QString::fromLatin1(h.result().toHex());
}

QString DigestoLinhaRecuperacao(const QString& linha) {
    // The moment of the failure differs between two failures of one call: only the fields count.
    const qsizetype seta = linha.indexOf(QLatin1String("-> "));
    const QString campos = seta >= 0 ? linha.mid(seta + 3) : linha;
    return QStringLiteral("RBK:") +
           QString::fromLatin1(
               QCryptographicHash::hash(campos.trimmed().toUtf8(), QCryptographicHash::Sha256).toHex());
}

QStringList DefinicaoDigestos() {
    // DIGESTO fits its 70 characters: "32:" plus 64 hexadecimal digits is 67, "RBK:" plus 64 is
    // 68.
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS LIGDIGESTO (DIGESTO VARCHAR(70) PRIMARY KEY, "
                           "TABELA VARCHAR(8), GRAVADO TIMESTAMP)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS DIGGRAVADO ON LIGDIGESTO (GRAVADO)")};
}

bool CriaDigestos(BancoDados& db, Base base, QString* erro) {
    Transacao t(db, base);
    for (const QString& sql : DefinicaoDigestos()) {
        if (!t.executa(sql, {}, erro))
            return false;
    }
    return t.confirma(erro);
}

Reserva ReservaDigesto(Transacao& t, const QString& digesto, const QString& tabela, const QDateTime& agora) {
    int linhas = -1;
    if (!t.executa(QStringLiteral("INSERT INTO LIGDIGESTO (DIGESTO, TABELA, GRAVADO) VALUES (?, ?, ?) "
                                  "ON CONFLICT DO NOTHING"),
                   {digesto, tabela, agora}, nullptr, &linhas))
        return Reserva::Falhou;
    // A conflict is not an error: the insert succeeds with 0 rows, and that alone means the digest
    // was already there.
    return linhas == 0 ? Reserva::Repetida : Reserva::Nova;
}

int PodaDigestos(BancoDados& db, Base base, const QDateTime& limite) {
    int linhas = 0;
    // A digest written exactly at `limite` stays.
    if (!db.executa(base, QStringLiteral("DELETE FROM LIGDIGESTO WHERE GRAVADO < ?"), {limite}, nullptr,
                    &linhas))
        return -1;
    return linhas;
}

} // namespace kolvane
