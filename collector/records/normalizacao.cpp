/*
 * Brings phone numbers to common forms by their length and leading digits, relative to the
 * installation's area code, which is expected with its leading zero, as in 011. The incoming and
 * charging forms are returned as new strings, while the outgoing path edits the number in place
 * and returns the operator that goes with it.
 */
#include "collector/records/normalizacao.h"

namespace kolvane {

static int digitosLocais(const Localidade& l) {
    return l.DDDInstalacao == QLatin1String("011") ? 9 : l.DigitosLocais;
}

QString NormalizaEntrada(const QString& ndisc, const Localidade& local) {
    const QString& ddd = local.DDDInstalacao;
    QString n = ndisc.trimmed().left(20);
    if (n.startsWith(QLatin1Char('0'))) {
        if (!ddd.isEmpty() && n.startsWith(ddd))
            n.remove(0, ddd.size());
    } else if (n.size() > digitosLocais(local)) {
        // The area code is compared without its zero: with 011, 11987654321 becomes 987654321 and
        // 21987654321 becomes 021987654321.
        if (ddd.size() >= 3 && n.left(2) == ddd.mid(1, 2))
            n.remove(0, 2);
        else
            n = (QLatin1Char('0') + n).left(20);
    }
    return n;
}

QString FormaTarifa(const QString& ndisc, const Localidade& local, const QStringList& ramaisSubSistema) {
    const QString n = ndisc.trimmed().left(20);
    const QString& ddd = local.DDDInstalacao;
    if (n.startsWith(QLatin1Char('0')))
        return n;
    // Here the zero is added instead: with 011, 11987654321 becomes 011987654321. Length is tested
    // before the 90 prefix, so a long number never reaches that test.
    if (n.size() > digitosLocais(local))
        return ddd.size() >= 3 && n.left(2) == ddd.mid(1, 2) ? QLatin1Char('0') + n : n;
    if (n.startsWith(QLatin1String("90")))
        return n;
    if (n.size() >= 6)
        return ddd + n;
    // Below 6 digits, sub-system extensions and numbers starting with 1 stay bare; the others get
    // the area code.
    if (ramaisSubSistema.contains(n) || n.startsWith(QLatin1Char('1')))
        return n;
    return ddd + n;
}

static void tiraDDD(QString& n, const QString& ddd) {
    if (!ddd.isEmpty() && n.startsWith(ddd))
        n.remove(0, ddd.size());
}

static void aplicaVoip(QString& n, const QString& lista) {
    if (lista.isEmpty())
        return;
    // The items act in order, each on the result of the one before. With "+0>8" the 9 digits
    // 912345678 become 0912345678, while 8 digits stay as they are; an unreadable minimum counts
    // as 0.
    for (const QString& item : lista.split(QLatin1Char(';'))) {
        if (item.startsWith(QLatin1Char('+'))) {
            QString acrescimo = item.mid(1);
            const qsizetype seta = acrescimo.indexOf(QLatin1Char('>'));
            if (seta >= 0) {
                bool ok = false;
                int minimo = acrescimo.mid(seta + 1).trimmed().toInt(&ok);
                if (!ok)
                    minimo = 0;
                acrescimo = acrescimo.left(seta);
                if (n.trimmed().size() <= minimo)
                    continue;
            }
            n.prepend(acrescimo);
        } else {
            // Any item without "+" loses its first character as the sign, whatever it is.
            const QString retira = item.mid(1);
            if (!retira.isEmpty() && n.startsWith(retira))
                n.remove(0, retira.size());
        }
    }
}

QString OperadoraSaida(QString& n, int t, const TabelasTronco& tab, const Localidade& local) {
    if (t <= 0 || t > 46)
        return tab.OperadoraPadrao;
    const QString troncoTexto = QStringLiteral("%1").arg(t, 2, 10, QLatin1Char('0'));
    // Worked out here because the steps below change the length of the number.
    const bool celularAntigo =
        tab.TroncosCelulares.contains(troncoTexto) && local.hoje < local.DataOpCel && n.trimmed().size() < 12;
    // Only the first matching route is removed, so the order of the list matters: with 0 before
    // 00, just one zero goes.
    for (const QString& rota : tab.RotasTronco[size_t(t)].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (n.startsWith(rota)) {
            n.remove(0, rota.size());
            break;
        }
    }
    aplicaVoip(n, tab.PrefixosVoip[size_t(t)]);

    const QString& doTronco = tab.OperadoraTronco[size_t(t)];
    const QString& ddd = local.DDDInstalacao;
    // On such a trunk the operator is fixed, and the digits are not searched for one.
    if (!tab.TroncoSemOperadora[size_t(t)]) {
        tiraDDD(n, ddd);
        return doTronco;
    }
    for (const QString& sem : tab.NumerosSemOperadora)
        if (!sem.isEmpty() && n.startsWith(sem))
            return doTronco;
    if (n.startsWith(QLatin1Char('0'))) {
        if (n.startsWith(QLatin1String("00"))) {
            const QString op = n.mid(2, 2);
            n.remove(2, 2);
            return op;
        }
        if (celularAntigo) {
            tiraDDD(n, ddd);
            return doTronco;
        }
        // With 011, 02111987654321 gives operator 21 and leaves 011987654321, which tiraDDD
        // shortens to 987654321.
        const QString op = n.mid(1, 2);
        n.remove(1, 2);
        tiraDDD(n, ddd);
        return op;
    }
    if (n.startsWith(QLatin1String("90"))) {
        const QString op = n.mid(2, 2);
        // 90 or 11 in this place is not returned as an operator: the pair is removed and the
        // trunk's own operator is used.
        if (op == QLatin1String("90") || op == QLatin1String("11")) {
            n.remove(2, 2);
            return doTronco;
        }
        if (n.mid(2, 1) == QLatin1String("0"))
            return doTronco;
        n.remove(2, 2);
        return op;
    }
    return doTronco;
}

} // namespace kolvane
