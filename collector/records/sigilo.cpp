/*
 * Decides which characters of a number become asterisks. A number on the secret list is hidden
 * whole, whatever its extension; otherwise only calls of a secret extension are masked, place by
 * place, with the mask of the call's class and direction.
 */
#include "collector/records/sigilo.h"

#include "collector/core/configuracao.h"

namespace kolvane {

MascarasSigilo MascarasDe(const Configuracao& cfg) {
    return {cfg.TRecebe, cfg.TDDD, cfg.TDDI, cfg.TCelular, cfg.TLocal, cfg.TServicos, cfg.TDemais};
}

static const QString& escolheMascara(const QString& classe, bool entrada, const MascarasSigilo& m) {
    // The order of the tests matters: direction wins over class, and "DDI" must come before the
    // test for a leading 'D', which would take it for TDDD.
    if (entrada)
        return m.TRecebe;
    if (classe == QLatin1String("DDI"))
        return m.TDDI;
    if (classe.startsWith(QLatin1Char('D')))
        return m.TDDD;
    if (classe.startsWith(QLatin1Char('C')))
        return m.TCelular;
    if (classe == QLatin1String("LOC"))
        return m.TLocal;
    if (classe == QLatin1String("ESP"))
        return m.TServicos;
    return m.TDemais;
}

bool AplicaSigilo(QString& numero, const QString& ramal, const QString& classe, bool chave, bool entrada,
                  const MascarasSigilo& mascaras, const QStringList& numerosSigilosos,
                  const QStringList& ramaisSigilo) {
    const QString mascara = escolheMascara(classe.left(5), entrada, mascaras).left(20);
    if (!chave)
        return false;
    const QString aparado = numero.trimmed();
    if (numerosSigilosos.contains(aparado)) {
        // The asterisks replace the trimmed text, so surrounding spaces are lost.
        numero = QString(aparado.size(), QLatin1Char('*'));
        return true;
    }
    if (!ramaisSigilo.contains(ramal.left(5)))
        return false;
    bool escondeu = false;
    // Digits beyond the end of the mask stay visible: 99887766 under "NNNN**" becomes 9988**66.
    for (qsizetype i = 0; i < numero.size() && i < mascara.size(); ++i) {
        const QChar m = mascara.at(i);
        if (m != QLatin1Char(' ') && m != QLatin1Char('N')) {
            numero[i] = QLatin1Char('*');
            escondeu = true;
        }
    }
    return escondeu;
}

} // namespace kolvane
