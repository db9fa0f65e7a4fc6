// Service-post cabins: charging into lgcabpsi, the operator login against table operador, and
// the two extension modules opened for real through the project's stand-ins.
#include "collector/core/senhas.h"
#include "collector/extensions/modulos_ramais.h"
#include "collector/extensions/posto_servico.h"
#include "platform/aviso.h"
#include "platform/espera.h"
#include "ramais_fixture.h"

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// Records the tray item marks and whether the post counted as open while marked.
struct MarcasVista : Vista {
    // Keeps a reference, so the collector must outlive the view, and a local view has to be taken
    // off with defineVista(nullptr) before it goes out of scope.
    explicit MarcasVista(Coletor& c) : c_(c) {}
    void MarcaAcao(Acao a, bool m) override {
        (a == Acao::PSI ? psi : ctrl) << m;
        // Stays true once set. The state flag must already be up when the mark arrives, so the
        // collector has to set it before calling MarcaAcao with true; in the other order this
        // stays false.
        marcadoDurante =
            marcadoDurante || (m && (c_.est.PostoServicoMarcado || c_.est.ControleRamaisMarcado));
    }
    Coletor& c_;
    QList<bool> psi, ctrl;
    bool marcadoDurante = false;
};

class PostoServico : public BaseRamais {
protected:
    void SetUp() override {
        BaseRamais::SetUp();
        instalaServicoAviso(&avisos);
        c.cfg.PostoServico = true;
        r.tronco = QStringLiteral("03");
        // The cabin must still be found as 201, while lgcabpsi keeps the text with its spaces.
        r.ramal = QStringLiteral("  201");
        r.ndisc = QStringLiteral("4832221234");
        r.data = QDate(2026, 12, 18);
        r.hora = QStringLiteral("09:15:30");
        r.dura = QStringLiteral("00:02:01");
        r.valor = 1.2;
        r.tipo = 1;
        r.opera = QStringLiteral("21");
        r.codpre = 77;
    }
    // Both services are installed globally and point into this fixture, so they are taken out
    // before its members are destroyed; a later test could otherwise reach a dead object.
    void TearDown() override {
        instalaServicoAviso(nullptr);
        instalaInterfacePostoServico({});
    }
    void operador(int codigo, const QString& nome, const QString& senha) {
        // The password goes in as CodificaSenha gives it, not as typed. The values are bound by
        // position, so they must follow the column order of the table.
        ASSERT_TRUE(c.db.executa(Base::Dados, QStringLiteral("INSERT INTO operador VALUES (?, ?, ?)"),
                                 {codigo, nome, CodificaSenha(senha)}));
    }
    // The dialog answers from a queue: item and password, or cancel (nullopt).
    void dialogo(QList<std::optional<std::pair<QString, QString>>> respostas) {
        // Shared because the dialog function outlives this method and may be copied, and its
        // copies have to draw from one queue.
        auto fila = std::make_shared<decltype(respostas)>(std::move(respostas));
        InterfacePostoServico i;
        i.pedeSenha = [this, fila](const QStringList& itens) -> std::optional<std::pair<QString, QString>> {
            itensVistos = itens;
            ++pedidos;
            // An empty queue answers like a cancel, so a login that asks more often than expected
            // ends instead of looping.
            return fila->isEmpty() ? std::nullopt : fila->takeFirst();
        };
        // Reads largura when called, so a test can change the width after installing the dialog.
        i.larguraTela = [this] { return largura; };
        instalaInterfacePostoServico(i);
    }

    AvisoRoteirizado avisos;
    QStringList itensVistos;
    CallRecord r;
    int pedidos = 0;
    int largura = 1024;
};

TEST_F(PostoServico, cabinPerStartedMinute_chargesTheExtraWithTheCallInOneRow) {
    // Type 1 charges per started minute: 00:02:01 starts three, 3 x 0.5 = 1.5, and the running
    // total goes from 2.25 to 3.75.
    ramal(QStringLiteral("201"),
          {{"rml_cabine", 1}, {"rml_tipocab", 1}, {"rml_extra", 0.5}, {"rml_textras", 2.25}});
    CobraCabine(c, r);
    QSqlQuery q = c.db.consulta(Base::Dados,
                                QStringLiteral("SELECT tronco, ramal, ndisc, hora, dura, data, valor, tipo, "
                                               "codigo, operadora, destino, ctrl, extras FROM lgcabpsi"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("03"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("  201"));
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("09:15:30"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("00:02:01"));
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("2026-12-18"));
    EXPECT_DOUBLE_EQ(q.value(6).toDouble(), 1.2);
    EXPECT_EQ(q.value(7).toString(), QStringLiteral("01"));
    EXPECT_EQ(q.value(8).toString(), QStringLiteral("  "));
    EXPECT_EQ(q.value(9).toString(), QStringLiteral("21"));
    EXPECT_EQ(q.value(10).toInt(), 77);
    EXPECT_EQ(q.value(11).toInt(), 0);
    EXPECT_DOUBLE_EQ(q.value(12).toDouble(), 1.5);
    EXPECT_FALSE(q.next());
    EXPECT_DOUBLE_EQ(coluna("201", "rml_textras").toDouble(), 3.75);
}

TEST_F(PostoServico, cabinPerCallAndNonCabins) {
    // An rml_cabine of 2 is charged as a cabin too. Type 2 is a flat 1.0, so the 43 started
    // minutes set below make no difference.
    ramal(QStringLiteral("201"), {{"rml_cabine", 2}, {"rml_tipocab", 2}, {"rml_extra", 1.0}});
    ramal(QStringLiteral("202"), {{"rml_cabine", 0}, {"rml_tipocab", 2}, {"rml_extra", 1.0}});
    r.dura = QStringLiteral("00:42:59");
    CobraCabine(c, r);
    r.ramal = QStringLiteral("202");
    CobraCabine(c, r);
    r.ramal = QStringLiteral("777");
    CobraCabine(c, r);
    // 202 is not a cabin and 777 has no row, so two of the three calls leave nothing behind.
    EXPECT_EQ(conta("SELECT COUNT(*) FROM lgcabpsi"), 1);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM lgcabpsi WHERE extras = 1.0 AND ramal = '  201'"), 1);
}

TEST_F(PostoServico, anExtraThatIsNotANumber_chargesNoExtra) {
    ramal(QStringLiteral("201"), {{"rml_cabine", 1}, {"rml_tipocab", 2}});
    // SQLite keeps a text in a numeric column when another program of the suite wrote one.
    ASSERT_TRUE(c.db.executa(Base::Dados, QStringLiteral("UPDATE ramal SET rml_extra = 'abc'")));
    // The text counts as an extra of 0 and the call is still charged; dropping the row would lose
    // its value of 1.2.
    CobraCabine(c, r);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM lgcabpsi WHERE extras = 0"), 1);
}

TEST_F(PostoServico, aFailedChargeLeavesNeitherTheRowNorTheExtrasTotal) {
    ramal(QStringLiteral("201"),
          {{"rml_cabine", 1}, {"rml_tipocab", 2}, {"rml_extra", 1.0}, {"rml_textras", 5.0}});
    // A charge is two writes, the row in lgcabpsi and the total in rml_textras. The trigger
    // refuses the second, and both must fall together or the total would no longer match the rows.
    ASSERT_TRUE(c.db.executa(Base::Dados, QStringLiteral("CREATE TRIGGER recusa BEFORE UPDATE ON ramal "
                                                         "BEGIN SELECT RAISE(ABORT, 'recusado'); END")));
    CobraCabine(c, r);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM lgcabpsi"), 0);
    EXPECT_DOUBLE_EQ(coluna("201", "rml_textras").toDouble(), 5.0);
}

TEST_F(PostoServico, loginWithoutOperators_succeedsAsOperatorZeroWithoutAsking) {
    // Nothing is queued, so a dialog would be answered with a cancel; the count of 0 requests
    // shows that it was not opened.
    dialogo({});
    EXPECT_EQ(LoginOperador(c), 0);
    EXPECT_EQ(pedidos, 0);
}

TEST_F(PostoServico, loginRepeatsOnAWrongPasswordAndRefusesOperatorZero) {
    operador(0, QStringLiteral("Geral"), QStringLiteral("zero"));
    operador(7, QStringLiteral("Maria"), QStringLiteral("s3nha"));
    // The wrong password leads to the message and a second request. The second answer passes
    // although it has spaces around it, so the typed password is trimmed.
    dialogo({std::pair{QStringLiteral("07 - Maria"), QStringLiteral("errada")},
             std::pair{QStringLiteral("07 - Maria"), QStringLiteral("  s3nha ")}});
    EXPECT_EQ(LoginOperador(c), 7);
    EXPECT_EQ(itensVistos, (QStringList{QStringLiteral("00 - Geral"), QStringLiteral("07 - Maria")}));
    EXPECT_EQ(pedidos, 2);
    ASSERT_EQ(avisos.perguntas.size(), 1);
    EXPECT_EQ(avisos.perguntas[0].texto, QStringLiteral("Senha inválida."));
    EXPECT_EQ(avisos.perguntas[0].titulo, QStringLiteral("Erro"));

    // The password is right, so the refusal is about the code: 0 stands for a post without
    // operators and cannot be chosen once the table has some.
    dialogo({std::pair{QStringLiteral("00 - Geral"), QStringLiteral("zero")}});
    EXPECT_FALSE(LoginOperador(c));
    dialogo({std::nullopt});
    EXPECT_FALSE(LoginOperador(c));
}

TEST_F(PostoServico, openingThePost_callsTheModuleWithTheOperatorAndRefusesANarrowScreen) {
    instalaModulo(pasta, QStringLiteral("TVPSIDLL.so"));
    operador(3, QStringLiteral("Ana"), QStringLiteral("x"));
    // Below 800 the post stops before the login, so the queued answer is not used up and serves
    // the second try, at exactly 800, which is wide enough.
    largura = 640;
    dialogo({std::pair{QStringLiteral("03 - Ana"), QStringLiteral("x")}});
    AcaoPSI(c);
    EXPECT_EQ(pedidos, 0);
    ASSERT_EQ(avisos.perguntas.size(), 1);
    EXPECT_EQ(avisos.perguntas[0].texto,
              QStringLiteral("O recurso de posto de serviço necessita de resolução 800 x 600 ou superior."));
    EXPECT_TRUE(pasta.le(QStringLiteral("TVPSI.LOG")).isEmpty());

    largura = 800;
    MarcasVista vista(c);
    c.defineVista(&vista);
    AcaoPSI(c);
    c.defineVista(nullptr);
    EXPECT_EQ(vista.psi, (QList<bool>{true, false}));
    EXPECT_TRUE(vista.marcadoDurante);
    EXPECT_FALSE(c.est.PostoServicoMarcado);
    const QString log = QString::fromUtf8(pasta.le(QStringLiteral("TVPSI.LOG")));
    EXPECT_TRUE(log.contains(QStringLiteral("operador=3 pasta=") + pasta.caminho())) << qPrintable(log);
    EXPECT_TRUE(log.endsWith(QStringLiteral("fim\n")));
    DescarregaBibliotecasRamais(c);
}

TEST_F(PostoServico, theModuleWaitsWhileTheCollectorKeepsRunning) {
    instalaModulo(pasta, QStringLiteral("TVPSIDLL.so"));
    const QString fim = pasta.caminho(QStringLiteral("fim-psi"));
    qputenv("KOLVANE_TVPSI_FIM", fim.toLocal8Bit());
    bool marcadoNoTimer = false;
    // A timer of the collector runs during the blocking call, then closes the post.
    QTimer::singleShot(100, [&] {
        marcadoNoTimer = c.est.PostoServicoMarcado;
        pasta.escreve(QStringLiteral("fim-psi"), "1");
    });
    // Returns when the post is closed. The timer above can fire only if events are handled
    // meanwhile; were they not, the file that ends the wait would not be written.
    AcaoPSI(c);
    qunsetenv("KOLVANE_TVPSI_FIM");
    EXPECT_TRUE(marcadoNoTimer);
    EXPECT_FALSE(c.est.PostoServicoMarcado);
    DescarregaBibliotecasRamais(c);
}

TEST_F(PostoServico, theAutomaticTimerOpensThePostOnceWithoutOperators) {
    instalaModulo(pasta, QStringLiteral("TVPSIDLL.so"));
    // Starts a timer and returns, which is why the log is still empty on the next line.
    IniciaPSIAutomatico(c);
    EXPECT_TRUE(pasta.le(QStringLiteral("TVPSI.LOG")).isEmpty());
    ASSERT_TRUE(Espera(
        5000, [&] { return pasta.le(QStringLiteral("TVPSI.LOG")).contains("fim"); }, nullptr));
    EXPECT_TRUE(pasta.le(QStringLiteral("TVPSI.LOG")).startsWith("AtivaPSI janela=0 operador=0 "));
    // Fired once: nothing is left to fire again, so no second wait of the period is needed.
    ASSERT_TRUE(c.ramais.TimerPSIAuto);
    EXPECT_FALSE(c.ramais.TimerPSIAuto->isActive());
    EXPECT_EQ(pasta.le(QStringLiteral("TVPSI.LOG")).count("AtivaPSI"), 1);
    DescarregaBibliotecasRamais(c);
}

TEST_F(PostoServico, extensionControlWindow_thenTheControlIsRequested) {
    AcaoCtrlRamal(c); // no module in the folder: nothing happens
    EXPECT_FALSE(c.est.PedidoControleRamais);
    instalaModulo(pasta, QStringLiteral("CTRLRAMAL.so"));
    MarcasVista vista(c);
    c.defineVista(&vista);
    AcaoCtrlRamal(c);
    c.defineVista(nullptr);
    EXPECT_EQ(vista.ctrl, (QList<bool>{true, false}));
    // Raised once the window has closed, and not by the attempt without a module.
    // ControleAutomaticoRamais clears this flag when it runs.
    EXPECT_TRUE(c.est.PedidoControleRamais);
    EXPECT_FALSE(c.est.ControleRamaisMarcado);
    const QString log = QString::fromUtf8(pasta.le(QStringLiteral("CTRLRAMAL.LOG")));
    EXPECT_TRUE(log.startsWith(QStringLiteral("ControleRamal janela=0 pasta=") + pasta.caminho() +
                               QStringLiteral(" trabalho=limpo")))
        << qPrintable(log);
    DescarregaBibliotecasRamais(c);
}

} // namespace
