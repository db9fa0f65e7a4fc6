/*
 * Turns the text lines of one batch into entries of the integration queues. ProcessaLoteIntegracao
 * drives it: for each line, InterpretaComandoIntegracao splits the text, reads the parameters into
 * a ParametrosIntegracao and switches on the operation number, which picks the queue and the form
 * of the entry. Entries collect in the shared integration state while lines are checked, and only
 * a batch without refusals is confirmed and starts the worker. A refusal travels as text in `erro`
 * and ends up appended to its line for the caller to echo.
 */
#include "collector/integration/protocolo_integracao.h"

#include "collector/integration/integracao_hooks.h"
#include "collector/integration/integrador.h"
#include "collector/integration/trabalho_integra.h"
#include "collector/link/comandos.h"
#include "collector/link/ramal_codigo.h"

namespace kolvane {

// One pass with two states: inside quotes everything is copied until the same quote character
// returns, outside them the separators count. PABX=1; USUARIO="A;B" gives two parts, the second
// with its quotes and its ';'. A quote left open takes the rest of the line, which the closing
// `fecha` still delivers.
QStringList DivideParametros(const QString& linha) {
    QStringList partes;
    QString atual;
    bool iniciada = false;
    QChar aspas;
    auto fecha = [&] {
        if (!atual.isEmpty())
            partes << atual;
        atual.clear();
        iniciada = false;
    };
    for (const QChar ch : linha) {
        if (!aspas.isNull()) {
            atual += ch;
            if (ch == aspas)
                aspas = QChar();
            continue;
        }
        // Blanks are dropped only until the parameter has its first character; later ones belong
        // to the value.
        if (!iniciada && (ch == QLatin1Char(' ') || ch == QLatin1Char('\r') || ch == QLatin1Char('\n')))
            continue;
        if (ch == QLatin1Char(';') || ch == QLatin1Char('\r')) {
            fecha();
            continue;
        }
        iniciada = true;
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\''))
            aspas = ch;
        atual += ch;
    }
    fecha();
    return partes;
}

namespace {

// A 16-bit number; text that is not a number gives 0, a number beyond 16 bits the largest.
uint16_t numero16(const QString& t) {
    bool ok = false;
    const qlonglong v = t.trimmed().toLongLong(&ok);
    if (!ok)
        return 0;
    // A negative number counts as out of range too: both "-5" and "70000" give 65535, so neither
    // wraps round to a valid operation or account.
    return v < 0 || v > 0xFFFF ? 0xFFFF : uint16_t(v);
}

} // namespace

// Names match by prefix, whatever their case, and the index in `nomes` is the case number of the
// switch below: a new name needs its place in both, and in the loop bound. A repeated parameter
// overwrites the earlier one. On false, `p` keeps what was read before the bad parameter.
bool LeParametros(const QStringList& partes, ParametrosIntegracao& p, QString& erro) {
    static const char* const nomes[] = {
        "OPERACAO=", "RAMAL=", "CONTA=", "HORARIO=", "INTERVALO=", "PABX=", "USUARIO=", "CAT=", "TARIFAS="};
    for (const QString& parte : partes) {
        const QString t = parte.trimmed();
        const QString u = t.toUpper();
        int qual = -1;
        for (int i = 0; i < 9 && qual < 0; ++i)
            if (u.startsWith(QLatin1String(nomes[i])))
                qual = i;
        if (qual < 0) {
            erro = QStringLiteral("ERRO: parâmetro incorreto \"") + u + QLatin1Char('"');
            return false;
        }
        const qsizetype de = qsizetype(qstrlen(nomes[qual]));
        // Front desks write "RAMAL= 201": a blank after '=' is not part of the value.
        const QString valor = u.mid(de).trimmed();
        switch (qual) {
        case 0:
            p.Operacao = numero16(valor);
            break;
        case 1:
            p.Ramal = valor.left(10);
            break;
        case 2:
            p.Conta = numero16(valor);
            break;
        case 3:
            // Five characters hold "HH:MM"; "07:30:00" is cut to "07:30".
            p.Horario = valor.left(5);
            break;
        case 4:
            p.Intervalo = valor.left(5);
            break;
        case 5:
            // Only the presence of PABX= counts; its value is not kept.
            p.Pabx = true;
            break;
        case 6:
            // Taken from `t`, not from the upper-case copy, so the name keeps its case.
            p.Usuario = t.mid(de).trimmed().left(40);
            break;
        case 7:
            p.Cat = valor.left(50);
            break;
        default:
            p.Tarifas = valor;
            break;
        }
    }
    return true;
}

// "7:30" gives 7 * 256 + 30 = 1822. Ranges are not checked here: "25:00" converts as well, so
// callers also ask HorarioNoDia. `valor` is untouched on false.
bool ConverteHorario(const QString& texto, uint16_t& valor) {
    const qsizetype dp = texto.indexOf(QLatin1Char(':'));
    if (dp < 0)
        return false;
    bool okH = false, okM = false;
    const int h = texto.left(dp).toInt(&okH);
    const int m = texto.mid(dp + 1).toInt(&okM);
    if (!okH || !okM)
        return false;
    valor = uint16_t(h * 256 + (m % 256));
    return true;
}

// Reads the text again instead of unpacking the converted value, because the conversion reduces
// the minute modulo 256: "7:300" would come back as 7:44 and pass.
bool HorarioNoDia(const QString& texto) {
    uint16_t v = 0;
    if (!ConverteHorario(texto, v))
        return false;
    const qsizetype dp = texto.indexOf(QLatin1Char(':'));
    const int h = texto.left(dp).toInt();
    const int m = texto.mid(dp + 1).toInt();
    return h >= 0 && h <= 23 && m >= 0 && m <= 59;
}

// Compares text, not numbers, so "0201" does not find "201". The first match wins, and `posicao`
// is untouched when there is none. StRamal counts from 0 while the result counts from 1, the form
// the queue entries carry.
bool LocalizaRamal(const Integrador& c, const QString& texto, int& posicao) {
    const int n = std::min(GetMaxRamais(c.cfg.ModeloPABX, c.cfg.ProtocoloNovo), MaxPosicoesRamal);
    for (int p = 1; p <= n; ++p) {
        if (StRamal(c, p - 1) == texto) {
            posicao = p;
            return true;
        }
    }
    return false;
}

bool PermiteCodigoConta(const Integrador& c) {
    if (c.cfg.ViaZUNI || c.cfg.ProtocoloNovo)
        return true;
    return GetMaxCodPart(c.cfg.ModeloPABX, false) > 0;
}

// An empty `erro` means accepted, text with `tratado` false a refusal, text with `tratado` true a
// reply to a command that was carried out. A line without PABX= returns with no error and queues
// nothing.
void InterpretaComandoIntegracao(Integrador& c, const QString& linha, const QString& chave, QString& erro,
                                 bool& tratado) {
    erro.clear();
    tratado = false;
    const QStringList partes = DivideParametros(linha);
    if (partes.isEmpty()) {
        erro = QStringLiteral("ERRO: sintaxe incorreta");
        return;
    }
    ParametrosIntegracao p;
    if (!LeParametros(partes, p, erro))
        return;
    if (!p.Pabx)
        return;

    TPABXIntegra& in = c.integracao;
    const QString op = QString::number(p.Operacao);
    auto posicao = [&](int& pos) {
        if (LocalizaRamal(c, p.Ramal, pos))
            return true;
        erro = QStringLiteral("ERRO: ramal inexistente");
        return false;
    };
    auto codigos = [&] {
        if (PermiteCodigoConta(c))
            return true;
        erro = QStringLiteral("ERRO: PABX não permite operação em código de conta");
        return false;
    };
    // The subscriber keys are set when the entry is queued (EnfileiraIntegracao).
    auto assina = [&](bool bilhete, bool alarme) {
        // For a client that asks for both, the entry reads ENVIATMP;key;BILHETE;ALARME. The "Ok"
        // text goes out through `erro`, so `tratado` must be set with it, or
        // ProcessaLoteIntegracao would refuse the batch.
        QString e = QStringLiteral("ENVIATMP;") + chave;
        if (bilhete)
            e += QStringLiteral(";BILHETE");
        if (alarme)
            e += QStringLiteral(";ALARME");
        EnfileiraIntegracao(c, FilaIntegracao::Envio, e);
        erro = QStringLiteral("Ok:TARVEL, comando aceito");
        tratado = true;
    };
    int pos = 0;
    // Most entries read key;operation;argument. Operations 7, 8 and 9 take no argument from the
    // line and carry 0 in its place.
    switch (p.Operacao) {
    case 3:
        EnfileiraIntegracao(c, FilaIntegracao::Diversos, chave + QStringLiteral(";3"));
        break;
    case 4:
        assina(true, false);
        break;
    case 5:
        assina(false, true);
        break;
    case 6:
        assina(true, true);
        break;
    case 7:
        EnfileiraIntegracao(c, FilaIntegracao::Ramais, chave + QStringLiteral(";7;0"));
        break;
    case 8:
        if (codigos())
            EnfileiraIntegracao(c, FilaIntegracao::Codigos, chave + QStringLiteral(";8;0"));
        break;
    case 9:
        EnfileiraIntegracao(c, FilaIntegracao::Despertador, chave + QStringLiteral(";9;0"));
        break;
    case 10:
    case 11:
        if (posicao(pos))
            EnfileiraIntegracao(c, FilaIntegracao::Ramais, chave + u';' + op + u';' + QString::number(pos));
        break;
    case 20:
    case 21:
    case 23:
        if (codigos())
            EnfileiraIntegracao(c, FilaIntegracao::Codigos,
                                chave + u';' + op + u';' + QString::number(p.Conta));
        break;
    case 22:
        if (!codigos())
            break;
        // Each accepted line of operation 22 adds an element, and the list is emptied at the end
        // of the batch, so the lines of one batch count together: from an empty list with
        // MaxCodigos at 2, the third is refused.
        if (in.NovosCodigos.size() >= in.MaxCodigos) {
            erro = QStringLiteral("ERRO: alcançado limite de códigos de conta");
            break;
        }
        in.NovosCodigos << QStringLiteral("0");
        EnfileiraIntegracao(c, FilaIntegracao::Codigos, chave + QStringLiteral(";22;") + p.Usuario);
        break;
    case 40:
        if (posicao(pos))
            EnfileiraIntegracao(c, FilaIntegracao::Despertador,
                                chave + QStringLiteral(";40;") + QString::number(pos));
        break;
    case 41:
    case 42:
    case 43:
    case 44: {
        if (!posicao(pos))
            break;
        uint16_t h = 0, i = 0;
        // An hour past 23 would spill into the kind bits of the exchange's hour byte.
        if (!ConverteHorario(p.Horario, h) || !HorarioNoDia(p.Horario)) {
            erro = QStringLiteral("ERRO: horário despertador incorreto");
            break;
        }
        // Only operation 44 needs an interval. For 41 to 43 `i` stays 0 and the interval text is
        // passed on unchecked.
        if (p.Operacao == 44 && (!ConverteHorario(p.Intervalo, i) || !HorarioNoDia(p.Intervalo))) {
            erro = QStringLiteral("ERRO: intervalo despertador incorreto");
            break;
        }
        // Times go in both converted and as text. Operation 44 at position 3 with 7:30 and 0:15
        // gives key;44;3;1822;15;7:30;0:15.
        EnfileiraIntegracao(c, FilaIntegracao::Despertador,
                            QStringList{chave, op, QString::number(pos), QString::number(h),
                                        QString::number(i), p.Horario, p.Intervalo}
                                .join(u';'));
        break;
    }
    case 51:
    case 52:
    case 53:
        erro = QStringLiteral("ERRO: Não suportado");
        break;
    case 61:
    case 62:
        EnfileiraIntegracao(c, FilaIntegracao::Diversos, chave + u';' + op + u';' + p.Tarifas);
        break;
    default:
        // A missing or non-numeric OPERACAO also lands here, since both leave the number at 0.
        erro = QStringLiteral("ERRO: comando desconhecido");
        break;
    }
}

// The whole line has to parse. With the link down, a malformed subscription is therefore answered
// with the missing connection, not with its own syntax error.
bool DispensaEnlace(const QString& linha) {
    ParametrosIntegracao p;
    QString erro;
    return LeParametros(DivideParametros(linha), p, erro) && p.Pabx && p.Operacao >= 4 && p.Operacao <= 6;
}

// Works on rx.ComandosRecebidos in place and leaves the lines there: the caller clears them after
// true, or echoes them with their results after false.
bool ProcessaLoteIntegracao(Integrador& c, const QString& chave) {
    TPABXIntegra& in = c.integracao;
    bool aceito = true;
    // The entries are held until every line is checked: a refused batch runs nothing.
    in.Coletando = in.Existe;
    in.LoteColetado.clear();
    for (QString& linha : in.rx.ComandosRecebidos) {
        QString erro;
        bool tratado = false;
        if (!in.Existe)
            erro = QStringLiteral("ERRO: PABX inexistente");
        else if (!c.est.EnlaceAtivo && !DispensaEnlace(linha))
            erro = QStringLiteral("ERRO: PABX não está conectado");
        else
            InterpretaComandoIntegracao(c, linha, chave, erro, tratado);
        // The loop goes on after a refusal, so the echo shows the error of each refused line and
        // not just the first.
        if (!erro.isEmpty() && !tratado) {
            linha += QStringLiteral(";RESULT=") + erro;
            aceito = false;
        }
    }
    // Has to be emptied whether or not the batch was accepted, or its additions would count
    // against the next batch's limit.
    in.NovosCodigos.clear();
    if (in.Existe)
        ConfirmaLoteColetado(c, aceito);
    if (aceito) {
        in.LoteEmExecucao = true;
        // Read before the worker is started below, so that it tells whether a run was already
        // going when this batch came in.
        in.LoteAdiado = in.TrabalhoRodando;
        IniciaTrabalhoIntegracao(c);
    }
    return aceito;
}

} // namespace kolvane
