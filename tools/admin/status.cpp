/*
 * Answers `kolvane-admin status` by turning one status file into a code, a situation and a detail,
 * then printing them as text or JSON. status() checks the folder and calls AvaliaEstado(), which
 * lets avalia() run its checks in order, the first that matches deciding, and then adds a full
 * disk and the file's own failures. The code starts at 2 and is lowered only once the state has
 * proved readable, fresh and owned by a live process, so an early return reports the worst.
 * SituacaoEmJson() and the text branch both read the resulting SituacaoColetor, whose `estado`
 * counts only when `temEstado` is set.
 */
#include "tools/admin/status.h"

#include "platform/pasta_programa.h"
#include "tools/admin/admin.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace kolvane::admin {
namespace {

// For the text output; an unset date shows as "-", where iso() below gives JSON an empty string.
QString dataHora(const QDateTime& d) {
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QStringLiteral("-");
}

QString iso(const QDateTime& d) {
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

// QString::number ignores the locale and writes a point, so swapping it for a comma is enough:
// 1234.5 gives "1234,50", with no thousands separator.
QString valor(double v) {
    return QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Takes a saved errno value. Only the two permission errors get the hint about root and the group;
// others get the system's own text.
QString semPermissao(int erro) {
    if (erro != EACCES && erro != EPERM)
        return QString::fromLocal8Bit(std::strerror(erro));
    return QStringLiteral("sem permissão (execute como root ou como membro do grupo da pasta, "
                          "veja o README)");
}

} // namespace

// Signal 0 delivers nothing and only checks that the process could be signalled. Zero and negative
// ids are refused first because kill() reads them as process groups, or as every process, and
// could succeed without any such pid.
bool ProcessoVivo(qint64 pid) {
    if (pid <= 0)
        return false;
    // EPERM: it runs, under another user (the service's).
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

namespace {

// Fills `s` and returns at the first condition that holds. Branches that leave `codigo` alone rely
// on its default of 2.
void avalia(SituacaoColetor& s, const QString& arquivo, const QDateTime& agora,
            const std::function<bool(qint64)>& vivo) {
    struct stat st {};
    if (::stat(QFile::encodeName(arquivo).constData(), &st) != 0) {
        // Saved at once, since building the strings below may change errno.
        const int erro = errno;
        // A missing file, or a path component that is not a folder, means no state was left there;
        // any other error says nothing about the collector, hence "ilegível" rather than "parado".
        if (erro == ENOENT || erro == ENOTDIR) {
            s.situacao = QStringLiteral("parado");
            s.detalhe = QStringLiteral("arquivo de estado não existe: ") + arquivo;
        } else {
            s.situacao = QStringLiteral("ilegível");
            s.detalhe = QStringLiteral("não foi possível ler %1: %2").arg(arquivo, semPermissao(erro));
        }
        return;
    }
    QFile f(arquivo);
    // Can fail after a successful stat(): stat() needs only search permission on the folders,
    // while opening needs read permission on the file itself.
    if (!f.open(QIODevice::ReadOnly)) {
        s.situacao = QStringLiteral("ilegível");
        // QFile reports its own error kind, so a permission error is mapped to EACCES to get the
        // same hint as the stat() branch.
        s.detalhe = QStringLiteral("não foi possível ler %1: %2")
                        .arg(arquivo, f.error() == QFileDevice::PermissionsError ? semPermissao(EACCES)
                                                                                 : f.errorString());
        return;
    }
    QString erro;
    // At most 64 KiB is read, which bounds the memory used whatever the size of the file.
    if (!LeEstado(f.read(64 * 1024), &s.estado, &erro)) {
        s.situacao = QStringLiteral("ilegível");
        s.detalhe = erro;
        return;
    }
    // Set before the remaining checks, so a stale or stopped collector is still shown with its
    // last known figures.
    s.temEstado = true;
    s.falhas = s.estado.falhas;
    const qint64 idade = s.estado.gravado.secsTo(agora);
    // With an interval of 10 s, an age of 30 s still passes and 31 s is stale. This comes before
    // the pid check because the system may have given an old pid to another process.
    if (idade > qint64(s.estado.intervaloSegundos) * IntervalosAteDesatualizar) {
        s.situacao = QStringLiteral("desatualizado");
        s.detalhe = QStringLiteral("estado gravado há %1 s (o coletor grava a cada %2 s)")
                        .arg(idade)
                        .arg(s.estado.intervaloSegundos);
        return;
    }
    if (!vivo(s.estado.pid)) {
        s.situacao = QStringLiteral("parado");
        s.detalhe = QStringLiteral("o processo %1 não está em execução").arg(s.estado.pid);
        return;
    }
    // From here on the collector is known to run, so problems are warnings (1). The link comes
    // before held tickets, so when both apply the situation names the link.
    if (!s.estado.enlaceAtivo) {
        s.codigo = 1;
        s.situacao = QStringLiteral("enlace inativo");
        s.detalhe = QStringLiteral("sem comunicação com o PABX");
        return;
    }
    if (!s.estado.retendoBilhetes.isEmpty()) {
        s.codigo = 1;
        s.situacao = QStringLiteral("retendo bilhetes");
        s.detalhe = QStringLiteral("nada é gravado nem confirmado ao PABX: ") + s.estado.retendoBilhetes;
        return;
    }
    s.codigo = 0;
    s.situacao = QStringLiteral("coletando");
}

} // namespace

// f_bavail leaves out the blocks reserved for root and is counted in units of f_frsize: 256 blocks
// of 4096 bytes are 1048576 bytes, exactly EspacoMinimo, which does not yet count as full.
qint64 EspacoLivre(const QString& pasta) {
    struct statvfs v {};
    if (::statvfs(QFile::encodeName(pasta).constData(), &v) != 0)
        return -1;
    return qint64(v.f_bavail) * qint64(v.f_frsize);
}

// The clock and the process test are passed in, so the result can be worked out without the real
// ones.
SituacaoColetor AvaliaEstado(const QString& arquivo, const QDateTime& agora,
                             const std::function<bool(qint64)>& vivo) {
    SituacaoColetor s;
    avalia(s, arquivo, agora, vivo);
    // A full disk is named whatever the file says: the collector may not have been able to say it.
    const QString pasta = QFileInfo(arquivo).absolutePath();
    // Asks about the folder, so it also works when the status file is missing. A result of -1 is
    // skipped and adds no failure.
    const qint64 livre = EspacoLivre(pasta);
    if (livre >= 0 && livre < EspacoMinimo)
        s.falhas.insert(QStringLiteral("Disco"),
                        QStringLiteral("disco cheio (%1 KiB livres em %2)").arg(livre / 1024).arg(pasta));
    if (s.falhas.isEmpty())
        return s;
    QStringList nomes;
    // QMap iterates in key order, so the same failures give the same text on each run.
    for (auto i = s.falhas.cbegin(); i != s.falhas.cend(); ++i)
        nomes << i.key() + QStringLiteral(": ") + i.value();
    const QString texto = nomes.join(QStringLiteral("; "));
    // Failures only turn a healthy 0 into 1. Otherwise the code and situation stay and the text is
    // appended, as in "sem comunicação com o PABX; Disco: disco cheio (...)".
    if (s.codigo == 0) {
        s.codigo = 1;
        s.situacao = QStringLiteral("coletando com falhas");
        s.detalhe = texto;
    } else {
        s.detalhe += (s.detalhe.isEmpty() ? QString() : QStringLiteral("; ")) + texto;
    }
    return s;
}

QJsonObject SituacaoEmJson(const SituacaoColetor& s) {
    const EstadoColetor& e = s.estado;
    QJsonObject falhas;
    for (auto i = s.falhas.cbegin(); i != s.falhas.cend(); ++i)
        falhas.insert(i.key(), i.value());
    QJsonObject j{{QStringLiteral("codigo"), s.codigo},
                  {QStringLiteral("situacao"), s.situacao},
                  {QStringLiteral("detalhe"), s.detalhe},
                  {QStringLiteral("falhas"), falhas}};
    // Without a parsed file the fields of `e` are mere defaults, so the object ends after the four
    // keys above.
    if (!s.temEstado)
        return j;
    j.insert(QStringLiteral("pid"), e.pid);
    j.insert(QStringLiteral("gravado"), iso(e.gravado));
    j.insert(QStringLiteral("enlaceAtivo"), e.enlaceAtivo);
    j.insert(QStringLiteral("modelo"), e.modelo);
    j.insert(QStringLiteral("modeloPABX"), e.modeloPABX);
    j.insert(QStringLiteral("porta"), e.porta);
    j.insert(QStringLiteral("ultimoBilhete"), QJsonObject{{QStringLiteral("momento"), iso(e.ultimoBilhete)},
                                                          {QStringLiteral("ramal"), e.ultimoRamal},
                                                          {QStringLiteral("destino"), e.ultimoDestino}});
    j.insert(QStringLiteral("ligacoesHoje"), e.ligacoesHoje);
    j.insert(QStringLiteral("valorHoje"), e.valorHoje);
    j.insert(QStringLiteral("linhasRecuperacao"), e.linhasRecuperacao);
    j.insert(QStringLiteral("pendentesLigTmp"), e.pendentesLigTmp);
    j.insert(QStringLiteral("filaIntegracao"), e.filaIntegracao);
    j.insert(QStringLiteral("comandosTexto"), e.comandosTexto);
    // The key is present only while tickets are held; readers must accept its absence.
    if (!e.retendoBilhetes.isEmpty())
        j.insert(QStringLiteral("retendoBilhetes"), e.retendoBilhetes);
    j.insert(QStringLiteral("ultimoAlerta"), QJsonObject{{QStringLiteral("texto"), e.ultimoAlerta},
                                                         {QStringLiteral("momento"), iso(e.ultimoAlertaEm)}});
    return j;
}

// Returns 3 for a missing --home or a folder that does not exist, with the reason on `erros`;
// otherwise the situation's code, the same for text and JSON.
int status(const Opcoes& o, QTextStream& saida, QTextStream& erros) {
    if (o.home.isEmpty()) {
        erros << "Erro: falta --home PASTA.\n";
        return 3;
    }
    struct stat st {};
    // stat() is called directly because its errno separates a missing folder, an error of the
    // command line, from one this user may not enter, which is reported as a situation with code
    // 2.
    const bool existe = ::stat(QFile::encodeName(o.home).constData(), &st) == 0;
    const int erroPasta = existe ? 0 : errno;
    if ((existe && !S_ISDIR(st.st_mode)) || erroPasta == ENOENT || erroPasta == ENOTDIR) {
        erros << "Erro: a pasta do programa não existe: " << o.home << "\n";
        return 3;
    }
    // Comes first because ArquivoEstado() takes no folder argument and pastaPrograma() is printed
    // by both outputs.
    definePastaPrograma(QDir(o.home).absolutePath());
    SituacaoColetor s;
    if (!existe) {
        // There, but this user may not look into it (the package's folder is 0750).
        s.situacao = QStringLiteral("ilegível");
        s.detalhe = QStringLiteral("não foi possível ler a pasta do programa %1: %2")
                        .arg(o.home, semPermissao(erroPasta));
    } else {
        s = AvaliaEstado(ArquivoEstado(), QDateTime::currentDateTime(), ProcessoVivo);
    }
    const EstadoColetor& e = s.estado;
    if (o.json) {
        QJsonObject j = SituacaoEmJson(s);
        j.insert(QStringLiteral("pasta"), pastaPrograma());
        saida << QString::fromUtf8(QJsonDocument(j).toJson(QJsonDocument::Indented));
        return s.codigo;
    }
    // Indexed by `codigo`, so the array needs a label for each code a SituacaoColetor can carry, 0
    // to 2.
    static const char* const rotulos[] = {"OK", "AVISO", "CRÍTICO"};
    saida << "KOLVANE " << rotulos[s.codigo] << ": " << s.situacao;
    if (!s.detalhe.isEmpty())
        saida << " (" << s.detalhe << ")";
    saida << "\n";
    // Repeats one per line what the first line already holds joined in `detalhe`.
    for (auto i = s.falhas.cbegin(); i != s.falhas.cend(); ++i)
        saida << "Falha: " << i.key() << ": " << i.value() << "\n";
    if (!s.temEstado)
        return s.codigo;
    saida << "Pasta: " << pastaPrograma() << "\n"
          << "Processo: " << e.pid << ", estado gravado em " << dataHora(e.gravado) << "\n"
          << "Enlace: " << (e.enlaceAtivo ? "ativo" : "inativo") << ", modelo " << e.modelo << " (código "
          << e.modeloPABX << "), porta " << e.porta << "\n"
          << "Último bilhete: ";
    if (e.ultimoBilhete.isValid())
        saida << dataHora(e.ultimoBilhete) << ", ramal " << e.ultimoRamal << ", " << e.ultimoDestino << "\n";
    else
        saida << "nenhum hoje\n";
    saida << "Ligações hoje: " << e.ligacoesHoje << ", valor total " << valor(e.valorHoje) << "\n"
          << "Log de recuperação: " << e.linhasRecuperacao << " linha(s) aguardando\n"
          << "LIGTMP: " << e.pendentesLigTmp << " ligação(ões) aguardando o banco DBDados\n"
          << "Fila de integração: " << e.filaIntegracao << " linha(s)\n"
          << "Comandos de texto: "
          << (e.comandosTexto > 0 ? QStringLiteral("em curso, %1 envio(s) pendente(s)").arg(e.comandosTexto)
                                  : QStringLiteral("nenhum em curso"))
          << "\n"
          << "Último alerta: "
          << (e.ultimoAlerta.isEmpty() ? QStringLiteral("nenhum")
                                       : dataHora(e.ultimoAlertaEm) + QStringLiteral(" ") + e.ultimoAlerta)
          << "\n";
    return s.codigo;
}

} // namespace kolvane::admin
