/*
 * Runs one received text message at a time as a small state machine kept in c.ramais.Texto.
 * ComandoTextoIntegracao parses the text, queues replies and marks what is still to be done;
 * AvancaComandoTexto then works through it in a fixed order: waiting replies, exchange writes,
 * stored ticket lines, end. Instead of sleeping, it returns true whenever a pause or a busy link
 * holds it back, and must be called again. ProximoEnvio spaces the lines sent and is carried from
 * one text to the next.
 */
#include "collector/integration/comando_texto.h"

#include "collector/core/carrega_configuracao.h"
#include "collector/extensions/controle_ramais.h"
#include "collector/extensions/posto_servico.h"
#include "collector/integration/integrador.h"
#include "collector/link/transporte.h"
#include "collector/records/exportacao.h"
#include "platform/espera.h"
#include "platform/ini.h"
#include "platform/relogio.h"

#include "collector/core/log_operacao.h"

#include <QFile>
#include <QStringDecoder>
#include <QTcpSocket>

namespace kolvane {

namespace {

// The text up to the first blank, and the rest trimmed.
QString proximaPalavra(QString& resto) {
    const qsizetype i = resto.indexOf(QLatin1Char(' '));
    QString palavra = i < 0 ? resto : resto.left(i);
    // Trimming the rest swallows repeated blanks, so the next word does not start empty. Once the
    // rest is used up the word is empty, which decimal and horario both refuse.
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
    // The length is checked first, because the fixed positions read below must exist.
    if (p.size() <= 4 || (p.size() != 5 && p.size() != 8) || p.at(2) != QLatin1Char(':'))
        return std::nullopt;
    auto dois = [&p](int i) -> std::optional<int> {
        // isDigit also accepts digits of other scripts, so the code limit of 127 keeps only 0 to
        // 9.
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
    // The minute comes first, as in the wake-up record: "07:30" gives {30, 7}. Seconds are checked
    // but not kept.
    return std::array<uint8_t, 2>{uint8_t(*m), uint8_t(*h)};
}

// The process clock's, so that tests advance the pause between replies instead of waiting it.
qint64 msMonotonico() {
    return relogio().monotonicoMs();
}

bool conectado(const QPointer<QTcpSocket>& s) {
    return s && s->state() == QAbstractSocket::ConnectedState;
}

// One line to the connection: the suite's programs read Latin-1 texts.
bool enviaLinha(QTcpSocket* s, const QString& texto) {
    if (!s || s->state() != QAbstractSocket::ConnectedState)
        return false;
    s->write((texto + QStringLiteral("\r\n")).toLatin1());
    return true;
}

QString decodifica(const QByteArray& b) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString s = utf8(b);
    // The error flag is meaningful only after the conversion above has run. A line that is not
    // valid UTF-8 is read again as Latin-1, where any byte is a character.
    if (utf8.hasError())
        s = QString::fromLatin1(b);
    return s;
}

QString arquivoGuardadas(const Integrador& c) {
    return PastaExportacao(c.cfg) + c.cfg.ArquivoIntegracao;
}

// The lines from `desde` on stay for a later "HABILITA BILHETAGEM", after the file's header; the
// lines already sent go, so that none is sent twice.
void mantemGuardadasDesde(QFile& f, qint64 desde) {
    f.seek(0);
    const QByteArray primeira = f.readLine();
    QByteArray resto;
    if (f.seek(desde))
        resto = f.readAll();
    f.close();
    QByteArray novo;
    // With desde inside or before the header, resto already contains what is needed of it; adding
    // primeira would write the header twice.
    if (primeira.trimmed().startsWith("Hora") && desde >= primeira.size())
        novo = primeira;
    novo += resto;
    // Everything to be kept is already in memory, since opening with Truncate empties the file.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(novo);
        f.close();
    }
}

// Sends the next stored ticket line as a "BIL:" line to the text's connection; false once there
// is none to send now. Lines the export appends meanwhile join the end of the file and are sent
// in their turn; the file goes once every line was sent.
bool proximaGuardada(Integrador& c, qint64 agora) {
    TrabalhoTexto& t = c.ramais.Texto;
    const QString arquivo = arquivoGuardadas(c);
    QFile f(arquivo);
    // The file is reopened at the saved byte position for each line sent, which is how lines
    // appended between two calls are found.
    if (!f.open(QIODevice::ReadOnly) || !f.seek(t.PosicaoGuardadas))
        return false;
    for (;;) {
        if (f.atEnd()) {
            f.close();
            QFile::remove(arquivo);
            return false;
        }
        // Keeps the start of the line, so that a lost connection leaves this unsent line in the
        // file.
        const qint64 inicio = f.pos();
        QString linha = decodifica(f.readLine());
        while (linha.endsWith(QLatin1Char('\n')) || linha.endsWith(QLatin1Char('\r')))
            linha.chop(1);
        if (linha.trimmed().isEmpty() || linha.trimmed().startsWith(QLatin1String("Hora"))) {
            // Blank lines and headers are stepped over without a send or a pause, and the loop
            // goes on to the next line.
            t.PosicaoGuardadas = f.pos();
            continue;
        }
        if (!conectado(t.Origem)) {
            mantemGuardadasDesde(f, inicio);
            return false;
        }
        // Lines kept by the live stream already carry the prefix.
        enviaLinha(t.Origem,
                   linha.startsWith(QLatin1String("BIL:")) ? linha : QStringLiteral("BIL:") + linha);
        t.PosicaoGuardadas = f.pos();
        t.ProximoEnvio = agora + c.ramais.PausaRespostaMs;
        return true;
    }
}

// Replies whose pause is over; true when none is left waiting.
bool enviaRespostas(Integrador& c) {
    TrabalhoTexto& t = c.ramais.Texto;
    while (!t.Respostas.isEmpty()) {
        // The clock is read again for each reply. With a pause of 500 ms, one reply goes out and
        // the next turn returns false; with no pause the whole queue goes out in one call.
        const qint64 agora = msMonotonico();
        if (agora < t.ProximoEnvio)
            return false;
        // With nobody to read it the reply is not sent, but its pause still runs.
        enviaLinha(t.Origem, t.Respostas.takeFirst());
        t.ProximoEnvio = agora + c.ramais.PausaRespostaMs;
    }
    return true;
}

void terminaTexto(Integrador& c) {
    TrabalhoTexto& t = c.ramais.Texto;
    // Only a run that took TarefaEmCurso itself gives it back; otherwise the flag belongs to
    // another task.
    if (t.SeguraTarefa)
        c.est.TarefaEmCurso = false;
    const qint64 proximo = t.ProximoEnvio;
    t = TrabalhoTexto{};
    t.ProximoEnvio = proximo; // the next text's first reply still waits for this pause
}

} // namespace

QString TextoDoComando(const QByteArray& dados) {
    QString s = QString::fromLatin1(dados);
    // Going character by character keeps the length: "ß" stays one character, where
    // QString::toUpper would make it "SS".
    for (QChar& ch : s)
        ch = ch.toUpper();
    return s.trimmed();
}

QList<ComandoTexto> AnalisaComandosTexto(const QString& texto,
                                         const std::function<int(const QString&)>& posicaoDoRamal, int maximo,
                                         int* alemDoLimite) {
    QList<ComandoTexto> comandos;
    QString resto = texto.trimmed();
    if (alemDoLimite)
        *alemDoLimite = 0;
    // A ';' at the end adds no command, but an empty piece between two of them does, and gets
    // reply 2.
    while (!resto.isEmpty()) {
        const qsizetype fim = resto.indexOf(QLatin1Char(';'));
        // Commands past the limit are counted without being parsed: 25 commands with a limit of 20
        // leave alemDoLimite at 5.
        if (maximo >= 0 && comandos.size() >= maximo) {
            if (alemDoLimite)
                ++*alemDoLimite;
            resto = fim < 0 ? QString() : resto.mid(fim + 1).trimmed();
            continue;
        }
        ComandoTexto cmd;
        cmd.texto = (fim < 0 ? resto : resto.left(fim)).trimmed();
        resto = fim < 0 ? QString() : resto.mid(fim + 1).trimmed();

        QString palavras = cmd.texto;
        cmd.operacao = decimal(proximaPalavra(palavras)).value_or(0);
        cmd.operacaoValida = cmd.operacao >= 1 && cmd.operacao <= 3;
        // A wrong operation does not stop the parsing, so one command can collect both reply 2 and
        // reply 3.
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
            // The type is judged on its low byte, the same byte that goes into the record: 0 to 4
            // pass, and -1 becomes 255 and is refused. The first error found ends the chain, so
            // the words after it are not read.
            if (!tipo || (*tipo & 0xFF) >= 5) {
                cmd.erroDespertador = 4;
            } else if (const auto h = horario(proximaPalavra(palavras)); !h) {
                cmd.erroDespertador = 5;
            } else {
                cmd.registro[0] = uint8_t(*tipo & 0xFF);
                cmd.registro[1] = (*h)[0];
                cmd.registro[2] = (*h)[1];
                // Only type 4 takes a second time, the interval. "3 201 4 07:30 00:10" gives the
                // record {4, 30, 7, 10, 0}; the other types leave the last two bytes at their
                // initial 0x60.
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
    case 11:
        return QStringLiteral("ERRO (11): ") + cmd + QStringLiteral(" comando(s) além do limite de ") +
               QString::number(MaxComandosTexto) + QStringLiteral(" por mensagem ignorado(s)");
    // A code without a text, such as 7, gives an empty string.
    default:
        return {};
    }
}

void ComandoTextoIntegracao(Integrador& c) {
    TrabalhoTexto& t = c.ramais.Texto;
    // PedidoIntegracao stays set here, so the request for the newer text is still there when the
    // current run ends.
    if (t.EmCurso) {
        AvancaComandoTexto(c);
        return;
    }
    c.est.PedidoIntegracao = false;
    const qint64 proximo = t.ProximoEnvio;
    t = TrabalhoTexto{};
    // The reset would otherwise forget the pause owed after the last line of the previous text.
    t.ProximoEnvio = proximo;
    t.EmCurso = true;
    // SeguraTarefa records that this run raised the flag, so that it does not lower one raised by
    // another task.
    if (!c.est.TarefaEmCurso) {
        c.est.TarefaEmCurso = true;
        t.SeguraTarefa = true;
    }
    t.Origem = c.ramais.OrigemTexto;
    c.imagem.LimpaAlteracoes();
    const QString texto = TextoDoComando(c.ramais.TextoRecebido);

    if (texto.startsWith(QLatin1String("HABILITA BILHETAGEM"))) {
        c.reg.monitor.EnvioBilhetesSocket = true;
        c.ramais.DestinoBilhetes = t.Origem;
        Integrador* pc = &c;
        // The callback outlives this call and keeps a plain pointer, so the Integrador must live
        // as long as the callback is installed. Lines go to the connection that asked for the
        // stream while it is open, otherwise to the notification client.
        c.reg.monitor.EnviaClienteNotificacao = [pc](const QString& linha) {
            // While the stored lines go out, a new one joins them in the file, so order holds.
            if (pc->ramais.Texto.Guardadas)
                return false;
            if (conectado(pc->ramais.DestinoBilhetes))
                return enviaLinha(pc->ramais.DestinoBilhetes, linha);
            return pc->ramais.ClienteConectado && EnviaNotificacao(*pc, linha + QStringLiteral("\r\n"));
        };
        ArquivoIni ini = Tarvel();
        ini.escreveBooleano(QStringLiteral("Comunicacao"), QStringLiteral("Integracao"), true);
        ini.escreveBooleano(QStringLiteral("Comunicacao"), QStringLiteral("IRAnterior"), false);
        // The settings in memory follow the two values just written to the ini, so the change
        // holds without reloading it.
        c.cfg.Integracao = true;
        c.cfg.IRAnterior = false;
        t.Respostas << TextoResposta(10, texto);
        // The stored lines start from the beginning of the file, since the reset above put the
        // position back, and go out after the reply queued here.
        t.Guardadas = true;
    } else if (texto.startsWith(QLatin1String("DESABILITA BILHETAGEM"))) {
        c.reg.monitor.EnvioBilhetesSocket = false;
        t.Respostas << TextoResposta(10, texto);
    } else {
        int alem = 0;
        const auto comandos = AnalisaComandosTexto(
            texto, [&c](const QString& r) { return PosicaoDoRamal(c, r); }, MaxComandosTexto, &alem);
        for (const ComandoTexto& cmd : comandos) {
            for (int r : cmd.respostas)
                t.Respostas << TextoResposta(r, cmd.texto, cmd.ramal);
            // Here the commands only prepare their changes and raise a flag per kind. The writes
            // come later, once for the whole message, however many commands it had.
            if (cmd.programavel()) {
                if (cmd.operacao == 3) {
                    DespertadorDoRamal(c, cmd.ramal, cmd.posicao, cmd.registro.data());
                    t.Despertadores = true;
                } else if (CategoriasDoRamal(c, cmd.ramal, cmd.posicao, cmd.operacao == 2)) {
                    t.Categorias = true;
                } else {
                    t.Respostas << TextoResposta(8, cmd.texto, cmd.ramal);
                }
            }
            t.Respostas << TextoResposta(cmd.respostaFinal(), cmd.texto, cmd.ramal);
        }
        if (alem > 0) {
            t.Respostas << TextoResposta(11, QString::number(alem));
            LogEvento(
                QStringLiteral("Comandos de texto: mensagem com %1 comandos; os %2 além do limite de %3 "
                               "foram ignorados")
                    .arg(comandos.size() + alem)
                    .arg(alem)
                    .arg(MaxComandosTexto),
                Prioridade::Aviso);
        }
        // When no command prepared a change there is nothing to write, and reply 9 says so after
        // the replies to the commands.
        t.FasesPendentes = t.Categorias || t.Despertadores;
        if (!t.FasesPendentes)
            t.Respostas << TextoResposta(9);
    }
    AvancaComandoTexto(c);
}

bool AvancaComandoTexto(Integrador& c) {
    TrabalhoTexto& t = c.ramais.Texto;
    // Each turn finishes one stage and starts again from the top, so replies queued by a stage go
    // out before the next one begins.
    while (t.EmCurso) {
        // A shutdown drops the replies still waiting, together with the rest of the run's state.
        if (c.est.PedidoEncerrar) {
            terminaTexto(c);
            break;
        }
        if (!enviaRespostas(c))
            return true;
        const qint64 agora = msMonotonico();
        if (t.FasesPendentes) {
            // The writes wait for the pause after the last reply and for a ticket request's answer.
            if (agora < t.ProximoEnvio || c.est.ContagemResposta > 0 || c.imagem.TransferenciaNoEnlace)
                return true;
            // Lowered before the call, so the writes are started only once for this text.
            t.FasesPendentes = false;
            // Each phase reported adds reply 0 or 1 with the wording of its kind. It is sent at
            // once if the pause allows, otherwise it waits in the queue for a later step.
            ExecutaFasesProgramacao(c, t.Categorias, t.Despertadores, [&c](FaseProgramacao f, bool ok) {
                c.ramais.Texto.Respostas
                    << TextoResposta(ok ? 0 : 1, {}, {}, f == FaseProgramacao::Despertadores);
                enviaRespostas(c);
            });
            continue;
        }
        if (t.Guardadas) {
            // The stored lines touch neither the link nor the image, and may take an hour after a
            // weekend: the integration server and the other tasks need not wait for them.
            if (t.SeguraTarefa) {
                c.est.TarefaEmCurso = false;
                t.SeguraTarefa = false;
            }
            if (agora < t.ProximoEnvio)
                return true;
            // Lowering Guardadas also lets the live callback send new tickets directly again.
            if (!proximaGuardada(c, agora))
                t.Guardadas = false;
            continue;
        }
        terminaTexto(c);
    }
    return false;
}

bool ComandoTextoEmCurso(const Integrador& c) {
    return c.ramais.Texto.EmCurso;
}

qint64 EnviosTextoPendentes(const Integrador& c) {
    const TrabalhoTexto& t = c.ramais.Texto;
    if (!t.EmCurso)
        return 0;
    // Exchange writes still to come count as one, whatever the number of commands behind them.
    qint64 n = t.Respostas.size() + (t.FasesPendentes ? 1 : 0);
    if (t.Guardadas) {
        QFile f(arquivoGuardadas(c));
        if (f.open(QIODevice::ReadOnly) && f.seek(t.PosicaoGuardadas))
            while (!f.atEnd()) {
                const QByteArray l = f.readLine().trimmed();
                // Skips the same lines as proximaGuardada, so the count matches what will be sent.
                if (!l.isEmpty() && !l.startsWith("Hora"))
                    ++n;
            }
    }
    return std::max<qint64>(n, 1); // a run between its steps still counts
}

} // namespace kolvane
