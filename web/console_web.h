#pragma once
// The console's handler: one request in, one answer out, with no socket in sight, so tests and
// the HTTP server call the same code. It reads the two bases and the status file, never writes
// them: collection does not depend on it.
#include "collector/records/relatorio_consultas.h"
#include "web/configuracao_web.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

namespace kolvane {
class BancoDados;
class RelatorUmaVez;
} // namespace kolvane
namespace kolvane::web {

struct PedidoWeb {
    QByteArray metodo = "GET";
    QString caminho = QStringLiteral("/");
    QUrlQuery consulta;
    QHash<QByteArray, QByteArray> cabecalhos; // names in lower case
    QByteArray corpo;
    QHostAddress origem = QHostAddress(QHostAddress::LocalHost);
};

struct RespostaWeb {
    int status = 200;
    QByteArray tipo = "text/html; charset=utf-8";
    QByteArray corpo;
    QList<QPair<QByteArray, QByteArray>> cabecalhos;
};

// Failed logins from one address before it is locked out, and for how long.
inline constexpr int FalhasAteBloqueio = 5;
inline constexpr int MinutosBloqueio = 15;
inline constexpr char NomeCookie[] = "kolvane_sessao";

// The console's failures, once per cause, on standard error.
RelatorUmaVez& RelatorWeb();
void RelataWeb(const QString& chave, const QString& texto);

class ConsoleWeb {
public:
    ConsoleWeb(BancoDados& db, ConfigWeb cfg);

    RespostaWeb atende(const PedidoWeb& p);
    bool permitido(const QHostAddress& origem) const;
    const ConfigWeb& config() const { return cfg_; }

private:
    struct Falhas {
        int n = 0;
        QDateTime primeira, bloqueadoAte;
    };
    RespostaWeb entra(const PedidoWeb& p);
    RespostaWeb sai(const PedidoWeb& p);
    // True when the request carries a live session or good Basic credentials; a bad password
    // counts towards the lock-out of its address.
    bool autenticado(const PedidoWeb& p, RespostaWeb* recusa);
    bool confere(const QHostAddress& origem, const QString& usuario, const QString& senha,
                 RespostaWeb* recusa);
    QByteArray sessaoDoPedido(const PedidoWeb& p) const;
    RespostaWeb dados(const PedidoWeb& p);
    void garanteBases();
    // Several sites on one PostgreSQL: [Web] Sitios given and DBDados on PostgreSQL.
    bool variosSitios() const;
    // The console's own folder first, then those of [Web] Sitios: each one's name and, read from its
    // TARVEL.INI, its LIGTMP's schema and its secrecy rule. A site that cannot be read keeps its place
    // with no schema, and the reason goes to *naoLidos; a site whose secret lists did not read also sets
    // *erroListas. False when the console's own rule did not read.
    bool sitiosDoDia(std::vector<SitioHoje>* sitios, QStringList* naoLidos, QString* erroSigilo,
                     QString* erroListas = nullptr);

    BancoDados& db_;
    ConfigWeb cfg_;
    QList<std::pair<QHostAddress, int>> redes_;
    QHash<QByteArray, QDateTime> sessoes_; // token -> last use
    QHash<QString, Falhas> falhas_;
    bool perdida_[2] = {false, false}; // a read failed: reconnect before the next answer
    // The day's answers while DBDados is unchanged (SQLite's data_version): browsers polling the
    // same day ask the same question many times a second.
    qint64 versaoDia_ = -1;
    QHash<QString, ResultadoHoje> dia_;
    QElapsedTimer relogioDia_;
    qint64 desdeDia_ = 0;
};

} // namespace kolvane::web
