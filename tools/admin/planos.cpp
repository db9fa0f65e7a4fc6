/*
 * Switches tariff plans on or off, lists them, and then tests the active ones by loading them as
 * the collector does. planos runs these in that order over one Coletor, whose db serves the SQL
 * and whose tarifa receives the loaded plans, so the list and the test both reflect a change just
 * made. mudaEstado makes the changes, with leCodigo splitting the plan code. The exit code also
 * tells whether the active plans can price calls.
 */
#include "tools/admin/planos.h"

#include "collector/core/carrega_configuracao.h"
#include "collector/shell/coletor.h"
#include "collector/tariff/biblioteca_plano.h"
#include "collector/tariff/carga_tarifacao.h"
#include "platform/aviso.h"
#include "platform/pasta_programa.h"
#include "tools/admin/admin.h"
#include "tools/admin/tarifas_csv.h"

#include <QSqlError>
#include <QSqlQuery>

namespace kolvane::admin {
namespace {

// A null or unreadable date shows as "-" instead of an empty gap in the list.
QString dataBr(const QVariant& v) {
    const QDate d = v.toDate();
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("-");
}

// "21:3" as carrier and plan; false when it is not that shape.
bool leCodigo(const QString& texto, QString* operadora, int* plano) {
    // Exactly two parts are needed: "21:3" gives 21 and 3, and blanks around either are dropped.
    // "21", ":3", "21:x" and "21:3:1" all leave ok false; *operadora is written even then, so
    // callers must look at the result first.
    const QStringList p = texto.split(QLatin1Char(':'));
    bool ok = false;
    if (p.size() == 2 && !p.at(0).trimmed().isEmpty())
        *plano = p.at(1).trimmed().toInt(&ok);
    *operadora = p.value(0).trimmed();
    return ok;
}

// Changes one plan and reports on saida or erros; false means no plan was changed.
bool mudaEstado(Coletor& c, const QString& codigo, bool ativo, QTextStream& saida, QTextStream& erros) {
    QString operadora;
    int plano = 0;
    if (!leCodigo(codigo, &operadora, &plano)) {
        erros << "Erro: indique o plano como OPERADORA:PLANO (por exemplo 21:3), recebido '" << codigo
              << "'.\n";
        return false;
    }
    // A plan counts as active only with both plt_estado and plt_habili set, as the list in planos
    // tests. Switching on therefore sets both, while clearing plt_estado is enough to switch off
    // and leaves plt_habili as it was.
    const QString sql = ativo ? QStringLiteral("UPDATE planotar SET plt_estado = 1, plt_habili = 1 "
                                               "WHERE ope_codigo = ? AND plt_codigo = ?")
                              : QStringLiteral("UPDATE planotar SET plt_estado = 0 "
                                               "WHERE ope_codigo = ? AND plt_codigo = ?");
    QString erro;
    int linhas = 0;
    if (!c.db.executa(Base::Dados, sql, {operadora, plano}, &erro, &linhas)) {
        erros << "Erro: " << erro << "\n";
        return false;
    }
    // An UPDATE that matches no row is not an SQL error; only the row count shows that the plan
    // does not exist.
    if (linhas == 0) {
        erros << "Erro: o plano " << operadora << ":" << plano << " não está na tabela planotar.\n";
        return false;
    }
    saida << "Plano " << operadora << ":" << plano << (ativo ? " ativado" : " desativado") << ".\n";
    return true;
}

} // namespace

// Returns 2 for an unusable folder and 1 for a failed connection, change or read, and also 1 when
// there is no plan, none is active or an active one has no usable price library.
int planos(const Opcoes& o, QTextStream& saida, QTextStream& erros) {
    if (!pastaValida(o, erros))
        return 2;
    Coletor c;
    if (!conectaBases(o, c.db, saida, erros))
        return 1;
    // Activation runs before deactivation, so the same plan given to both ends up inactive.
    if (!o.ativa.isEmpty() && !mudaEstado(c, o.ativa, true, saida, erros))
        return 1;
    if (!o.desativa.isEmpty() && !mudaEstado(c, o.desativa, false, saida, erros))
        return 1;
    // A plain listing changes nothing and asks for no reload.
    if (!o.ativa.isEmpty() || !o.desativa.isEmpty())
        pedeRecarga(saida, erros);

    // The loop below reads the columns by position, 0 to 10; a column added in the middle shifts
    // the indexes after it.
    QSqlQuery q =
        c.db.consulta(Base::Dados, QStringLiteral("SELECT ope_codigo, plt_codigo, plt_descri, plt_estado, "
                                                  "plt_habili, plt_basico, plt_celular, plt_inivig, "
                                                  "plt_ativac, plt_fimvig, plt_nomdll FROM planotar "
                                                  "ORDER BY ope_codigo, plt_codigo"));
    if (q.lastError().isValid()) {
        erros << "Erro: não foi possível ler a tabela planotar: " << q.lastError().text() << "\n";
        return 1;
    }
    saida << "Planos de tarifas:\n";
    int total = 0;
    while (q.next()) {
        ++total;
        // Either flag at 0 makes the plan inactive: plt_estado 1 with plt_habili 0 prints
        // "inativo".
        const bool ativo = q.value(3).toInt() != 0 && q.value(4).toInt() != 0;
        const bool basico = q.value(5).toInt() != 0;
        // The engine's validity: a basic plan from its start on, the others between activation and end.
        const QString vigencia = basico ? dataBr(q.value(7)) + QStringLiteral(" em diante")
                                        : dataBr(q.value(8)) + QStringLiteral(" a ") + dataBr(q.value(9));
        saida << "  " << q.value(0).toString().trimmed() << ":" << q.value(1).toString() << "  "
              << q.value(2).toString().trimmed() << "  [" << (ativo ? "ativo" : "inativo")
              << (basico ? ", básico" : "") << (q.value(6).toInt() ? ", tronco celular" : "")
              << "]  vigência " << vigencia << "  biblioteca " << q.value(10).toString().trimmed() << "\n";
    }
    if (total == 0) {
        erros << "Erro: não há planos na tabela planotar; importe-os com kolvane-admin tarifas importa "
                 "(planotar.csv e optarifa.csv).\n";
        return 1;
    }

    // The libraries as the collector loads them.
    AvisosCapturados capturados; // the load's boxes answer themselves
    // Fills c.tarifa, which the rest of the function examines. capturados has to be alive before
    // this point, since a message box would otherwise wait for an answer in a command-line run.
    CarregaConfiguracao(c);
    CarregaTarifacao(c);
    if (!c.tarifa.PlanosExistem || c.tarifa.ListaPlanos.empty()) {
        erros
            << "Erro: nenhum plano está ativo; o coletor guardará as ligações sem destino e valor. Ative um "
               "com --ativa OPERADORA:PLANO.\n";
        return 1;
    }
    // Problems are gathered first, so one run names all the failing plans rather than only the
    // first.
    QStringList ruins;
    for (const PlanoTarifa& p : c.tarifa.ListaPlanos) {
        // A plan with its price function resolved passes; the rest of the loop only works out why
        // the others lack it.
        if (p.calculaValor)
            continue;
        QSqlQuery n = c.db.consulta(Base::Dados,
                                    QStringLiteral("SELECT plt_nomdll FROM planotar WHERE ope_codigo = ? AND "
                                                   "plt_codigo = ?"),
                                    {p.codOperadora, p.codPlano.toInt()});
        const QString nome = n.next() ? n.value(0).toString().trimmed() : QString();
        // Goes from the furthest step reached back to the earliest: a library handle means the
        // file loaded and only CalculaValor is missing; without one, the file is either not found
        // or found but not loadable.
        const QString motivo =
            p.biblioteca ? QStringLiteral("carrega mas não exporta CalculaValor")
            : LocalizaBibliotecaExterna(nome).isEmpty()
                ? QStringLiteral("não está na pasta do programa (%1, ou o mesmo nome em .so)")
                      .arg(caminho(nome))
                : QStringLiteral("não carrega");
        ruins << QStringLiteral("plano %1:%2: a biblioteca de preços '%3' %4")
                     .arg(p.codOperadora, QString::number(p.codPlano.toInt()), nome, motivo);
    }
    if (!ruins.isEmpty()) {
        for (const QString& r : ruins)
            erros << "Erro: " << r << ".\n";
        // Says what the failure costs: calls are still rated against these plans, but with value
        // 0.
        erros << "As ligações que escolherem esses planos terão valor 0.\n";
        return 1;
    }
    // Reached only when ListaPlanos is not empty and each plan in it has calculaValor, so the
    // number printed is that of the plans tested.
    saida << "Os " << c.tarifa.ListaPlanos.size()
          << " plano(s) ativo(s) carregam a biblioteca de preços e exportam CalculaValor.\n";
    return 0;
}

} // namespace kolvane::admin
