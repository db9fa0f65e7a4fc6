// The script file: one ticket per line, as key=value words or as the ticket's hexadecimal bytes.
#include "tools/pabxsim/bilhete.h"

#include <QRegularExpression>
#include <QStringList>

namespace pabxsim {

namespace {

// Reads decimal, or hexadecimal after 0x: "0x1F" gives 31 and "010" gives 10. On failure *saida
// keeps its earlier value.
bool leInteiro(const QString& v, int* saida) {
    bool ok = false;
    const int n = v.startsWith("0x", Qt::CaseInsensitive) ? v.mid(2).toInt(&ok, 16) : v.toInt(&ok, 10);
    if (ok)
        *saida = n;
    return ok;
}

bool leHex(QString texto, QByteArray* saida) {
    texto.remove(QRegularExpression("[\\s:]"));
    // The digits are checked first because QByteArray::fromHex skips characters it does not know
    // instead of failing.
    if (texto.isEmpty() || texto.size() % 2 != 0 ||
        !QRegularExpression("^[0-9A-Fa-f]+$").match(texto).hasMatch())
        return false;
    *saida = QByteArray::fromHex(texto.toLatin1());
    return true;
}

} // namespace

// Returns true for a blank or comment line too, with *vazia set, so callers must test it before
// using *b. The ticket is reset first and nothing carries over from the previous line; erro is
// written only on failure and must not be null.
bool leLinhaRoteiro(const QString& linhaOriginal, Bilhete* b, bool* vazia, QString* erro) {
    *vazia = false;
    *b = Bilhete{};
    const QString linha = linhaOriginal.section(QLatin1Char('#'), 0, 0).trimmed();
    if (linha.isEmpty()) {
        *vazia = true;
        return true;
    }
    // Without any '=' the whole line is taken as the bytes of a raw ticket.
    if (!linha.contains(QLatin1Char('='))) {
        b->tipo = TipoBilhete::Bruto;
        if (!leHex(linha, &b->bruto)) {
            *erro = "not a hexadecimal ticket: " + linha;
            return false;
        }
        return true;
    }
    // Words split at white space, so no value can contain a space.
    const QStringList palavras = linha.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    for (const QString& p : palavras) {
        const int igual = p.indexOf(QLatin1Char('='));
        if (igual <= 0) {
            *erro = "expected key=value: " + p;
            return false;
        }
        // Only the key is lowercased. Words apply from left to right, so a repeated key keeps its
        // last value and a "kind" after "raw" replaces the type.
        const QString chave = p.left(igual).toLower();
        const QString valor = p.mid(igual + 1);
        bool ok = true;
        if (chave == "kind") {
            const QString k = valor.toLower();
            if (k == "originated")
                b->tipo = TipoBilhete::Originada;
            else if (k == "received")
                b->tipo = TipoBilhete::Recebida;
            else if (k == "unanswered")
                b->tipo = TipoBilhete::NaoAtendida;
            else if (k == "identification")
                b->tipo = TipoBilhete::Identificacao;
            else if (k == "discarded")
                b->tipo = TipoBilhete::Descartado;
            else
                ok = false;
        } else if (chave == "ext") {
            ok = leInteiro(valor, &b->ramal);
        } else if (chave == "trunk") {
            ok = leInteiro(valor, &b->tronco) && b->tronco >= 0 && b->tronco < 128;
        } else if (chave == "party") {
            ok = leInteiro(valor, &b->parte) && b->parte >= 0 && b->parte < 256;
        } else if (chave == "number") {
            b->numero = valor;
        } else if (chave == "duration") {
            ok = leInteiro(valor, &b->duracao) && b->duracao >= 0;
        } else if (chave == "category") {
            ok = leInteiro(valor, &b->categoria) && b->categoria >= 0 && b->categoria < 256;
        } else if (chave == "start") {
            // A sign means seconds relative to the moment the ticket is queued: "-90" stores -90
            // and leaves inicio invalid, which is how adicionaBilhete knows to work it out.
            // Without a sign the value is an ISO date and time.
            if (valor.startsWith('+') || valor.startsWith('-')) {
                ok = leInteiro(valor.mid(1), &b->inicioRelativo);
                if (valor.startsWith('-'))
                    b->inicioRelativo = -b->inicioRelativo;
            } else {
                b->inicio = QDateTime::fromString(valor, Qt::ISODate);
                ok = b->inicio.isValid();
            }
        } else if (chave == "raw") {
            b->tipo = TipoBilhete::Bruto;
            ok = leHex(valor, &b->bruto);
        } else if (chave == "line") {
            b->tipo = TipoBilhete::Bruto;
            // Underscores stand for the spaces that the word split would not let through.
            b->bruto = QString(valor).replace(QLatin1Char('_'), QLatin1Char(' ')).toLatin1();
        } else {
            *erro = "unknown key: " + chave;
            return false;
        }
        if (!ok) {
            *erro = "bad value for " + chave + ": " + valor;
            return false;
        }
    }
    return true;
}

} // namespace pabxsim
