/*
 * Packs account-code passwords into the exchange's 16-bit form and back, draws free slots and new
 * passwords, and writes the table `codigo` through transactions. Rows are found by the slot number
 * as text, formed in one helper, so the writers, the copy and the reconciliation agree on the key.
 * A change that may have to be undone needs CopiaLinhasCodigo before it and RestauraLinhasCodigo
 * after it. ReconciliaCodigos compares the table with the slots held in c.imagem and logs its
 * repairs only after the commit.
 */
#include "collector/integration/codigos_conta.h"

#include "collector/core/log_operacao.h"
#include "collector/core/relator_uma_vez.h"
#include "collector/integration/integracao.h"
#include "collector/integration/integrador.h"
#include "collector/integration/protocolo_integracao.h"
#include "collector/link/comandos.h"

#include <QMap>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QVector>

namespace kolvane {

uint16_t EmpacotaSenha(const QString& senha) {
    if (senha.isEmpty() || senha == QLatin1String("????"))
        return CodigoSemSenha;
    // "1230" gives the nibbles 1, 2, 3 and 10, so baixo is 0x12, alto is 0x3A and the result is
    // 0x3A12. The digit 0 needs a nibble of its own because 0 already means a missing digit. Other
    // characters also leave 0, and whatever follows the fourth character is ignored.
    uint8_t n[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < senha.size(); ++i) {
        const QChar ch = senha[i];
        if (ch >= QLatin1Char('1') && ch <= QLatin1Char('9'))
            n[i] = uint8_t(ch.unicode() - '0');
        else if (ch == QLatin1Char('0'))
            n[i] = 10;
    }
    const uint8_t baixo = uint8_t(n[0] << 4 | n[1]);
    const uint8_t alto = uint8_t(n[2] << 4 | n[3]);
    return uint16_t(alto << 8 | baixo);
}

QString DesempacotaSenha(uint16_t valor) {
    if (valor == CodigoSemSenha)
        return QStringLiteral("0");
    const uint8_t n[4] = {uint8_t(valor >> 4 & 0x0F), uint8_t(valor & 0x0F), uint8_t(valor >> 12 & 0x0F),
                          uint8_t(valor >> 8 & 0x0F)};
    QString t;
    // Nibble 0 and values above 10 add nothing, so the text can be shorter than four digits:
    // 0x0012 gives "12".
    for (uint8_t d : n) {
        if (d == 10)
            t += QLatin1Char('0');
        else if (d >= 1 && d <= 9)
            t += QChar(u'0' + d);
    }
    return t;
}

int SorteiaSlotLivre(const Integrador& c, int maxCodigos, const std::function<int(int)>& sorteio) {
    QVector<int> livres;
    // The second limit holds whatever the caller passes, so a larger maxCodigos cannot take the
    // index further.
    for (int n = 1; n < maxCodigos && n < MaxCodigosConta; ++n)
        if (c.imagem.EstadoCodigos[size_t(n)] == CodigoLivre)
            livres << n;
    if (livres.isEmpty())
        return -1;
    // The draw is an index into the free slots, not a slot: with 2, 5 and 9 free, a draw of 1
    // gives slot 5. The return above keeps sorteio from being asked to choose among none.
    return livres[sorteio(int(livres.size()))];
}

QString SorteiaSenha(const std::function<int(int)>& sorteio) {
    QString s;
    for (int i = 0; i < 4; ++i)
        s += QChar(u'0' + sorteio(9));
    return s;
}

namespace {

QString textoCodigo(int slot) {
    // Pads to at least two digits, so slot 7 is "07". Rows are matched on this exact text.
    return QStringLiteral("%1").arg(slot, 2, 10, QLatin1Char('0'));
}

void falha(const QString& onde, const QString& erro) {
    // The key joins the step and the error text, so the same error in another step is still
    // reported.
    RelataUmaVez(QStringLiteral("codigo:") + onde + erro,
                 QStringLiteral("Tabela codigo (%1): %2").arg(onde, erro), Prioridade::Erro, Causa::Chave);
}

bool existeLinha(Integrador& c, const QString& codigo, QString* senha = nullptr) {
    QSqlQuery q = c.db.consulta(
        Base::Dados, QStringLiteral("SELECT cdg_senha FROM codigo WHERE cdg_codigo = ?"), {codigo});
    if (!q.next())
        return false;
    // The caller's string is written only when a row was found, with at most ten characters after
    // trimming.
    if (senha)
        *senha = q.value(0).toString().trimmed().left(10);
    return true;
}

bool confirma(Transacao& t, const QString& onde) {
    QString erro;
    if (t.confirma(&erro))
        return true;
    falha(onde, erro);
    return false;
}

QString ramalPrincipal(const Integrador& c) {
    return QString::number(c.imagem.NumerosRamais[0]);
}

} // namespace

bool GravaCodigoCriado(Integrador& c, int slot, const QString& senha, const QString& descricao) {
    const QString codigo = textoCodigo(slot);
    const bool existe = existeLinha(c, codigo);
    Transacao t(c.db, Base::Dados);
    if (!existe)
        t.executa(
            QStringLiteral(
                "INSERT INTO codigo (cdg_codigo, rml_ramal, cdg_senha, cdg_descri) VALUES (?, ?, ?, ?)"),
            {codigo, ramalPrincipal(c), senha, descricao});
    else
        t.executa(QStringLiteral("UPDATE codigo SET cdg_senha = ?, cdg_usuario = ? WHERE cdg_codigo = ?"),
                  {senha, descricao, codigo});
    return confirma(t, QStringLiteral("criação"));
}

bool GravaCodigoSuspenso(Integrador& c, int slot, const QString& senhaAtual) {
    const QString codigo = textoCodigo(slot);
    const bool existe = existeLinha(c, codigo);
    Transacao t(c.db, Base::Dados);
    // An existing row changes only its password, so its other columns outlive the suspension. A
    // new row is filed under the first extension of the image, with an empty description.
    // SenhaReativacao later reads this password back.
    if (!existe)
        t.executa(
            QStringLiteral(
                "INSERT INTO codigo (cdg_codigo, rml_ramal, cdg_senha, cdg_descri) VALUES (?, ?, ?, ?)"),
            {codigo, ramalPrincipal(c), senhaAtual, QString()});
    else
        t.executa(QStringLiteral("UPDATE codigo SET cdg_senha = ? WHERE cdg_codigo = ?"),
                  {senhaAtual, codigo});
    return confirma(t, QStringLiteral("suspensão"));
}

QString SenhaReativacao(Integrador& c, int slot) {
    QString senha;
    if (existeLinha(c, textoCodigo(slot), &senha))
        return senha;
    return QStringLiteral("????");
}

bool ApagaCodigo(Integrador& c, int slot) {
    Transacao t(c.db, Base::Dados);
    t.executa(QStringLiteral("DELETE FROM codigo WHERE cdg_codigo = ?"), {textoCodigo(slot)});
    return confirma(t, QStringLiteral("exclusão"));
}

CopiaCodigo CopiaLinhasCodigo(Integrador& c, int slot) {
    CopiaCodigo copia;
    copia.slot = slot;
    QSqlQuery q = c.db.consulta(Base::Dados, QStringLiteral("SELECT * FROM codigo WHERE cdg_codigo = ?"),
                                {textoCodigo(slot)});
    // Tells a slot that had no rows from a read that failed; both leave linhas empty.
    copia.lida = q.isActive();
    while (q.next())
        copia.linhas << q.record();
    return copia;
}

bool RestauraLinhasCodigo(Integrador& c, const CopiaCodigo& copia) {
    // After a failed read the copy says nothing about the table, and going on would delete rows
    // that could not be put back.
    if (!copia.lida)
        return false;
    Transacao t(c.db, Base::Dados);
    // The delete and the inserts share one transaction. When the slot had no rows before, the
    // delete alone undoes a creation.
    t.executa(QStringLiteral("DELETE FROM codigo WHERE cdg_codigo = ?"), {textoCodigo(copia.slot)});
    for (const QSqlRecord& r : copia.linhas) {
        // Column names come from the table itself; every value is bound.
        QStringList colunas, marcas;
        QVariantList valores;
        for (int i = 0; i < r.count(); ++i) {
            colunas << r.fieldName(i);
            marcas << QStringLiteral("?");
            valores << r.value(i);
        }
        t.executa(QStringLiteral("INSERT INTO codigo (%1) VALUES (%2)")
                      .arg(colunas.join(QLatin1Char(',')), marcas.join(QLatin1Char(','))),
                  valores);
    }
    return confirma(t, QStringLiteral("desfazer"));
}

int ReconciliaCodigos(Integrador& c) {
    if (!c.cfg.Hotel || !PermiteCodigoConta(c))
        return 0;
    // The smaller of the two limits also bounds the indexes into EstadoCodigos and SenhasCodigos
    // below.
    const int capacidade =
        std::min(GetMaxCodPart(c.cfg.ModeloPABX, VarianteDe(c.cfg).enquadrado()), MaxCodigosConta);
    if (capacidade <= 0)
        return 0;
    QSqlQuery q = c.db.consulta(Base::Dados, QStringLiteral("SELECT cdg_codigo, cdg_senha FROM codigo"));
    if (!q.isActive()) {
        falha(QStringLiteral("conferência"), q.lastError().text());
        return 0;
    }
    QMap<int, QString> linhas; // slot: the password of its row
    while (q.next()) {
        const QString codigo = q.value(0).toString().trimmed();
        bool numero = false;
        const int n = codigo.toInt(&numero);
        // Only the exact form that textoCodigo writes counts: "05" is slot 5, while "5" and "005"
        // are passed over and so never deleted or updated here.
        if (numero && n >= 0 && n < capacidade && codigo == textoCodigo(n))
            linhas.insert(n, q.value(1).toString().trimmed());
    }
    const ImagemProgramacao& im = c.imagem;
    Transacao t(c.db, Base::Dados);
    QStringList diferencas;
    // Slot 0 is compared too, although SorteiaSlotLivre never draws it.
    for (int n = 0; n < capacidade; ++n) {
        const bool usado = im.EstadoCodigos[size_t(n)] != CodigoLivre;
        const uint16_t senha = im.SenhasCodigos[size_t(n)];
        const QString codigo = textoCodigo(n);
        if (linhas.contains(n) && !usado) {
            t.executa(QStringLiteral("DELETE FROM codigo WHERE cdg_codigo = ?"), {codigo});
            diferencas << QStringLiteral("Código de conta %1 livre no PABX: linha apagada da tabela codigo")
                              .arg(codigo);
        } else if (!linhas.contains(n) && usado) {
            const QString texto = senha == CodigoSemSenha ? QStringLiteral("????") : DesempacotaSenha(senha);
            t.executa(
                QStringLiteral(
                    "INSERT INTO codigo (cdg_codigo, rml_ramal, cdg_senha, cdg_descri) VALUES (?, ?, ?, ?)"),
                {codigo, ramalPrincipal(c), texto, QString()});
            // Past the first two branches, a slot in use is known to have a row. With "1234" in
            // the row and 0x3512 in the image, the exchange's "1235" replaces it.
            diferencas << QStringLiteral(
                              "Código de conta %1 do PABX sem linha na tabela codigo: linha criada")
                              .arg(codigo);
        } else if (usado && senha != CodigoSemSenha && linhas.value(n) != DesempacotaSenha(senha)) {
            t.executa(QStringLiteral("UPDATE codigo SET cdg_senha = ? WHERE cdg_codigo = ?"),
                      {DesempacotaSenha(senha), codigo});
            diferencas
                << QStringLiteral("Código de conta %1: senha da tabela codigo tomada do PABX").arg(codigo);
        }
    }
    if (diferencas.isEmpty())
        return 0;
    // The differences are logged only after the commit, so a refused transaction reports no repair
    // and counts as 0.
    if (!confirma(t, QStringLiteral("conferência")))
        return 0;
    for (const QString& d : std::as_const(diferencas))
        LogOperacao(d);
    SaidaErros(QStringLiteral("tabela codigo conferida com o PABX: %1 diferença(s) corrigida(s)")
                   .arg(diferencas.size()),
               Prioridade::Info);
    return int(diferencas.size());
}

} // namespace kolvane
