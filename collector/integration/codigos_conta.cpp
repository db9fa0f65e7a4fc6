#include "collector/integration/codigos_conta.h"

#include "collector/core/coletor.h"
#include "collector/core/log_operacao.h"

#include <QSet>
#include <QSqlError>
#include <QVector>

#include <cstdio>

namespace kolvane {

uint16_t EmpacotaSenha(const QString& senha) {
    if (senha.isEmpty() || senha == QLatin1String("????"))
        return CodigoSemSenha;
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
    for (uint8_t d : n) {
        if (d == 10)
            t += QLatin1Char('0');
        else if (d >= 1 && d <= 9)
            t += QChar(u'0' + d);
    }
    return t;
}

int SorteiaSlotLivre(const Coletor& c, int maxCodigos, const std::function<int(int)>& sorteio) {
    QVector<int> livres;
    for (int n = 1; n < maxCodigos && n < MaxCodigosConta; ++n)
        if (c.imagem.EstadoCodigos[size_t(n)] == CodigoLivre)
            livres << n;
    if (livres.isEmpty())
        return -1;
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
    return QStringLiteral("%1").arg(slot, 2, 10, QLatin1Char('0'));
}

// Once per cause: the operation log and standard error.
void falha(const QString& onde, const QString& erro) {
    static QSet<QString> vistas;
    if (vistas.contains(onde + erro))
        return;
    vistas.insert(onde + erro);
    const QString t = QStringLiteral("Tabela codigo (%1): %2").arg(onde, erro);
    LogOperacao(t);
    std::fprintf(stderr, "kolvane: %s\n", qPrintable(t));
}

bool existeLinha(Coletor& c, const QString& codigo, QString* senha = nullptr) {
    QSqlQuery q = c.db.consulta(Base::Dados, QStringLiteral("SELECT cdg_senha FROM codigo WHERE cdg_codigo = ?"),
                                {codigo});
    if (!q.next())
        return false;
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

QString ramalPrincipal(const Coletor& c) {
    return QString::number(c.imagem.NumerosRamais[0]);
}

} // namespace

bool GravaCodigoCriado(Coletor& c, int slot, const QString& senha, const QString& descricao) {
    const QString codigo = textoCodigo(slot);
    const bool existe = existeLinha(c, codigo);
    Transacao t(c.db, Base::Dados);
    if (!existe)
        t.executa(QStringLiteral("INSERT INTO codigo (cdg_codigo, rml_ramal, cdg_senha, cdg_descri) VALUES (?, ?, ?, ?)"),
                  {codigo, ramalPrincipal(c), senha, descricao});
    else
        t.executa(QStringLiteral("UPDATE codigo SET cdg_senha = ?, cdg_usuario = ? WHERE cdg_codigo = ?"),
                  {senha, descricao, codigo});
    return confirma(t, QStringLiteral("criação"));
}

bool GravaCodigoSuspenso(Coletor& c, int slot, const QString& senhaAtual) {
    const QString codigo = textoCodigo(slot);
    const bool existe = existeLinha(c, codigo);
    Transacao t(c.db, Base::Dados);
    if (!existe)
        t.executa(QStringLiteral("INSERT INTO codigo (cdg_codigo, rml_ramal, cdg_senha, cdg_descri) VALUES (?, ?, ?, ?)"),
                  {codigo, ramalPrincipal(c), senhaAtual, QString()});
    else
        t.executa(QStringLiteral("UPDATE codigo SET cdg_senha = ? WHERE cdg_codigo = ?"), {senhaAtual, codigo});
    return confirma(t, QStringLiteral("suspensão"));
}

QString SenhaReativacao(Coletor& c, int slot) {
    QString senha;
    if (existeLinha(c, textoCodigo(slot), &senha))
        return senha;
    return QStringLiteral("????");
}

bool ApagaCodigo(Coletor& c, int slot) {
    Transacao t(c.db, Base::Dados);
    t.executa(QStringLiteral("DELETE FROM codigo WHERE cdg_codigo = ?"), {textoCodigo(slot)});
    return confirma(t, QStringLiteral("exclusão"));
}

} // namespace kolvane
