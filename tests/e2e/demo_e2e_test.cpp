// The demo's working day through the real collector: every originated call the generator dials
// from the demo data gets a class, a destination and a value, unless the tariff rules make it
// free; the summary printed at the end of the demo agrees with the database. The README's
// picture of the main window is this day, refilled from the day's table as a restart does.
#include "collector/core/carrega_configuracao.h"
#include "collector/records/monitor.h"
#include "collector/shell/coletor.h"
#include "collector/shell/sessao.h"
#include "collector/shell/ui/form_recebe.h"
#include "e2e/e2e_apoio.h"
#include "platform/pasta_programa.h"
#include "support/foto.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QPixmap>
#include <QProcess>

using namespace kolvane::e2e;

namespace {

const QString Dados = QStringLiteral("DADOS/dados.db");

class DiaDemo : public ColetaE2E {
protected:
    QString roda(const QString& script, const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("python3"),
                QStringList{QStringLiteral(KOLVANE_SOURCE_DIR "/scripts/") + script} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

} // namespace

TEST_F(DiaDemo, everyGeneratedCallIsPricedAndTheSummaryMatchesTheDatabase) {
    define(QStringLiteral("Sigilo"), QStringLiteral("Relatorios"), QStringLiteral("0"));
    // One moment for both runs: before 09:00 the day ends at it, to the second.
    const QString agora = QDateTime::currentDateTime().toString(Qt::ISODate);
    const QStringList args{
        QStringLiteral("--db"),   caminho(Dados),      QStringLiteral("--calls"), QStringLiteral("150"),
        QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--now"),   agora};
    const QString roteiro = roda(QStringLiteral("demo-bilhetes.py"), args);
    // A seed repeats the day.
    ASSERT_EQ(roteiro, roda(QStringLiteral("demo-bilhetes.py"), args));
    iniciaSimulador(roteiro);
    iniciaColetor();
    ASSERT_TRUE(aguardaLigacoes(150, 60000)) << logOperacao().toStdString() << diario().toStdString();
    encerraColetor();
    encerraSimulador();

    const QList<Linha> ligacoes =
        consulta(Dados, "SELECT TIPO, CLASSE, DESTINO, VALOR, NDISC FROM LIGTMP ORDER BY SEQUEN");
    ASSERT_EQ(ligacoes.size(), 150);
    // Free by the tariff rules: the special numbers whose table value is 0 (emergency, collect).
    const QList<Linha> gratis = consulta(Dados, "SELECT NES_NUMERO FROM numesp WHERE NES_VALOR = 0");
    QSet<QString> classes;
    int entrada = 0;
    for (const Linha& l : ligacoes) {
        const QString numero = l.value("NDISC").toString().trimmed();
        const QString destino = l.value("DESTINO").toString().trimmed();
        EXPECT_FALSE(destino.startsWith(QStringLiteral("Destino n"))) << numero.toStdString();
        EXPECT_FALSE(destino.isEmpty()) << numero.toStdString();
        if (l.value("TIPO").toInt() >= 50) {
            ++entrada;
            continue;
        }
        const QString classe = l.value("CLASSE").toString().trimmed();
        classes.insert(classe);
        EXPECT_FALSE(classe.isEmpty()) << numero.toStdString();
        bool livre = false;
        for (const Linha& g : gratis)
            livre |= classe == QLatin1String("ESP") &&
                     numero.startsWith(g.value("NES_NUMERO").toString().trimmed());
        if (!livre) {
            EXPECT_GT(l.value("VALOR").toDouble(), 0.0)
                << numero.toStdString() << " " << classe.toStdString();
        }
    }
    EXPECT_GT(entrada, 0);
    // A day of a small office dials every kind of destination the demo has.
    for (const char* c : {"LOC", "DDDC", "DDD", "CCR", "CCN", "ESP"})
        EXPECT_TRUE(classes.contains(QString::fromLatin1(c))) << c;

    const QString resumo = roda(QStringLiteral("demo-resumo.py"), {pasta.path()});
    const QList<Linha> total = consulta(Dados, "SELECT COUNT(*) AS N, SUM(VALOR) AS V FROM LIGTMP");
    const QString valor = QString::number(total.first().value("V").toDouble(), 'f', 2).replace('.', ',');
    EXPECT_TRUE(resumo.contains(QStringLiteral("150 ligações, valor total R$ ") + valor))
        << resumo.toStdString();
    EXPECT_TRUE(resumo.contains(QStringLiteral("As cinco mais caras"))) << resumo.toStdString();
    // The agenda keeps its number as the calls are stored, so a call from it is identified.
    const QList<Linha> agenda =
        consulta(Dados, "SELECT DESTINO FROM LIGTMP WHERE CODAGE = 1 ORDER BY SEQUEN");
    ASSERT_FALSE(agenda.isEmpty());
    EXPECT_EQ(agenda.first().value("DESTINO").toString().trimmed(), QStringLiteral("Pousada Açoriana"));
    EXPECT_TRUE(resumo.contains(QStringLiteral("ligações identificadas pela agenda, a primeira: ")) &&
                resumo.contains(QStringLiteral("32221000 Pousada Açoriana")))
        << resumo.toStdString();
    EXPECT_TRUE(resumo.contains(caminho(QStringLiteral("INTEGRA/LIGACOES.TXT")))) << resumo.toStdString();

    // The day as the main window shows it after a restart.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    kolvane::definePastaPrograma(pasta.path());
    {
        kolvane::Motor motor;
        kolvane::TFormRecebe janela(motor);
        kolvane::Coletor& c = janela.coletor();
        kolvane::ConectaBancos(c);
        kolvane::CarregaConfiguracao(c);
        kolvane::CarregaListasSigilo(c);
        kolvane::RecarregaGrade(c);
        janela.PanelNomeSerial(QStringLiteral("COM1"), true);
        janela.PanelPABX(QStringLiteral("Jalde 1 ou Jalde 2"));
        janela.PanelGeral(QStringLiteral("Último bilhete recebido em ") +
                          QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy 'as' hh:mm:ss")));
        janela.resize(1100, 520);
        janela.show();
        QCoreApplication::processEvents(); // the toolbar takes its button sizes when first shown
        EXPECT_EQ(kolvane::teste::cortados(janela), QStringList());
        EXPECT_TRUE(janela.grab().save(kolvane::teste::destinoFoto(QStringLiteral("janela-principal.png"))));
        janela.RemoveConfirmacaoFechamento();
        c.db.desconectaTodas();
    }
    QLocale::setDefault(QLocale::c());
}
