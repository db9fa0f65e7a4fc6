/*
 * Turns a LIGTMP row into one line of JSON and back, so that it can wait on disk and be replayed.
 * Writing and reading walk the same table of column kinds, which fixes how each of the 19 values
 * is represented. The reader accepts a line only if it matches that layout in full. Appending is a
 * separate step that takes a line already built.
 */
#include "collector/records/pendentes_ligtmp.h"

#include "collector/records/arquivo_texto.h"
#include "platform/pasta_programa.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kolvane {
namespace {

// Column kinds of LIGTMP in order (SEQUEN ... DATASIS): how each value is written and read back.
enum class Tipo { Inteiro, Texto, Momento, Data, Real, Logico };
// Matched to the values by position, on writing and on reading: changing the order or a kind makes
// lines already on disk fail to load or load wrongly.
constexpr Tipo kTipos[19] = {Tipo::Inteiro, Tipo::Texto,   Tipo::Texto,   Tipo::Texto,   Tipo::Momento,
                             Tipo::Texto,   Tipo::Data,    Tipo::Real,    Tipo::Inteiro, Tipo::Texto,
                             Tipo::Texto,   Tipo::Texto,   Tipo::Texto,   Tipo::Logico,  Tipo::Inteiro,
                             Tipo::Inteiro, Tipo::Inteiro, Tipo::Inteiro, Tipo::Data};
const QString kMomento = QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz");
const QString kData = QStringLiteral("yyyy-MM-dd");

QJsonValue paraJson(Tipo t, const QVariant& v) {
    switch (t) {
    case Tipo::Inteiro:
        return QJsonValue(v.toLongLong());
    case Tipo::Real:
        return QJsonValue(v.toDouble());
    case Tipo::Logico:
        return QJsonValue(v.toBool());
    case Tipo::Momento:
        return QJsonValue(v.toDateTime().toString(kMomento));
    case Tipo::Data:
        return QJsonValue(v.toDate().toString(kData));
    case Tipo::Texto:
        break;
    }
    return QJsonValue(v.toString());
}

// Strict on the JSON type, with no conversion between kinds: a number stored as "5" is refused. On
// false the content of `v` means nothing.
bool deJson(Tipo t, const QJsonValue& j, QVariant* v) {
    switch (t) {
    case Tipo::Inteiro:
        // JSON has a single number type, so isDouble() holds for whole numbers too.
        if (!j.isDouble())
            return false;
        *v = qlonglong(j.toInteger());
        return true;
    case Tipo::Real:
        if (!j.isDouble())
            return false;
        *v = j.toDouble();
        return true;
    case Tipo::Logico:
        if (!j.isBool())
            return false;
        *v = j.toBool();
        return true;
    case Tipo::Momento: {
        // A value that is not a string reads as empty text, which does not parse, so isValid()
        // refuses it as well.
        const QDateTime m = QDateTime::fromString(j.toString(), kMomento);
        *v = m;
        return m.isValid();
    }
    case Tipo::Data: {
        const QDate d = QDate::fromString(j.toString(), kData);
        *v = d;
        return d.isValid();
    }
    case Tipo::Texto:
        if (!j.isString())
            return false;
        *v = j.toString();
        return true;
    }
    return false;
}

} // namespace

QString ArquivoPendentesLigTmp() {
    return caminho(QStringLiteral("DADOS/LIGTMP-PEND.DAT"));
}

QString LinhaPendenteLigTmp(const QVariantList& valores, const QString& digesto, bool credito, bool cabine) {
    QJsonArray v;
    for (int i = 0; i < 19; ++i)
        v.append(paraJson(kTipos[i], i < valores.size() ? valores[i] : QVariant()));
    QString d = digesto;
    // Computed from the values alone, before the flags are added, so the same row gives the same
    // digest whatever its flags. "TMP:" plus 64 hex digits makes 68 characters, within the 70 the
    // reader accepts.
    if (d.isEmpty()) {
        const QByteArray campos = QJsonDocument(v).toJson(QJsonDocument::Compact);
        d = QStringLiteral("TMP:") +
            QString::fromLatin1(QCryptographicHash::hash(campos, QCryptographicHash::Sha256).toHex());
    }
    QJsonObject o;
    o.insert(QStringLiteral("digesto"), d);
    o.insert(QStringLiteral("valores"), v);
    // Written only when true; the reader takes a missing key as false.
    if (credito)
        o.insert(QStringLiteral("credito"), true);
    if (cabine)
        o.insert(QStringLiteral("cabine"), true);
    // Compact output has no line breaks, and those inside a text are escaped, so a row stays on
    // one line.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

bool LeLinhaPendenteLigTmp(const QString& linha, QVariantList* valores, QString* digesto, bool* credito,
                           bool* cabine) {
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(linha.trimmed().toUtf8(), &e);
    if (e.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    const QJsonArray v = o.value(QStringLiteral("valores")).toArray();
    const QString d = o.value(QStringLiteral("digesto")).toString();
    if (v.size() != 19 || d.isEmpty() || d.size() > 70)
        return false;
    // Collected apart, so a line refused at a later column leaves the caller's outputs untouched.
    QVariantList lidos;
    for (int i = 0; i < 19; ++i) {
        QVariant x;
        if (!deJson(kTipos[i], v.at(i), &x))
            return false;
        lidos << x;
    }
    *valores = lidos;
    *digesto = d;
    if (credito)
        *credito = o.value(QStringLiteral("credito")).toBool();
    if (cabine)
        *cabine = o.value(QStringLiteral("cabine")).toBool();
    return true;
}

bool GuardaPendenteLigTmp(const QString& linha, QString* erro) {
    // The only copy of the row until the database is back: on disk before the block is acknowledged.
    return AnexaLinhaNoDisco(ArquivoPendentesLigTmp(), linha.toUtf8(), erro);
}

} // namespace kolvane
