// The web console in a real browser on the demo's day: the collector stores the calls the
// simulated exchange sends, kolvane-web serves them, headless chromium shows them. The README's
// pictures of the console's pages are this day.
#include "e2e/e2e_apoio.h"
#include "e2e/navegador_cdp.h"
#include "support/foto.h"
#include "tools/pabxsim/simulador.h"
#include "web/senha_web.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpSocket>

using namespace kolvane::e2e;

namespace {

// Relative to the temporary program folder. consulta and contaLinhas resolve it themselves, while
// the Python script needs the full path from caminho.
const QString Dados = QStringLiteral("DADOS/dados.db");
// Typed into the login form as it stands, while the configuration gets only what GeraHashSenha
// makes of it. It is pasted between single quotes in a script, so it must hold no quote or
// backslash.
const QString Senha = QStringLiteral("console-da-demo");

class PaginasWebDiaDemo : public ColetaE2E {
protected:
    // Runs the generator on the database that SetUp prepared and returns its standard output, one
    // ticket per line. The fixed seed keeps the choice of calls repeatable. A failed run is
    // recorded with EXPECT, so the caller still gets whatever text came out.
    QString roteiroDemo(int chamadas) {
        QProcess p;
        p.start(QStringLiteral("python3"),
                {QStringLiteral(KOLVANE_SOURCE_DIR "/scripts/demo-bilhetes.py"), QStringLiteral("--db"),
                 caminho(Dados), QStringLiteral("--calls"), QString::number(chamadas),
                 QStringLiteral("--seed"), QStringLiteral("7")});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // What LIGTMP says of the day: its rows and its total, as the page writes it.
    std::pair<int, QString> dia() {
        // An aggregate without GROUP BY gives one row even on an empty table, where the NULL sum
        // becomes "0,00". A sum of 1234.5 becomes "1234,50": decimal comma, two places, no
        // thousands separator, since the page's text is compared character by character.
        const QList<Linha> t = consulta(Dados, "SELECT COUNT(*) AS N, SUM(VALOR) AS V FROM LIGTMP");
        return {t.first().value("N").toInt(),
                QString::number(t.first().value("V").toDouble(), 'f', 2).replace(u'.', u',')};
    }
    // Port and password are written to the configuration before the program starts. Needs SetUp to
    // have made the folder.
    void iniciaConsole() {
        porta = portaLivre();
        define(QStringLiteral("Web"), QStringLiteral("Porta"), QString::number(porta));
        define(QStringLiteral("Web"), QStringLiteral("Senha"), kolvane::web::GeraHashSenha(Senha, 1000));
        // Standard error joins standard output in kolvane-web.log, so the failure message below
        // can print both.
        console.setProcessChannelMode(QProcess::MergedChannels);
        console.setStandardOutputFile(caminho(QStringLiteral("kolvane-web.log")));
        console.start(binario(QStringLiteral("kolvane-web")), {QStringLiteral("--home"), pasta.path()});
        // A started process is not yet a listening one, so the port is tried with a fresh socket
        // each time, up to 200 ms a try, until a connection succeeds.
        ASSERT_TRUE(aguarda(
            [&] {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, porta);
                return s.waitForConnected(200);
            },
            10000))
            << leArquivo(QStringLiteral("kolvane-web.log")).toStdString();
    }
    // The console is asked to end and gets 5 seconds before the base class kills the collector and
    // the simulator. It runs after a failed ASSERT too, which is why the process is a member and
    // not a local of the test.
    void TearDown() override {
        if (console.state() != QProcess::NotRunning) {
            console.terminate();
            console.waitForFinished(5000);
        }
        ColetaE2E::TearDown();
    }
    QString url(const QString& caminho) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(porta).arg(caminho);
    }
    int linhasPagina(Navegador& n) {
        return n.avalia(QStringLiteral("document.querySelectorAll('#ligacoes tbody tr').length")).toInt();
    }

    QProcess console;
    quint16 porta = 0;
};

} // namespace

TEST_F(PaginasWebDiaDemo, hojeListsTheDaysCallsLiveAndItsCsvIsThePage) {
    if (Navegador::programa().isEmpty())
        GTEST_SKIP() << "chromium não instalado";
    constexpr int Chamadas = 25;
    // The exchange lives in the test process instead of the pabxsim program, so that a call can be
    // added later while the page is open. aguarda keeps this process's events running during the
    // waits.
    pabxsim::Simulador sim{pabxsim::Config{}};
    for (const QString& l : roteiroDemo(Chamadas).split(u'\n')) {
        pabxsim::Bilhete b;
        bool vazia = false;
        QString erro;
        ASSERT_TRUE(pabxsim::leLinhaRoteiro(l, &b, &vazia, &erro)) << erro.toStdString();
        if (!vazia)
            sim.adicionaBilhete(b);
    }
    // SetUp configured this same path as the serial device, so the link has to exist before the
    // collector starts.
    ASSERT_FALSE(sim.abrePtyPropria(caminho(QStringLiteral("pabx"))).isEmpty());
    iniciaColetor();
    // aguardaLigacoes does not fit here: it reads the statistics file of the pabxsim program,
    // which is not running. The row count alone decides.
    ASSERT_TRUE(aguarda([&] { return contaLinhas(Dados, QStringLiteral("LIGTMP")) >= Chamadas; }, 60000))
        << logOperacao().toStdString();
    iniciaConsole();

    Navegador nav;
    QString erro;
    ASSERT_TRUE(nav.inicia(&erro)) << erro.toStdString();
    // Asking for /hoje without a session must lead to the login page, and the login must then lead
    // back to /hoje.
    ASSERT_TRUE(nav.navega(url(QStringLiteral("/hoje"))));
    EXPECT_EQ(nav.avalia(QStringLiteral("location.pathname")).toString(), QStringLiteral("/login"));
    {
        QFile f(kolvane::teste::destinoFoto(QStringLiteral("web-entrada.png")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(nav.foto());
    }
    // The mark on window belongs to the login document alone. Once the form has loaded another
    // document, the mark is undefined again, which tells the new page from the old one.
    nav.avalia(QStringLiteral(
                   "window.__antiga = 1; document.querySelector('[name=usuario]').value = 'admin';"
                   "document.querySelector('[name=senha]').value = '%1'; document.forms[0].submit(); true")
                   .arg(Senha));
    // The expression gives the path only when the mark is gone and loading is complete. Until then
    // it gives false, whose text never equals "/hoje".
    ASSERT_TRUE(aguarda(
        [&] {
            return nav.avalia(QStringLiteral(
                                  "window.__antiga === undefined && document.readyState === 'complete' && "
                                  "location.pathname"))
                       .toString() == QLatin1String("/hoje");
        },
        15000));

    // The page lists the day and its total is LIGTMP's.
    auto [n, total] = dia();
    EXPECT_EQ(n, Chamadas);
    EXPECT_EQ(linhasPagina(nav), n);
    EXPECT_EQ(nav.avalia(QStringLiteral("document.getElementById('valor').textContent")).toString(), total);
    EXPECT_EQ(nav.avalia(QStringLiteral("document.getElementById('quantidade').textContent")).toString(),
              QString::number(n));

    // A new call from the exchange shows up on the open page, which is not loaded again.
    nav.avalia(QStringLiteral("window.__semRecarga = 1"));
    pabxsim::Bilhete novo;
    novo.ramal = 201;
    novo.numero = QStringLiteral("4832229876");
    novo.duracao = 125;
    sim.adicionaBilhete(novo);
    ASSERT_TRUE(aguarda([&] { return linhasPagina(nav) == Chamadas + 1; }, 20000))
        << logOperacao().toStdString();
    EXPECT_TRUE(nav.avalia(QStringLiteral("window.__semRecarga === 1")).toBool());
    // querySelector takes the first match, so this also requires the new call to be the top row.
    EXPECT_TRUE(nav.avalia(QStringLiteral("document.querySelector('#ligacoes tbody tr').textContent"))
                    .toString()
                    .contains(QStringLiteral("4832229876")));
    // The new call changes both the count and the sum, so the expected values are read again. The
    // total on the page may follow the row a moment later, hence the wait.
    std::tie(n, total) = dia();
    ASSERT_TRUE(aguarda(
        [&] {
            return nav.avalia(QStringLiteral("document.getElementById('valor').textContent")).toString() ==
                   total;
        },
        5000));

    // The CSV holds what the page shows, row by row, and its total.
    const QString csv = nav.avalia(QStringLiteral("fetch('/csv/hoje').then(r => r.text())")).toString();
    // Cells are joined by semicolons and rows by line feeds, the shape the CSV lines have once
    // split and joined again.
    const QString pagina =
        nav.avalia(QStringLiteral("Array.from(document.querySelectorAll('#ligacoes tbody tr'))"
                                  ".map(tr => Array.from(tr.cells).map(td => td.textContent)"
                                  ".join(';')).join('\\n')"))
            .toString();
    QStringList linhas = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GE(linhas.size(), 2);
    EXPECT_TRUE(linhas.first().startsWith(QStringLiteral("Seq.;Tp;Hora")));
    // The count stands in the 7th column and the sum in the 12th.
    EXPECT_EQ(linhas.last(), QStringLiteral("Total;;;;;;%1;;;;;%2").arg(n).arg(total));
    // Leaves out the header and the total: 26 calls make 28 lines, and mid(1, 26) keeps the calls
    // in their order.
    EXPECT_EQ(linhas.mid(1, linhas.size() - 2).join(u'\n'), pagina);

    // Each page as the README shows it.
    const std::pair<const char*, const char*> paginas[] = {
        {"/hoje", "web-hoje.png"},       {"/ramais", "web-ramais.png"},     {"/destinos", "web-destinos.png"},
        {"/codigos", "web-codigos.png"}, {"/graficos", "web-graficos.png"}, {"/estado", "web-estado.png"}};
    for (const auto& [caminhoPagina, nome] : paginas) {
        ASSERT_TRUE(nav.navega(url(QLatin1String(caminhoPagina)))) << caminhoPagina;
        // A page that sent the browser back to /login would fail here instead of yielding a wrong
        // picture.
        EXPECT_EQ(nav.avalia(QStringLiteral("location.pathname")).toString(), QLatin1String(caminhoPagina));
        QFile f(kolvane::teste::destinoFoto(QLatin1String(nome)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_GT(f.write(nav.foto()), 1000) << nome;
    }
    encerraColetor();
}
