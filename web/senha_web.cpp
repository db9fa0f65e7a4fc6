/*
 * Turns a password into one text that carries its own iteration count and salt, and checks a
 * password against such a text. Both directions go through the same derivation, so a check repeats
 * it with the count and salt read from the stored text, not with the current default. Raising the
 * default therefore leaves older hashes valid.
 */
#include "web/senha_web.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace kolvane::web {
namespace {

// In bytes, the full SHA-256 output. ConfereSenha refuses a stored hash of another length, so
// changing this invalidates the hashes already saved.
constexpr int TamanhoChave = 32;

QByteArray deriva(const QString& senha, const QByteArray& sal, int iteracoes) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, senha.toUtf8(), sal, iteracoes,
                                              TamanhoChave);
}

} // namespace

QString GeraHashSenha(const QString& senha, int iteracoes) {
    QByteArray sal(16, Qt::Uninitialized);
    // fillRange counts 32-bit words: 16 bytes make 4. A salt size that is not a multiple of 4
    // would leave its last bytes uninitialized.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(sal.data()), sal.size() / 4);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iteracoes)
        .arg(QString::fromLatin1(sal.toBase64()),
             QString::fromLatin1(deriva(senha, sal, iteracoes).toBase64()));
}

bool ConfereSenha(const QString& senha, const QString& hash) {
    // Base64 has no '$', so a well-formed hash splits into exactly four parts.
    const QStringList p = hash.trimmed().split(u'$');
    if (p.size() != 4 || p[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    const int iteracoes = p[1].toInt(&ok);
    // A hash with a silly count is refused rather than run: the file may have been edited by hand.
    if (!ok || iteracoes < 1000 || iteracoes > 10000000)
        return false;
    const QByteArray sal = QByteArray::fromBase64(p[2].toLatin1());
    const QByteArray esperado = QByteArray::fromBase64(p[3].toLatin1());
    // The length must be settled here, because the loop below indexes both arrays up to
    // TamanhoChave.
    if (sal.isEmpty() || esperado.size() != TamanhoChave)
        return false;
    const QByteArray obtido = deriva(senha, sal, iteracoes);
    // Compared in constant time.
    unsigned char diferenca = 0;
    for (int i = 0; i < TamanhoChave; ++i)
        diferenca |= static_cast<unsigned char>(obtido[i] ^ esperado[i]);
    return diferenca == 0;
}

} // namespace kolvane::web
