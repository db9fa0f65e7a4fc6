#include "tools/admin/status.h"

#include "platform/pasta_programa.h"
#include "tools/admin/admin.h"

#include <cerrno>
#include <csignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace kolvane::admin {
namespace {

QString dataHora(const QDateTime& d) {
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QStringLiteral("-");
}

QString iso(const QDateTime& d) {
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

QString valor(double v) {
    return QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

bool ProcessoVivo(qint64 pid) {
    if (pid <= 0)
        return false;
    // EPERM: it runs, under another user (the service's).
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

SituacaoColetor AvaliaEstado(const QString& arquivo, const QDateTime& agora,
                             const std::function<bool(qint64)>& vivo) {
    SituacaoColetor s;
    QFile f(arquivo);
    if (!f.exists()) {
        s.situacao = QStringLiteral("parado");
        s.detalhe = QStringLiteral("arquivo de estado não existe: ") + arquivo;
        return s;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        s.situacao = QStringLiteral("ilegível");
        s.detalhe = QStringLiteral("não foi possível ler %1: %2").arg(arquivo, f.errorString());
        return s;
    }
    QString erro;
    if (!LeEstado(f.read(64 * 1024), &s.estado, &erro)) {
        s.situacao = QStringLiteral("ilegível");
        s.detalhe = erro;
        return s;
    }
    s.temEstado = true;
    const qint64 idade = s.estado.gravado.secsTo(agora);
    if (idade > qint64(s.estado.intervaloSegundos) * IntervalosAteDesatualizar) {
        s.situacao = QStringLiteral("desatualizado");
        s.detalhe = QStringLiteral("estado gravado há %1 s (o coletor grava a cada %2 s)")
                        .arg(idade)
                        .arg(s.estado.intervaloSegundos);
        return s;
    }
    if (!vivo(s.estado.pid)) {
        s.situacao = QStringLiteral("parado");
        s.detalhe = QStringLiteral("o processo %1 não está em execução").arg(s.estado.pid);
        return s;
    }
    if (!s.estado.enlaceAtivo) {
        s.codigo = 1;
        s.situacao = QStringLiteral("enlace inativo");
        s.detalhe = QStringLiteral("sem comunicação com o PABX");
        return s;
    }
    if (!s.estado.retendoBilhetes.isEmpty()) {
        s.codigo = 1;
        s.situacao = QStringLiteral("retendo bilhetes");
        s.detalhe = QStringLiteral("nada é gravado nem confirmado ao PABX: ") + s.estado.retendoBilhetes;
        return s;
    }
    s.codigo = 0;
    s.situacao = QStringLiteral("coletando");
    return s;
}

int status(const Opcoes& o, QTextStream& saida, QTextStream& erros) {
    if (o.home.isEmpty()) {
        erros << "Erro: falta --home PASTA.\n";
        return 3;
    }
    if (!QFileInfo(o.home).isDir()) {
        erros << "Erro: a pasta do programa não existe: " << o.home << "\n";
        return 3;
    }
    definePastaPrograma(QDir(o.home).absolutePath());
    const SituacaoColetor s = AvaliaEstado(ArquivoEstado(), QDateTime::currentDateTime(), ProcessoVivo);
    const EstadoColetor& e = s.estado;
    if (o.json) {
        QJsonObject j{{QStringLiteral("codigo"), s.codigo},
                      {QStringLiteral("situacao"), s.situacao},
                      {QStringLiteral("detalhe"), s.detalhe},
                      {QStringLiteral("pasta"), pastaPrograma()}};
        if (s.temEstado) {
            j.insert(QStringLiteral("pid"), e.pid);
            j.insert(QStringLiteral("gravado"), iso(e.gravado));
            j.insert(QStringLiteral("enlaceAtivo"), e.enlaceAtivo);
            j.insert(QStringLiteral("modelo"), e.modelo);
            j.insert(QStringLiteral("modeloPABX"), e.modeloPABX);
            j.insert(QStringLiteral("porta"), e.porta);
            j.insert(QStringLiteral("ultimoBilhete"),
                     QJsonObject{{QStringLiteral("momento"), iso(e.ultimoBilhete)},
                                 {QStringLiteral("ramal"), e.ultimoRamal},
                                 {QStringLiteral("destino"), e.ultimoDestino}});
            j.insert(QStringLiteral("ligacoesHoje"), e.ligacoesHoje);
            j.insert(QStringLiteral("valorHoje"), e.valorHoje);
            j.insert(QStringLiteral("linhasRecuperacao"), e.linhasRecuperacao);
            j.insert(QStringLiteral("pendentesLigTmp"), e.pendentesLigTmp);
            j.insert(QStringLiteral("filaIntegracao"), e.filaIntegracao);
            if (!e.retendoBilhetes.isEmpty())
                j.insert(QStringLiteral("retendoBilhetes"), e.retendoBilhetes);
            j.insert(QStringLiteral("ultimoAlerta"),
                     QJsonObject{{QStringLiteral("texto"), e.ultimoAlerta},
                                 {QStringLiteral("momento"), iso(e.ultimoAlertaEm)}});
        }
        saida << QString::fromUtf8(QJsonDocument(j).toJson(QJsonDocument::Indented));
        return s.codigo;
    }
    static const char* const rotulos[] = {"OK", "AVISO", "CRÍTICO"};
    saida << "KOLVANE " << rotulos[s.codigo] << ": " << s.situacao;
    if (!s.detalhe.isEmpty())
        saida << " (" << s.detalhe << ")";
    saida << "\n";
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
          << "Último alerta: "
          << (e.ultimoAlerta.isEmpty() ? QStringLiteral("nenhum")
                                       : dataHora(e.ultimoAlertaEm) + QStringLiteral(" ") + e.ultimoAlerta)
          << "\n";
    return s.codigo;
}

} // namespace kolvane::admin
