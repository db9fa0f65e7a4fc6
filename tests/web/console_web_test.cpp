// The console's handler on both engines: who gets in, what every answer shows, which parameters it
// takes; and the HTTP listener over loopback with its bounds.
#include "base_web.h"
#include "collector/core/arquivo_estado.h"
#include "web/console_web.h"
#include "web/paginas_web.h"
#include "web/senha_web.h"
#include "web/servidor_web.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpSocket>

namespace kolvane::teste {
namespace {

using web::ConsoleWeb;
using web::PedidoWeb;
using web::RespostaWeb;

const QString Senha = QStringLiteral("cafe-com-leite");

// Port 0 lets the system choose a free port, which the listener tests read back with
// servidor->porta(), so tests running side by side do not collide.
web::ConfigWeb configTeste() {
    web::ConfigWeb c;
    c.senha = web::GeraHashSenha(Senha, 1000);
    c.porta = 0;
    return c;
}

// Header names compare without regard to case and the first match wins. An absent header gives an
// empty array, so callers test isEmpty() for absence.
QByteArray cabecalho(const RespostaWeb& r, const QByteArray& nome) {
    for (const auto& [n, v] : r.cabecalhos)
        if (n.compare(nome, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

// Leaves the method and the peer address at the defaults of PedidoWeb; tests that need others set
// them on the result.
PedidoWeb pedido(const QString& alvo, const QByteArray& cookie = {}) {
    PedidoWeb p;
    // The scheme and host are there only so that QUrl can split the target: "/api/hoje?ramal=200"
    // becomes the path "/api/hoje" and a query with ramal=200.
    const QUrl u(QStringLiteral("http://x") + alvo);
    p.caminho = u.path();
    p.consulta = QUrlQuery(u);
    if (!cookie.isEmpty())
        p.cabecalhos.insert("cookie", cookie);
    return p;
}

PedidoWeb entrada(const QString& usuario, const QString& senha) {
    PedidoWeb p = pedido(QStringLiteral("/login"));
    p.metodo = "POST";
    QUrlQuery f;
    f.addQueryItem(QStringLiteral("usuario"), usuario);
    f.addQueryItem(QStringLiteral("senha"), senha);
    // Encoded as a browser encodes a form, so reserved characters in a user name or password
    // cannot split the fields.
    p.corpo = f.toString(QUrl::FullyEncoded).toUtf8();
    return p;
}

class ConsoleWebTeste : public ::testing::TestWithParam<MotorBanco>, public BaseWeb {
protected:
    // The skip or failure raised inside preparaOuPula returns only from that method, so its
    // outcome has to be checked here before the console is built on an unprepared database.
    void SetUp() override {
        preparaOuPula(GetParam());
        if (IsSkipped() || HasFatalFailure())
            return;
        console = std::make_unique<ConsoleWeb>(c.db, configTeste());
    }
    // Logs in through the handler itself and returns only the "name=value" part of Set-Cookie. The
    // attributes after the first semicolon are instructions to the browser and are not sent back
    // in a request.
    QByteArray entra() {
        const RespostaWeb r = console->atende(entrada(QStringLiteral("admin"), Senha));
        EXPECT_EQ(r.status, 303);
        const QByteArray cookie = cabecalho(r, "Set-Cookie");
        return cookie.left(cookie.indexOf(';'));
    }
    // Logs in on first use and keeps the session in sessao. A test that replaces console must
    // clear sessao first, so that the next call logs in to the new one.
    RespostaWeb pede(const QString& alvo) {
        if (sessao.isEmpty())
            sessao = entra();
        return console->atende(pedido(alvo, sessao));
    }
    // A body that is not a JSON object comes back as an empty object, so the caller's own checks
    // fail as well instead of crashing.
    QJsonObject json(const QString& alvo) {
        const RespostaWeb r = pede(alvo);
        EXPECT_EQ(r.status, 200) << alvo.toStdString() << ": " << r.corpo.toStdString();
        return QJsonDocument::fromJson(r.corpo).object();
    }
    // Gives the day three calls worth 1.5 + 2.25 + 0 = 3.75, and the month four worth 4.05. The
    // type 57 is an incoming call of class LOC, since grava sends types from 50 up to LIGREC and
    // the class is looked up at 57 - 50 = 7.
    void gravaDia() {
        grava(chamada(QStringLiteral("200"), QStringLiteral("4832221234"), 1, 1.5));
        grava(chamada(QStringLiteral("201"), QStringLiteral("4899990000"), 3, 2.25));
        grava(chamada(QStringLiteral("200"), QStringLiteral("4833334444"), 57, 0));
        Chamada ontem = chamada(QStringLiteral("201"), QStringLiteral("4832225555"), 7, 0.3);
        // Being of another day than DiaTeste, this call goes to the archive only; grava leaves it
        // out of LIGTMP.
        ontem.data = DiaTeste.addDays(-1);
        grava(ontem);
    }
    std::unique_ptr<ConsoleWeb> console;
    QByteArray sessao;
};

// Tries each address three times: with no cookie, with an invented one, and with a real session.
// Without a session the pages redirect to the login, while the API, metrics, CSV and SVG addresses
// answer 401, which a program can recognise.
TEST_P(ConsoleWebTeste, aRequestWithoutASessionIsRefusedAndALoginOpensEveryPage) {
    gravaDia();
    struct Caso {
        const char* alvo;
        int semSessao;
    } casos[] = {{"/", 303},
                 {"/hoje", 303},
                 {"/ramais", 303},
                 {"/destinos", 303},
                 {"/codigos", 303},
                 {"/graficos", 303},
                 {"/estado", 303},
                 {"/api/hoje", 401},
                 {"/api/mes?por=ramal", 401},
                 {"/api/ramais", 401},
                 {"/api/graficos", 401},
                 {"/api/estado", 401},
                 {"/metrics", 401},
                 {"/csv/hoje", 401},
                 {"/csv/mes?por=ramal", 401},
                 {"/graficos/hora.svg", 401},
                 {"/graficos/dia.svg", 401}};
    for (const Caso& k : casos) {
        const RespostaWeb sem = console->atende(pedido(QLatin1String(k.alvo)));
        EXPECT_EQ(sem.status, k.semSessao) << k.alvo;
        // The number belongs to a stored call, so finding it here would mean that a refusal
        // carried data.
        EXPECT_FALSE(sem.corpo.contains("4832221234")) << k.alvo;
        const RespostaWeb forjada = console->atende(pedido(QLatin1String(k.alvo), "kolvane_sessao=0123abcd"));
        EXPECT_EQ(forjada.status, k.semSessao) << k.alvo;
        const RespostaWeb com = pede(QLatin1String(k.alvo));
        // The root redirects even with a session, so its status alone does not tell the two
        // situations apart.
        EXPECT_EQ(com.status, QLatin1String(k.alvo) == QLatin1String("/") ? 303 : 200) << k.alvo;
    }
    // The cookie cannot be read by scripts nor sent by other sites.
    const QByteArray cookie =
        cabecalho(console->atende(entrada(QStringLiteral("admin"), Senha)), "Set-Cookie");
    EXPECT_TRUE(cookie.contains("; HttpOnly"));
    EXPECT_TRUE(cookie.contains("; SameSite=Strict"));
    EXPECT_TRUE(cookie.contains("; Path=/"));
    // Leaving ends the session.
    PedidoWeb sair = pedido(QStringLiteral("/sair"), sessao);
    // Leaving is a POST, and the old cookie is tried again afterwards: the console itself has to
    // forget the session, since a client may go on sending the cookie.
    sair.metodo = "POST";
    EXPECT_EQ(console->atende(sair).status, 303);
    EXPECT_EQ(console->atende(pedido(QStringLiteral("/api/hoje"), sessao)).status, 401);
    // An idle session ends by itself.
    sessao = entra();
    // The test's clock moves 31 minutes at once, with no waiting and no request in between that
    // could renew the session.
    pasta.relogio.avanca(31 * 60 * 1000);
    EXPECT_EQ(console->atende(pedido(QStringLiteral("/api/hoje"), sessao)).status, 401);
}

TEST_P(ConsoleWebTeste, wrongPasswordsLockTheAddressOutAndBasicCredentialsServeMachines) {
    // Stops one failure short of the limit. The next attempt, a wrong user name with the right
    // password, is the last one allowed, which proves that unknown users count towards the lock
    // too.
    for (int i = 0; i < web::FalhasAteBloqueio - 1; ++i)
        EXPECT_EQ(console->atende(entrada(QStringLiteral("admin"), QStringLiteral("errada"))).status, 401);
    EXPECT_EQ(console->atende(entrada(QStringLiteral("outro"), Senha)).status, 401);
    // Locked now: even the right password is refused, from this address only.
    const RespostaWeb bloqueada = console->atende(entrada(QStringLiteral("admin"), Senha));
    // The status differs from the 401 of a wrong password, and Retry-After tells the client that
    // waiting will help.
    EXPECT_EQ(bloqueada.status, 429);
    EXPECT_FALSE(cabecalho(bloqueada, "Retry-After").isEmpty());
    PedidoWeb outro = entrada(QStringLiteral("admin"), Senha);
    // The failures are counted by peer address, so a login from another permitted address goes
    // through during the lock.
    outro.origem = QHostAddress(QStringLiteral("::1"));
    EXPECT_EQ(console->atende(outro).status, 303);
    // One second past the lock, to stay clear of the exact boundary.
    pasta.relogio.avanca(web::MinutosBloqueio * 60 * 1000 + 1000);
    EXPECT_EQ(console->atende(entrada(QStringLiteral("admin"), Senha)).status, 303);

    PedidoWeb metricas = pedido(QStringLiteral("/metrics"));
    // No cookie is sent, so the answer rests on the Basic credentials alone: "admin:" and the
    // password, in base64.
    metricas.cabecalhos.insert("authorization", "Basic " + QByteArray("admin:" + Senha.toUtf8()).toBase64());
    const RespostaWeb m = console->atende(metricas);
    EXPECT_EQ(m.status, 200);
    EXPECT_TRUE(m.corpo.contains("# TYPE kolvane_enlace_ativo gauge"));
    metricas.cabecalhos.insert("authorization", "Basic " + QByteArray("admin:nada").toBase64());
    EXPECT_EQ(console->atende(metricas).status, 401);

    // Without a password set nobody gets in.
    web::ConfigWeb semSenha = configTeste();
    // An empty hash means that no password was configured. The empty password sent below must not
    // match it, and the answer is 503 rather than 401.
    semSenha.senha.clear();
    ConsoleWeb fechado(c.db, semSenha);
    EXPECT_EQ(fechado.atende(entrada(QStringLiteral("admin"), QString())).status, 503);
}

// The peer address is judged before anything else: even the login page and the style sheet, which
// need no session, answer 403 to these addresses.
TEST_P(ConsoleWebTeste, aPeerOutsideTheAllowListIsRefusedEvenWithASession) {
    gravaDia();
    sessao = entra();
    for (const char* origem : {"192.0.2.7", "10.1.2.3", "2001:db8::1"}) {
        for (const char* alvo : {"/hoje", "/api/hoje", "/login", "/estilo.css", "/metrics"}) {
            PedidoWeb p = pedido(QLatin1String(alvo), sessao);
            p.origem = QHostAddress(QLatin1String(origem));
            const RespostaWeb r = console->atende(p);
            EXPECT_EQ(r.status, 403) << origem << alvo;
            EXPECT_FALSE(r.corpo.contains("4832221234"));
        }
    }
    web::ConfigWeb rede = configTeste();
    rede.clientesPermitidos = QStringLiteral("10.0.0.0/8; 192.0.2.7");
    ConsoleWeb aberto(c.db, rede);
    EXPECT_TRUE(aberto.permitido(QHostAddress(QStringLiteral("10.1.2.3"))));
    EXPECT_TRUE(aberto.permitido(QHostAddress(QStringLiteral("::ffff:192.0.2.7"))));
    EXPECT_FALSE(aberto.permitido(QHostAddress(QStringLiteral("127.0.0.1"))));
}

TEST_P(ConsoleWebTeste, theTotalsOfEveryAnswerAreTheStoredRows) {
    gravaDia();
    const QJsonObject hoje = json(QStringLiteral("/api/hoje"));
    // Yesterday's call is in the archive but not in the day, hence 3 here and 4 in the month.
    EXPECT_EQ(hoje.value(QStringLiteral("quantidade")).toInt(), 3);
    // Compared with a sum taken straight from the table. Half a cent of tolerance absorbs
    // floating-point rounding but not a missing cent.
    EXPECT_NEAR(hoje.value(QStringLiteral("valor")).toDouble(), somaLigTmp(), 0.005);
    EXPECT_EQ(hoje.value(QStringLiteral("ligacoes")).toArray().size(), 3);
    const QJsonObject ramais = json(QStringLiteral("/api/ramais?mes=12/2026"));
    double soma = 0;
    int n = 0;
    // Adding up the groups shows that each archived call is in exactly one of them: four calls,
    // counting the incoming one of value 0.
    for (const QJsonValue g : ramais.value(QStringLiteral("grupos")).toArray()) {
        soma += g.toObject().value(QStringLiteral("valor")).toDouble();
        n += g.toObject().value(QStringLiteral("ligacoes")).toInt();
    }
    EXPECT_NEAR(soma, 1.5 + 2.25 + 0.3, 0.005);
    EXPECT_EQ(n, 4);
    // The page and its CSV carry the same total.
    const RespostaWeb pagina = pede(QStringLiteral("/hoje"));
    EXPECT_TRUE(pagina.corpo.contains("<span id=\"valor\">3,75</span>"));
    EXPECT_TRUE(pede(QStringLiteral("/csv/hoje")).corpo.contains("Total;;;;;;3;;;;;3,75"));
    // Extension 200 has an outgoing call of 1.50 and an incoming one of 0. The direction filter
    // drops the second and the extension filter drops 201, so the total line must follow both
    // filters.
    const RespostaWeb filtrada = pede(QStringLiteral("/csv/hoje?ramal=200&direcao=saida"));
    EXPECT_TRUE(filtrada.corpo.contains("Total;;;;;;1;;;;;1,50")) << filtrada.corpo.toStdString();
    // The date in the file name is the day set on the test's clock, not that of the machine.
    EXPECT_EQ(cabecalho(filtrada, "Content-Disposition"), "attachment; filename=\"hoje-2026-12-18.csv\"");
}

TEST_P(ConsoleWebTeste, aCallStoredByTheCollectorIsInTheNextPollThoughTheLastOneWasTheSame) {
    gravaDia();
    // The console's own connection, as in its own process.
    BancoDados leitor;
    // The same databases and schemas through separate connections, so the polls see only what the
    // collector's connection has really committed.
    for (Base b : {Base::Dados, Base::Bilhetes})
        ASSERT_TRUE(leitor.conecta(b, cfg));
    ConsoleWeb proprio(leitor, configTeste());
    const RespostaWeb entrou = proprio.atende(entrada(QStringLiteral("admin"), Senha));
    const QByteArray cookie = cabecalho(entrou, "Set-Cookie");
    const QByteArray s = cookie.left(cookie.indexOf(';'));
    // Asks for the calls after the given sequence; 0 brings the whole day.
    const auto poll = [&](qint64 depois) {
        const RespostaWeb r = proprio.atende(pedido(QStringLiteral("/api/hoje?depois=%1").arg(depois), s));
        EXPECT_EQ(r.status, 200);
        return QJsonDocument::fromJson(r.corpo).object();
    };
    const QJsonObject antes = poll(0);
    const qint64 ultima = antes.value(QStringLiteral("ultimaSequencia")).toInteger();
    // The same poll is made twice with nothing new, so that if an answer were kept and reused, it
    // would be in use when the next call is stored.
    EXPECT_EQ(poll(ultima).value(QStringLiteral("ligacoes")).toArray().size(), 0);
    EXPECT_EQ(poll(ultima).value(QStringLiteral("ligacoes")).toArray().size(), 0);
    grava(chamada(QStringLiteral("202"), QStringLiteral("4832217777"), 1, 0.9));
    const QJsonObject depois = poll(ultima);
    ASSERT_EQ(depois.value(QStringLiteral("ligacoes")).toArray().size(), 1);
    // The list carries only the new call, but quantity and value still cover the whole day: 3 + 1
    // = 4 calls.
    EXPECT_EQ(depois.value(QStringLiteral("quantidade")).toInt(),
              antes.value(QStringLiteral("quantidade")).toInt() + 1);
    EXPECT_NEAR(depois.value(QStringLiteral("valor")).toDouble(), somaLigTmp(), 0.005);
}

TEST_P(ConsoleWebTeste, aSecretNumberNeverAppearsInAnyAnswer) {
    extraTarvel = QStringLiteral("[Sigilo]\nRelatorios=1\n");
    // extraTarvel takes effect only when the file is written again, because prepara wrote
    // TARVEL.INI in SetUp.
    pasta.escreve(QStringLiteral("TARVEL.INI"), tarvel().toUtf8());
    // The row makes secret the number that gravaDia dials from extension 201.
    ASSERT_TRUE(
        c.db.executa(Base::Dados, QStringLiteral("INSERT INTO generica VALUES ('2', '4899990000', '1')")));
    gravaDia();
    for (const char* alvo :
         {"/hoje", "/api/hoje", "/csv/hoje", "/hoje?ramal=201", "/destinos", "/api/mes?por=destino",
          "/csv/mes?por=destino", "/api/mes?por=ramal", "/ramais", "/codigos", "/estado", "/api/estado",
          "/metrics", "/api/graficos", "/graficos/hora.svg"}) {
        const RespostaWeb r = pede(QLatin1String(alvo));
        EXPECT_EQ(r.status, 200) << alvo;
        // Lists, groupings, filters, charts and metrics are all tried, because each one builds its
        // text from the same calls and could let the number through on its own.
        EXPECT_FALSE(r.corpo.contains("4899990000")) << alvo;
    }
    // The mask is ten asterisks for a ten-digit number. The other number must still appear, which
    // shows that only the secret one is hidden and that the answers are not simply empty.
    EXPECT_TRUE(pede(QStringLiteral("/api/hoje")).corpo.contains("\"numero\":\"**********\""));
    EXPECT_TRUE(pede(QStringLiteral("/api/hoje")).corpo.contains("4832221234"));
}

TEST_P(ConsoleWebTeste, badQueryParametersAreRefusedOneByOne) {
    gravaDia();
    // Accepted values stand among the refused ones to show that the value is at fault, not the
    // parameter: limite=1 passes while 0 and 5001 do not, and mes=12/2026 passes while 13/2026,
    // 1/2026 and 12/26 do not. Repeated and unknown parameters are refused rather than ignored.
    struct Caso {
        const char* alvo;
        int status;
    } casos[] = {
        {"/api/hoje?ramal=200", 200},
        {"/api/hoje?ramal=abc", 400},
        {"/api/hoje?ramal=123456", 400},
        {"/api/hoje?ramal=200%27%20OR%201%3D1--", 400},
        {"/api/hoje?ramal=%00", 400},
        {"/api/hoje?ramal=200&ramal=201", 400},
        {"/api/hoje?classe=ddd", 200},
        {"/api/hoje?classe=XYZ", 400},
        {"/api/hoje?direcao=saida", 200},
        {"/api/hoje?direcao=para-cima", 400},
        {"/api/hoje?depois=2", 200},
        {"/api/hoje?depois=-1", 400},
        {"/api/hoje?depois=1e3", 400},
        {"/api/hoje?depois=9999999999999", 400},
        {"/api/hoje?limite=1", 200},
        {"/api/hoje?limite=0", 400},
        {"/api/hoje?limite=5001", 400},
        {"/api/hoje?desconhecido=1", 400},
        {"/api/hoje?ramal=1111111111111111111111111111111111111", 400},
        {"/hoje?classe=%3Cscript%3E", 400},
        {"/api/mes?por=ramal&mes=12/2026", 200},
        {"/api/mes?por=ramal&mes=13/2026", 400},
        {"/api/mes?por=ramal&mes=00/2026", 400},
        {"/api/mes?por=ramal&mes=1/2026", 400},
        {"/api/mes?por=ramal&mes=12/26", 400},
        {"/api/mes?por=ramal&mes=12/0001", 400},
        {"/api/mes?por=ramal&mes=12-2026", 400},
        {"/api/mes?por=nada", 400},
        {"/api/mes", 400},
        {"/api/ramais?por=destino", 400},
        {"/csv/mes?por=classe&mes=11/2026", 200},
        {"/api/graficos?x=1", 400},
        {"/api/inexistente", 404},
        {"/nada", 404},
    };
    for (const Caso& k : casos) {
        const RespostaWeb r = pede(QLatin1String(k.alvo));
        EXPECT_EQ(r.status, k.status) << k.alvo << ": " << r.corpo.toStdString();
        // One case sends an encoded script tag as the class; an error page may quote the value
        // only in escaped form.
        EXPECT_FALSE(r.corpo.contains("<script>")) << k.alvo;
        // API callers read JSON, so a refusal there must be an object with "erro"; the HTML pages
        // are exempt.
        if (k.status == 400 && QByteArray(k.alvo).startsWith("/api/")) {
            EXPECT_TRUE(QJsonDocument::fromJson(r.corpo).object().contains(QStringLiteral("erro"))) << k.alvo;
        }
    }
    // The console only reads.
    for (const char* metodo : {"POST", "PUT", "DELETE"}) {
        // The session is valid here, set by the calls to pede above, so the 405 is due to the
        // method and not to a missing login.
        PedidoWeb p = pedido(QStringLiteral("/api/hoje"), sessao);
        p.metodo = metodo;
        EXPECT_EQ(console->atende(p).status, 405) << metodo;
    }
}

TEST_P(ConsoleWebTeste, statusPageAndMetricsSayWhatTheStatusFileSays) {
    gravaDia();
    EstadoColetor e;
    // The test's own process number, which is sure to name a running process.
    e.pid = QCoreApplication::applicationPid();
    e.gravado = Agora();
    e.enlaceAtivo = true;
    e.modelo = QStringLiteral("Jalde 1 ou Jalde 2");
    e.modeloPABX = 14;
    e.porta = QStringLiteral("/dev/ttyS0");
    // The metrics below expect an age of exactly 90 seconds, which holds because the test's clock
    // moves only when told to.
    e.ultimoBilhete = Agora().addSecs(-90);
    e.ultimoRamal = QStringLiteral("200");
    e.linhasRecuperacao = 3;
    e.pendentesLigTmp = 2;
    e.filaIntegracao = 7;
    QString erro;
    ASSERT_TRUE(GravaEstado(ArquivoEstado(), e, &erro)) << erro.toStdString();
    // A second site of the same server, whose collector cannot load its tariffs.
    EstadoColetor filial = e;
    filial.modelo = QStringLiteral("Modelo da filial");
    filial.filaIntegracao = 0;
    // This failure is what turns kolvane_tarifas_carregadas to 0 for the branch and its situation
    // to "coletando com falhas".
    filial.falhas.insert(QStringLiteral("Tarifas"), QStringLiteral("tabela prefixo ilegível"));
    ASSERT_TRUE(QDir().mkpath(pasta.caminho(QStringLiteral("filial/DADOS"))));
    ASSERT_TRUE(GravaEstado(pasta.caminho(QStringLiteral("filial/DADOS/ESTADO.TXT")), filial, &erro))
        << erro.toStdString();
    web::ConfigWeb cfgSitios = configTeste();
    cfgSitios.sitios << pasta.caminho(QStringLiteral("filial"));
    // The list of sites is part of the configuration, so a new console is needed, and with it a
    // new login.
    console = std::make_unique<ConsoleWeb>(c.db, cfgSitios);
    sessao.clear();

    // A site is labelled with the name of its folder. The head office's is a temporary folder, so
    // the label has to be worked out at run time.
    const QByteArray sede = QFileInfo(pasta.caminho()).fileName().toUtf8();
    const QByteArray m = pede(QStringLiteral("/metrics")).corpo;
    // On one PostgreSQL the day's counts are per site too (this branch has no TARVEL.INI: none of its own).
    const QByteArray dia = GetParam() == MotorBanco::PostgreSQL
                               ? "kolvane_ligacoes_hoje{sitio=\"" + sede + "\","
                               : QByteArray("kolvane_ligacoes_hoje{");
    // The first three lines are the calls of gravaDia by class and direction: type 1 is DDD out, 3
    // is CCN out and 57 is LOC in. The rest mirror the two status files.
    for (const QByteArray& linha :
         {dia + "classe=\"DDD\",direcao=\"saida\"} 1", dia + "classe=\"CCN\",direcao=\"saida\"} 1",
          dia + "classe=\"LOC\",direcao=\"entrada\"} 1", "kolvane_enlace_ativo{sitio=\"" + sede + "\"} 1",
          "kolvane_ultimo_bilhete_idade_segundos{sitio=\"" + sede + "\"} 90",
          "kolvane_linhas_recuperacao{sitio=\"" + sede + "\"} 3",
          "kolvane_ligtmp_pendentes{sitio=\"" + sede + "\"} 2",
          "kolvane_fila_integracao{sitio=\"" + sede + "\"} 7",
          "kolvane_tarifas_carregadas{sitio=\"" + sede + "\"} 1",
          QByteArray("kolvane_fila_integracao{sitio=\"filial\"} 0"),
          QByteArray("kolvane_tarifas_carregadas{sitio=\"filial\"} 0"),
          QByteArray("kolvane_coletor_situacao{sitio=\"filial\"} 1"),
          QByteArray("kolvane_banco_acessivel 1")})
        EXPECT_TRUE(m.contains(linha)) << linha.toStdString() << "\n" << m.toStdString();
    const QJsonObject estado = json(QStringLiteral("/api/estado"));
    // The fields at the top level are those of the console's own folder: 14 and 7, not the
    // branch's queue of 0. The list under "sitios" holds the head office first and the branch
    // second.
    EXPECT_EQ(estado.value(QStringLiteral("modeloPABX")).toInt(), 14);
    EXPECT_EQ(estado.value(QStringLiteral("filaIntegracao")).toInt(), 7);
    const QJsonArray sitios = estado.value(QStringLiteral("sitios")).toArray();
    ASSERT_EQ(sitios.size(), 2);
    EXPECT_EQ(sitios[1].toObject().value(QStringLiteral("sitio")).toString(), QStringLiteral("filial"));
    EXPECT_EQ(sitios[1].toObject().value(QStringLiteral("situacao")).toString(),
              QStringLiteral("coletando com falhas"));
    const QByteArray pagina = pede(QStringLiteral("/estado")).corpo;
    EXPECT_TRUE(pagina.contains("Jalde 1 ou Jalde 2 (modelo 14)"));
    EXPECT_TRUE(pagina.contains("<h2>filial</h2>"));
    EXPECT_TRUE(pagina.contains("tabela prefixo ilegível"));
}

// Runs each test once per engine, with the engine's name as suffix. The PostgreSQL runs are
// skipped when KOLVANE_TEST_PG is not set.
INSTANTIATE_TEST_SUITE_P(Motores, ConsoleWebTeste,
                         ::testing::Values(MotorBanco::SQLite, MotorBanco::PostgreSQL), nomeMotor);

// Several sites of one PostgreSQL: a branch folder beside the console's, with its own LIGTMP schema and
// the shared archive.
class SitiosWebTeste : public ::testing::Test, public BaseWeb {
protected:
    void SetUp() override {
        QString motivo;
        if (conexaoPostgresTeste().isEmpty())
            GTEST_SKIP() << "KOLVANE_TEST_PG não definido";
        ASSERT_TRUE(prepara(MotorBanco::PostgreSQL, &motivo)) << motivo.toStdString();
        // Copied after prepara, which fills in the schema names of this test. Only the data schema
        // is then changed, so the two sites share one archive but have separate LIGTMP and
        // generica tables.
        cfgFilial = cfg;
        cfgFilial.esquemaDados = cfg.esquemaDados + QStringLiteral("_filial");
        {
            // prepara clears only its own two schemas, so what an earlier run left in the branch's
            // schema is dropped here, before the branch connects. The braces end the query first.
            QSqlQuery q(c.db.conexao(Base::Dados));
            q.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(cfgFilial.esquemaDados));
        }
        for (Base b : {Base::Dados, Base::Bilhetes})
            ASSERT_TRUE(filial.db.conecta(b, cfgFilial, &motivo)) << motivo.toStdString();
        ASSERT_TRUE(aplicaEsquemas(filial.db, QStringLiteral(KOLVANE_SOURCE_DIR "/db"), &motivo))
            << motivo.toStdString();
        VerificaLigTmp(filial);
        ASSERT_TRUE(QDir().mkpath(pasta.caminho(QStringLiteral("filial/DADOS"))));
        escreveFilial(cfgFilial.esquemaDados);
    }
    // Writes the settings file of a site's folder. The schema name is a parameter so that a test
    // can give a malformed one or one that another folder already uses. Secrecy is switched on
    // here, while the head office's own file has no such section.
    void escreveFilial(const QString& esquemaDados, const QString& pastaFilial = QStringLiteral("filial")) {
        pasta.escreve(pastaFilial + QStringLiteral("/TARVEL.INI"),
                      QStringLiteral("[Sigilo]\nRelatorios=1\n[BancoDados]\nTipo=postgresql\nConexao=%1\n"
                                     "EsquemaDados=%2\nEsquemaBilhetes=%3\n")
                          .arg(cfg.conexao, esquemaDados, cfg.esquemaBilhetes)
                          .toUtf8());
    }
    // Opens a console over the given folders and logs in at once, because a session from an
    // earlier console is of no use in the new one. The names are relative to the temporary folder.
    void abre(const QStringList& sitios) {
        web::ConfigWeb w = configTeste();
        for (const QString& s : sitios)
            w.sitios << pasta.caminho(s);
        console = std::make_unique<ConsoleWeb>(c.db, w);
        const RespostaWeb r = console->atende(entrada(QStringLiteral("admin"), Senha));
        ASSERT_EQ(r.status, 303);
        sessao = cabecalho(r, "Set-Cookie");
        sessao = sessao.left(sessao.indexOf(';'));
    }
    RespostaWeb pede(const QString& alvo) { return console->atende(pedido(alvo, sessao)); }
    QJsonObject json(const QString& alvo) {
        const RespostaWeb r = pede(alvo);
        EXPECT_EQ(r.status, 200) << alvo.toStdString() << ": " << r.corpo.toStdString();
        return QJsonDocument::fromJson(r.corpo).object();
    }
    // Works on a copy; the hour is what decides the order of the day's list across sites.
    static Chamada as(Chamada ch, const char* hora) {
        ch.hora = QLatin1String(hora);
        return ch;
    }
    // The branch's counterpart of somaLigTmp, with the same rule: an empty table gives 0 and a
    // query without a row gives -1.
    double somaLigTmpFilial() {
        QSqlQuery q = filial.db.consulta(Base::Dados, QStringLiteral("SELECT SUM(VALOR) FROM LIGTMP"));
        return q.next() ? q.value(0).toDouble() : -1;
    }
    ConfigBanco cfgFilial;
    Coletor filial;
    std::unique_ptr<ConsoleWeb> console;
    QByteArray sessao;
};

TEST_F(SitiosWebTeste, everySitesDayIsShownEachCallOnceWithItsSiteAndItsOwnSecrecy) {
    // A number secret at the branch only: the branch's own lists mask it, the head office's do not know it.
    ASSERT_TRUE(filial.db.executa(Base::Dados,
                                  QStringLiteral("INSERT INTO generica VALUES ('2', '4899997777', '1')")));
    // The hours are interleaved on purpose. Newest first gives 301 (09:30), 201 (09:20), 300
    // (09:10) and 200 (09:00), an order that cannot come from listing one site after the other.
    grava(as(chamada(QStringLiteral("200"), QStringLiteral("4832221234"), 1, 1.5), "09:00:00"));
    grava(as(chamada(QStringLiteral("201"), QStringLiteral("4899990000"), 3, 2.25), "09:20:00"));
    grava(as(chamada(QStringLiteral("300"), QStringLiteral("4833001111"), 1, 4.0), "09:10:00"), &filial);
    grava(as(chamada(QStringLiteral("301"), QStringLiteral("4899997777"), 7, 0.5), "09:30:00"), &filial);
    abre({QStringLiteral("filial")});
    const QString sede = QFileInfo(pasta.caminho()).fileName();

    const QJsonObject d = json(QStringLiteral("/api/hoje"));
    EXPECT_EQ(d.value(QStringLiteral("quantidade")).toInt(), 4);
    // Both tables summed: 1.5 + 2.25 at the head office and 4.0 + 0.5 at the branch, 8.25 in all.
    EXPECT_NEAR(d.value(QStringLiteral("valor")).toDouble(), somaLigTmp() + somaLigTmpFilial(), 0.005);
    // Newest first across the sites, each site's call once and named by its folder.
    struct Esperada {
        const char* ramal;
        bool daFilial;
    } esperadas[] = {{"301", true}, {"201", false}, {"300", true}, {"200", false}};
    const QJsonArray ligacoes = d.value(QStringLiteral("ligacoes")).toArray();
    // Must be an ASSERT, since the loop below reads four positions.
    ASSERT_EQ(ligacoes.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QJsonObject l = ligacoes[i].toObject();
        EXPECT_EQ(l.value(QStringLiteral("ramal")).toString(), QLatin1String(esperadas[i].ramal)) << i;
        EXPECT_EQ(l.value(QStringLiteral("sitio")).toString(),
                  esperadas[i].daFilial ? QStringLiteral("filial") : sede)
            << i;
    }
    EXPECT_EQ(d.value(QStringLiteral("sitios")).toArray().size(), 2);

    // The site filter takes one site's calls and totals.
    const QJsonObject so = json(QStringLiteral("/api/hoje?sitio=filial"));
    EXPECT_EQ(so.value(QStringLiteral("quantidade")).toInt(), 2);
    EXPECT_NEAR(so.value(QStringLiteral("valor")).toDouble(), somaLigTmpFilial(), 0.005);
    for (const QJsonValue& l : so.value(QStringLiteral("ligacoes")).toArray())
        EXPECT_EQ(l.toObject().value(QStringLiteral("sitio")).toString(), QStringLiteral("filial"));

    // A poll brings the new call of either site once, and the next poll nothing.
    const QString cursor = d.value(QStringLiteral("depois")).toString();
    grava(as(chamada(QStringLiteral("302"), QStringLiteral("4833003333"), 1, 1.0), "09:40:00"), &filial);
    // As the page's script sends it, the comma encoded.
    const QJsonObject nova =
        json(QStringLiteral("/api/hoje?depois=") + QString::fromLatin1(QUrl::toPercentEncoding(cursor)));
    const QJsonArray novas = nova.value(QStringLiteral("ligacoes")).toArray();
    ASSERT_EQ(novas.size(), 1);
    EXPECT_EQ(novas[0].toObject().value(QStringLiteral("ramal")).toString(), QStringLiteral("302"));
    EXPECT_EQ(novas[0].toObject().value(QStringLiteral("sitio")).toString(), QStringLiteral("filial"));
    EXPECT_FALSE(nova.value(QStringLiteral("reinicio")).toBool());
    // Here the comma goes unencoded; both spellings have to be read alike.
    const QJsonObject nada =
        json(QStringLiteral("/api/hoje?depois=") + nova.value(QStringLiteral("depois")).toString());
    EXPECT_EQ(nada.value(QStringLiteral("ligacoes")).toArray().size(), 0);
    // The list is empty, yet the count still covers the whole day: the four first calls and the
    // new one.
    EXPECT_EQ(nada.value(QStringLiteral("quantidade")).toInt(), 5);

    // The page, its CSV and the API: the site column, and no secret number of either site.
    const QByteArray pagina = pede(QStringLiteral("/hoje")).corpo;
    EXPECT_TRUE(pagina.contains("<th>Sítio</th>"));
    EXPECT_TRUE(pagina.contains("<option value=\"filial\">filial</option>"));
    EXPECT_TRUE(pagina.contains("data-sitios=\"1\""));
    const QByteArray csv = pede(QStringLiteral("/csv/hoje")).corpo;
    EXPECT_TRUE(csv.startsWith("Sítio;Seq.;"));
    // One line for each branch call, 300, 301 and 302, each starting with the site's name.
    EXPECT_EQ(csv.count("\r\nfilial;"), 3);
    // The addresses include /destinos, which groups calls by destination, and the view filtered to
    // the branch, where the masking must hold just the same.
    for (const QString& alvo :
         {QStringLiteral("/hoje"), QStringLiteral("/api/hoje"), QStringLiteral("/csv/hoje"),
          QStringLiteral("/api/hoje?sitio=filial"), QStringLiteral("/destinos")}) {
        const RespostaWeb r = pede(alvo);
        EXPECT_EQ(r.status, 200) << alvo.toStdString();
        EXPECT_FALSE(r.corpo.contains("4899997777")) << alvo.toStdString();
    }
    // The head office does not keep the branch's secret: its own call to that number is shown.
    EXPECT_TRUE(pede(QStringLiteral("/api/hoje")).corpo.contains("4899990000"));

    // Each site's day in the metrics, under its label.
    const QByteArray m = pede(QStringLiteral("/metrics")).corpo;
    // The branch has two DDD calls, from 300 and 302, and one LOC call, from 301.
    for (const QByteArray& linha :
         {"kolvane_ligacoes_hoje{sitio=\"" + sede.toUtf8() + "\",classe=\"DDD\",direcao=\"saida\"} 1",
          "kolvane_ligacoes_hoje{sitio=\"" + sede.toUtf8() + "\",classe=\"CCN\",direcao=\"saida\"} 1",
          QByteArray("kolvane_ligacoes_hoje{sitio=\"filial\",classe=\"DDD\",direcao=\"saida\"} 2"),
          QByteArray("kolvane_ligacoes_hoje{sitio=\"filial\",classe=\"LOC\",direcao=\"saida\"} 1"),
          QByteArray("kolvane_banco_acessivel 1")})
        EXPECT_TRUE(m.contains(linha)) << linha.toStdString() << "\n" << m.toStdString();
    // A series without the site label beside the labelled ones would count the same calls twice
    // when summed.
    EXPECT_FALSE(m.contains("kolvane_ligacoes_hoje{classe="));

    // The month is the shared archive, and says so.
    const QJsonObject mes = json(QStringLiteral("/api/mes?por=ramal"));
    EXPECT_TRUE(mes.value(QStringLiteral("todosOsSitios")).toBool());
    // The archive is one for both sites, so the month holds all five calls although they were
    // stored through two collectors.
    EXPECT_EQ(mes.value(QStringLiteral("total")).toObject().value(QStringLiteral("ligacoes")).toInt(), 5);
    EXPECT_TRUE(pede(QStringLiteral("/ramais")).corpo.contains("arquivo compartilhado de todos os sítios"));

    // Bad site parameters, each refused.
    for (const char* alvo : {"/api/hoje?sitio=outra", "/api/hoje?depois=3", "/api/hoje?depois=1,x",
                             "/api/hoje?depois=1,2,3", "/api/hoje?sitio=filial&sitio=filial"})
        EXPECT_EQ(pede(QLatin1String(alvo)).status, 400) << alvo;
}

TEST_F(SitiosWebTeste, aSchemaNameThatIsNotAPlainIdentifierNeverReachesTheSql) {
    struct Caso {
        const char* nome;
        const char* citado; // empty: refused
    } casos[] = {{"dados_Filial1", "\"dados_filial1\""},
                 {"_d", "\"_d\""},
                 {"dados\"; DROP SCHEMA bilhetes CASCADE; --", ""},
                 {"dados'x", ""},
                 {"dados filial", ""},
                 {"1dados", ""},
                 {"dados.ligtmp", ""},
                 {"", ""}};
    // An accepted name comes back in lower case and between double quotes, ready to be put into
    // the SQL. A refused one comes back empty, and callers must take that as "do not query".
    for (const Caso& k : casos)
        EXPECT_EQ(EsquemaCitado(QString::fromUtf8(k.nome)), QString::fromUtf8(k.citado)) << k.nome;
    // PostgreSQL keeps at most 63 bytes of an identifier and cuts the rest, so a longer name could
    // end up meaning another schema. 63 letters plus the two quotes make 65 characters; 64 letters
    // are refused.
    EXPECT_EQ(EsquemaCitado(QString(63, u'a')).size(), 65);
    EXPECT_TRUE(EsquemaCitado(QString(64, u'a')).isEmpty());

    // A branch whose EsquemaDados carries a quote aimed at the head office's day, and one with no
    // TARVEL.INI: both are named on the page, the others are read, nothing is dropped.
    grava(chamada(QStringLiteral("200"), QStringLiteral("4832221234"), 1, 1.5));
    grava(chamada(QStringLiteral("300"), QStringLiteral("4833001111"), 1, 4.0), &filial);
    ASSERT_TRUE(QDir().mkpath(pasta.caminho(QStringLiteral("injetada"))));
    escreveFilial(cfg.esquemaDados + QStringLiteral("\".ligtmp; DROP TABLE ") + cfg.esquemaDados +
                      QStringLiteral(".ligtmp; --"),
                  QStringLiteral("injetada"));
    // The folder "ausente" is never created. The sites that cannot be read are reported in the
    // order given here, which the checks on naoLidos rely on.
    abre({QStringLiteral("injetada"), QStringLiteral("ausente"), QStringLiteral("filial")});
    const QJsonObject d = json(QStringLiteral("/api/hoje"));
    // One call of the head office and one of the branch: the two unreadable sites do not stop the
    // others from being counted.
    EXPECT_EQ(d.value(QStringLiteral("quantidade")).toInt(), 2);
    const QJsonArray naoLidos = d.value(QStringLiteral("naoLidos")).toArray();
    ASSERT_EQ(naoLidos.size(), 2);
    EXPECT_TRUE(naoLidos[0].toString().contains(QLatin1String("injetada")));
    EXPECT_TRUE(naoLidos[1].toString().contains(QLatin1String("ausente")));
    EXPECT_TRUE(pede(QStringLiteral("/hoje")).corpo.contains("Sítio injetada fora de"));
    // The schema text above named this table in its DROP, so its presence, with its 1.5 still in
    // it, shows that the text was never run.
    EXPECT_TRUE(c.db.existeTabela(Base::Dados, QStringLiteral("LIGTMP")));
    EXPECT_NEAR(somaLigTmp(), 1.5, 0.005);
    // The cursor keeps a place for every site, read or not.
    EXPECT_EQ(d.value(QStringLiteral("depois")).toString().count(u','), 3);
    // Four numbers: the console's own folder and the three sites. A cursor of that length stays
    // valid even though two of the sites cannot be read.
    EXPECT_EQ(pede(QStringLiteral("/api/hoje?depois=0,0,0,0")).status, 200);

    // Two folders naming one schema would show its calls twice: the second is left out.
    escreveFilial(cfgFilial.esquemaDados, QStringLiteral("injetada"));
    // The settings file of "injetada" now names the branch's schema, and a new console is opened
    // over both folders. The count stays at 2; with the branch read twice it would be 3.
    abre({QStringLiteral("filial"), QStringLiteral("injetada")});
    EXPECT_EQ(json(QStringLiteral("/api/hoje")).value(QStringLiteral("quantidade")).toInt(), 2);

    // The query itself refuses a schema text that is not one it would have quoted.
    FiltroHoje f;
    // Built by hand, past the step that quotes schema names. The text starts and ends with quotes
    // but has more of them inside, which EsquemaCitado never returns, so the query must check for
    // itself.
    const std::vector<SitioHoje> forjados{{QStringLiteral("x"), QStringLiteral("\"a\"\".b\""), {}}};
    EXPECT_FALSE(ConsultaHojeSitios(c.db, DiaTeste, f, forjados).ok);
}

// A site's name goes back into the page's filter text as it came, whatever it holds.
TEST(SitiosFiltro, aSiteNameWithDelimitersOrPercentSignsComesBackWhole) {
    const QStringList nomes{QStringLiteral("sede"), QStringLiteral("loja & bar=1 %41")};
    FiltroHoje f;
    QString normal;
    QUrlQuery q;
    // "%2541" decodes once to "%41", which is part of the name. Decoding it a second time would
    // turn it into "A" and the site would not be found.
    q.setQuery(QStringLiteral("sitio=loja%20%26%20bar%3D1%20%2541&depois=4,7"));
    // An empty text means that the filter was accepted; otherwise it holds the reason for the
    // refusal.
    ASSERT_EQ(web::LeFiltroHoje(q, &f, &normal, nomes), QString());
    EXPECT_EQ(f.sitio, nomes[1]);
    // One sequence for each name in nomes, in the same order.
    EXPECT_EQ(f.depoisPorSitio, (std::vector<qint64>{4, 7}));
    EXPECT_EQ(QUrlQuery(normal).queryItemValue(QStringLiteral("sitio"), QUrl::FullyDecoded), nomes[1]);
    // Only the site remains in the normal text. The cursor is left out, and an "&" or "=" of the
    // name put back unescaped would show up as further items.
    EXPECT_EQ(QUrlQuery(normal).queryItems().size(), 1);
}

// On SQLite there is no shared server: [Web] Sitios leaves the day to the console's own folder.
TEST(SitiosWebSQLite, theDayStaysTheConsolesOwnWithNoSiteColumn) {
    BaseWeb b;
    QString motivo;
    ASSERT_TRUE(b.prepara(MotorBanco::SQLite, &motivo)) << motivo.toStdString();
    b.grava(chamada(QStringLiteral("200"), QStringLiteral("4832221234"), 1, 1.5));
    web::ConfigWeb w = configTeste();
    // The configuration names a site all the same; the checks below show that on SQLite it changes
    // nothing in the day's answer.
    w.sitios << b.pasta.caminho(QStringLiteral("filial"));
    ConsoleWeb console(b.c.db, w);
    const RespostaWeb r = console.atende(entrada(QStringLiteral("admin"), Senha));
    QByteArray cookie = cabecalho(r, "Set-Cookie");
    cookie = cookie.left(cookie.indexOf(';'));
    const QJsonObject d =
        QJsonDocument::fromJson(console.atende(pedido(QStringLiteral("/api/hoje"), cookie)).corpo).object();
    EXPECT_EQ(d.value(QStringLiteral("quantidade")).toInt(), 1);
    EXPECT_FALSE(d.contains(QStringLiteral("sitios")));
    EXPECT_FALSE(console.atende(pedido(QStringLiteral("/hoje"), cookie)).corpo.contains("<th>Sítio</th>"));
    // With no sites to choose from, the parameter is refused rather than ignored, so nobody takes
    // the whole day for one site's.
    EXPECT_EQ(console.atende(pedido(QStringLiteral("/api/hoje?sitio=filial"), cookie)).status, 400);
}

// The listener over loopback: answers, and the bounds of a connection.
class ServidorWebTeste : public ::testing::Test, public BaseWeb {
protected:
    void SetUp() override {
        QString motivo;
        ASSERT_TRUE(prepara(MotorBanco::SQLite, &motivo)) << motivo.toStdString();
    }
    // The server is built on the console, so the console comes first here and among the members,
    // which are destroyed in reverse order. Call it once per test: a second call would replace the
    // console while the old server still exists.
    void inicia(web::ConfigWeb cfg) {
        console = std::make_unique<ConsoleWeb>(c.db, cfg);
        servidor = std::make_unique<web::ServidorWeb>(*console);
        QString erro;
        ASSERT_TRUE(servidor->inicia(&erro)) << erro.toStdString();
    }
    // Everything the server sends until it closes or `ms` pass.
    QByteArray troca(const QByteArray& envio, int ms = 3000, QTcpSocket* s = nullptr) {
        // Used when the caller passes no socket; it is closed when the function returns.
        QTcpSocket proprio;
        if (!s)
            s = &proprio;
        s->connectToHost(QHostAddress::LocalHost, servidor->porta());
        EXPECT_TRUE(s->waitForConnected(2000));
        s->write(envio);
        QByteArray r;
        QElapsedTimer t;
        t.start();
        // Client and server share this thread, so the loop has to keep processing events; a plain
        // blocking wait would keep the server from ever answering.
        while (t.elapsed() < ms && s->state() == QAbstractSocket::ConnectedState) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            s->waitForReadyRead(20);
            r += s->readAll();
            // With the caller's socket it stops at the end of the headers, since the connection
            // may stay open. With its own it goes on until the server closes or the time is up, so
            // an empty result means that nothing at all was sent.
            if (r.contains("\r\n\r\n") && s != &proprio)
                break;
        }
        // Picks up what arrived together with the close.
        return r + s->readAll();
    }
    // Runs the event loop until the condition holds or the time is up. The condition is called
    // many times, and once more at the end for the result, so it must bear repetition.
    static bool aguardaEvento(const std::function<bool()>& pronto, int ms) {
        QElapsedTimer t;
        t.start();
        while (!pronto() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return pronto();
    }
    QByteArray entradaHttp() const {
        // The password is encoded before its length is taken, because Content-Length counts the
        // bytes as sent.
        const QByteArray corpo = "usuario=admin&senha=" + QUrl::toPercentEncoding(Senha);
        return "POST /login HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
               "Content-Length: " +
               QByteArray::number(corpo.size()) + "\r\n\r\n" + corpo;
    }
    std::unique_ptr<ConsoleWeb> console;
    std::unique_ptr<web::ServidorWeb> servidor;
};

TEST_F(ServidorWebTeste, answersOverLoopbackAndBoundsLargeAndSlowRequests) {
    web::ConfigWeb cfg = configTeste();
    // Both limits are far below the 3000 ms that troca waits, so it is the server that ends the
    // connection and not the test.
    cfg.prazoPedidoMs = 300;
    cfg.ociosoMs = 600;
    inicia(cfg);
    QTcpSocket s;
    const QByteArray login = troca("GET /login HTTP/1.1\r\nHost: x\r\n\r\n", 3000, &s);
    EXPECT_TRUE(login.startsWith("HTTP/1.1 200")) << login.toStdString();
    EXPECT_TRUE(login.contains("Content-Security-Policy: default-src 'self'"));
    // Ends the first connection, so that it is not still counted when the open connections are
    // checked at the end.
    s.abort();

    // A single header of 70 * 1024 = 71680 bytes; the server must refuse it by size instead of
    // storing it all.
    const QByteArray grande =
        "GET /login HTTP/1.1\r\nHost: x\r\nX-Enche: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n";
    EXPECT_TRUE(troca(grande).startsWith("HTTP/1.1 413"));

    // Half a request line, then silence: closed at the deadline, with nothing answered.
    EXPECT_TRUE(troca("GET /lo", 3000).isEmpty());
    // The connections closed by the server, for size or for delay, must also leave its count, or
    // they would use up its places.
    EXPECT_EQ(servidor->ouvinte()->conexoes(), 0);
}

TEST_F(ServidorWebTeste, aPeerOutsideTheAllowListGetsNoAnswerAtAll) {
    web::ConfigWeb cfg = configTeste();
    // The list does not cover loopback, so the test itself is the peer to be refused.
    cfg.clientesPermitidos = QStringLiteral("192.0.2.0/24");
    inicia(cfg);
    // The listener closes without a byte, unlike ConsoleWeb, which answers 403 when it is asked
    // directly.
    EXPECT_TRUE(troca("GET /login HTTP/1.1\r\nHost: x\r\n\r\n", 1500).isEmpty());
}

TEST_F(ServidorWebTeste, withACertificateItSpeaksOnlyHttpsAndTheCookieIsSecure) {
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        GTEST_SKIP() << "openssl não instalado";
    QProcess gera;
    // Makes a self-signed certificate, valid for one day, in the temporary folder. The key is
    // written without a passphrase (-nodes), so the server can load it with nobody to type one.
    gera.start(QStringLiteral("openssl"),
               {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-subj"),
                QStringLiteral("/CN=localhost"), QStringLiteral("-days"), QStringLiteral("1"),
                QStringLiteral("-keyout"), pasta.caminho(QStringLiteral("web.key")), QStringLiteral("-out"),
                pasta.caminho(QStringLiteral("web.crt"))});
    ASSERT_TRUE(gera.waitForFinished(30000));
    ASSERT_EQ(gera.exitCode(), 0) << gera.readAllStandardError().toStdString();
    web::ConfigWeb cfg = configTeste();
    cfg.certificado = pasta.caminho(QStringLiteral("web.crt"));
    cfg.chave = pasta.caminho(QStringLiteral("web.key"));
    inicia(cfg);

    QSslSocket s;
    // No authority signed the certificate, so a verifying client would give up before the login
    // could be tested.
    s.setPeerVerifyMode(QSslSocket::VerifyNone);
    s.connectToHostEncrypted(QStringLiteral("127.0.0.1"), servidor->porta());
    // Waits with the event loop running because the server's half of the handshake happens in this
    // same thread; a blocking wait would hold it up.
    ASSERT_TRUE(aguardaEvento([&] { return s.isEncrypted(); }, 5000)) << s.errorString().toStdString();
    s.write(entradaHttp());
    QByteArray r;
    // The reply may come in pieces, so each call adds to r until the blank line that ends the
    // headers is in.
    aguardaEvento(
        [&] {
            r += s.readAll();
            return r.contains("\r\n\r\n");
        },
        5000);
    EXPECT_TRUE(r.startsWith("HTTP/1.1 303")) << r.toStdString();
    EXPECT_TRUE(r.contains("; HttpOnly; SameSite=Strict; Secure"));
    s.abort();
    // Plain HTTP on the same port gets no page.
    EXPECT_FALSE(troca("GET /login HTTP/1.1\r\nHost: x\r\n\r\n", 1500).contains("<form"));
}

} // namespace
} // namespace kolvane::teste
