/*
 * Checks how the text of the settings file becomes the values the collector runs on. The small
 * rules are tested alone first: model strings, intervals, port names, dates and passwords.
 * CarregaConfiguracao is then run on whole files written to a temporary folder, with its results
 * read from the configuration, the recorded view, the log and the file itself, since loading also
 * writes some values back. Intervals are kept in ticks, 20 to the second, so many expected numbers
 * are seconds times 20.
 */
#include "collector/core/carrega_configuracao.h"
#include "collector/core/log_operacao.h"
#include "collector/core/modelos.h"
#include "collector/core/regras_configuracao.h"
#include "collector/core/senhas.h"
#include "collector/shell/coletor.h"
#include "support/coletor_teste.h"
#include "support/pasta_temporaria.h"
#include "support/vista_gravada.h"

#include <gtest/gtest.h>

using namespace kolvane;

// Each row gives the model string as typed in the settings and everything derived from it. A
// string that matches no row falls back to code 0, the old protocol, active collection and a limit
// of 100, as the last three rows show.
TEST(ModeloPABX, tableRowsAndRewrites) {
    struct Caso {
        const char* modelo;
        int codigo;
        bool novo, ativa;
        int limite;
        const char* interface;
    } casos[] = {
        {"Arvo 3", 0, false, false, 100, "ZUNI A"},
        {"Hesto 1", 13, false, true, 40, "ZUNI A"},
        {"Dunel", 9, false, true, 40, "ZUNI A"},
        {"Dunel I ou Gavia", 9, true, true, 40, "ZUNI A"},
        {"Cimo 2", 4, true, true, 40, "ZUNI A"},
        {"Brenta 5", 6, false, true, 100, "ZUNI A"},
        {"Jalde 3", 15, true, true, 100, "ZUNI B"},
        {"Jalde 3 ou Jalde 4", 15, true, true, 100, "ZUNI B"},
        {"Jalde 1 ou Jalde 2", 14, true, true, 100, "ZUNI A"},
        {"Dunel I", 0, false, true, 100, "ZUNI A"},  // the default matches no row
        {"hesto 1", 0, false, true, 100, "ZUNI A"},  // case counts
        {"Brenta-1", 0, false, true, 100, "ZUNI A"}, // a display name is not a model string
    };
    for (const Caso& k : casos) {
        const ModeloResolvido r = ResolveModelo(QString::fromUtf8(k.modelo));
        EXPECT_EQ(r.ModeloPABX, k.codigo) << k.modelo;
        EXPECT_EQ(r.ProtocoloNovo, k.novo) << k.modelo;
        EXPECT_EQ(r.ColetaAtiva, k.ativa) << k.modelo;
        EXPECT_EQ(r.LimiteCodigosConta, k.limite) << k.modelo;
        EXPECT_EQ(r.InterfaceZUNI, QString::fromUtf8(k.interface)) << k.modelo;
        // This flag is expected to be the exact opposite of active collection, so among these rows
        // only "Arvo 3" sets it.
        EXPECT_EQ(r.ForcaBilDCDFalso, !k.ativa) << k.modelo;
    }
}

// Code and protocol together choose the name, so code 9 has two. Codes outside 0 to 15 give an
// empty string and not a neighbouring entry.
TEST(ModeloPABX, displayNamesByCodeAndProtocol) {
    EXPECT_EQ(NomeModelo(0, false), "Brenta-1");
    EXPECT_EQ(NomeModelo(0, true), "");
    EXPECT_EQ(NomeModelo(9, false), "Hesto Dunel");
    EXPECT_EQ(NomeModelo(9, true), "Dunel I ou Gavia");
    EXPECT_EQ(NomeModelo(3, true), "Cimo 1");
    EXPECT_EQ(NomeModelo(15, false), "Jalde 3 ou Jalde 4");
    EXPECT_EQ(NomeModelo(16, false), "");
    EXPECT_EQ(NomeModelo(-1, true), "");
    // Every name written back resolves to a code, except the four the table lacks.
    for (int codigo = 0; codigo < 16; ++codigo) {
        const QString nome = NomeModelo(codigo, true);
        // Codes with no name under the new protocol are skipped. The others must survive the trip
        // from code to name and back, or a saved model would load as a different one.
        if (!nome.isEmpty()) {
            EXPECT_EQ(ResolveModelo(nome).ModeloPABX, codigo);
        }
    }
}

// A leading number is required and the unit scales it: "2 min" is 2 x 60 = 120. An unknown or
// absent unit counts as seconds, so "10 xyz" is 10.
TEST(RegrasConfiguracao, intervalToSeconds) {
    struct Caso {
        const char* valor;
        int segundos;
        bool ok;
    } casos[] = {{"05 seg", 5, true}, {"30 seg", 30, true}, {"1 hora", 3600, true}, {"2 min", 120, true},
                 {"45", 45, true},    {"10 xyz", 10, true}, {"abc", 0, false},      {"", 0, false}};
    for (const Caso& k : casos) {
        // Starts as the opposite of the expected value, so a call that left it untouched would
        // fail.
        bool ok = !k.ok;
        EXPECT_EQ(SegundosIntervalo(QString::fromUtf8(k.valor), &ok), k.segundos) << k.valor;
        EXPECT_EQ(ok, k.ok) << k.valor;
    }
}

// Being known is wider than matching a row: "Dunel I" and "Brenta-1" resolve to the fallback but
// must not be reported. The suggestion is a complete model string, even where the typed text
// resembles just one half of it, as "jalde 4" does.
TEST(Modelos, anUnknownModelStringIsToldWithTheNearestKnownOne) {
    struct Caso {
        const char* dado;
        const char* proximo;
    } casos[] = {{"Jalde1", "Jalde 1 ou Jalde 2"},
                 {"Jalde 1 e Jalde 2", "Jalde 1 ou Jalde 2"},
                 {"Hesto 9", "Hesto 1"},
                 {"jalde 4", "Jalde 3 ou Jalde 4"},
                 {"Brenta5", "Brenta 5 ou Cimo 3"}};
    for (const Caso& k : casos) {
        EXPECT_FALSE(ModeloConhecido(QString::fromUtf8(k.dado))) << k.dado;
        EXPECT_EQ(ModeloMaisProximo(QString::fromUtf8(k.dado)), QString::fromUtf8(k.proximo)) << k.dado;
    }
    // What the suite writes or defaults to itself is no mistake.
    for (const char* conhecido : {"Jalde 3", "Brenta 5", "Dunel I", "Hesto Dunel", "Brenta-1", "Cimo 2"})
        EXPECT_TRUE(ModeloConhecido(QString::fromUtf8(conhecido))) << conhecido;
}

// Upper-case COM names are trimmed and cut to four characters, an empty one becomes COM2, and the
// number maps to a device one lower, so COM4 is ttyS3. COM0 would fall below the first device and
// gets none.
TEST(RegrasConfiguracao, serialPortNamesAndDevices) {
    EXPECT_EQ(NomePortaSerial("COM10"), "COM1"); // five characters keep four
    EXPECT_EQ(NomePortaSerial("  COM3 "), "COM3");
    EXPECT_EQ(NomePortaSerial(""), "COM2");
    EXPECT_EQ(NomePortaSerial("/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(DispositivoPadrao("COM1"), "/dev/ttyS0");
    EXPECT_EQ(DispositivoPadrao("COM4"), "/dev/ttyS3");
    EXPECT_EQ(DispositivoPadrao("COM0"), "");
    EXPECT_EQ(DispositivoPadrao("LPT1"), "");
    EXPECT_EQ(DispositivoPadrao("/dev/pts/3"), "/dev/pts/3");
    // A Linux device name is kept whole and found under /dev.
    EXPECT_EQ(NomePortaSerial("ttyUSB0"), "ttyUSB0");
    // Case matters: in lower case this is taken as a device name and is not treated as a COM port.
    EXPECT_EQ(NomePortaSerial("com3"), "com3");
    EXPECT_EQ(DispositivoPadrao("ttyUSB0"), "/dev/ttyUSB0");
    // A name that would climb out of the device folder gives no device at all.
    EXPECT_EQ(DispositivoPadrao("tty/../x"), "");
    // The device is added in brackets only when it differs from the port name.
    EXPECT_EQ(DescricaoPorta("COM2", "/dev/ttyS1"), "COM2 (/dev/ttyS1)");
    EXPECT_EQ(DescricaoPorta("/dev/ttyUSB9", "/dev/ttyUSB9"), "/dev/ttyUSB9");
    EXPECT_EQ(LimpaIP(" 10. 0.0.1 "), "10.0.0.1");
    // Exactly one closing slash is added after trimming, so file names can be appended directly.
    // An empty folder stays empty, as a lone slash would mean the root.
    EXPECT_EQ(NormalizaPasta(" /srv/x "), "/srv/x/");
    EXPECT_EQ(NormalizaPasta(""), "");
    // A day that its month does not have is rejected, not rolled over, and the caller's default is
    // returned.
    EXPECT_EQ(LeData("31/02/2020", QDate(2003, 11, 6)), QDate(2003, 11, 6));
    EXPECT_FALSE(LeDataHora("ontem").isValid());
    EXPECT_EQ(LeDataHora("01/01/2000 00:00:00"), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
}

// Each UTF-16 unit becomes five decimal digits, so two letters give ten and the accented sample of
// six units gives thirty. Decoding refuses text that is not whole groups of five or that holds
// anything but digits.
TEST(Senhas, encodingRoundTripsAndRejectsGarbage) {
    for (const QString& s :
         {QString(), QStringLiteral("ab"), QStringLiteral("Senha123"), QString::fromUtf8("ção€ 9"),
          QString(SemProtecao), QString(40, QLatin1Char('z'))}) {
        const QString cod = CodificaSenha(s);
        EXPECT_EQ(cod.size(), s.size() * 5);
        EXPECT_EQ(DecodificaSenha(cod), s);
    }
    EXPECT_EQ(CodificaSenha("ab"), "0133409254");
    EXPECT_FALSE(DecodificaSenha("1234").has_value());
    EXPECT_FALSE(DecodificaSenha("12a45").has_value());
    EXPECT_FALSE(DecodificaSenha("00001").has_value()); // below the key: not ours
}

// With no password set, the one in force is built from two digits each of the day, hour, month and
// minute. Seconds play no part, so moving the clock on by 60 seconds changes only the last pair.
TEST(Senhas, clockBuiltFallbackAndPromptCheck) {
    teste::PastaTemporaria pasta;
    pasta.relogio.define(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 30)));
    EXPECT_EQ(SenhaEmVigor(""), "07090305");
    pasta.relogio.avanca(60 * 1000);
    EXPECT_EQ(SenhaEmVigor(""), "07090306");
    EXPECT_EQ(SenhaEmVigor("abc"), "abc");
    // The typed text is trimmed and case counts. Comparison stops at the tenth character on both
    // sides, so extra characters in either one are ignored.
    EXPECT_TRUE(ConfereSenha("  abc ", "abc"));
    EXPECT_FALSE(ConfereSenha("ABC", "abc"));
    EXPECT_TRUE(ConfereSenha("0123456789XYZ", "0123456789"));
    EXPECT_TRUE(ConfereSenha("0123456789", "0123456789ABCDEFGHIJ")); // only what the field takes
}

namespace {

// Opens the settings file anew on each call, so checks see what is on disk and not an object read
// earlier.
struct Carga : teste::ColetorTeste {
    ArquivoIni ini() const { return ArquivoIni(pasta.caminho("TARVEL.INI")); }
};

} // namespace

TEST(CarregaConfiguracao, edgeCasesOfTheFile) {
    Carga k;
    k.pasta.escreve("TARVEL.INI", "[Localidade]\r\nOperadora= 215 \r\nDDD=011\r\nDigitosLocais=8\r\n"
                                  "[Comunicacao]\r\nSerial=COM10\r\nIP=0.0.0.0\r\nIntervalo=1 hora\r\n"
                                  "BilheteRecente=agora\r\nPastaIntegracao=/srv/int\r\nMinimizar=1\r\n"
                                  "[Recursos]\r\nControleRamais=1\r\n");
    ASSERT_TRUE(CarregaConfiguracao(k.c));
    const Configuracao& g = k.c.cfg;
    // The value " 215 " is trimmed and then cut to two characters.
    EXPECT_EQ(g.Operadora, "21");
    EXPECT_TRUE(k.aviso.aviso.perguntas.isEmpty());
    // The file says 8, but with this area code the load raises it to 9.
    EXPECT_EQ(g.DigitosLocais, 9);
    EXPECT_EQ(g.Serial, "COM1");
    EXPECT_EQ(g.DispositivoSerial, "/dev/ttyS0");
    // One hour is 3600 seconds, and at 20 ticks each that makes 72000.
    EXPECT_EQ(g.IntervaloColeta, 72000);
    EXPECT_FALSE(g.BilheteRecente.isValid());
    EXPECT_EQ(g.PastaIntegracao, "/srv/int/");
    EXPECT_EQ(k.c.est.ContagemMinimizar, 100);
    // "Modelo" missing: "Dunel I" matches no row.
    EXPECT_EQ(g.Modelo, "Dunel I");
    EXPECT_EQ(g.ModeloPABX, 0);
    EXPECT_FALSE(g.ProtocoloNovo);
    EXPECT_TRUE(g.ColetaAtiva);
    EXPECT_TRUE(g.ControleRamais);
    EXPECT_EQ(k.vista.pabx, "Dunel I");
    EXPECT_EQ(k.vista.nomeSerial, "COM1");
    EXPECT_FALSE(k.vista.serialConectada);
    // The defaults are the character '0', not the number zero.
    EXPECT_EQ(g.SZUNI, (std::array<int, 3>{'0', '0', '0'}));
    // Own addresses written back.
    const QStringList proprios = EnderecosProprios();
    const QString ultimo = proprios.isEmpty() ? QStringLiteral("127.0.0.1") : proprios.last();
    EXPECT_EQ(g.IP, ultimo);
    // The replacement is also saved, so the file and the configuration agree after loading.
    EXPECT_EQ(k.ini().leTexto("Comunicacao", "IP"), ultimo);
    EXPECT_EQ(k.ini().leTexto("Comunicacao", "IPServidor"), g.IPServidor);
    EXPECT_FALSE(g.IPServidor.isEmpty());
}

TEST(CarregaConfiguracao, ctiModelPortMappingAndSimulation) {
    Carga k;
    k.pasta.escreve("TARVEL.INI", "[Localidade]\nOperadora=14\n[Comunicacao]\nModelo=Jalde 3\nZUNI=1\n"
                                  "Serial=COM3\nIntervalo=30 seg\nIP= 10.1.1.9 \nSZUNI02=55\n"
                                  "[Portas Seriais]\nCOM3=/dev/ttyUSB2\n[KOLVANE]\nSenhaFabricaZUNI=482\n");
    k.pasta.escreve("ZUNI.INI", "[TCP/IP]\nLimite Refresh=24\n");
    CarregaConfiguracao(k.c);
    const Configuracao& g = k.c.cfg;
    EXPECT_EQ(g.ModeloPABX, 15);
    EXPECT_TRUE(g.ProtocoloNovo);
    EXPECT_EQ(g.InterfaceZUNI, "ZUNI B");
    EXPECT_EQ(g.DispositivoSerial, "/dev/ttyUSB2");
    EXPECT_EQ(g.IntervaloColeta, 600);
    EXPECT_EQ(g.IP, "10.1.1.9");
    EXPECT_EQ(g.LimiteRefresh, 24);
    // The factory setting supplies one character per slot, and SZUNI02 then replaces the second
    // slot with the number 55.
    EXPECT_EQ(g.SZUNI, (std::array<int, 3>{'4', 55, '2'}));
    // When the link goes through the ZUNI, the view shows that name even though a serial port is
    // also configured.
    EXPECT_EQ(k.vista.nomeSerial, "ZUNI");
    EXPECT_EQ(k.vista.pabx, "Corvantel Jalde 1/2/3");

    k.pasta.escreve("TARVEL.INI",
                    "[Localidade]\nOperadora=14\n[Comunicacao]\nModelo=Jalde 3\nModoSimulacao=1\n"
                    "Serial=/dev/pts/7\nIntervalo=xx\n[Recursos]\nControleRamais=1\n");
    // Loads again into the same collector. The reference g therefore shows the new values, and
    // settings from the first file must not linger.
    CarregaConfiguracao(k.c);
    // Simulation overrides the model in the file, which would otherwise give code 15 with active
    // collection.
    EXPECT_EQ(g.Modelo, "Arvo 1");
    EXPECT_FALSE(g.ColetaAtiva);
    EXPECT_FALSE(g.BilDCDTemE);
    EXPECT_FALSE(g.ControleRamais); // only with active collection
    EXPECT_EQ(g.Serial, "/dev/pts/7");
    EXPECT_EQ(g.DispositivoSerial, "/dev/pts/7");
    EXPECT_EQ(g.IntervaloColeta, 20); // not a number: the shortest interval
}

// An unusable interval becomes 20 ticks, one second, and is logged. The huge case is an overflow:
// 99999 x 3600 x 20 is 7,199,928,000, beyond a 32-bit int. "01 seg" gives the same 20 ticks but is
// valid, so nothing is logged for it.
TEST(CarregaConfiguracao, intervalThatNeverRunsOutBecomesTheShortestAndIsLoggedOnce) {
    struct Caso {
        const char* valor;
        int ticks;
        bool registrado;
    } casos[] = {{"0 seg", 20, true},      {"00 min", 20, true},  {"abc", 20, true},     {"-5 seg", 20, true},
                 {"99999 hora", 20, true}, {"01 seg", 20, false}, {"05 seg", 100, false}};
    for (const Caso& k : casos) {
        // A fresh folder per case keeps each log to its own messages, which the count below relies
        // on.
        Carga carga;
        carga.pasta.escreve("TARVEL.INI",
                            QByteArray("[Localidade]\nOperadora=21\n[Comunicacao]\nIntervalo=") + k.valor +
                                "\n");
        CarregaConfiguracao(carga.c);
        EXPECT_EQ(carga.c.cfg.IntervaloColeta, k.ticks) << k.valor;
        // The log is a monthly file, so its name is built from the current month and year.
        const QString log = QString::fromUtf8(carga.pasta.le(QStringLiteral("DADOS/LOG-") +
                                                             Agora().toString(QStringLiteral("MMyyyy")) +
                                                             QStringLiteral(".DAT")));
        EXPECT_EQ(log.count(QStringLiteral("inválido: usando 01 seg")), k.registrado ? 1 : 0)
            << k.valor << "\n"
            << log.toStdString();
    }
}

TEST(CarregaConfiguracao, anUnknownModelIsWarnedOnceWithTheNearestKnownOne) {
    struct Caso {
        const char* modelo;
        const char* aviso; // empty: none
    } casos[] = {
        {"Jalde1",
         "Modelo \"Jalde1\" desconhecido ([Comunicacao] Modelo de TARVEL.INI): tratado como modelo 0; "
         "o modelo conhecido mais próximo é \"Jalde 1 ou Jalde 2\""},
        {"Hesto 9", "o modelo conhecido mais próximo é \"Hesto 1\""},
        {"Jalde 3", ""},
    };
    for (const Caso& k : casos) {
        Carga carga;
        carga.pasta.escreve("TARVEL.INI", QByteArray("[Localidade]\nOperadora=21\n[Comunicacao]\nModelo=") +
                                              k.modelo + "\n");
        CarregaConfiguracao(carga.c);
        CarregaConfiguracao(carga.c); // a reload says nothing new
        // An empty expected text marks the known model, which must resolve to 15; the unknown ones
        // fall back to 0.
        EXPECT_EQ(carga.c.cfg.ModeloPABX, *k.aviso ? 0 : 15) << k.modelo;
        const QString log = QString::fromUtf8(carga.pasta.le(QStringLiteral("DADOS/LOG-") +
                                                             Agora().toString(QStringLiteral("MMyyyy")) +
                                                             QStringLiteral(".DAT")));
        if (*k.aviso)
            EXPECT_EQ(log.count(QString::fromUtf8(k.aviso)), 1) << log.toStdString();
        else
            EXPECT_FALSE(log.contains("desconhecido")) << log.toStdString();
    }
}

// A missing carrier does not stop the load. The dialog is opened once, and the values after it are
// still read, here 7 local digits left as written.
TEST(CarregaConfiguracao, emptyCarrierOpensTheDialogAndGoesOn) {
    Carga k;
    k.pasta.escreve("TARVEL.INI", "[Localidade]\nDDD=048\nDigitosLocais=7\n");
    CarregaConfiguracao(k.c);
    EXPECT_EQ(k.vista.configuracoesAbertas, QList<bool>{false}); // "&Cancelar" disabled
    EXPECT_EQ(k.c.cfg.Operadora, "");
    EXPECT_EQ(k.c.cfg.DigitosLocais, 7);
}

TEST(CarregaConfiguracao, writesOfModelE1AndTicketingOptions) {
    Carga k;
    k.c.cfg.ModeloPABX = 9;
    k.c.cfg.ProtocoloNovo = false;
    // What is stored is the display name for the code and protocol together, so both are set
    // beforehand.
    GravaModelo(k.c);
    EXPECT_EQ(k.ini().leTexto("Comunicacao", "Modelo"), "Hesto Dunel");
    k.c.imagem.PossuiE1 = true;
    GravaE1(k.c.imagem.PossuiE1);
    EXPECT_TRUE(k.ini().leBooleano("Comunicacao", "E1", false));
    k.c.cfg.OpcoesBilhetagem.Originada = true;
    k.c.cfg.OpcoesBilhetagem.BloqueioBufferCheio = true;
    GravaOpcoesBilhetagem(k.c);
    // Cleared in memory first, so the flags checked below can only come from the file. Recebida
    // was never set and must come back false.
    k.c.cfg.OpcoesBilhetagem = {};
    LeOpcoesBilhetagem(k.c);
    EXPECT_TRUE(k.c.cfg.OpcoesBilhetagem.Originada);
    EXPECT_FALSE(k.c.cfg.OpcoesBilhetagem.Recebida);
    EXPECT_TRUE(k.c.cfg.OpcoesBilhetagem.BloqueioBufferCheio);
}

TEST(OpcoesInicio, entrySwitchesAndTheEncodingOfNewFiles) {
    teste::PastaTemporaria pasta;
    EXPECT_FALSE(LeOpcoesInicio().ELocal); // no file: the locality counts as not configured
    pasta.escreve("TARVEL.INI",
                  "[Parametros Gerais]\nELocal=1\n[KOLVANE]\nSemOperador=1\nCodificacao=ISO-8859-1\n");
    const OpcoesInicio o = LeOpcoesInicio();
    EXPECT_TRUE(o.ELocal);
    EXPECT_TRUE(o.SemOperador);
    EXPECT_EQ(o.Codificacao, CodificacaoTexto::Latin1);
    // An encoding name that is not recognised falls back to UTF-8.
    pasta.escreve("TARVEL.INI", "[KOLVANE]\nCodificacao=qualquer\n");
    EXPECT_EQ(LeOpcoesInicio().Codificacao, CodificacaoTexto::Utf8);

    // This setting is global, so it is put back right after the one log line; otherwise tests that
    // run later would create their files in Latin-1.
    defineCodificacaoNovosArquivos(CodificacaoTexto::Latin1);
    LogOperacao(QString::fromUtf8("Calendário\rdo PABX"));
    defineCodificacaoNovosArquivos(CodificacaoTexto::Utf8);
    const QByteArray log = pasta.le("DADOS/LOG-" + pasta.relogio.agora().toString("MMyyyy") + ".DAT");
    // The accented letter is a single byte, 0xE1, where UTF-8 would use two. The carriage return
    // in the message has become a space, keeping the entry on one line.
    EXPECT_EQ(log, "18/12/2026 10:00:00 -> Calend\xe1rio do PABX\n");
}
