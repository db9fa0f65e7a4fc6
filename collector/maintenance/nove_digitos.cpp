/*
 * Runs the two passes of MOBSHIFT.EXE that the prefixo table does not yet show as done.
 * VerificaNoveDigitos reads the marker rows, starts each pass whose marker is missing and whose
 * start date has come, and waits for it to end. With both markers present it deletes the program
 * instead, and after any run it has the tariff data reloaded.
 */
#include "collector/maintenance/apoio_manutencao.h"
#include "collector/maintenance/manutencao.h"
#include "collector/maintenance/manutencao_subsistema.h"
#include "collector/tariff/carga_tarifacao.h"
#include "mobshift/passagens.h"
#include "platform/programa_externo.h"
#include "platform/relogio.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace kolvane {
namespace {

const QDate InicioPrimeiraPassagem(2012, 7, 29);
const QDate InicioSegundaPassagem(2012, 10, 28);

int executaEspera(Manutencao& c, const QString& executavel, const QStringList& argumentos) {
    const ProgramasManutencao& p = c.manutencao.Programas;
    return p.ExecutaEspera ? p.ExecutaEspera(executavel, argumentos)
                           : ExecutaEAguarda(c, executavel, argumentos);
}

} // namespace

void VerificaNoveDigitos(Manutencao& c) {
    const QString programa = ExecutavelExterno(QStringLiteral("MOBSHIFT.EXE"));
    if (programa.isEmpty())
        return;
    if (!c.db.conectado(Base::Dados))
        return;
    QSqlQuery q = c.db.consulta(
        Base::Dados, QStringLiteral("SELECT pre_prefix FROM prefixo WHERE pre_prefix LIKE '011111%'"));
    if (!q.isActive()) {
        // Without the markers nobody can tell which pass is due.
        RelataFalhaManutencao(c, QStringLiteral("marcas prefixo"),
                              QStringLiteral("Marcas de prefixos não lidas: ") + q.lastError().text());
        return;
    }
    bool segunda = false, primeira = false;
    while (q.next()) {
        const QString p = q.value(0).toString();
        // The LIKE pattern only narrows the rows; a pass counts as done on an exact match with its
        // marker.
        segunda = segunda || p == QLatin1String(MarcaSegundaPassagem);
        primeira = primeira || p == QLatin1String(MarcaPrimeiraPassagem);
    }
    q.finish();
    const QDate hoje = Hoje();
    bool executou = false;
    const auto executa = [&](const QString& opcao) {
        // Set before the exit code is known, so a failed pass also leads to the reload below.
        executou = true;
        const int codigo = executaEspera(c, programa, {opcao});
        if (codigo != 0)
            RelataFalhaManutencao(
                c, QStringLiteral("mobshift ") + opcao,
                QStringLiteral("%1 %2 terminou com o código %3").arg(programa, opcao).arg(codigo));
    };
    // PedidoEncerrar is tested again before each later step because a stop request can arrive
    // while a pass is running. From 28/10/2012 both passes can run in one call, this one first.
    if (!primeira && hoje >= InicioPrimeiraPassagem && !c.est.PedidoEncerrar)
        executa(QStringLiteral("/PREFIXO9DSP"));
    if (!segunda && hoje >= InicioSegundaPassagem && !c.est.PedidoEncerrar)
        executa(QStringLiteral("/PREFIXO8DSP"));
    // The flags date from before the passes ran, so the program is removed on a later check, once
    // both markers have been read back.
    if (primeira && segunda)
        QFile::remove(programa);
    // The updater rewrites prefixo and prefgen: what the tariff engine holds is read again, as
    // on a "Carrega" request. Before the first load there is nothing to refresh.
    if (executou && c.tarifa.consultas && !c.est.PedidoEncerrar)
        RecarregaTarifacao(c);
}

} // namespace kolvane
