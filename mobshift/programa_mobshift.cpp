/*
 * Takes one pass from settings to exit code: opens DBDados, hands the connection to the pass and
 * turns its ResultadoPassagem into messages and a SaidaMobshift value. The flags pick the branch:
 * executada without concluida is a pass that stopped, neither flag but an erro means the marker
 * could not be read, and neither flag with no erro means the marker was already there, which ends
 * quietly as success.
 */
#include "mobshift/programa_mobshift.h"

#include "collector/core/carrega_configuracao.h"
#include "collector/core/log_operacao.h"
#include "platform/ini.h"
#include "platform/pasta_programa.h"

#include <cstdio>

namespace kolvane {

QString DDDLocal() {
    return Tarvel()
        .leTexto(QStringLiteral("Localidade"), QStringLiteral("DDD"), QStringLiteral("048"))
        .trimmed();
}

int ExecutaPassagem(Passagem p) {
    if (p == Passagem::Nenhuma)
        return MobshiftArgumento;
    defineCodificacaoNovosArquivos(LeOpcoesInicio().Codificacao);
    const QString ddd = DDDLocal();
    BancoDados db;
    QString erro;
    if (!db.conecta(Base::Dados, leConfigBanco(caminho(QStringLiteral("TARVEL.INI"))), &erro)) {
        std::fprintf(stderr, "mobshift: banco de dados DBDados não aberto: %s\n",
                     qPrintable(conexaoSemSenha(erro)));
        return MobshiftSemBanco;
    }
    const QString transferencia = caminho(QStringLiteral("AGENDA9SP.CSV"));
    const ResultadoPassagem r = p == Passagem::Primeira ? PrimeiraPassagem(db, ddd, transferencia)
                                                        : SegundaPassagem(db, transferencia);
    db.desconectaTodas();
    // Skipped statements are reported but do not change the exit code: with concluida true and
    // falhasIgnoradas 2, this line is printed and MobshiftCerto is still returned.
    if (r.falhasIgnoradas > 0)
        std::fprintf(stderr, "mobshift: %d comando(s) ignorado(s); o primeiro: %s\n", r.falhasIgnoradas,
                     qPrintable(r.erro));
    if (r.executada && !r.concluida) {
        std::fprintf(stderr, "mobshift: passagem interrompida: %s\n", qPrintable(r.erro));
        return MobshiftFalhou;
    }
    if (!r.executada && !r.erro.isEmpty()) {
        std::fprintf(stderr, "mobshift: marca não lida: %s\n", qPrintable(r.erro));
        return MobshiftFalhou;
    }
    if (r.executada) {
        const QString linha =
            QStringLiteral("MOBSHIFT: %1 passagem concluída (marca %2 gravada)")
                .arg(p == Passagem::Primeira ? QStringLiteral("primeira") : QStringLiteral("segunda"),
                     QString::fromLatin1(p == Passagem::Primeira ? MarcaPrimeiraPassagem
                                                                 : MarcaSegundaPassagem));
        std::printf("%s\n", qPrintable(linha));
        LogOperacao(linha);
    }
    return MobshiftCerto;
}

} // namespace kolvane
