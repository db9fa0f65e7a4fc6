/*
 * Encodes, loads, checks and stores the three passwords. CarregaSenhas decodes the table's columns
 * into c.cfg, SenhaEmVigor turns a loaded value into the one to expect, and ConfereSenha compares
 * the typed text with it. GravaSenhas goes the other way and changes c.cfg only once the database
 * has taken the values. The configuration holds them decoded; only the columns hold the encoded
 * form.
 */
#include "collector/core/senhas.h"

#include "collector/core/nucleo.h"
#include "platform/relogio.h"

#include <QSqlError>

namespace kolvane {
namespace {
constexpr int modulo = 34464; // 65535 + 34463 < 100000
int chave(int i) {
    // The 64-bit product cannot overflow for any string length. At position 5 the sum is 40832,
    // which wraps to 6368.
    return int((1237LL + 7919LL * i) % modulo);
}
} // namespace

QString CodificaSenha(const QString& senha) {
    QString r;
    for (int i = 0; i < senha.size(); ++i)
        r += QStringLiteral("%1").arg(int(senha.at(i).unicode()) + chave(i), 5, 10, QLatin1Char('0'));
    return r;
}

std::optional<QString> DecodificaSenha(const QString& codificada) {
    const QString t = codificada.trimmed();
    if (t.size() % 5 != 0)
        return std::nullopt;
    QString r;
    for (int i = 0; i * 5 < t.size(); ++i) {
        const QString grupo = t.mid(i * 5, 5);
        // isDigit also accepts digits of other scripts, so the second test limits the group to
        // ASCII 0 to 9.
        for (QChar ch : grupo)
            if (!ch.isDigit() || ch.unicode() > '9')
                return std::nullopt;
        const int codigo = grupo.toInt() - chave(i);
        if (codigo < 0 || codigo > 0xFFFF)
            return std::nullopt;
        r += QChar(char16_t(codigo));
    }
    return r;
}

QString SenhaRelogio(const QDateTime& m) {
    // In Qt's format MM is the month and mm the minute: 7 March at 14:05 gives "07140305".
    return m.toString(QStringLiteral("ddhhMMmm"));
}

QString SenhaEmVigor(const QString& carregada) {
    return carregada.isEmpty() ? SenhaRelogio(Agora()) : carregada;
}

bool ConfereSenha(const QString& digitada, const QString& esperada) {
    // Stored passwords may hold 20 characters but the field takes 10: only what can be typed
    // is compared, otherwise a long password could never be entered.
    return digitada.trimmed().left(10) == esperada.left(10);
}

void CarregaSenhas(Nucleo& c) {
    // Cleared before anything can fail, so a missing connection or row leaves empty values, for
    // which SenhaEmVigor gives the clock-built password, and not those of an earlier load.
    c.cfg.SenhaLigacoes.clear();
    c.cfg.SenhaConfiguracao.clear();
    c.cfg.SenhaEncerramento.clear();
    if (!c.db.conectado(Base::Dados))
        return;
    QSqlQuery q =
        c.db.consulta(Base::Dados, QStringLiteral("SELECT KOL_SENLIG, KOL_SENCFG, KOL_SENFIM FROM acessotv"));
    if (!q.isActive() || !q.next())
        return;
    auto coluna = [&q](int i) {
        const std::optional<QString> s = DecodificaSenha(q.value(i).toString());
        return s ? s->trimmed().left(20) : QString();
    };
    c.cfg.SenhaLigacoes = coluna(0);
    c.cfg.SenhaConfiguracao = coluna(1);
    c.cfg.SenhaEncerramento = coluna(2);
}

namespace {
QString paraGravar(const QString& campo) {
    const QString s = campo.trimmed().left(20);
    return s.isEmpty() ? QString::fromLatin1(SemProtecao) : s;
}
} // namespace

bool GravaSenhas(Nucleo& c, const QString& ligacoes, const QString& configuracao, const QString& encerramento,
                 QString* erro) {
    const QString lig = paraGravar(ligacoes), cfg = paraGravar(configuracao), fim = paraGravar(encerramento);
    const QVariantList valores{CodificaSenha(lig), CodificaSenha(cfg), CodificaSenha(fim)};
    Transacao t(c.db, Base::Dados);
    int linhas = 0;
    t.executa(QStringLiteral("UPDATE acessotv SET KOL_SENLIG = ?, KOL_SENCFG = ?, KOL_SENFIM = ?"), valores,
              nullptr, &linhas);
    // An update of a table without its row would store nothing and still look done.
    if (t.ativa() && linhas == 0)
        t.executa(
            QStringLiteral("INSERT INTO acessotv (KOL_SENLIG, KOL_SENCFG, KOL_SENFIM) VALUES (?, ?, ?)"),
            valores);
    if (!t.confirma(erro))
        return false;
    // The trimmed plain values go into force only after the commit, so memory never runs ahead of
    // the table.
    c.cfg.SenhaLigacoes = lig;
    c.cfg.SenhaConfiguracao = cfg;
    c.cfg.SenhaEncerramento = fim;
    return true;
}

QString SenhaNoCampo(const QString& emVigor) {
    return emVigor == QLatin1String(SemProtecao) ? QString() : emVigor;
}

bool IdentificacaoLiberada(const Nucleo& c) {
    return c.cfg.Identificacao && !c.est.LigacoesOcultas;
}

} // namespace kolvane
