// Saves an offscreen picture of the call grid (docs/monitor.png) with a day of calls; the main
// window's picture is made from the demo's day by the end-to-end tests.
#include "collector/records/monitor.h"
#include "collector/records/ui/grade_widget.h"
#include "collector/shell/coletor.h"
#include "support/foto.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QPixmap>

namespace kolvane::teste {
namespace {

// One grid row as plain literals. Only destino is decoded as UTF-8; an accent in another text
// would come out as two wrong characters.
struct Chamada {
    const char *hora, *tronco, *ramal, *numero, *dura, *classe, *destino;
    double valor;
    int tipo, codconta, codage;
};

// In this table a codage above 0 goes with a name in destino, and a codconta of 128 leaves the
// code cell empty, while 7 is shown as 07.
const Chamada kDia[] = {
    {"08:02:11", "01", "201", "32221234", "00:01:12", "LOC", "FLORIANÓPOLIS", 0.12, 7, 128, 0},
    {"08:15:40", "02", "203", "4832345566", "00:00:00", "", "", 0, 58, 128, 0},
    {"08:31:05", "03", "205", "01133224455", "00:05:31", "DDD", "SÃO PAULO", 2.35, 1, 7, 0},
    {"09:02:59", "01", "201", "48991234567", "00:02:03", "CCE", "CELULAR SC", 1.48, 4, 128, 0},
    {"09:14:26", "04", "210", "32225000", "00:03:44", "", "Padaria \"Pão d'Açúcar\"", 0, 58, 128, 31},
    {"09:40:02", "02", "202", "0800123456", "00:00:45", "ESP", "SERVIÇO 0800", 0, 6, 128, 0},
    {"10:05:17", "05", "207", "4832231000", "00:10:02", "", "Hotel Beira-Mar", 0, 58, 128, 12},
    {"10:22:33", "03", "204", "00154122334455", "00:04:10", "DDI", "ESTADOS UNIDOS", 12.8, 0, 3, 0},
    {"10:48:09", "01", "206", "32226789", "00:00:31", "LOC", "Clínica São José", 0.08, 7, 128, 44},
    {"11:03:51", "06", "208", "", "00:00:00", "", "", 0, 58, 128, 0},
    {"11:30:12", "02", "209", "4733445566", "00:07:20", "DDD", "JOINVILLE", 1.96, 1, 12, 0},
    {"12:01:44", "04", "201", "90483222111", "00:01:00", "ESP", "", 0, 6, 128, 0},
    {"13:15:08", "05", "203", "4832239900", "00:02:48", "", "Maria Conceição", 0, 58, 128, 7},
    {"14:20:36", "01", "205", "21987654321", "00:03:03", "CCR", "CELULAR RJ", 3.1, 5, 128, 0},
    {"15:42:27", "03", "202", "32224411", "00:06:15", "LOC", "FLORIANÓPOLIS", 0.45, 7, 128, 0},
    {"16:10:00", "06", "210", "4832010203", "00:00:00", "", "", 0, 58, 128, 0},
    {"16:55:19", "02", "204", "5133221100", "00:12:41", "DDD", "PORTO ALEGRE", 4.02, 1, 128, 0},
};

void preencheDia(Coletor& c) {
    for (const Chamada& k : kDia) {
        CallRecord r;
        r.data = QDate(2026, 12, 18);
        r.hora = QString::fromLatin1(k.hora);
        r.tronco = QString::fromLatin1(k.tronco);
        r.ramal = QString::fromLatin1(k.ramal);
        r.ndisc = QString::fromLatin1(k.numero);
        r.dura = QString::fromLatin1(k.dura);
        r.classe = QString::fromLatin1(k.classe);
        r.destino = QString::fromUtf8(k.destino);
        r.valor = k.valor;
        r.tipo = uint8_t(k.tipo);
        r.codconta = uint8_t(k.codconta);
        r.codage = k.codage;
        // Types from 50 up are incoming and get no carrier: 58 leaves it empty, 7 gets 21.
        r.opera = r.tipo >= 50 ? QString() : QStringLiteral("21");
        // The row goes straight to the grid without ArmazenaLigTmp, so the sequence is advanced
        // here, before the row is added.
        ++c.reg.monitor.Sequencia;
        AdicionaLinhaGrade(c, r);
    }
}

TEST(TelaMonitor, gridWithADayOfCallsIsSavedToDocs) {
    PastaTemporaria pasta;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    Coletor c;
    // Two rows end up masked. The DDD call of extension 209 to 4733445566 reads 47334455**,
    // because the mask keeps a digit at each N, and 48991234567 is listed as secret and becomes
    // all asterisks.
    c.cfg.SigiloRelatorios = true;
    c.cfg.TDDD = QStringLiteral("NNNNNNNN**");
    c.reg.monitor.RamaisSigilo = {QStringLiteral("209")};
    c.reg.monitor.NumerosSigilosos = {QStringLiteral("48991234567")};
    // The cast is unchecked, so CriaGradeLigacoes has to return a GradeLigacoesWidget. With no
    // parent given, the test must delete the widget itself.
    auto* grade = static_cast<GradeLigacoesWidget*>(CriaGradeLigacoes(c, nullptr));
    preencheDia(c);
    c.reg.monitor.Grade.Seleciona(8);
    grade->resize(980, 360);
    grade->show();
    const QPixmap imagem = grade->grab();
    const QString destino = destinoFoto(QStringLiteral("monitor.png"));
    EXPECT_TRUE(imagem.save(destino));
    // grab() renders at the device pixel ratio, so the width equals the 980 set above only at a
    // ratio of 1.
    EXPECT_EQ(imagem.width(), 980);
    // Deleted while the Coletor it was created from still exists. The checks above are EXPECTs,
    // which do not end the test, so this and the locale reset also run after a failed one.
    delete grade;
    QLocale::setDefault(QLocale::c());
}

} // namespace
} // namespace kolvane::teste
