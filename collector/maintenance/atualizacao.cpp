/*
 * Decides whether the suite's updater should run, from the settings and dates in ATUALIZA.INI.
 * VerificaAtualizacao installs delivered executables, then takes one of two paths: automatic mode
 * starts TVATUA.EXE without asking once the hour window and the interval allow it, while the other
 * mode asks the user after 30 days. Answers pass through perguntaAtualizacao, which can write the
 * setting that silences later questions.
 */
#include "collector/maintenance/apoio_manutencao.h"
#include "collector/maintenance/manutencao.h"
#include "collector/maintenance/manutencao_subsistema.h"
#include "platform/aviso.h"
#include "platform/ini.h"
#include "platform/pasta_programa.h"
#include "platform/relogio.h"

#include <QTime>

namespace kolvane {
namespace {

const QString Controle = QStringLiteral("Controle");

QString primeiraPalavra(const QString& texto) {
    return texto.trimmed().section(QLatin1Char(' '), 0, 0);
}

// An hour of the update window; a value that is not an hour keeps the default, so a broken
// file cannot stop the maintenance check.
int hora(const ArquivoIni& ini, const QString& chave, int padrao) {
    bool ok = false;
    const int h = ini.leTexto(Controle, chave).trimmed().toInt(&ok);
    // Empty text fails toInt, so a missing key takes the default too; "23" is accepted, "24" is
    // not.
    return ok && h >= 0 && h <= 23 ? h : padrao;
}

void iniciaAtualizador(Manutencao& c) {
    IniciaProgramaManutencao(c, QStringLiteral("TVATUA.EXE"), {QStringLiteral("auto")});
}

void perguntaAtualizacao(Manutencao& c, ArquivoIni& ini, const QString& texto) {
    PedidoAviso p;
    p.titulo = QStringLiteral("Informação");
    p.icone = Icone::Informacao;
    p.texto = texto;
    p.botoes = {Resposta::Sim, Resposta::Nao};
    // Unattended, nothing is started and the setting is kept.
    p.padrao = Resposta::Nao;
    if (Pergunta(p) == Resposta::Sim) {
        iniciaAtualizador(c);
        return;
    }
    PedidoAviso q;
    q.titulo = QStringLiteral("Confirmação");
    q.icone = Icone::Pergunta;
    q.texto = QStringLiteral("Deseja que o programa continue a realizar a verificação de atualização ?");
    q.botoes = {Resposta::Sim, Resposta::Nao};
    q.padrao = Resposta::Sim;
    // This key is what VerificaAtualizacao reads before asking; automatic mode returns before it
    // gets there, so a refusal has no effect on it.
    if (Pergunta(q) == Resposta::Nao)
        ini.escreveBooleano(Controle, QStringLiteral("VerificaAtualizacao"), false);
}

} // namespace

QDate DataAtualiza(const QString& texto) {
    const QString t = primeiraPalavra(texto);
    if (t.isEmpty())
        return {};
    // Four-digit years are tried first: "15/3/24" fails here, parses below as 1924 and is moved to
    // 2024, while "15/3/87" stays 1987.
    QDate d = QDate::fromString(t, QStringLiteral("d/M/yyyy"));
    if (!d.isValid()) {
        d = QDate::fromString(t, QStringLiteral("d/M/yy"));
        // Two-digit years as the suite writes them: 00 to 49 are this century.
        if (d.isValid() && d.year() < 1950)
            d = d.addYears(100);
    }
    return d;
}

void VerificaAtualizacao(Manutencao& c) {
    // Runs before any setting is read, so delivered programs are installed even when the check is
    // off or outside its hours.
    InstalaExecutaveis(c);
    ArquivoIni ini(caminho(QStringLiteral("ATUALIZA.INI")));
    const QString atualizado = ini.leTexto(Controle, QStringLiteral("Atualizado")).trimmed();
    const QDateTime agora = Agora();
    const QDate hoje = agora.date();
    // A date that cannot be read counts as today, giving zero elapsed days, so a damaged value
    // never triggers the 30-day question.
    const auto dataOuHoje = [&hoje](const QString& texto) {
        const QDate d = DataAtualiza(texto);
        return d.isValid() ? d : hoje;
    };

    if (ini.leBooleano(Controle, QStringLiteral("Automatico"), false)) {
        const int h = agora.time().hour();
        // Whole hours are compared and both ends are included: with Fim at 5, the check still
        // passes at 5:59.
        if (h < hora(ini, QStringLiteral("Inicio"), 0) || h > hora(ini, QStringLiteral("Fim"), 23))
            return;
        bool ok = false;
        // Only the first word counts, so "7 dias" gives 7; text that is not a number falls back to
        // 1 day.
        int dias =
            primeiraPalavra(ini.leTexto(Controle, QStringLiteral("Proximo"), QStringLiteral("1"))).toInt(&ok);
        if (!ok)
            dias = 1;
        // Due from midnight of the target day: Atualizado 10/3/2024 with Proximo 7 starts the
        // updater from 17/3/2024 00:00.
        if (agora >= QDateTime(dataOuHoje(atualizado).addDays(dias), QTime(0, 0)))
            iniciaAtualizador(c);
        return;
    }
    if (!ini.leBooleano(Controle, QStringLiteral("VerificaAtualizacao"), true))
        return;
    if (!atualizado.isEmpty()) {
        if (dataOuHoje(atualizado).daysTo(hoje) >= 30)
            perguntaAtualizacao(c, ini,
                                QStringLiteral("A última atualização do programa foi realizada em ") +
                                    primeiraPalavra(atualizado) +
                                    QStringLiteral(".\r\rVerificar a atualização do programa agora ?"));
        return;
    }
    // Reached only when Atualizado is empty, so the installation date matters only until a first
    // update is recorded.
    const QString instalacao = ini.leTexto(Controle, QStringLiteral("DInstalacao")).trimmed();
    if (!instalacao.isEmpty() && dataOuHoje(instalacao).daysTo(hoje) >= 30)
        perguntaAtualizacao(c, ini,
                            QStringLiteral("Ainda não foram realizadas atualizações do programa desde a sua "
                                           "instalação.\r\rVerificar a atualização do programa agora ?"));
}

} // namespace kolvane
