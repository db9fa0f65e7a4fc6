#pragma once
// The three program passwords of table acessotv (view the calls, open the configuration, end
// the program) and the rules that check them.
#include <optional>
#include <QDateTime>
#include <QString>

namespace kolvane {

class Nucleo;

// The stored value that means "no password": the action is not protected.
inline constexpr char SemProtecao[] = "$AAOHILGP$";

// Column encoding: one five-digit decimal group per character, the character's UTF-16 code
// plus a key that depends on its position i: (1237 + 7919 * i) mod 34464. Code and key stay
// below 100000, so every group has exactly five digits ("ab" -> "0133409254"). It must stay
// reversible, since the suite's other programs share the columns: it keeps the passwords from a
// casual look, not from whoever can read the database.
QString CodificaSenha(const QString& senha);
// The inverse; nullopt when the text is not whole groups of digits or a group is out of range.
std::optional<QString> DecodificaSenha(const QString& codificada);

// The fallback password of an empty column: day, hour, month and minute, two digits each
// ("ddhhMMmm"), so it changes every minute.
QString SenhaRelogio(const QDateTime& momento);
// The password in force for a loaded value: the value itself, or the clock-built one when
// it is empty.
QString SenhaEmVigor(const QString& carregada);
// The prompt's check: the typed text trimmed and cut to 10 characters, compared exactly and
// case-sensitively with the first 10 characters of the expected one.
bool ConfereSenha(const QString& digitada, const QString& esperada);

// Loads SenhaLigacoes, SenhaConfiguracao and SenhaEncerramento from the first row of acessotv
// of DBDados (decoded, trimmed, at most 20 characters; empty when missing or not decodable).
void CarregaSenhas(Nucleo& c);

// The password dialog's "&Ok": each text trimmed and cut to 20 characters, an empty one stored
// as "$AAOHILGP$" (and in force as such, so an emptied password protects nothing at once). The
// three encoded values go to the single row of acessotv in one parameterised update; a table
// with no row gets one. False (nothing in force changed) when the database did not take them.
bool GravaSenhas(Nucleo& c, const QString& ligacoes, const QString& configuracao, const QString& encerramento,
                 QString* erro = nullptr);
// The text a password field starts with: the password in force, "$AAOHILGP$" as empty.
QString SenhaNoCampo(const QString& emVigor);

// The identification action may be offered: the feature is on and the calls are not hidden
// behind the view password.
bool IdentificacaoLiberada(const Nucleo& c);

} // namespace kolvane
