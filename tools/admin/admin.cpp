/*
 * Turns a kolvane-admin command line into an Opcoes, runs the chosen command and gives back the
 * process exit code. executa parses the whole line before it dispatches, except for recupera,
 * which has a short parser of its own. init and demo are carried out here and share rodaInit,
 * which connects both bases and creates the tables; the other commands are handed the same Opcoes
 * and streams. The caller of rodaInit owns the BancoDados, which lets demo go on loading its rows
 * through the connections rodaInit opened. The folder check, the connection, the schemas and the
 * demo data must come in that order.
 */
#include "tools/admin/admin.h"
#include "tools/admin/localidade.h"
#include "tools/admin/planos.h"
#include "tools/admin/recupera.h"
#include "tools/admin/relatorio.h"
#include "tools/admin/tarifas_csv.h"

#include "tools/admin/particoes.h"
#include "tools/admin/retarifa.h"
#include "tools/admin/status.h"

#include "platform/banco_dados.h"
#include "platform/banco_dados_esquema.h"
#include "platform/pasta_programa.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kolvane::admin {
namespace {

// Goes to the normal stream for --help and to the error stream after an unknown argument, an
// unknown command or none. Nothing ties it to the parser: a new option needs its line here, and
// the 24 months given as default repeat the number in mesesParticoes.
const char* const ajuda =
    "Uso: kolvane-admin <comando> --home PASTA [opções]\n"
    "\n"
    "Comandos:\n"
    "  init   cria as tabelas da suíte nos bancos DBDados e DBBilhetes, conforme a seção\n"
    "         [BancoDados] de PASTA/TARVEL.INI (SQLite por padrão); pode ser repetido\n"
    "  init --particoes-mensais [--desde mm/aaaa] [--meses N]\n"
    "         (PostgreSQL) cria as tabelas de arquivo particionadas por mês, com N partições\n"
    "         (24) desde o mês dado (o atual) e uma partição padrão para as outras datas;\n"
    "         repetido, cria as que faltam e move para elas as linhas da partição padrão\n"
    "  demo   cria a pasta e um TARVEL.INI de demonstração quando não existe, roda init e\n"
    "         carrega os dados de demonstração (db/demo/*.sql e db/exemplo/*.csv) em DBDados\n"
    "  recupera [ARQUIVO...]  grava nas tabelas de arquivo as linhas do log de recuperação\n"
    "         (DADOS/RBK-*.DAT por padrão); uma linha já gravada não é gravada de novo\n"
    "  status [--json]\n"
    "         o coletor está coletando? Lê PASTA/DADOS/ESTADO.TXT; código de saída 0 coletando,\n"
    "         1 enlace inativo, 2 coletor parado ou estado desatualizado/ilegível, 3 uso incorreto\n"
    "  retarifa --de dd/mm/aaaa --ate dd/mm/aaaa [--aplicar]\n"
    "         tarifa de novo as ligações guardadas no período com as tarifas atuais; sem\n"
    "         --aplicar só mostra o que mudaria; com --aplicar grava uma transação por dia\n"
    "  tarifas exporta [--tabela T] ARQUIVO.csv | PASTA\n"
    "  tarifas importa [--tabela T] ARQUIVO.csv | PASTA [--substitui|--acrescenta] [--ignora-erros]\n"
    "         tabelas de tarifas em CSV UTF-8 com cabeçalho; a tabela é T ou o nome do arquivo;\n"
    "         uma PASTA leva ou traz todos os <tabela>.csv. A importação confere todas as linhas\n"
    "         e só grava se todas estiverem boas (--ignora-erros grava as boas), numa transação;\n"
    "         --substitui troca todas as linhas da tabela, --acrescenta mantém as outras\n"
    "  localidade [--cidade CODIGO | --procura TEXTO] [--operadora OP] [--digitos N]\n"
    "         mostra a localidade em vigor; com --cidade ou --procura grava [Localidade] do\n"
    "         TARVEL.INI a partir da tabela cidade e marca ELocal=1\n"
    "  planos [--ativa OP:PLANO] [--desativa OP:PLANO]\n"
    "         lista os planos de tarifas e confere as bibliotecas de preços dos planos ativos\n"
    "  relatorio --mes mm/aaaa --por ramal|destino|codigo|classe [--csv]\n"
    "         totais do mês (ligações, duração, valor por classe) das tabelas de arquivo, com o\n"
    "         sigilo da grade; --csv em CSV com ';' e vírgula decimal\n"
    "  web-senha  grava a senha do console web (lida da entrada padrão) como hash PBKDF2\n"
    "\n"
    "Opções:\n"
    "  --home PASTA      pasta do programa\n"
    "  --schemas PASTA   pasta dos arquivos de esquema (sqlite/, postgresql/, demo/);\n"
    "                    padrão: a pasta db/ instalada, ou a do código-fonte\n"
    "  -h, --help        mostra esta ajuda\n";

// The installed schema files (share/kolvane/db beside the executable's bin/), else the source tree's.
QString pastaEsquemasPadrao() {
    // With the executable in /opt/k/bin this gives /opt/k/share/kolvane/db, absolutePath() having
    // removed the "..". The test looks for the sqlite subfolder, so a db folder without it falls
    // through to the source tree. KOLVANE_SOURCE_DIR must be defined as a string literal, because
    // it is joined to "/db" at compile time.
    const QString instalada = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kolvane/db");
    if (QFileInfo(instalada + QStringLiteral("/sqlite")).isDir())
        return QDir(instalada).absolutePath();
    return QStringLiteral(KOLVANE_SOURCE_DIR "/db");
}

QString nomeMotor(MotorBanco m) {
    // Whatever is not SQLite is called PostgreSQL, so a third engine would need its own case here.
    return m == MotorBanco::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
}

} // namespace

// The lambda appends to textos through this, which is why the object cannot be copied. textos is
// declared before aviso_, so the list exists before the service that fills it and outlives it. The
// installed pointer refers to a member, so it is good only as long as this object.
AvisosCapturados::AvisosCapturados()
    : aviso_([this](const QString&, const QString& texto) { textos << texto; }) {
    instalaServicoAviso(&aviso_);
}

// Unregisters the service before aviso_ is destroyed, or a dangling pointer would stay installed.
// It sets null and does not bring back an earlier service, so the lifetimes of two such objects
// should not overlap.
AvisosCapturados::~AvisosCapturados() {
    instalaServicoAviso(nullptr);
}

bool conectaBases(const Opcoes& o, BancoDados& banco, QTextStream& saida, QTextStream& erros) {
    // The program folder has to be set before caminho() is called, as that call is given only the
    // file name. Making the path absolute keeps it independent of later changes of the working
    // directory.
    definePastaPrograma(QDir(o.home).absolutePath());
    const QString ini = caminho(QStringLiteral("TARVEL.INI"));
    if (!QFileInfo::exists(ini))
        saida << "Aviso: " << ini << " não existe; usando SQLite.\n";
    const ConfigBanco cfg = leConfigBanco(ini);
    saida << "Banco de dados: " << nomeMotor(cfg.motor);
    // The connection text passes through conexaoSemSenha before it is shown; keep it that way,
    // since a PostgreSQL connection string may carry a password and this output can end up in a
    // log.
    if (cfg.motor == MotorBanco::PostgreSQL)
        saida << " (" << conexaoSemSenha(cfg.conexao) << "; esquemas " << cfg.esquemaDados << " e "
              << cfg.esquemaBilhetes << ")";
    saida << "\n";
    // Dados comes first and the first failure ends the loop, so after false the caller must not
    // count on either base being connected.
    for (Base b : {Base::Dados, Base::Bilhetes}) {
        QString erro;
        if (!banco.conecta(b, cfg, &erro)) {
            erros << "Erro ao conectar: " << erro << "\n";
            return false;
        }
    }
    return true;
}

bool pastaValida(const Opcoes& o, QTextStream& erros) {
    // Tested apart from existence so that a forgotten option gets a message of its own and not one
    // about a folder with an empty name.
    if (o.home.isEmpty()) {
        erros << "Erro: falta --home PASTA.\n";
        return false;
    }
    const QFileInfo fi(o.home);
    if (!fi.exists() || !fi.isDir()) {
        erros << "Erro: a pasta do programa não existe: " << o.home << "\n";
        return false;
    }
    if (!fi.isWritable()) {
        erros << "Erro: a pasta do programa não permite escrita: " << o.home << "\n";
        return false;
    }
    return true;
}

namespace {

// A repeated key: on SQLite and on PostgreSQL (SQLSTATE 23505).
bool chaveRepetida(const QString& erro) {
    // The error arrives as text only, so the kind of failure is read from the message. The
    // parentheses around 23505 keep the same digits inside some other value from counting. Other
    // failures, such as a missing table, do not match and make demo stop.
    return erro.contains(QLatin1String("UNIQUE constraint failed")) ||
           erro.contains(QLatin1String("(23505)"));
}

// The months of --particoes-mensais; false (and the reason) when --desde or --meses is not valid.
bool mesesParticoes(const Opcoes& o, QDate* desde, int* meses, QTextStream& erros) {
    // ok stays true when --meses is absent, because toInt is the only thing that changes it; "abc"
    // clears it and is refused below. For --desde, "03/2024" becomes "01/03/2024" and is read as 1
    // March 2024, while an absent option gives today's date, whatever day of the month that is.
    bool ok = true;
    *meses = o.meses.isEmpty() ? 24 : o.meses.toInt(&ok);
    *desde = o.desde.isEmpty()
                 ? QDate::currentDate()
                 : QDate::fromString(QStringLiteral("01/") + o.desde, QStringLiteral("dd/MM/yyyy"));
    if (ok && *meses >= 1 && *meses <= 600 && desde->isValid())
        return true;
    erros << "Erro: --desde é mm/aaaa e --meses um número de 1 a 600.\n";
    return false;
}

int rodaInit(const Opcoes& o, BancoDados& banco, QTextStream& saida, QTextStream& erros,
             bool* haviaTabelas = nullptr) {
    if (!conectaBases(o, banco, saida, erros))
        return 1;
    // The exit code separates the two kinds of failure: 2 for options that are wrong or do not
    // suit the engine, 1 for a connection or schema that failed. The engine is known only once the
    // bases are connected, so these checks follow conectaBases, but they still precede the
    // creation of tables.
    QDate desde;
    int meses = 0;
    if (o.particoes && !mesesParticoes(o, &desde, &meses, erros))
        return 2;
    if (o.particoes && banco.motor(Base::Bilhetes) != MotorBanco::PostgreSQL) {
        erros << "Erro: --particoes-mensais só vale para PostgreSQL ([BancoDados] Tipo=postgresql).\n";
        return 2;
    }
    // Must be read before the schemas run: afterwards the tables exist in either case, and demo
    // could not tell a new database from one it had filled before. init passes no pointer and
    // skips the query.
    if (haviaTabelas)
        *haviaTabelas = !tabelasDaBase(banco, Base::Dados).isEmpty();
    QString erro;
    QStringList executados;
    // PostgreSQL cannot turn an existing plain table into a partitioned one, so this comes before
    // the ordinary schema files. The monthly partitions are added only after both steps have
    // succeeded.
    if (o.particoes && !criaTabelasParticionadas(banco, o.esquemas, saida, &erro)) {
        erros << "Erro: " << erro << "\n";
        return 1;
    }
    if (!aplicaEsquemas(banco, o.esquemas, &erro, &executados)) {
        erros << "Erro: " << erro << "\n";
        return 1;
    }
    if (o.particoes) {
        if (!criaParticoesMensais(banco, o.esquemas, desde, meses, saida, &erro)) {
            erros << "Erro: " << erro << "\n";
            return 1;
        }
    }
    for (const QString& a : executados)
        saida << "Executado: " << QFileInfo(a).fileName() << "\n";
    // The names are queried from the databases again, so the lists show what is there now,
    // including tables from earlier runs.
    saida << "Tabelas em DBDados: " << tabelasDaBase(banco, Base::Dados).join(QLatin1Char(' ')) << "\n";
    saida << "Tabelas em DBBilhetes: " << tabelasDaBase(banco, Base::Bilhetes).join(QLatin1Char(' ')) << "\n";
    return 0;
}

} // namespace

QString tarvelDemo() {
    // One literal joined from many pieces by the compiler: a line that loses its \n would run into
    // the next key. Tipo=sqlite with an empty Conexao lets the demo run without a database server.
    return QStringLiteral("[Parametros Gerais]\n"
                          "ELocal=1\n"
                          "\n"
                          "[Localidade]\n"
                          "Operadora=21\n"
                          "CodigoCidade=16721\n"
                          "DDD=048\n"
                          "Area=482\n"
                          "DigitosLocais=8\n"
                          "Capital=0\n"
                          "\n"
                          "[Comunicacao]\n"
                          "Modelo=Jalde 1 ou Jalde 2\n"
                          "Serial=\n"
                          "Intervalo=05 seg\n"
                          "Hotel=0\n"
                          "ZUNI=0\n"
                          "Integracao=0\n"
                          "CarregaLigacoesTemp=1\n"
                          "Minimizar=0\n"
                          "BilheteRecente=01/01/2000 00:00:00\n"
                          "\n"
                          "[Bilhetagem]\n"
                          "Originada=1\n"
                          "Recebida=1\n"
                          "NaoAtendida=1\n"
                          "Identificacao=1\n"
                          "BloqueioBufferCheio=0\n"
                          "\n"
                          "[Recursos]\n"
                          "Agenda=1\n"
                          "Identificacao=1\n"
                          "ControleRamais=0\n"
                          "PostoServico=0\n"
                          "\n"
                          "[KOLVANE]\n"
                          "SemOperador=0\n"
                          "\n"
                          "[BancoDados]\n"
                          "Tipo=sqlite\n"
                          "Conexao=\n"
                          "EsquemaDados=dados\n"
                          "EsquemaBilhetes=bilhetes\n");
}

int init(const Opcoes& o, QTextStream& saida, QTextStream& erros) {
    if (!pastaValida(o, erros))
        return 1;
    BancoDados banco;
    return rodaInit(o, banco, saida, erros);
}

int demo(const Opcoes& o, QTextStream& saida, QTextStream& erros) {
    // pastaValida makes this check too, but it can run only after mkpath, as it demands an
    // existing folder; the empty name has to be caught before that.
    if (o.home.isEmpty()) {
        erros << "Erro: falta --home PASTA.\n";
        return 1;
    }
    if (!QDir().mkpath(o.home)) {
        erros << "Erro: não foi possível criar a pasta do programa: " << o.home << "\n";
        return 1;
    }
    if (!pastaValida(o, erros))
        return 1;
    const QString ini = QDir(o.home).filePath(QStringLiteral("TARVEL.INI"));
    // A TARVEL.INI already in the folder is left as it is, so demo follows the engine and settings
    // chosen there.
    if (!QFileInfo::exists(ini)) {
        QFile f(ini);
        // QFile buffers its writes, so a full disk may show up only at flush(); that is why its
        // result is tested as well. The file is closed when f leaves this block, before rodaInit
        // reads the settings.
        if (!f.open(QIODevice::WriteOnly) || f.write(tarvelDemo().toUtf8()) < 0 || !f.flush()) {
            erros << "Erro: não foi possível escrever " << ini << ": " << f.errorString() << "\n";
            return 1;
        }
        saida << "Criado: " << ini << "\n";
    }
    BancoDados banco;
    bool haviaTabelas = false;
    const int r = rodaInit(o, banco, saida, erros, &haviaTabelas);
    if (r != 0)
        return r;
    const QDir dirDemo(o.esquemas + QStringLiteral("/demo"));
    // Sorted by name, which fixes the order in which files relying on each other's rows are
    // loaded. The comparison is by character, so "10.sql" would run before "2.sql". A missing demo
    // folder gives an empty list and the loop is skipped.
    const QStringList arquivos = dirDemo.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const QString& n : arquivos) {
        QString erro;
        if (!executaArquivoSql(banco, Base::Dados, dirDemo.filePath(n), &erro)) {
            // Over a database that had its tables already, a repeated key means this file was
            // loaded by an earlier demo run; the file ran in one transaction, so nothing changed.
            if (haviaTabelas && chaveRepetida(erro)) {
                saida << "Dados de demonstração já carregados: " << n << "\n";
                continue;
            }
            erros << "Erro: " << erro << "\n";
            return 1;
        }
        saida << "Dados de demonstração: " << n << "\n";
    }
    // The demo's tariff tables, as a real site loads its own.
    if (!importaPastaCsv(banco, o.esquemas + QStringLiteral("/exemplo"), saida, erros))
        return 1;
    return 0;
}

int executa(const QStringList& argumentos, QTextStream& saida, QTextStream& erros) {
    Opcoes o;
    o.esquemas = pastaEsquemasPadrao();
    // File names are free words, which the general loop refuses after any command but tarifas, so
    // recupera is parsed apart and must be the first argument to get here. mid(7) drops the seven
    // characters of "--home=".
    if (!argumentos.isEmpty() && argumentos.first() == QLatin1String("recupera")) {
        QString home;
        QStringList arquivos;
        for (int i = 1; i < argumentos.size(); ++i) {
            if (argumentos.at(i) == QLatin1String("--home") && i + 1 < argumentos.size())
                home = argumentos.at(++i);
            else if (argumentos.at(i).startsWith(QLatin1String("--home=")))
                home = argumentos.at(i).mid(7);
            else
                arquivos << argumentos.at(i);
        }
        return recupera(home, arquivos, saida, erros);
    }
    // Monitoring reads 2 as "not running": a bad command line of status is "unknown" (3) there.
    const int usoIncorreto = argumentos.contains(QStringLiteral("status")) ? 3 : 2;
    // The value of an option; the next option ("--home --json") is not one.
    const auto valor = [&](int& i, QString* destino) {
        // The reference stays bound to the option's own name when ++i moves on to its value, so
        // the error message can still quote it. Advancing i here also stops the main loop from
        // reading the value again as an argument.
        const QString& a = argumentos.at(i);
        const int eq = a.indexOf(QLatin1Char('='));
        const QString v = eq > 0 ? a.mid(eq + 1)
                          : i + 1 < argumentos.size() && !argumentos.at(i + 1).startsWith(QLatin1String("--"))
                              ? argumentos.at(++i)
                              : QString();
        // "--home=" is refused just like "--home" with nothing after it. An empty field in Opcoes
        // can therefore be read as "option not given", as mesesParticoes does.
        if (v.isEmpty()) {
            erros << "Erro: falta o valor de " << (eq > 0 ? a.left(eq) : a) << ".\n";
            return false;
        }
        *destino = v;
        return true;
    };
    for (int i = 0; i < argumentos.size(); ++i) {
        const QString& a = argumentos.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            saida << ajuda;
            return 0;
        }
        // Cuts at the first '=' so both spellings find the same field: "--mes=03/2024" gives
        // "--mes" here, and valor then takes "03/2024" from position 6. An option given twice
        // keeps its last value. Flags are compared whole further down, so "--json=1" is an unknown
        // argument.
        const QString nome = a.section(QLatin1Char('='), 0, 0);
        QString* destino = nome == QLatin1String("--home")        ? &o.home
                           : nome == QLatin1String("--schemas")   ? &o.esquemas
                           : nome == QLatin1String("--de")        ? &o.de
                           : nome == QLatin1String("--ate")       ? &o.ate
                           : nome == QLatin1String("--tabela")    ? &o.tabela
                           : nome == QLatin1String("--cidade")    ? &o.cidade
                           : nome == QLatin1String("--procura")   ? &o.procura
                           : nome == QLatin1String("--operadora") ? &o.operadora
                           : nome == QLatin1String("--digitos")   ? &o.digitos
                           : nome == QLatin1String("--ativa")     ? &o.ativa
                           : nome == QLatin1String("--desativa")  ? &o.desativa
                           : nome == QLatin1String("--desde")     ? &o.desde
                           : nome == QLatin1String("--meses")     ? &o.meses
                           : nome == QLatin1String("--mes")       ? &o.mes
                           : nome == QLatin1String("--por")       ? &o.por
                           : nome == QLatin1String("--parte")     ? &o.parte
                                                                  : nullptr;
        if (destino) {
            if (!valor(i, destino))
                return usoIncorreto;
        } else if (a == QLatin1String("--json")) {
            o.json = true;
        } else if (a == QLatin1String("--csv")) {
            o.csv = true;
        } else if (a == QLatin1String("--aplicar")) {
            o.aplicar = true;
        } else if (a == QLatin1String("--particoes-mensais")) {
            o.particoes = true;
        } else if (a == QLatin1String("--substitui")) {
            o.substitui = true;
        } else if (a == QLatin1String("--acrescenta")) {
            o.acrescenta = true;
        } else if (a == QLatin1String("--ignora-erros")) {
            o.ignoraErros = true;
        } else if (o.comando.isEmpty() && !a.startsWith(QLatin1Char('-'))) {
            // The first word without a dash is the command, so options may stand before it as well
            // as after it.
            o.comando = a;
        } else if (o.comando == QLatin1String("tarifas") && !a.startsWith(QLatin1Char('-'))) {
            // Further words are kept only for tarifas, in the order given; after other commands a
            // stray word is an error and nothing is run.
            o.argumentos << a;
        } else {
            erros << "Erro: argumento desconhecido: " << a << "\n" << ajuda;
            return usoIncorreto;
        }
    }
    // Options are not checked against the command: one meant for another command is stored in
    // Opcoes and passed along. A new command needs its branch in this chain, and its line in
    // ajuda.
    if (o.comando == QLatin1String("init"))
        return init(o, saida, erros);
    if (o.comando == QLatin1String("demo"))
        return demo(o, saida, erros);
    if (o.comando == QLatin1String("status"))
        return status(o, saida, erros);
    if (o.comando == QLatin1String("retarifa"))
        return retarifa(o, saida, erros);
    // Has a name of its own and is compared whole, so it never falls into the retarifa branch
    // above.
    if (o.comando == QLatin1String("retarifa-parte"))
        return retarifaParte(o, saida, erros);
    if (o.comando == QLatin1String("tarifas"))
        return tarifas(o, saida, erros);
    if (o.comando == QLatin1String("localidade"))
        return localidade(o, saida, erros);
    if (o.comando == QLatin1String("planos"))
        return planos(o, saida, erros);
    if (o.comando == QLatin1String("relatorio"))
        return relatorio(o, saida, erros);
    if (o.comando == QLatin1String("web-senha"))
        return webSenha(o, saida, erros);
    erros << (o.comando.isEmpty() ? QStringLiteral("Erro: falta o comando.\n")
                                  : QStringLiteral("Erro: comando desconhecido: %1\n").arg(o.comando))
          << ajuda;
    return 2;
}

} // namespace kolvane::admin
