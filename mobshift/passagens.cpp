/*
 * Moves the mobile prefixes and agenda numbers of area 011 to a form with an extra 9, in two
 * passes run at different times. PrimeiraPassagem adds the new rows beside the old ones;
 * SegundaPassagem deletes the old ones. What links them is stored outside the program: type "CX"
 * on the old prefixes, and a transfer file with the keys of the old telephone rows. The second
 * pass must therefore follow the first, since it deletes only what was marked or listed. Each pass
 * looks for its marker row in prefixo at the start and writes it last, so an interrupted pass can
 * run again and a finished one does not.
 */
#include "mobshift/passagens.h"

#include "platform/ini.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTextStream>

namespace kolvane {
namespace {

// These prefixes get no copy with the extra 9; prefixosFixos makes sure they exist as type "C"
// instead. Entries must be five characters long, because PrefixoExcluido compares exactly the
// first five.
const QStringList Excluidos{QStringLiteral("01170"), QStringLiteral("01177"), QStringLiteral("01178"),
                            QStringLiteral("01179")};

// Both lists hold the same prefixes in the same order, here with the area code and below without
// it ("01171" and "71"), so a change to one belongs in the other too. 70, 77, 78 and 79 are left
// out, matching the excluded prefixes above.
const QStringList CelularesFora011{
    QStringLiteral("0116"),  QStringLiteral("01171"),  QStringLiteral("01172"),  QStringLiteral("01173"),
    QStringLiteral("01174"), QStringLiteral("01175"),  QStringLiteral("01176"),  QStringLiteral("0118"),
    QStringLiteral("0119"),  QStringLiteral("011520"), QStringLiteral("011521"), QStringLiteral("011522"),
    QStringLiteral("01154"), QStringLiteral("01157")};
const QStringList Celulares011{QStringLiteral("6"),   QStringLiteral("71"),  QStringLiteral("72"),
                               QStringLiteral("73"),  QStringLiteral("74"),  QStringLiteral("75"),
                               QStringLiteral("76"),  QStringLiteral("8"),   QStringLiteral("9"),
                               QStringLiteral("520"), QStringLiteral("521"), QStringLiteral("522"),
                               QStringLiteral("54"),  QStringLiteral("57")};

// Spaces around the code are ignored, but "11" without its zero does not count as area 011.
bool ddd011(const QString& ddd) {
    return ddd.trimmed() == QLatin1String("011");
}

QString texto(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}

// A read outside any transaction; false with the driver's text in *erro.
bool le(BancoDados& db, const QString& sql, const QVariantList& p, QSqlQuery* q, QString* erro) {
    *q = db.consulta(Base::Dados, sql, p);
    // A query that ran and found no rows is active too, so an empty result is a success.
    if (q->isActive())
        return true;
    *erro = q->lastError().text();
    return false;
}

bool conta(BancoDados& db, const QString& sql, const QVariantList& p, qint64* n, QString* erro) {
    QSqlQuery q;
    if (!le(db, sql, p, &q, erro))
        return false;
    *n = q.next() ? q.value(0).toLongLong() : 0;
    return true;
}

// Whether the pass of `marca` is still to run (its marker absent); r says that it ran, or why
// the marker could not be read.
bool passagemPendente(BancoDados& db, const char* marca, ResultadoPassagem& r) {
    qint64 n = 0;
    if (!conta(db, QStringLiteral("SELECT COUNT(*) FROM prefixo WHERE pre_prefix = ?"),
               {QString::fromLatin1(marca)}, &n, &r.erro) ||
        n > 0)
        return false;
    r.executada = true;
    return true;
}

// A statement skipped by its own guard: counted, and the first one's reason kept.
void ignora(ResultadoPassagem& r, const QString& e) {
    if (r.falhasIgnoradas++ == 0)
        r.erro = e;
}

// The marker is stored as an ordinary prefixo row in a transaction of its own. If that fails, the
// work already committed stays and the pass remains pending.
bool gravaMarca(BancoDados& db, const char* marca, QString* erro) {
    Transacao t(db, Base::Dados);
    t.executa(QStringLiteral("INSERT INTO prefixo (pre_prefix, pre_tipo, cid_codigo, pre_degrau, ope_codigo) "
                             "VALUES (?, ?, ?, NULL, NULL)"),
              {QString::fromLatin1(marca), QStringLiteral("F"), 0});
    return t.confirma(erro);
}

// The separator keeps the two parts from running together: without it, entry 1 with number "23"
// and entry 12 with number "3" would give the same key.
QString chave(const QVariant& agenda, const QString& numero) {
    return texto(agenda) + QLatin1Char('\x1f') + numero;
}

// The fixed prefixes 01170, 01177-01179 and their generic rows, without guards. A row already
// there as it would be written is not written again, so a repeated pass adds nothing twice.
bool prefixosFixos(BancoDados& db, QString* erro) {
    Transacao t(db, Base::Dados);
    for (const QString& p : Excluidos) {
        // Type and city are part of the match, so a 01170 row of another type does not stop the
        // type "C" row from being added.
        QSqlQuery q = t.consulta(QStringLiteral("SELECT COUNT(*) FROM prefixo WHERE pre_prefix = ? AND "
                                                "pre_tipo = ? AND cid_codigo = ?"),
                                 {p, QStringLiteral("C"), CidadeCelular011});
        if (q.next() && q.value(0).toLongLong() > 0)
            continue;
        t.executa(
            QStringLiteral("INSERT INTO prefixo (pre_prefix, pre_tipo, cid_codigo, pre_degrau, ope_codigo) "
                           "VALUES (?, ?, ?, NULL, NULL)"),
            {p, QStringLiteral("C"), CidadeCelular011});
    }
    // Compared by equality, so "0117" changes its own row and leaves "01170" alone. Repeating the
    // update changes nothing further, hence no check before it.
    for (const char* p : {"0116", "0117", "0118"})
        t.executa(QStringLiteral("UPDATE prefgen SET pfg_tipo = ?, ope_codigo = ? WHERE pfg_pref = ?"),
                  {QStringLiteral("F"), QString(QLatin1String("")), QString::fromLatin1(p)});
    for (const QString& p : Excluidos) {
        QSqlQuery q = t.consulta(
            QStringLiteral(
                "SELECT COUNT(*) FROM prefgen WHERE pfg_pref = ? AND pfg_codigo = ? AND pfg_tipo = ?"),
            {p, 1, QStringLiteral("C")});
        if (q.next() && q.value(0).toLongLong() > 0)
            continue;
        // Named columns: the suite's values are 1, the prefix, type "C", area and DDD "011",
        // "SP", no carrier and sector 31; this schema keeps the area before the type.
        t.executa(QStringLiteral("INSERT INTO prefgen (pfg_codigo, pfg_pref, pfg_tipo, pfg_area, pfg_ddd, "
                                 "uf_codigo, ope_codigo, setor) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                  {1, p, QStringLiteral("C"), QStringLiteral("011"), QStringLiteral("011"),
                   QStringLiteral("SP"), QVariant(), QStringLiteral("31")});
    }
    return t.confirma(erro);
}

bool gravaTransferencia(const QString& arquivo, const std::vector<NumeroAgenda>& linhas, QString* erro) {
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves any earlier transfer file as it was.
    QSaveFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly)) {
        *erro = arquivo + QStringLiteral(": ") + f.errorString();
        return false;
    }
    // SegundaPassagem reads the file as Latin-1 whichever encoding is chosen here. That works
    // because it uses only the leading key, whose digits are the same bytes in both.
    QStringEncoder cod(codificacaoNovosArquivos() == CodificacaoTexto::Latin1 ? QStringEncoder::Latin1
                                                                              : QStringEncoder::Utf8);
    for (const NumeroAgenda& n : linhas)
        f.write(cod.encode(n.linha() + QStringLiteral("\r\n")));
    // Results of the single writes are not tested above because commit() fails if any of them did.
    if (!f.commit()) {
        *erro = arquivo + QStringLiteral(": ") + f.errorString();
        return false;
    }
    return true;
}

} // namespace

// The switch with 9 starts the first pass and the one with 8 the second. Case is ignored, but the
// whole text must match.
Passagem PassagemDoArgumento(const QString& argumento) {
    if (argumento.compare(QLatin1String("/PREFIXO9DSP"), Qt::CaseInsensitive) == 0)
        return Passagem::Primeira;
    if (argumento.compare(QLatin1String("/PREFIXO8DSP"), Qt::CaseInsensitive) == 0)
        return Passagem::Segunda;
    return Passagem::Nenhuma;
}

// The key has to stay the first field, because CodigoDaLinha reads everything up to the first
// semicolon; a semicolon in a later field then does no harm. The new number is not written.
QString NumeroAgenda::linha() const {
    return QStringList{texto(codigo), texto(agenda), numero, texto(tipo), texto(pref)}.join(QLatin1Char(';'));
}

// Within area 011, 71234567 is mobile and 77123456 is not. A number that already has its extra 9
// also matches, through the entry "9", so PrimeiraPassagem has to tell copies from originals
// itself.
bool NumeroCelular011(const QString& n, const QString& dddLocal) {
    for (const QString& p : ddd011(dddLocal) ? Celulares011 : CelularesFora011)
        if (n.startsWith(p))
            return true;
    return false;
}

// In area 011, 81234567 becomes 981234567; elsewhere 01181234567 becomes 011981234567. The second
// form relies on the number starting with its three-digit area code.
QString NumeroNoveDigitos(const QString& n, const QString& dddLocal) {
    return ddd011(dddLocal) ? QLatin1Char('9') + n : n.left(3) + QLatin1Char('9') + n.mid(3);
}

// Prefixes carry the area code whatever the local area is: "01181" becomes "011981", and "0116"
// becomes "01196".
QString PrefixoNoveDigitos(const QString& prefixo) {
    return prefixo.left(3) + QLatin1Char('9') + prefixo.mid(3);
}

// Longer prefixes are covered by their first five characters, so "0117012" is excluded, while the
// shorter "0117" is not.
bool PrefixoExcluido(const QString& prefixo) {
    return Excluidos.contains(prefixo.left(5));
}

// An empty or non-numeric first field, as in ";12;81234567", returns false, which makes the second
// pass give up its whole deletion.
bool CodigoDaLinha(const QString& linha, qint64* codigo) {
    QString campo = linha.section(QLatin1Char(';'), 0, 0);
    qsizetype i = 0;
    while (i < campo.size() && campo.at(i).isSpace())
        ++i;
    bool ok = false;
    *codigo = campo.mid(i).toLongLong(&ok);
    return ok;
}

// Each step commits on its own, and a failed one returns without the marker, so the next run
// starts again from the top. Every step must therefore tolerate finding its own earlier results.
// dddLocal matters only for the agenda numbers, not for the prefixes.
ResultadoPassagem PrimeiraPassagem(BancoDados& db, const QString& dddLocal,
                                   const QString& arquivoTransferencia) {
    ResultadoPassagem r;
    if (!passagemPendente(db, MarcaPrimeiraPassagem, r))
        return r;

    // The prefix copies commit before the fixed prefixes; when those failed on an earlier run the
    // copies' "CX" marks are there, and copying again would copy the copies and mark them "CX".
    qint64 marcados = 0;
    if (!conta(
            db,
            QStringLiteral("SELECT COUNT(*) FROM prefixo WHERE pre_prefix LIKE '011%' AND pre_tipo = 'CX'"),
            {}, &marcados, &r.erro))
        return r;
    if (marcados == 0) {
        {
            // Done and committed before the selection below: a "0116" row of type "F" would
            // otherwise be passed over and get no copy.
            Transacao t(db, Base::Dados);
            t.executa(QStringLiteral(
                          "UPDATE prefixo SET pre_tipo = ?, cid_codigo = ? WHERE pre_prefix LIKE '0116%'"),
                      {QStringLiteral("C"), CidadeCelular011});
            if (!t.confirma(&r.erro))
                return r;
        }
        // The whole list is read before the first insert, since the copies also start with 011 and
        // could otherwise be picked up as originals. The NULL test in the query is needed because
        // NULL <> 'F' is not true in SQL.
        QStringList lista;
        {
            QSqlQuery q;
            if (!le(db,
                    QStringLiteral("SELECT pre_prefix FROM prefixo WHERE pre_prefix LIKE '011%' AND "
                                   "(pre_tipo IS NULL OR pre_tipo <> 'F') ORDER BY pre_prefix"),
                    {}, &q, &r.erro))
                return r;
            while (q.next()) {
                const QString p = q.value(0).toString();
                if (!PrefixoExcluido(p))
                    lista << p;
            }
        }
        Transacao t(db, Base::Dados);
        // For example, "01181" gains a type "C" row "011981" and becomes "CX" itself, which is
        // what the second pass deletes.
        for (const QString& p : lista) {
            QString e;
            if (!t.tenta(QStringLiteral("INSERT INTO prefixo (pre_prefix, pre_tipo, cid_codigo, pre_degrau, "
                                        "ope_codigo) VALUES (?, ?, ?, NULL, NULL)"),
                         {PrefixoNoveDigitos(p), QStringLiteral("C"), CidadeCelular011}, &e))
                ignora(r, e);
            if (!t.tenta(QStringLiteral("UPDATE prefixo SET pre_tipo = ? WHERE pre_prefix = ?"),
                         {QStringLiteral("CX"), p}, &e))
                ignora(r, e);
        }
        // Copies and marks commit together, so finding no "CX" row at the start of a run means
        // that no copies were stored either.
        if (!t.confirma(&r.erro))
            return r;
    }

    if (!prefixosFixos(db, &r.erro))
        return r;

    std::vector<NumeroAgenda> celulares;
    {
        QSqlQuery q;
        // An installation in area 011 keeps its local numbers without the area code, so there a
        // leading 0 means a call outside the area.
        const QString filtro = ddd011(dddLocal) ? QStringLiteral("tlf_numero NOT LIKE '0%'")
                                                : QStringLiteral("tlf_numero LIKE '011%'");
        if (!le(db,
                QStringLiteral(
                    "SELECT tlf_codigo, age_codigo, tlf_numero, tlf_tipo, tlf_pref FROM telefone WHERE ") +
                    filtro + QStringLiteral(" ORDER BY tlf_codigo"),
                {}, &q, &r.erro))
            return r;
        while (q.next()) {
            NumeroAgenda n{q.value(0), q.value(1), q.value(2).toString().trimmed(),
                           q.value(3), q.value(4), {}};
            if (!NumeroCelular011(n.numero, dddLocal))
                continue;
            n.novo = NumeroNoveDigitos(n.numero, dddLocal);
            celulares.push_back(n);
        }
    }
    // A number that already is the copy of another of the same entry (an earlier run that stopped
    // after copying, or an entry holding both) is neither copied again nor handed to the second
    // pass for deletion; a number whose copy is there is not copied twice.
    QSet<QString> numeros, copias;
    // Both sets are complete before any decision, because a copy may come before or after its
    // original in key order. If entry 5 holds 81234567 and 981234567, the second is found in
    // copias and skipped; the first finds its copy in numeros, is not inserted again, but is still
    // listed for deletion.
    for (const NumeroAgenda& n : celulares) {
        numeros.insert(chave(n.agenda, n.numero));
        copias.insert(chave(n.agenda, n.novo));
    }
    std::vector<NumeroAgenda> copiados;
    {
        Transacao t(db, Base::Dados);
        for (const NumeroAgenda& n : celulares) {
            if (copias.contains(chave(n.agenda, n.numero)))
                continue;
            if (!numeros.contains(chave(n.agenda, n.novo))) {
                QString e;
                if (!t.tenta(
                        QStringLiteral("INSERT INTO telefone (age_codigo, tlf_numero, tlf_tipo, tlf_pref) "
                                       "VALUES (?, ?, ?, ?)"),
                        {n.agenda, n.novo, n.tipo, n.pref}, &e)) {
                    // Without its copy the old number must survive the second pass.
                    ignora(r, e);
                    continue;
                }
            }
            // Reached when the copy was just inserted or was there already, so each listed number
            // has its replacement.
            copiados.push_back(n);
        }
        if (!t.confirma(&r.erro))
            return r;
    }
    // Written only after the copies are committed, so the file never lists a number whose copy was
    // rolled back. If writing fails, the next run finds the copies and builds the same list again.
    if (!gravaTransferencia(arquivoTransferencia, copiados, &r.erro))
        return r;
    // A separate text, so that a reason kept by ignora stays in r.erro unless the marker itself
    // fails. A completed pass can thus still carry the first skipped failure.
    QString e;
    if (!gravaMarca(db, MarcaPrimeiraPassagem, &e)) {
        r.erro = e;
        return r;
    }
    r.concluida = true;
    return r;
}

// The two clean-ups are independent. A failure in either is counted and the pass still goes on to
// its marker, after which later runs do nothing.
ResultadoPassagem SegundaPassagem(BancoDados& db, const QString& arquivoTransferencia) {
    ResultadoPassagem r;
    if (!passagemPendente(db, MarcaSegundaPassagem, r))
        return r;
    {
        Transacao t(db, Base::Dados);
        t.executa(QStringLiteral("DELETE FROM prefixo WHERE pre_prefix LIKE '011%' AND pre_tipo = 'CX'"));
        QString e;
        if (!t.confirma(&e))
            ignora(r, e);
    }
    // With no transfer file there are no agenda numbers to delete, and that is not counted as a
    // failure.
    if (QFile::exists(arquivoTransferencia)) {
        // One guard for the whole clean-up: a line that does not name a key undoes every deletion and
        // keeps the file.
        QFile f(arquivoTransferencia);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            ignora(r, arquivoTransferencia + QStringLiteral(": ") + f.errorString());
        } else {
            // Text mode turns the file's "\r\n" into "\n". The split leaves an empty piece after
            // the last line, which the blank test below skips.
            const QStringList linhas = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'));
            f.close();
            Transacao t(db, Base::Dados);
            QString e;
            bool certo = true;
            for (const QString& linha : linhas) {
                if (linha.trimmed().isEmpty())
                    continue;
                qint64 codigo = 0;
                if (!CodigoDaLinha(linha, &codigo)) {
                    e = arquivoTransferencia + QStringLiteral(": linha sem código: ") + linha.trimmed();
                    certo = false;
                    break;
                }
                t.executa(QStringLiteral("DELETE FROM telefone WHERE tlf_codigo = ?"), {codigo});
            }
            if (!certo) {
                t.desfaz();
                ignora(r, e);
            } else if (!t.confirma(&e)) {
                ignora(r, e);
            } else {
                // Removed only after the commit, so the list of keys outlives a deletion that
                // failed.
                QFile::remove(arquivoTransferencia);
            }
        }
    }
    QString e;
    if (gravaMarca(db, MarcaSegundaPassagem, &e))
        r.concluida = true;
    else
        r.erro = e;
    return r;
}

} // namespace kolvane
