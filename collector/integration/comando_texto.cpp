#include "collector/integration/comando_texto.h"

#include "collector/core/carrega_configuracao.h"
#include "collector/core/coletor.h"
#include "collector/extensions/controle_ramais.h"
#include "collector/extensions/posto_servico.h"
#include "collector/link/transporte.h"
#include "collector/records/exportacao.h"
#include "platform/espera.h"
#include "platform/ini.h"

#include <QFile>
#include <QStringDecoder>

namespace kolvane {

namespace {

// The text up to the first blank, and the rest trimmed.
QString proximaPalavra(QString& resto) {
    const qsizetype i = resto.indexOf(QLatin1Char(' '));
    QString palavra = i < 0 ? resto : resto.left(i);
    resto = i < 0 ? QString() : resto.mid(i + 1).trimmed();
    return palavra;
}

std::optional<int> decimal(const QString& s) {
    bool ok = false;
    const int n = s.toInt(&ok, 10);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// hh:mm (or hh:mm:ss) with the hour in characters 1-2 and the minute in 4-5: {minute, hour}.
std::optional<std::array<uint8_t, 2>> horario(const QString& p) {
    if (p.size() <= 4 || (p.size() != 5 && p.size() != 8) || p.at(2) != QLatin1Char(':'))
        return std::nullopt;
    auto dois = [&p](int i) -> std::optional<int> {
        if (!p.at(i).isDigit() || !p.at(i + 1).isDigit() || p.at(i).unicode() > 127 ||
            p.at(i + 1).unicode() > 127)
            return std::nullopt;
        return p.at(i).digitValue() * 10 + p.at(i + 1).digitValue();
    };
    const auto h = dois(0), m = dois(3);
    if (!h || !m || *h > 23 || *m > 59)
        return std::nullopt;
    if (p.size() == 8) {
        const auto s = dois(6);
        if (p.at(5) != QLatin1Char(':') || !s || *s > 59)
            return std::nullopt;
    }
    return std::array<uint8_t, 2>{uint8_t(*m), uint8_t(*h)};
}

void responde(Coletor& c, const QString& texto) {
    if (c.ramais.ClienteConectado && NotificacaoConectada(c))
        EnviaNotificacao(c, texto);
    Espera(c.ramais.PausaRespostaMs, nullptr, &c.est.PedidoEncerrar);
    ProcessaMensagens();
}

QString decodifica(const QByteArray& b) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString s = utf8(b);
    if (utf8.hasError())
        s = QString::fromLatin1(b);
    return s;
}

// The ticket lines kept while nobody listened, as "BIL:" lines; the file goes once every one
// was sent. Lines the export appended meanwhile stay in it.
void enviaBilhetesGuardados(Coletor& c) {
    const QString arquivo = PastaExportacao(c.cfg) + c.cfg.ArquivoIntegracao;
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray conteudo = f.readAll();
    f.close();
    bool todas = true;
    for (const QString& bruta : decodifica(conteudo).split(QLatin1Char('\n'))) {
        if (c.est.PedidoEncerrar) {
            todas = false;
            break;
        }
        QString linha = bruta;
        if (linha.endsWith(QLatin1Char('\r')))
            linha.chop(1);
        if (linha.trimmed().isEmpty() || linha.trimmed().startsWith(QLatin1String("Hora")))
            continue;
        if (!c.ramais.ClienteConectado || !NotificacaoConectada(c)) {
            todas = false;
            continue;
        }
        // Lines kept by the live stream already carry the prefix.
        EnviaNotificacao(c, linha.startsWith(QLatin1String("BIL:")) ? linha : QStringLiteral("BIL:") + linha);
        Espera(c.ramais.PausaRespostaMs, nullptr, &c.est.PedidoEncerrar);
    }
    if (!todas)
        return;
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray agora = f.readAll();
    f.close();
    if (agora.size() <= conteudo.size()) {
        QFile::remove(arquivo);
    } else if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(agora.mid(conteudo.size()));
        f.close();
    }
}

} // namespace

QString TextoDoComando(const QByteArray& dados) {
    QString s = QString::fromLatin1(dados);
    for (QChar& ch : s)
        ch = ch.toUpper();
    return s.trimmed();
}

QList<ComandoTexto> AnalisaComandosTexto(const QString& texto,
                                         const std::function<int(const QString&)>& posicaoDoRamal) {
    QList<ComandoTexto> comandos;
    QString resto = texto.trimmed();
    while (!resto.isEmpty()) {
        const qsizetype fim = resto.indexOf(QLatin1Char(';'));
        ComandoTexto cmd;
        cmd.texto = (fim < 0 ? resto : resto.left(fim)).trimmed();
        resto = fim < 0 ? QString() : resto.mid(fim + 1).trimmed();

        QString palavras = cmd.texto;
        cmd.operacao = decimal(proximaPalavra(palavras)).value_or(0);
        cmd.operacaoValida = cmd.operacao >= 1 && cmd.operacao <= 3;
        if (!cmd.operacaoValida)
            cmd.respostas << 2;
        cmd.ramal = proximaPalavra(palavras).left(5);
        cmd.posicao = posicaoDoRamal ? posicaoDoRamal(cmd.ramal) : 0;
        if (cmd.posicao <= 0) {
            cmd.posicao = 0;
            cmd.respostas << 3;
        }
        if (cmd.operacao == 3) {
            const auto tipo = decimal(proximaPalavra(palavras));
            if (!tipo || (*tipo & 0xFF) >= 5) {
                cmd.erroDespertador = 4;
            } else if (const auto h = horario(proximaPalavra(palavras)); !h) {
                cmd.erroDespertador = 5;
            } else {
                cmd.registro[0] = uint8_t(*tipo & 0xFF);
                cmd.registro[1] = (*h)[0];
                cmd.registro[2] = (*h)[1];
                if (cmd.registro[0] == 4) {
                    if (const auto i = horario(proximaPalavra(palavras)); i) {
                        cmd.registro[3] = (*i)[0];
                        cmd.registro[4] = (*i)[1];
                    } else {
                        cmd.erroDespertador = 6;
                    }
                }
            }
        }
        comandos << cmd;
    }
    return comandos;
}

QString TextoResposta(int codigo, const QString& cmd, const QString& ramal, bool despertador) {
    switch (codigo) {
    case 0:
        return despertador ? QStringLiteral("OK: Programacao despertador enviada ao PABX")
                           : QStringLiteral("OK: Programacao bloqueio/liberacao enviada ao PABX");
    case 1:
        return despertador ? QStringLiteral("ERRO 01: Falha ao programacao despertador")
                           : QStringLiteral("ERRO 01: Falha ao programar bloqueio/liberacao");
    case 2:
        return QStringLiteral("ERRO (02): ") + cmd + QStringLiteral(" -> Código de comando incorreto");
    case 3:
        return QStringLiteral("ERRO (03): ") + cmd + QStringLiteral(" -> Ramal incorreto ou inexistente");
    case 4:
        return QStringLiteral("ERRO (04): ") + cmd + QStringLiteral(" -> Tipo de despertador incorreto");
    case 5:
        return QStringLiteral("ERRO (05): ") + cmd + QStringLiteral(" -> Hora despertador incorreta");
    case 6:
        return QStringLiteral("ERRO (06): ") + cmd + QStringLiteral(" -> Intervalo despertador incorreto");
    case 8:
        return QStringLiteral("ERRO (08): ramal ") + ramal + QStringLiteral(" não cadastrado no Tarvel");
    case 9:
        return QStringLiteral("ERRO (09): nenhuma programação enviada ao PABX");
    case 10:
        return QStringLiteral("OK (sintaxe correta): ") + cmd;
    default:
        return {};
    }
}

void ComandoTextoIntegracao(Coletor& c) {
    c.est.PedidoIntegracao = false;
    c.imagem.LimpaAlteracoes();
    bool marcaCategorias = false, marcaDespertador = false;
    const QString texto = TextoDoComando(c.ramais.TextoRecebido);
    bool bilhetagem = false;

    if (texto.startsWith(QLatin1String("HABILITA BILHETAGEM"))) {
        bilhetagem = true;
        c.reg.monitor.EnvioBilhetesSocket = true;
        Coletor* pc = &c;
        c.reg.monitor.EnviaClienteNotificacao = [pc](const QString& linha) {
            return pc->ramais.ClienteConectado && EnviaNotificacao(*pc, linha);
        };
        ArquivoIni ini = Tarvel();
        ini.escreveBooleano(QStringLiteral("Comunicacao"), QStringLiteral("Integracao"), true);
        ini.escreveBooleano(QStringLiteral("Comunicacao"), QStringLiteral("IRAnterior"), false);
        c.cfg.Integracao = true;
        c.cfg.IRAnterior = false;
    } else if (texto.startsWith(QLatin1String("DESABILITA BILHETAGEM"))) {
        bilhetagem = true;
        c.reg.monitor.EnvioBilhetesSocket = false;
    } else {
        const auto comandos =
            AnalisaComandosTexto(texto, [&c](const QString& r) { return PosicaoDoRamal(c, r); });
        for (const ComandoTexto& cmd : comandos) {
            for (int r : cmd.respostas)
                responde(c, TextoResposta(r, cmd.texto, cmd.ramal));
            if (cmd.programavel()) {
                if (cmd.operacao == 3) {
                    DespertadorDoRamal(c, cmd.ramal, cmd.posicao, cmd.registro.data());
                    marcaDespertador = true;
                } else if (CategoriasDoRamal(c, cmd.ramal, cmd.posicao, cmd.operacao == 2)) {
                    marcaCategorias = true;
                } else {
                    responde(c, TextoResposta(8, cmd.texto, cmd.ramal));
                }
            }
            responde(c, TextoResposta(cmd.respostaFinal(), cmd.texto, cmd.ramal));
            if (c.est.PedidoEncerrar)
                return;
        }
    }

    if (marcaCategorias || marcaDespertador) {
        ExecutaFasesProgramacao(c, marcaCategorias, marcaDespertador, [&c](FaseProgramacao f, bool ok) {
            responde(c, TextoResposta(ok ? 0 : 1, {}, {}, f == FaseProgramacao::Despertadores));
        });
    } else if (bilhetagem) {
        responde(c, TextoResposta(10, texto));
        if (c.reg.monitor.EnvioBilhetesSocket)
            enviaBilhetesGuardados(c);
    } else {
        responde(c, TextoResposta(9));
    }
}

} // namespace kolvane
