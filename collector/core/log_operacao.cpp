#include "collector/core/log_operacao.h"

#include "collector/core/relator_uma_vez.h"
#include "platform/ini.h"
#include "platform/pasta_programa.h"
#include "platform/relogio.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace kolvane {

namespace {
QString semQuebras(QString s) {
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}
} // namespace

QByteArray LinhaJournal(const QString& texto, Prioridade prioridade) {
    return '<' + QByteArray::number(int(prioridade)) + '>' + semQuebras(texto).toUtf8() + '\n';
}

void SaidaErros(const QString& texto, Prioridade prioridade) {
    const QByteArray l = LinhaJournal(texto, prioridade);
    std::fwrite(l.constData(), 1, size_t(l.size()), stderr);
}

namespace {

void registra(const QString& texto, Prioridade prioridade, bool saidaErros, bool soArquivo = false) {
    // The journal stamps the time itself; the file keeps its own format.
    if (saidaErros || (!soArquivo && qEnvironmentVariableIsSet("JOURNAL_STREAM")))
        SaidaErros(texto, prioridade);
    const QDateTime agora = Agora();
    const QString arquivo = caminho(QStringLiteral("DADOS/LOG-") + agora.toString(QStringLiteral("MMyyyy")) +
                                    QStringLiteral(".DAT"));
    QDir().mkpath(caminho(QStringLiteral("DADOS")));
    // One call, one line: line breaks of a message text would split the entry.
    const QString umaLinha = semQuebras(texto);
    const QString linha = agora.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + QStringLiteral(" -> ") +
                          umaLinha + QLatin1Char('\n');
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    f.write(codificacaoNovosArquivos() == CodificacaoTexto::Latin1 ? linha.toLatin1() : linha.toUtf8());
}

} // namespace

void LogOperacao(const QString& texto, Prioridade prioridade) {
    registra(texto, prioridade, false);
}

void LogEvento(const QString& texto, Prioridade prioridade) {
    registra(texto, prioridade, true);
}

void RegistraAvisoSemOperador(const PedidoAviso& p) {
    // Line breaks of a box become " / ", so its sentences do not run into each other.
    static const QRegularExpression quebras(QStringLiteral("[\\r\\n]"));
    QStringList partes;
    const QString tudo = p.cabecalho.isEmpty() ? p.texto : p.cabecalho + QLatin1Char('\r') + p.texto;
    for (const QString& l : tudo.split(quebras))
        if (!l.trimmed().isEmpty())
            partes << l.trimmed();
    registra(p.titulo + QStringLiteral(": ") + partes.join(QStringLiteral(" / ")), Prioridade::Info, false,
             p.anunciado);
}

bool LinhaMensagemQt(int tipo, const QString& texto, QString* linha, Prioridade* prioridade) {
    switch (QtMsgType(tipo)) {
    case QtDebugMsg:
        return false;
    case QtInfoMsg:
        *prioridade = Prioridade::Info;
        break;
    case QtWarningMsg:
        *prioridade = Prioridade::Aviso;
        break;
    case QtCriticalMsg:
    case QtFatalMsg:
        *prioridade = Prioridade::Erro;
        break;
    }
    *linha = QStringLiteral("Qt: ") + texto;
    return true;
}

namespace {
std::atomic<bool> qtParaLog{false};

void mensagemQt(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
    // A message raised while one is written (the log file's own warning) would come back here.
    thread_local bool dentro = false;
    static RelatorUmaVez ditas; // apart from the process's causes: each text once per run
    QString linha;
    Prioridade prioridade = Prioridade::Info;
    if (dentro || !LinhaMensagemQt(int(tipo), texto, &linha, &prioridade))
        return;
    // Our own categories speak for themselves.
    if (contexto.category && !std::strncmp(contexto.category, "kolvane", 7))
        linha = texto;
    dentro = true;
    if (qtParaLog)
        ditas.relata(linha, linha, prioridade);
    else if (ditas.novo(linha, linha))
        SaidaErros(linha, prioridade);
    dentro = false;
}
} // namespace

void EncaminhaMensagensQt(bool paraLogOperacao) {
    qtParaLog = paraLogOperacao;
    qInstallMessageHandler(mensagemQt);
}

} // namespace kolvane
