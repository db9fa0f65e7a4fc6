/*
 * Finds the agenda entry of a telephone number, decides whether a number may be registered, and
 * writes a registered name back to the calls on display. A lookup goes from number to code in
 * telefone, from code to entry in agenda, and from there to the group name; a caller that already
 * has the code skips the first step. The write-back walks the grid and updates the matching LIGTMP
 * rows in one transaction, comparing numbers as the grid shows them.
 */
#include "collector/identification/agenda.h"

#include "collector/core/log_operacao.h"
#include "collector/identification/identificador.h"

#include <QSqlError>
#include <QSqlQuery>

namespace kolvane {
namespace {

// DESTINO of LIGTMP holds 25 characters; a longer agenda name would make the engine refuse the row.
constexpr int ColunaDestino = 25;
const QString SemPermissao = QStringLiteral("Informação agendada. Sem permissão para visualização");

// LIKE pattern of a number: "%" and "_" stand for themselves, so a number can only match itself.
QString padraoLiteral(const QString& numero) {
    // The backslash is escaped too, since the query names it as the ESCAPE character: "12_4%"
    // becomes "12\_4\%".
    QString r;
    for (QChar ch : numero) {
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('%') || ch == QLatin1Char('_'))
            r += QLatin1Char('\\');
        r += ch;
    }
    return r;
}

bool semLetras(const QString& numero) {
    for (QChar ch : numero)
        if (ch.isLetter())
            return false;
    return true;
}

bool falhou(Identificador& c, const QSqlQuery& q) {
    // An inactive query is one that failed to run; a query that merely found no rows is still
    // active. The flag is shared by all agenda queries, so only the first failure is logged.
    if (q.isActive())
        return false;
    if (!c.ident.FalhaConsultaRegistrada) {
        c.ident.FalhaConsultaRegistrada = true;
        const QString t = QStringLiteral("Consulta à agenda falhou: ") + q.lastError().text();
        LogEvento(t, Prioridade::Aviso);
    }
    return true;
}

} // namespace

bool BuscaAgenda(Identificador& c, const QString& numero, int* codigo, QString* nome,
                 std::array<QString, 7>* valores) {
    // Cleared before the first return, so a failed lookup never leaves an earlier name behind.
    if (nome)
        nome->clear();
    if (!c.db.conectado(Base::Dados))
        return false;
    if (*codigo == 0) {
        const QString n = numero.trimmed();
        // A number without letters matches only itself under the pattern match, so equality
        // says the same and goes through the number's index; letters keep the pattern match,
        // case-insensitive on SQLite.
        QSqlQuery t =
            semLetras(n)
                ? c.db.consulta(Base::Dados,
                                QStringLiteral("SELECT age_codigo FROM telefone WHERE tlf_numero = ? "
                                               "ORDER BY tlf_codigo DESC LIMIT 1"),
                                {n})
                : c.db.consulta(Base::Dados,
                                QStringLiteral("SELECT age_codigo FROM telefone WHERE tlf_numero LIKE ? "
                                               "ESCAPE '\\' ORDER BY tlf_codigo DESC LIMIT 1"),
                                {padraoLiteral(n)});
        if (falhou(c, t))
            return false;
        // Without a match the code stays 0 and the next test ends the lookup.
        if (t.next())
            *codigo = t.value(0).toInt();
    }
    if (*codigo < 1)
        return false;
    QSqlQuery a =
        c.db.consulta(Base::Dados,
                      QStringLiteral("SELECT age_nome, age_kolvsh, age_rua, age_cidade, age_cep, "
                                     "age_email, age_contat, gru_codigo FROM agenda WHERE age_codigo = ?"),
                      {*codigo});
    if (falhou(c, a))
        return false;
    // Only an entry that does not exist resets the code; a failed query leaves it as it was.
    if (!a.next()) {
        *codigo = 0;
        return false;
    }
    if (nome)
        *nome = a.value(0).toString().left(40);
    if (!valores)
        return true;
    valores->fill(QString());
    // The entry exists, so the answer is still true and *nome is already filled; only the details
    // are withheld.
    if (!a.value(1).toBool()) {
        (*valores)[0] = SemPermissao;
        return true;
    }
    (*valores)[0] = a.value(0).toString().left(40).trimmed();
    // Column 1 is the permission flag, so the columns run one ahead of the positions: position 1
    // takes age_rua from column 2 and position 5 takes age_contat from column 6.
    for (int i = 1; i < 6; ++i)
        (*valores)[size_t(i)] = a.value(i + 1).toString().trimmed();
    const int grupo = a.value(7).toInt();
    if (grupo > 0) {
        QSqlQuery g = c.db.consulta(
            Base::Dados, QStringLiteral("SELECT gru_nome FROM grupo WHERE gru_codigo = ?"), {grupo});
        // The group is optional: if it cannot be read, its position stays empty and the entry
        // still counts as found.
        if (!falhou(c, g) && g.next())
            (*valores)[6] = g.value(0).toString().trimmed();
    }
    return true;
}

bool PodeAgendar(const Identificador& c, const QString& numero, QString* primeiroValor) {
    const QString n = numero.left(20).trimmed();
    if (n.isEmpty()) {
        *primeiroValor = QStringLiteral("Telefone em branco não pode ser agendado");
        return false;
    }
    // An extension of the subsystem is refused without a text, so *primeiroValor keeps what the
    // caller put there.
    if (c.reg.monitor.RamaisSubSistema.contains(n))
        return false;
    if (n.contains(QLatin1Char('*'))) {
        *primeiroValor = QStringLiteral("Telefone em sigilo não pode ser agendado");
        return false;
    }
    return true;
}

QString TelefoneDaLinha(const Identificador& c, int linhaGrade) {
    const GradeLigacoes& g = c.reg.monitor.Grade;
    // Grid rows count from 1 below the heading, while the model counts from 0. With a RowCount of
    // 4, rows 1 to 3 are valid and map to model rows 0 to 2.
    if (linhaGrade < 1 || linhaGrade >= g.RowCount())
        return {};
    return g.data(g.index(linhaGrade - 1, ColTelefone), Qt::DisplayRole).toString();
}

bool GravaNomeAgendado(Identificador& c, const QString& numero, const QString& nome, int32_t codigo) {
    GradeLigacoes& g = c.reg.monitor.Grade;
    Transacao t(c.db, Base::Dados);
    for (int linha = 1; linha < g.RowCount(); ++linha) {
        // `numero` must be in the form the grid shows, or no row matches. Rows that already carry
        // the name are skipped, which spares their update.
        if (TelefoneDaLinha(c, linha) != numero || g.Celula(linha, ColDestino) == nome)
            continue;
        g.DefineCelula(linha, ColTp, g.Celula(linha, ColTp).left(1) + QLatin1Char('I'));
        g.DefineCelula(linha, ColDestino, nome);
        QString erro;
        // The grid keeps the whole name while LIGTMP takes its first 25 characters. SEQUEN, read
        // from the row's own cell, ties the two together.
        if (!t.executa(QStringLiteral("UPDATE LIGTMP SET DESTINO = ?, CODAGE = ? WHERE SEQUEN = ?"),
                       {nome.left(ColunaDestino), codigo, g.Celula(linha, ColSeq).toLongLong()}, &erro)) {
            LogOperacao(QStringLiteral("Falha ao gravar o nome agendado em LIGTMP: ") + erro);
            return false;
        }
    }
    QString erro;
    // Reached also when no row matched; the result is then that of confirming a transaction
    // without updates.
    if (!t.confirma(&erro)) {
        LogOperacao(QStringLiteral("Falha ao gravar o nome agendado em LIGTMP: ") + erro);
        return false;
    }
    return true;
}

} // namespace kolvane
