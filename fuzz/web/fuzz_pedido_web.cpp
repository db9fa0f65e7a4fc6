// Arbitrary query texts on every path of the console, with a live session, over a SQLite folder
// with a few calls: each answer is a page, JSON or CSV with a status the console means (200, 400
// with a reason, 404), and no number the secrecy rule hides ever appears.
#include "collector/records/ligtmp.h"
#include "collector/shell/coletor.h"
#include "platform/banco_dados_esquema.h"
#include "platform/pasta_programa.h"
#include "web/console_web.h"
#include "web/senha_web.h"

#include <cstdint>
#include <cstdlib>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace kolvane;

namespace {

const char* const Caminhos[] = {"/hoje",     "/api/hoje",   "/csv/hoje",     "/ramais",
                                "/destinos", "/codigos",    "/api/mes",      "/api/ramais",
                                "/csv/mes",  "/graficos",   "/api/graficos", "/graficos/hora.svg",
                                "/estado",   "/api/estado", "/metrics"};

// Built once and reused for every input. The constructor's steps depend on each other: the folder
// is set before the databases connect, the tables exist before the inserts, and the console logs
// in last.
struct Ambiente {
    Ambiente() {
        definePastaPrograma(pasta.path());
        QFile ini(pasta.filePath(QStringLiteral("TARVEL.INI")));
        ini.open(QIODevice::WriteOnly);
        ini.write("[Parametros Gerais]\nELocal=1\n[Sigilo]\nRelatorios=1\n");
        // Closed so that the settings are on disk before anything below reads them.
        ini.close();
        for (Base b : {Base::Dados, Base::Bilhetes})
            c.db.conecta(b, ConfigBanco());
        QString erro;
        if (!aplicaEsquemas(c.db, QStringLiteral(KOLVANE_SOURCE_DIR "/db"), &erro) || !CriaLigTmp(c))
            std::abort();
        // This is the number both calls below carry and the one the final check looks for in each
        // answer.
        c.db.executa(Base::Dados, QStringLiteral("INSERT INTO generica VALUES ('2', '4899990000', '1')"));
        const QDate hoje = QDate::currentDate();
        c.db.executa(
            Base::Dados,
            QStringLiteral("INSERT INTO LIGTMP (SEQUEN, RAMAL, NDISC, HORA, DURA, DATA, VALOR, TIPO, CLASSE, "
                           "DATASIS) VALUES (1, '201', '4899990000', ?, '00:01:00', ?, 1.5, 1, 'DDD', ?)"),
            {QDateTime(hoje, QTime(9, 0)), hoje, hoje});
        c.db.executa(
            Base::Bilhetes,
            QStringLiteral("INSERT INTO LIGORI (ramal, ndisc, hora, dura, data, valor, tipo, codigo) "
                           "VALUES ('201', '4899990000', ?, '00:01:00', ?, 1.5, 1, '07')"),
            {QDateTime(hoje, QTime(9, 0)), hoje});
        web::ConfigWeb cfg;
        // Made from the same password the login below posts; otherwise no session would open.
        cfg.senha = web::GeraHashSenha(QStringLiteral("fuzz-fuzz"), 1000);
        console = std::make_unique<web::ConsoleWeb>(c.db, cfg);
        web::PedidoWeb login;
        login.metodo = "POST";
        login.caminho = QStringLiteral("/login");
        login.corpo = "usuario=admin&senha=fuzz-fuzz";
        // Only the part before the first semicolon goes back with the requests: "s=abc; Path=/"
        // would be kept as "s=abc".
        for (const auto& [n, v] : console->atende(login).cabecalhos)
            if (n == "Set-Cookie")
                cookie = v.left(v.indexOf(';'));
        if (cookie.isEmpty())
            std::abort();
    }
    // Members are destroyed in reverse order, so the console goes before the collector whose
    // database it was given, and the folder goes last.
    QTemporaryDir pasta;
    Coletor c;
    std::unique_ptr<web::ConsoleWeb> console;
    QByteArray cookie;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does. It
    // is built before the environment and, both being static, destroyed after it.
    static int argc = 1;
    static char nome[] = "fuzz_pedido_web";
    static char* argv[] = {nome, nullptr};
    static QCoreApplication app(argc, argv);
    static Ambiente a;
    if (tamanho == 0)
        return 0;
    web::PedidoWeb p;
    // The first byte picks one of the 15 paths by remainder, so 17 selects "/csv/hoje"; the other
    // bytes become the query.
    p.caminho = QLatin1String(Caminhos[dados[0] % (sizeof(Caminhos) / sizeof(Caminhos[0]))]);
    p.consulta =
        QUrlQuery(QString::fromUtf8(reinterpret_cast<const char*>(dados + 1), qsizetype(tamanho - 1)));
    p.cabecalhos.insert("cookie", a.cookie);
    const web::RespostaWeb r = a.console->atende(p);
    if (r.status != 200 && r.status != 400 && r.status != 404)
        std::abort();
    if (r.corpo.contains("4899990000"))
        std::abort();
    // A body that is not a JSON object parses to an empty one, so it fails this check as well.
    if (r.status == 400 && p.caminho.startsWith(QLatin1String("/api/")) &&
        !QJsonDocument::fromJson(r.corpo).object().contains(QStringLiteral("erro")))
        std::abort();
    return 0;
}
