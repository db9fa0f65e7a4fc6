/*
 * Turns one grid row into a semicolon-separated text line for integration clients. The flag
 * chooses between the cells as they stand and a fixed layout with constants and blanks at set
 * places, so the order of the fields must not change.
 */
#include "collector/records/linha_integracao.h"

#include "collector/records/grade_ligacoes.h"
#include "collector/records/registrador.h"

namespace kolvane {

QString LinhaIntegracao(const GradeLigacoes& g, int linha, bool bilController) {
    auto cel = [&](int col) { return g.Celula(linha, col); };
    QStringList campos{QStringLiteral("BILHETE")};
    if (!bilController) {
        for (int col = 0; col < GradeLigacoes::Colunas; ++col)
            campos << cel(col);
        return campos.join(QLatin1Char(';'));
    }
    const QString tp = cel(ColTp);
    const QString classe = cel(ColClasse);
    // The type cell can be "SI" or "EI", so only its first letter is tested. An outgoing ESP call
    // to 90... is sent as ACB.
    const bool acb = tp.startsWith(QLatin1Char('S')) && classe == QLatin1String("ESP") &&
                     cel(ColTelefone).startsWith(QLatin1String("90"));
    // The empty strings hold their places, so the later fields keep their positions.
    campos << (tp.startsWith(QLatin1Char('E')) ? QStringLiteral("R") : QStringLiteral("O"))
           << cel(ColRamal).trimmed() << cel(ColOp).trimmed() << cel(ColTelefone).trimmed() << cel(ColTrc)
           << cel(ColData) + QLatin1Char(' ') + cel(ColHora) << cel(ColDuracao) << QStringLiteral("00:00:00")
           << QStringLiteral("ATD") << QString() << cel(ColCod).trimmed() << QString()
           << (acb ? QStringLiteral("ACB") : classe.trimmed()) << cel(ColValor) << cel(ColDestino).trimmed();
    return campos.join(QLatin1Char(';'));
}

QString LinhaIntegracao(Registrador& c, int linhaGrade) {
    return LinhaIntegracao(c.reg.monitor.Grade, linhaGrade, c.cfg.BilController);
}

} // namespace kolvane
