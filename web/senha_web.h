#pragma once
// The console's login password, kept only as a salted PBKDF2-SHA256 hash in TARVEL.INI
// ([Web] Senha): "pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>".
#include <QByteArray>
#include <QString>

namespace kolvane::web {

inline constexpr int IteracoesSenha = 120000;

// A new hash of `senha` with a fresh random salt.
QString GeraHashSenha(const QString& senha, int iteracoes = IteracoesSenha);
// Whether `senha` matches `hash`; false for a hash that does not read.
bool ConfereSenha(const QString& senha, const QString& hash);

} // namespace kolvane::web
