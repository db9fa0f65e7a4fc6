/*
 * Answers the console's requests: atende filters by client address, serves the login and the
 * static texts, demands authentication and passes the rest to dados, which picks the route and
 * queries the databases. Sessions, failed logins and today's answers live in memory in the
 * ConsoleWeb object. Before numbers are queried for the day or month pages, the secrecy rules must
 * have been read, and a failure there is answered as a database failure. With several sites on
 * PostgreSQL, sitiosDoDia lists them in a fixed order that other steps rely on to match sites by
 * position.
 */
#include "web/console_web.h"

#include "collector/core/arquivo_estado.h"
#include "collector/core/carrega_configuracao.h"
#include "collector/core/relator_uma_vez.h"
#include "collector/integration/servidor_integracao.h"
#include "collector/records/relatorio_formato.h"
#include "platform/banco_dados.h"
#include "platform/ini.h"
#include "platform/pasta_programa.h"
#include "platform/relogio.h"
#include "web/paginas_web.h"
#include "web/senha_web.h"

#include <cstdio>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace kolvane::web {
namespace {

// entra evicts the least recently used sessions until there is room for one more, so the table
// holds at most this many.
constexpr int MaxSessoes = 256;
// Above this many addresses, confere drops the entries that are not under a running block.
constexpr int MaxEnderecosFalhos = 4096;

RespostaWeb resposta(int status, const QByteArray& tipo, const QByteArray& corpo) {
    RespostaWeb r;
    r.status = status;
    r.tipo = tipo;
    r.corpo = corpo;
    return r;
}

RespostaWeb erroHtml(int status, const QString& texto) {
    return resposta(status, "text/html; charset=utf-8", PaginaErro(status, texto));
}

RespostaWeb erroJson(int status, const QString& texto) {
    return resposta(
        status, "application/json",
        QJsonDocument(QJsonObject{{QStringLiteral("erro"), texto}}).toJson(QJsonDocument::Compact));
}

// Status 303 makes the browser follow with GET even after a POST, which the login and logout forms
// depend on.
RespostaWeb redireciona(const QByteArray& para) {
    RespostaWeb r = resposta(303, "text/plain; charset=utf-8", {});
    r.cabecalhos << qMakePair(QByteArray("Location"), para);
    return r;
}

// Tells which paths get their errors as JSON and a plain 401 where a page would be redirected to
// the login. The prefix "/graficos/" ends in a slash on purpose: the page "/graficos" itself
// counts as HTML, its SVG images do not.
bool ehApi(const QString& caminho) {
    return caminho.startsWith(QLatin1String("/api/")) || caminho == QLatin1String("/metrics") ||
           caminho.startsWith(QLatin1String("/csv/")) || caminho.startsWith(QLatin1String("/graficos/"));
}

// Compared whole, so the time does not tell how much of the name was right.
bool iguais(const QString& a, const QString& b) {
    // The loop runs over the longer text and takes missing bytes as 0, so the size has to enter d
    // separately: "ab" and "ab" followed by a zero byte would otherwise compare equal.
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    unsigned char d = x.size() == y.size() ? 0 : 1;
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i)
        d |= static_cast<unsigned char>((i < x.size() ? x[i] : 0) ^ (i < y.size() ? y[i] : 0));
    return d == 0;
}

} // namespace

// One reporter for the whole console, held in a static so that RelataWeb and the places that call
// termina see the same keys. A key passed to novo when trouble starts has to be spelled the same
// in termina when it ends: "banco", "bloqueio " plus address, "sitio " plus folder.
RelatorUmaVez& RelatorWeb() {
    static RelatorUmaVez r;
    return r;
}

// The "<4>" prefix is the syslog level for a warning, which systemd strips from the line and
// stores as its priority.
void RelataWeb(const QString& chave, const QString& texto) {
    // Standard error only (the journal under systemd): the console writes none of the collector's files.
    if (RelatorWeb().novo(chave, texto))
        std::fprintf(stderr, "<4>%s\n", texto.toUtf8().constData());
}

// The parameter cfg has been moved from by the time the body runs, so the networks are parsed out
// of cfg_. The clock has to be started here because dados measures the age of its kept answers
// with elapsed().
ConsoleWeb::ConsoleWeb(BancoDados& db, ConfigWeb cfg) : db_(db), cfg_(std::move(cfg)) {
    redes_ = LeClientesPermitidos(cfg_.clientesPermitidos, nullptr);
    relogioDia_.start();
}

bool ConsoleWeb::permitido(const QHostAddress& origem) const {
    return ClientePermitido(redes_, origem);
}

QByteArray ConsoleWeb::sessaoDoPedido(const PedidoWeb& p) const {
    const QByteArray cookies = p.cabecalhos.value("cookie");
    for (QByteArray c : cookies.split(';')) {
        c = c.trimmed();
        // NomeCookie has to remain a character array: its sizeof counts the closing zero, which
        // makes up for the '=' sign. A name of four letters gives 5, the position of the first
        // character of the token.
        if (c.startsWith(QByteArray(NomeCookie) + '='))
            return c.mid(int(sizeof(NomeCookie)));
    }
    return {};
}

// Checks a user and password and keeps the count of failures per client address, for the login
// form and for Basic credentials alike. It returns true on a match; otherwise *recusa holds the
// answer: 429 during a block, 503 when no password is set, 401 for wrong credentials. The block is
// tested first, so even the right password does not end it early.
bool ConsoleWeb::confere(const QHostAddress& origem, const QString& usuario, const QString& senha,
                         RespostaWeb* recusa) {
    const QDateTime agora = Agora();
    const QString chave = origem.toString();
    Falhas& f = falhas_[chave];
    if (f.bloqueadoAte.isValid() && agora < f.bloqueadoAte) {
        *recusa = erroHtml(
            429, QStringLiteral("Muitas tentativas erradas deste endereço; tente de novo mais tarde."));
        recusa->cabecalhos << qMakePair(QByteArray("Retry-After"),
                                        QByteArray::number(agora.secsTo(f.bloqueadoAte)));
        return false;
    }
    // Without a stored hash nobody can log in. This is a matter of setup, so it leaves before the
    // attempt is counted as a failure.
    if (cfg_.senha.isEmpty()) {
        *recusa = erroHtml(
            503, QStringLiteral("A senha do console não foi definida: kolvane-admin web-senha --home "
                                "<pasta>."));
        return false;
    }
    // Both results are computed before they are combined. Joining the calls with && would skip the
    // password hash for a wrong user name, and the shorter time would reveal which names exist.
    const bool usuarioCerto = iguais(usuario, cfg_.usuario);
    const bool senhaCerta = ConfereSenha(senha, cfg_.senha);
    if (usuarioCerto && senhaCerta) {
        // This removes the entry that f refers to, so f must not be touched from here on.
        falhas_.remove(chave);
        RelatorWeb().termina(QStringLiteral("bloqueio ") + chave);
        return true;
    }
    // The window starts at the first failure and is not moved by later ones. A failure that comes
    // more than MinutosBloqueio minutes after it opens a new window with the count back at zero.
    if (!f.primeira.isValid() || f.primeira.secsTo(agora) > MinutosBloqueio * 60) {
        f.primeira = agora;
        f.n = 0;
    }
    // The failure that reaches the limit sets the block but is itself still answered with 401; the
    // 429 starts with the next attempt. Clearing n and primeira gives the address a full set of
    // attempts once the block has run out.
    if (++f.n >= FalhasAteBloqueio) {
        f.bloqueadoAte = agora.addSecs(MinutosBloqueio * 60);
        f.n = 0;
        f.primeira = QDateTime();
        RelataWeb(QStringLiteral("bloqueio ") + chave,
                  QStringLiteral("Console web: %1 bloqueado por %2 min após %3 senhas erradas")
                      .arg(chave)
                      .arg(MinutosBloqueio)
                      .arg(FalhasAteBloqueio));
    }
    // The table of addresses stays bounded whoever knocks.
    if (falhas_.size() > MaxEnderecosFalhos)
        for (auto i = falhas_.begin(); i != falhas_.end();)
            i = (i->bloqueadoAte.isValid() && agora < i->bloqueadoAte) ? std::next(i) : falhas_.erase(i);
    *recusa = erroHtml(401, QStringLiteral("Usuário ou senha incorretos."));
    return false;
}

// Accepts a live session cookie or, failing that, Basic credentials, which suit scripts that keep
// no cookies. Basic opens no session, so each such request goes through confere again. When
// neither is given, a page is sent to the login and an API path gets a 401.
bool ConsoleWeb::autenticado(const PedidoWeb& p, RespostaWeb* recusa) {
    const QDateTime agora = Agora();
    const QByteArray token = sessaoDoPedido(p);
    if (!token.isEmpty()) {
        auto i = sessoes_.find(token);
        if (i != sessoes_.end()) {
            // The stored time is that of the last use, and each accepted request renews it. With
            // 30 minutes, a session used at minute 29 lasts until minute 59.
            if (i->secsTo(agora) <= cfg_.sessaoMinutos * 60) {
                *i = agora;
                return true;
            }
            // An expired session does not end the check: the request may still carry Basic
            // credentials.
            sessoes_.erase(i);
        }
    }
    const QByteArray autorizacao = p.cabecalhos.value("authorization");
    if (autorizacao.startsWith("Basic ")) {
        const QString par = QString::fromUtf8(QByteArray::fromBase64(autorizacao.mid(6).trimmed()));
        const int dois = par.indexOf(u':');
        // Split at the first colon, since a password may contain colons but a user name may not:
        // "ana:a:b" gives "ana" and "a:b". Requiring dois > 0 turns away an empty name as well as
        // a missing colon.
        if (dois > 0 && confere(p.origem, par.left(dois), par.mid(dois + 1), recusa))
            return true;
        // confere answers in HTML, which is replaced here by JSON for scripts. 429 and 503 are
        // kept as they are, so the Retry-After header and the reason get through.
        if (recusa->status != 429 && recusa->status != 503)
            *recusa = erroJson(401, QStringLiteral("credenciais recusadas"));
        return false;
    }
    *recusa = ehApi(p.caminho) ? erroJson(401, QStringLiteral("sessão necessária")) : redireciona("/login");
    return false;
}

RespostaWeb ConsoleWeb::entra(const PedidoWeb& p) {
    // A form sends a space as '+' and a real plus as "%2B", while QUrlQuery leaves '+' alone.
    // Replacing before decoding keeps the two apart: "a+b%2Bc" becomes "a b+c". Done after
    // decoding, it would damage passwords that contain a plus.
    const QUrlQuery form(QString::fromUtf8(p.corpo).replace(u'+', u' '));
    const QString usuario = form.queryItemValue(QStringLiteral("usuario"), QUrl::FullyDecoded);
    const QString senha = form.queryItemValue(QStringLiteral("senha"), QUrl::FullyDecoded);
    RespostaWeb recusa;
    // The length limits come first, so an overlong text costs no password hash. confere has then
    // not run and recusa still has status 200, which the next lines turn into the same 401 as a
    // wrong password.
    if (usuario.size() > 64 || senha.size() > 256 || !confere(p.origem, usuario, senha, &recusa)) {
        if (recusa.status == 200)
            recusa = erroHtml(401, QStringLiteral("Usuário ou senha incorretos."));
        const int status = recusa.status;
        const QString aviso =
            status == 429
                ? QStringLiteral("Muitas tentativas erradas; aguarde %1 minutos.").arg(MinutosBloqueio)
            : status == 503 ? QStringLiteral("Senha não definida: rode kolvane-admin web-senha.")
                            : QStringLiteral("Usuário ou senha incorretos.");
        RespostaWeb r = resposta(status, "text/html; charset=utf-8", PaginaEntrada(aviso));
        // The page is built anew as a login form, so the headers of the refusal, such as
        // Retry-After, have to be carried over.
        r.cabecalhos = recusa.cabecalhos;
        return r;
    }
    const QDateTime agora = Agora();
    // autenticado drops an expired session only when its token comes back, so the abandoned ones
    // are swept out at each successful login.
    for (auto i = sessoes_.begin(); i != sessoes_.end();)
        i = i->secsTo(agora) > cfg_.sessaoMinutos * 60 ? sessoes_.erase(i) : std::next(i);
    // The loop stops one below the limit to leave room for the insert. The map's values are times
    // of last use, so min_element finds the session idle for longest.
    while (sessoes_.size() >= MaxSessoes) {
        auto maisVelha = std::min_element(sessoes_.begin(), sessoes_.end());
        sessoes_.erase(maisVelha);
    }
    // 32 bytes are filled as 8 words of 32 bits from the system's generator and become 64 hex
    // digits, which need no quoting in a cookie. The buffer starts uninitialized, so its size must
    // stay a multiple of 4 or the last bytes would go unfilled.
    QByteArray token(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(token.data()), token.size() / 4);
    token = token.toHex();
    sessoes_.insert(token, agora);
    RespostaWeb r = redireciona("/hoje");
    // Secure is added only under HTTPS, since a browser drops such a cookie when it arrives over
    // plain HTTP and the login would not hold. No lifetime is given: the expiry is judged here
    // from sessoes_.
    r.cabecalhos << qMakePair(QByteArray("Set-Cookie"), QByteArray(NomeCookie) + '=' + token +
                                                            "; Path=/; HttpOnly; SameSite=Strict" +
                                                            (cfg_.tls() ? "; Secure" : ""));
    return r;
}

// The session is removed on the server too, because clearing the cookie alone would leave the
// token valid for whoever still has a copy. Without a cookie the remove finds nothing and the
// answer is the same.
RespostaWeb ConsoleWeb::sai(const PedidoWeb& p) {
    sessoes_.remove(sessaoDoPedido(p));
    RespostaWeb r = redireciona("/login");
    r.cabecalhos << qMakePair(QByteArray("Set-Cookie"),
                              QByteArray(NomeCookie) + "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
    return r;
}

void ConsoleWeb::garanteBases() {
    // A base lost since the last answer (a server restarted) is opened again before this one.
    for (Base b : {Base::Dados, Base::Bilhetes})
        if (!db_.conectado(b) || perdida_[b == Base::Dados ? 0 : 1]) {
            // The mark stays set when the reconnection fails, so the next request tries again.
            // Index 0 is Dados and 1 is Bilhetes.
            perdida_[b == Base::Dados ? 0 : 1] = !db_.reconecta(b);
        }
}

RespostaWeb ConsoleWeb::atende(const PedidoWeb& p) {
    // The routing sits in a lambda so that each of its early returns, refusals included, still
    // passes through the common headers below. The order matters: the address is tested before
    // anything is served, and what stands above autenticado can be reached without a session.
    RespostaWeb r = [&] {
        if (!permitido(p.origem))
            return erroHtml(403, QStringLiteral("Este endereço não está em [Web] ClientesPermitidos."));
        const bool get = p.metodo == "GET" || p.metodo == "HEAD";
        if (p.caminho == QLatin1String("/estilo.css") && get)
            return resposta(200, "text/css; charset=utf-8", Estilo());
        if (p.caminho == QLatin1String("/console.js") && get)
            return resposta(200, "text/javascript; charset=utf-8", Script());
        // Methods other than GET, HEAD and POST fall through to the 405 below.
        if (p.caminho == QLatin1String("/login")) {
            if (p.metodo == "POST")
                return entra(p);
            if (get)
                return resposta(200, "text/html; charset=utf-8", PaginaEntrada({}));
        }
        // Logging out takes a POST, so a mere link or a preloaded address cannot end a session.
        if (p.caminho == QLatin1String("/sair") && p.metodo == "POST")
            return sai(p);
        if (!get)
            return erroHtml(405, QStringLiteral("O console só lê: método não aceito."));
        RespostaWeb recusa;
        if (!autenticado(p, &recusa))
            return recusa;
        if (p.caminho == QLatin1String("/"))
            return redireciona("/hoje");
        return dados(p);
    }();
    // The policy admits only resources from the console itself and no inline script or style, so
    // pages have to use /console.js and /estilo.css. no-store keeps call data out of browser
    // caches.
    r.cabecalhos << qMakePair(QByteArray("Cache-Control"), QByteArray("no-store"))
                 << qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff"))
                 << qMakePair(QByteArray("Referrer-Policy"), QByteArray("no-referrer"))
                 << qMakePair(
                        QByteArray("Content-Security-Policy"),
                        QByteArray("default-src 'self'; img-src 'self'; style-src 'self'; script-src 'self'; "
                                   "frame-ancestors 'none'; form-action 'self'"));
    // HEAD goes through the same work as GET, so status and headers agree, and only the body is
    // dropped at the end.
    if (p.metodo == "HEAD")
        r.corpo.clear();
    return r;
}

// The sites are schemas of one database read through the same connection, so the list of folders
// counts only when that database is PostgreSQL.
bool ConsoleWeb::variosSitios() const {
    return !cfg_.sitios.isEmpty() && db_.motor(Base::Dados) == MotorBanco::PostgreSQL;
}

// Lists this site first and then one entry per folder of cfg_.sitios, in that order. A site that
// cannot be read keeps its place with an empty schema and a reason in *naoLidos, because callers
// match sites by position. It returns false, with an empty list and *erroSigilo set, only when
// this site's own secrecy lists fail.
bool ConsoleWeb::sitiosDoDia(std::vector<SitioHoje>* sitios, QStringList* naoLidos, QString* erroSigilo,
                             QString* erroListas) {
    sitios->clear();
    SitioHoje proprio;
    proprio.nome = QFileInfo(pastaPrograma()).fileName();
    proprio.esquema = EsquemaCitado(db_.esquema(Base::Dados));
    proprio.sigilo = LeRegraSigilo(Tarvel(), db_, erroSigilo);
    if (!erroSigilo->isEmpty())
        return false;
    sitios->push_back(proprio);
    for (const QString& pasta : cfg_.sitios) {
        SitioHoje st;
        st.nome = QFileInfo(pasta).fileName();
        const QString tarvel = pasta + QStringLiteral("/TARVEL.INI");
        const ConfigBanco bc = leConfigBanco(tarvel);
        QString motivo;
        if (!QFileInfo::exists(tarvel))
            motivo = QStringLiteral("%1 não existe").arg(tarvel);
        else if (bc.motor != MotorBanco::PostgreSQL)
            motivo = QStringLiteral("o sítio não usa PostgreSQL");
        else if (EsquemaCitado(bc.esquemaDados).isEmpty())
            motivo = QStringLiteral("EsquemaDados não é um nome simples (letras, dígitos e _)");
        else {
            st.esquema = EsquemaCitado(bc.esquemaDados);
            // Two folders naming one schema would show each call twice.
            for (const SitioHoje& outro : *sitios)
                if (outro.esquema == st.esquema)
                    motivo = QStringLiteral("o EsquemaDados %1 é o do sítio %2").arg(st.esquema, outro.nome);
        }
        if (motivo.isEmpty()) {
            QString e;
            st.sigilo = LeRegraSigilo(ArquivoIni(tarvel), db_, &e, st.esquema);
            // Its numbers are never shown bare: the site is left out instead.
            if (!e.isEmpty()) {
                // Any failure leaves the site out, but this one is also handed to callers that
                // pass erroListas: the month queries cannot tell the site's rows apart and have to
                // refuse altogether.
                motivo = QStringLiteral("as listas de sigilo não puderam ser lidas: ") + e;
                if (erroListas)
                    *erroListas = QStringLiteral("sítio %1: %2").arg(st.nome, motivo);
            }
        }
        if (!motivo.isEmpty()) {
            // The empty schema marks the entry as not to be queried, and the rule is reset so that
            // no half-read one is left.
            st.esquema.clear();
            st.sigilo = RegraSigilo();
            const QString texto = QStringLiteral("Sítio %1 fora de \"Hoje\": %2").arg(st.nome, motivo);
            *naoLidos << texto;
            RelataWeb(QStringLiteral("sitio ") + pasta, QStringLiteral("Console web: ") + texto);
        } else {
            RelatorWeb().termina(QStringLiteral("sitio ") + pasta);
        }
        sitios->push_back(std::move(st));
    }
    return true;
}

// Answers the authenticated routes. The helpers above the routes give errors the form the path
// calls for, JSON or HTML, and falhaBanco is the common exit for refused queries and for secrecy
// lists that did not read.
RespostaWeb ConsoleWeb::dados(const PedidoWeb& p) {
    const QString& c = p.caminho;
    const QDate hoje = Hoje();
    const bool api = ehApi(c);
    const auto invalido = [&](const QString& e) { return api ? erroJson(400, e) : erroHtml(400, e); };
    garanteBases();
    QString erroSigilo;
    const auto sigilo = [&] { return LeRegraSigilo(Tarvel(), db_, &erroSigilo); };
    const auto falhaBanco = [&](const QString& e) {
        // It is not known here which of the two bases failed, so both are marked and garanteBases
        // reopens them before the next answer.
        perdida_[0] = perdida_[1] = true;
        RelataWeb(QStringLiteral("banco"), QStringLiteral("Console web: consulta recusada: ") + e);
        return api ? erroJson(503, QStringLiteral("banco de dados indisponível"))
                   : erroHtml(503, QStringLiteral("Banco de dados indisponível: ") + e);
    };

    if (c == QLatin1String("/hoje") || c == QLatin1String("/api/hoje") || c == QLatin1String("/csv/hoje")) {
        const bool varios = variosSitios();
        std::vector<SitioHoje> sitios;
        QStringList naoLidos, nomes;
        RegraSigilo s;
        if (varios) {
            // The result is not looked at because a failure also shows in erroSigilo, which is
            // tested below for both branches.
            sitiosDoDia(&sitios, &naoLidos, &erroSigilo);
            for (const SitioHoje& st : sitios)
                nomes << st.nome;
        } else {
            s = sigilo();
        }
        // Numbers are never shown bare because the lists of secret ones did not read.
        if (!erroSigilo.isEmpty())
            return falhaBanco(erroSigilo);
        FiltroHoje f;
        QString normal;
        const QString e = LeFiltroHoje(p.consulta, &f, &normal, nomes);
        if (!e.isEmpty())
            return invalido(e);
        // Whether anything changed since the last look: SQLite counts other connections' commits; on
        // PostgreSQL every change moves the server's write-ahead log (a standby cannot tell: asked each
        // time).
        qint64 versao = -1;
        QSqlQuery v = db_.consulta(Base::Dados, db_.motor(Base::Dados) == MotorBanco::SQLite
                                                    ? QStringLiteral("PRAGMA data_version")
                                                    : QStringLiteral("SELECT CAST(pg_current_wal_lsn() - "
                                                                     "CAST('0/0' AS pg_lsn) AS BIGINT)"));
        // When the query fails or gives null, versao stays -1: the kept answers are dropped and
        // this one is not stored.
        if (v.isActive() && v.next() && !v.value(0).isNull())
            versao = v.value(0).toLongLong();
        // An answer is also kept two seconds at most: a commit the server logged a moment before the read
        // made it visible would otherwise stay unseen until the next change.
        const qint64 agoraMs = relogioDia_.elapsed();
        // The kept answers belong to a single version, so the table is emptied as a whole. Its
        // size is tested before this request inserts, so it can reach 65 entries before it is
        // cleared.
        if (versao < 0 || versao != versaoDia_ || dia_.size() > 64 || agoraMs - desdeDia_ > 2000) {
            dia_.clear();
            versaoDia_ = versao;
            desdeDia_ = agoraMs;
        }
        // Flattens a secrecy rule into text for the key, so that an edited mask or list of numbers
        // misses the kept answer instead of showing numbers hidden under the new rule.
        const auto textoRegra = [](const RegraSigilo& s) {
            return QStringList{s.chave ? QStringLiteral("1") : QStringLiteral("0"),
                               s.mascaras.TRecebe,
                               s.mascaras.TDDD,
                               s.mascaras.TDDI,
                               s.mascaras.TCelular,
                               s.mascaras.TLocal,
                               s.mascaras.TServicos,
                               s.mascaras.TDemais,
                               s.numeros.join(u','),
                               s.ramais.join(u',')}
                .join(u'\n');
        };
        // The key has to name whatever shapes the result: the date, so that midnight starts
        // afresh, the normalized filter, the position and limit, and the rules. A new input to the
        // query must be added here too, or requests that differ in it would share an answer.
        QStringList partes{hoje.toString(Qt::ISODate), normal, QString::number(f.depoisDe),
                           QString::number(f.limite), textoRegra(s)};
        // depoisPorSitio may be shorter than the list of sites; a site without a position counts
        // as 0.
        for (std::size_t i = 0; i < sitios.size(); ++i)
            partes << sitios[i].esquema << textoRegra(sitios[i].sigilo)
                   << QString::number(i < f.depoisPorSitio.size() ? f.depoisPorSitio[i] : 0);
        partes << naoLidos;
        const QString chave = partes.join(QChar(0));
        // With an unknown version the lookup is skipped, and constEnd() then stands for "nothing
        // kept".
        auto guardada = versao >= 0 ? dia_.constFind(chave) : dia_.constEnd();
        ResultadoHoje r = guardada != dia_.constEnd() ? *guardada
                          : varios                    ? ConsultaHojeSitios(db_, hoje, f, sitios)
                                                      : ConsultaHoje(db_, hoje, f, s);
        r.naoLidos = naoLidos;
        if (!r.ok)
            return falhaBanco(r.erro);
        // Only good results get this far, so a database failure is not kept and repeated.
        if (versao >= 0 && guardada == dia_.constEnd())
            dia_.insert(chave, r);
        // Closes the "banco" report now that a query has worked again.
        RelatorWeb().termina(QStringLiteral("banco"));
        if (c == QLatin1String("/api/hoje"))
            return resposta(200, "application/json", JsonHoje(r, hoje, f));
        if (c == QLatin1String("/csv/hoje")) {
            RespostaWeb csv = resposta(200, "text/csv; charset=utf-8", CsvHoje(r));
            csv.cabecalhos << qMakePair(QByteArray("Content-Disposition"),
                                        "attachment; filename=\"hoje-" +
                                            hoje.toString(Qt::ISODate).toLatin1() + ".csv\"");
            return csv;
        }
        return resposta(200, "text/html; charset=utf-8", PaginaHoje(r, hoje, normal, f, nomes));
    }

    // One row per route of the month totals, which share the code below. api and csv choose the
    // output, and with both false it is an HTML page.
    struct PaginaMesRota {
        const char* caminho;
        std::optional<Agrupamento> por; // from the parameter when empty
        bool api, csv;
    };
    const PaginaMesRota rotas[] = {
        {"/ramais", Agrupamento::Ramal, false, false},    {"/destinos", Agrupamento::Destino, false, false},
        {"/codigos", Agrupamento::Codigo, false, false},  {"/classes", Agrupamento::Classe, false, false},
        {"/api/ramais", Agrupamento::Ramal, true, false}, {"/api/mes", std::nullopt, true, false},
        {"/csv/mes", std::nullopt, false, true}};
    for (const PaginaMesRota& rota : rotas) {
        if (c != QLatin1String(rota.caminho))
            continue;
        // Routes with a fixed grouping do not list "por" among their parameters, so
        // "/ramais?por=classe" is checked against "mes" alone.
        const QString e =
            rota.por ? ConfereParametros(p.consulta, {"mes"}) : ConfereParametros(p.consulta, {"mes", "por"});
        if (!e.isEmpty())
            return invalido(e);
        int ano = 0, mes = 0;
        const QString em = LeMes(p.consulta, hoje, &ano, &mes);
        if (!em.isEmpty())
            return invalido(em);
        std::optional<Agrupamento> por = rota.por;
        if (!por) {
            por = AgrupamentoDoTexto(p.consulta.queryItemValue(QStringLiteral("por"), QUrl::FullyDecoded));
            if (!por)
                return invalido(QStringLiteral("por inválido: use ramal, destino, codigo ou classe"));
        }
        // The shared archive does not tell a row's site: a number secret at any site is hidden.
        RegraSigilo s;
        if (variosSitios()) {
            std::vector<SitioHoje> sitios;
            QStringList naoLidos;
            QString erroListas;
            sitiosDoDia(&sitios, &naoLidos, &erroSigilo, &erroListas);
            // Stricter than for today's page, where an unreadable site is merely left out: here
            // its rows are mixed with the others, so the whole answer is refused.
            if (erroSigilo.isEmpty())
                erroSigilo = erroListas;
            std::vector<RegraSigilo> regras;
            for (const SitioHoje& st : sitios)
                regras.push_back(st.sigilo);
            s = UneRegras(regras);
        } else {
            s = sigilo();
        }
        if (!erroSigilo.isEmpty())
            return falhaBanco(erroSigilo);
        const ResultadoMes r = ConsultaMes(db_, ano, mes, *por, s);
        if (!r.ok)
            return falhaBanco(r.erro);
        std::map<QString, LimiteRamal> limites;
        if (*por == Agrupamento::Ramal)
            limites = LeLimitesRamais(db_, nullptr);
        // The null pointer tells the page and JSON builders that limits do not apply, which
        // differs from an empty map of limits.
        const auto* l = *por == Agrupamento::Ramal ? &limites : nullptr;
        if (rota.csv) {
            RespostaWeb csv = resposta(200, "text/csv; charset=utf-8", CsvMes(r, *por));
            csv.cabecalhos << qMakePair(QByteArray("Content-Disposition"),
                                        QStringLiteral("attachment; filename=\"mes-%1-%2.csv\"")
                                            .arg(ano)
                                            .arg(mes, 2, 10, QLatin1Char('0'))
                                            .toLatin1());
            return csv;
        }
        if (rota.api)
            return resposta(200, "application/json", JsonMes(r, *por, ano, mes, l, variosSitios()));
        return resposta(200, "text/html; charset=utf-8", PaginaMes(r, *por, ano, mes, l, variosSitios()));
    }

    if (c == QLatin1String("/graficos") || c == QLatin1String("/api/graficos") ||
        c == QLatin1String("/graficos/hora.svg") || c == QLatin1String("/graficos/dia.svg")) {
        const QString e = ConfereParametros(p.consulta, {});
        if (!e.isEmpty())
            return invalido(e);
        // The page is answered without querying the series; the routes for the two images and the
        // JSON each query them on their own.
        if (c == QLatin1String("/graficos"))
            return resposta(200, "text/html; charset=utf-8", PaginaGraficos(hoje, variosSitios()));
        const SeriesGraficos g = ConsultaGraficos(db_, hoje);
        if (!g.ok)
            return falhaBanco(g.erro);
        if (c == QLatin1String("/api/graficos"))
            return resposta(200, "application/json", JsonGraficos(g));
        return resposta(200, "image/svg+xml",
                        c.endsWith(QLatin1String("hora.svg")) ? SvgPorHora(g) : SvgPorDia(g));
    }

    if (c == QLatin1String("/estado") || c == QLatin1String("/api/estado") ||
        c == QLatin1String("/metrics")) {
        const QString e = ConfereParametros(p.consulta, {});
        if (!e.isEmpty())
            return invalido(e);
        // This site comes first and the folders follow in the order of cfg_.sitios, matching
        // sitiosDoDia, so the two lists can be joined by index below.
        std::vector<EstadoSitio> sitios{{QFileInfo(pastaPrograma()).fileName(),
                                         pastaPrograma(),
                                         admin::AvaliaEstado(ArquivoEstado(), Agora(), admin::ProcessoVivo),
                                         {}}};
        for (const QString& pasta : cfg_.sitios)
            sitios.push_back({QFileInfo(pasta).fileName(),
                              pasta,
                              admin::AvaliaEstado(pasta + QStringLiteral("/DADOS/ESTADO.TXT"), Agora(),
                                                  admin::ProcessoVivo),
                              {}});
        std::map<int, qint64> porTipo;
        QString erroBanco;
        // A failed count does not go through falhaBanco: the collectors' state comes from files
        // and is still shown, with the database error beside it.
        const bool lido = ContaHojePorTipo(db_, hoje, &porTipo, &erroBanco);
        if (variosSitios()) {
            std::vector<SitioHoje> dias;
            QStringList naoLidos;
            QString erroSigilo;
            sitiosDoDia(&dias, &naoLidos, &erroSigilo);
            for (std::size_t i = 0; i < dias.size() && i < sitios.size(); ++i) {
                std::map<int, qint64> n;
                // This site reuses the count made above. The others are counted in their own
                // schema, and one with an empty schema keeps an empty map.
                if (i == 0 && lido)
                    sitios[i].hojePorTipo = porTipo;
                else if (i > 0 && !dias[i].esquema.isEmpty() &&
                         ContaHojePorTipo(db_, hoje, &n, &erroBanco, dias[i].esquema))
                    sitios[i].hojePorTipo = n;
            }
        }
        // The content type is that of the Prometheus text format. A null map says the count
        // failed, as opposed to a day without calls.
        if (c == QLatin1String("/metrics"))
            return resposta(200, "text/plain; version=0.0.4; charset=utf-8",
                            Metricas(sitios, lido ? &porTipo : nullptr, erroBanco, Agora()));
        if (c == QLatin1String("/api/estado"))
            return resposta(200, "application/json", JsonEstado(sitios, erroBanco));
        return resposta(200, "text/html; charset=utf-8", PaginaEstado(sitios, erroBanco));
    }
    return api ? erroJson(404, QStringLiteral("não encontrado"))
               : erroHtml(404, QStringLiteral("Página não encontrada."));
}

} // namespace kolvane::web
