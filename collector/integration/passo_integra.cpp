/*
 * Carries out one step of the integration worker, chosen by Pedido, and leaves the outcome in
 * Estado. Lists and changes begin with a read of the exchange; once it is done, step 112 fills in
 * the answers or prepares the write. Queue entries are rewritten in place: a pending command
 * becomes a ;WAIT entry while its write is out and a ;RESULT= entry at the end. An Estado of 128
 * or more closes the run, sending the replies and emptying the four command queues. Ticket lines
 * go separately through FilaEnvio, to a subscriber or into the spool file.
 */
#include "collector/integration/passo_integra.h"

#include "collector/integration/codigos_conta.h"
#include "collector/integration/integrador.h"
#include "collector/integration/servidor_integracao.h"
#include "collector/integration/transferencia.h"
#include "collector/link/comandos.h"
#include "collector/link/ramal_codigo.h"
#include "platform/ini.h"
#include "platform/pasta_programa.h"

#include "collector/core/log_operacao.h"

#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QSaveFile>

namespace kolvane {

namespace {

// The head shared by the replies. Its second field is "PABX=...", not a number, so EntradaPendente
// no longer takes a rewritten entry for a command.
QString cabecalho(const TPABXIntegra& in, const QString& chave, int op) {
    return chave + QStringLiteral(";PABX=") + in.IdPABX + QStringLiteral(";Operacao=") + QString::number(op);
}

// The model's capacity, held to the same bound that posicaoDe and FormaResposta put on a position.
int maxRamais(const Integrador& c) {
    return std::min(GetMaxRamais(c.cfg.ModeloPABX, VarianteDe(c.cfg).enquadrado()), MaxPosicoesRamal);
}

int maxCodigos(const Integrador& c) {
    return std::min(GetMaxCodPart(c.cfg.ModeloPABX, VarianteDe(c.cfg).enquadrado()), MaxCodigosConta);
}

QString doisDigitos(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// Starts a transfer; one that cannot start counts as failed at the next pass.
void transfere(Integrador& c, uint8_t direcao, uint8_t tipo) {
    TPABXIntegra& in = c.integracao;
    in.TipoLeitura = tipo;
    // An empty std::function tests false, so the real transfer runs unless Transferencia was set.
    const bool iniciou =
        in.Transferencia ? in.Transferencia(c, direcao, tipo) : TransfereProgramacao(c, direcao, tipo);
    if (!iniciou)
        c.imagem.ResultadoTransferencia = 2;
}

// Pedido will have moved on to 112 when the read is finished, so the request that started it is
// kept in PedidoLeitura for that step to choose by.
void leitura(Integrador& c, uint8_t direcao, uint8_t tipo) {
    c.integracao.PedidoLeitura = c.integracao.Pedido;
    transfere(c, direcao, tipo);
    c.integracao.Estado = 112;
}

// Follows a Prepara pass. With no valid entry there is nothing to write, and Estado goes straight
// to 116 without a transfer; otherwise the write starts with direction 0 and Estado becomes 113.
void escreveOuNada(Integrador& c, bool valida, uint8_t tipo) {
    if (!valida) {
        c.integracao.Estado = 116;
        return;
    }
    transfere(c, 0, tipo);
    c.integracao.Estado = 113;
}

// The encoding must stay the one decodificaSpool reads with, since the spool is written here and
// read back there.
void escreveLinhas(QFile& f, const QStringList& linhas) {
    for (const QString& l : linhas) {
        const QString t = l + QLatin1Char('\n');
        f.write(codificacaoNovosArquivos() == CodificacaoTexto::Latin1 ? t.toLatin1() : t.toUtf8());
    }
}

QString decodificaSpool(const QByteArray& bruta) {
    QString l = codificacaoNovosArquivos() == CodificacaoTexto::Latin1 ? QString::fromLatin1(bruta)
                                                                       : QString::fromUtf8(bruta);
    while (l.endsWith(QLatin1Char('\n')) || l.endsWith(QLatin1Char('\r')))
        l.chop(1);
    return l;
}

// Past its bound the spool keeps its newest lines, nine tenths of the bound so that it is not
// rewritten at every line, and says once how many went.
void aparaSpool(Integrador& c) {
    TPABXIntegra& in = c.integracao;
    const QString arquivo = ArquivoSpool(c);
    const qint64 limite = c.cfg.LimiteSpool;
    // Counted afresh from the file: the running count in GravaSpool only decides when to come
    // here.
    in.LinhasSpool = ContaLinhasTexto(arquivo);
    if (in.LinhasSpool <= limite)
        return;
    // With a bound of 1000 and 1001 lines counted, 900 stay and the 101 oldest go. The lower limit
    // of 1 keeps the newest line even when the bound is 1, where nine tenths round down to 0.
    const qint64 fica = std::max<qint64>(1, limite * 9 / 10);
    const qint64 sai = in.LinhasSpool - fica;
    QFile origem(arquivo);
    QSaveFile destino(arquivo);
    if (!origem.open(QIODevice::ReadOnly) || !destino.open(QIODevice::WriteOnly))
        return;
    qint64 puladas = 0;
    while (!origem.atEnd()) {
        const QByteArray l = origem.readLine();
        if (l.trimmed().isEmpty())
            continue;
        // The file is in order of arrival, so skipping from its start drops the oldest lines.
        if (puladas < sai) {
            ++puladas;
            continue;
        }
        destino.write(l.endsWith('\n') ? l : l + '\n');
    }
    // Closed before the commit, because Windows does not replace a file that is still open. Until
    // the commit succeeds the old spool stays as it was.
    origem.close();
    if (!destino.commit())
        return;
    in.LinhasSpool = fica;
    LogEvento(QStringLiteral(
                  "Integração: %1 passou de %2 linhas sem assinante; as %3 mais antigas foram descartadas")
                  .arg(QStringLiteral("INTEGRA.TMP"))
                  .arg(limite)
                  .arg(sai),
              Prioridade::Aviso);
}

QString quadro(const QString& linha) {
    return QChar(0x02) + linha + QChar(0x03);
}

} // namespace

QString ArquivoSpool(const Integrador& c) {
    return c.integracao.PastaIntegra + QStringLiteral("INTEGRA.TMP");
}

// Appends lines nobody took. When the file cannot be opened the count is left alone, so that it
// keeps matching what is on disk.
void GravaSpool(Integrador& c, const QStringList& linhas) {
    if (linhas.isEmpty())
        return;
    TPABXIntegra& in = c.integracao;
    // The first count comes before the append; taken after it, the new lines would be counted
    // twice.
    if (in.LinhasSpool < 0)
        in.LinhasSpool = ContaLinhasTexto(ArquivoSpool(c));
    QFile f(ArquivoSpool(c));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    escreveLinhas(f, linhas);
    f.close();
    in.LinhasSpool += linhas.size();
    if (in.LinhasSpool > c.cfg.LimiteSpool)
        aparaSpool(c);
}

// Turns the ;WAIT of each entry of one queue into the outcome held in Mensagem: tipo 1 is
// FilaRamais, 2 is FilaCodigos, other values FilaDespertador. Entries already refused carry no
// ;WAIT and keep their own error.
void MarcaResultado(Integrador& c, uint8_t tipo) {
    TPABXIntegra& in = c.integracao;
    QStringList& fila = tipo == 1 ? in.FilaRamais : tipo == 2 ? in.FilaCodigos : in.FilaDespertador;
    for (QString& e : fila) {
        const qsizetype i = e.indexOf(QLatin1String(";WAIT"));
        if (i >= 0)
            e = e.left(i) + QStringLiteral(";RESULT=") + in.Mensagem;
    }
}

namespace {

// Every list request of `op` still waiting in `fila` gets the same list: a batch may ask twice.
void respondeLista(const TPABXIntegra& in, QStringList& fila, int op, const QString& resultado) {
    for (QString& e : fila)
        if (EntradaPendente(e) && e.section(u';', 1, 1).toInt() == op)
            e = cabecalho(in, e.section(u';', 0, 0), op) + QStringLiteral(";RESULT=") + resultado;
}

} // namespace

// Tells a raw command, such as "key;10;5", from an entry already answered or waiting for its
// write. The second field must be all digits, which lets the callers convert it to an operation
// number.
bool EntradaPendente(const QString& entrada) {
    const QString op = entrada.section(u';', 1, 1);
    if (op.isEmpty() || entrada.contains(QLatin1String(";RESULT=")) ||
        entrada.contains(QLatin1String(";WAIT")))
        return false;
    for (const QChar ch : op)
        if (!ch.isDigit())
            return false;
    return true;
}

// Builds a reply from a raw entry that never got its ;WAIT form. Fields count from 0: key,
// operation, position or account, two packed times, then the two times as text. Only the text ones
// are echoed, and operation 40, which clears a wake-up, echoes neither.
QString FormaResposta(const Integrador& c, const QString& entrada, const QString& resultado) {
    const QStringList campos = entrada.split(u';');
    const int op = campos.value(1).toInt();
    QString r = cabecalho(c.integracao, campos.value(0), op);
    const int pos = campos.value(2).toInt();
    // Positions are 1-based in the entry and 0-based for StRamal. One out of range gets a reply
    // without Ramal.
    if ((op == 10 || op == 11 || (op >= 40 && op <= 44)) && pos >= 1 && pos <= MaxPosicoesRamal) {
        r += QStringLiteral(";Ramal=") + StRamal(c, pos - 1);
        if (op != 40 && !campos.value(5).isEmpty())
            r += QStringLiteral(";Horario=") + campos[5];
        if (op != 40 && !campos.value(6).isEmpty())
            r += QStringLiteral(";Intervalo=") + campos[6];
    } else if (op == 20 || op == 21 || op == 23) {
        r += QStringLiteral(";Conta=") + campos.value(2);
    }
    return r + QStringLiteral(";RESULT=") + resultado;
}

// Leaves no entry of the four queues unanswered before the replies go out. A ;WAIT entry already
// has its reply head and only changes its ending; a pending one needs the whole reply built.
// Entries with a result are left alone.
void FechaEntradas(Integrador& c) {
    TPABXIntegra& in = c.integracao;
    const QString falha = QStringLiteral("FALHA ao executar comando");
    for (QStringList* fila : {&in.FilaRamais, &in.FilaCodigos, &in.FilaDespertador, &in.FilaDiversos}) {
        for (QString& e : *fila) {
            const qsizetype i = e.indexOf(QLatin1String(";WAIT"));
            if (i >= 0)
                e = e.left(i) + QStringLiteral(";RESULT=") + falha;
            else if (EntradaPendente(e))
                e = FormaResposta(c, e, falha);
        }
    }
}

void RespostaRamais(Integrador& c) {
    TPABXIntegra& in = c.integracao;
    QStringList itens;
    for (int p = 0; p < maxRamais(c); ++p) {
        // An extension counts as free when either of its two categories is not zero. That agrees
        // with PreparaRamais, which blocks by writing 0 to both.
        const bool livre =
            c.imagem.CategoriasRamal[0][size_t(p)] != 0 || c.imagem.CategoriasRamal[1][size_t(p)] != 0;
        itens << StRamal(c, p) + (livre ? QStringLiteral(":1") : QStringLiteral(":0"));
    }
    respondeLista(in, in.FilaRamais, 7, itens.join(u';'));
}

// Lists each slot in use as "number:password", numbered from 0. MascaraSenhas relies on this form
// to hide the passwords in the log, so the two must change together.
void RespostaCodigos(Integrador& c) {
    TPABXIntegra& in = c.integracao;
    QStringList itens;
    for (int n = 0; n < maxCodigos(c); ++n)
        if (c.imagem.EstadoCodigos[size_t(n)] != CodigoLivre)
            itens << QString::number(n) + u':' + DesempacotaSenha(c.imagem.SenhasCodigos[size_t(n)]);
    respondeLista(in, in.FilaCodigos, 8, itens.join(u';'));
    ReconciliaCodigos(c);
}

// Lists the wake-ups as the exchange holds them. Byte 2 has the kind in its top two bits and the
// hour in the low six, byte 1 the minute; bytes 4 and 3 hold the interval the same way.
void RespostaDespertadores(Integrador& c) {
    TPABXIntegra& in = c.integracao;
    static const char tipos[4] = {'1', '5', '7', '9'};
    QStringList itens;
    for (int p = 1; p <= maxRamais(c); ++p) {
        const auto& d = c.imagem.Despertadores[size_t(p - 1)];
        if (d[2] == HorarioVazio)
            continue;
        // 0xC7 with a minute byte of 30 gives index 3, thus kind 9, and hour 7: "9 07:30". The
        // order of tipos must match the bits PreparaDespertadores sets.
        const char tipo = tipos[d[2] >> 6];
        QString item = StRamal(c, p - 1) + u':' + QLatin1Char(tipo) + u' ' + doisDigitos(d[2] & 0x3F) + u':' +
                       doisDigitos(d[1] & 0x3F);
        // The repeating kind carries its interval as the second time, where the exchange holds one.
        if (tipo == '9' && d[4] != HorarioVazio)
            item += u' ' + doisDigitos(d[4] & 0x3F) + u':' + doisDigitos(d[3] & 0x3F);
        itens << item;
    }
    respondeLista(in, in.FilaDespertador, 9, itens.join(u';'));
}

void RespostaRelogio(Integrador& c) {
    TPABXIntegra& in = c.integracao;
    // Formatted once, so that all entries answered in this pass show the same time.
    const QString agora = c.imagem.DataHoraPABX.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    // The tariff operations ride on the clock read and are answered with it.
    bool primeira = true;
    for (QString& e : in.FilaDiversos) {
        if (!EntradaPendente(e))
            continue;
        const int op = primeira ? 3 : e.section(u';', 1, 1).toInt();
        e = cabecalho(in, e.section(u';', 0, 0), op) + QStringLiteral(";RESULT=") + agora;
        primeira = false;
    }
}

namespace {

const QString ErroParametros = QStringLiteral(";RESULT=ERRO: parâmetros incorretos");

// The 1-based position of an entry, or 0 when it is none of the 96.
int posicaoDe(const QStringList& campos) {
    // Text that is not a number converts to 0, which is outside the range and so also means no
    // such position.
    const int pos = campos.size() > 2 ? campos[2].toInt() : 0;
    return pos >= 1 && pos <= MaxPosicoesRamal ? pos : 0;
}

} // namespace

// Turns the pending block (10) and release (11) commands into new categories in the image and
// returns whether at least one was valid. The marks are cleared first, otherwise an extension
// changed in an earlier run would still be marked.
bool PreparaRamais(Integrador& c) {
    TPABXIntegra& in = c.integracao;
    ImagemProgramacao& im = c.imagem;
    im.RamalAlterado.fill(0);
    for (auto& s : im.NovasCategorias)
        s.fill(0);
    bool valida = false;
    for (QString& e : in.FilaRamais) {
        if (!EntradaPendente(e))
            continue;
        const QStringList campos = e.split(u';');
        if (campos.size() < 2) {
            e += ErroParametros;
            continue;
        }
        const int op = campos[1].toInt();
        if (op != 10 && op != 11)
            continue; // a list request inside a change run changes nothing
        const int pos = posicaoDe(campos);
        if (pos == 0) {
            // The added ;RESULT= also ends the entry's pending state, so that FechaEntradas does
            // not replace this error with the general failure.
            e += QStringLiteral(";RESULT=ERRO: ramal inexistente");
            continue;
        }
        const size_t i = size_t(pos - 1);
        const uint8_t cat = op == 10 ? 0 : 0x3F;
        // Two commands for one extension in a run write the same cells: the later one wins, and
        // both entries wait for the same write.
        im.NovasCategorias[0][i] = cat;
        im.NovasCategorias[1][i] = cat;
        im.RamalAlterado[i] = op == 10 ? RamalBloqueado : RamalLiberado;
        e = cabecalho(in, campos[0], op) + QStringLiteral(";Ramal=") + StRamal(c, pos - 1) +
            QStringLiteral(";WAIT");
        valida = true;
    }
    return valida;
}

// Fills the wake-up table for the write. The times just read are wiped, so the table then holds
// only this run's changes, each marked DespertadorAlterado.
bool PreparaDespertadores(Integrador& c) {
    TPABXIntegra& in = c.integracao;
    ImagemProgramacao& im = c.imagem;
    im.RamalAlterado.fill(0);
    for (auto& d : im.Despertadores)
        d.fill(HorarioVazio);
    bool valida = false;
    for (QString& e : in.FilaDespertador) {
        if (!EntradaPendente(e))
            continue;
        const QStringList campos = e.split(u';');
        if (campos.size() < 2) {
            e += ErroParametros;
            continue;
        }
        const int op = campos[1].toInt();
        if (op < 40 || op > 44)
            continue;
        const int pos = posicaoDe(campos);
        if (pos == 0) {
            e += QStringLiteral(";RESULT=ERRO: ramal inexistente");
            continue;
        }
        std::array<uint8_t, 5> r{0, HorarioVazio, HorarioVazio, HorarioVazio, HorarioVazio};
        if (op != 40) {
            if (campos.size() > 3) {
                // The time arrives as hour * 256 + minute: 07:30 is 1822, which splits into hour
                // byte 7 and minute byte 30. The interval below is packed the same way.
                const int h = campos[3].toInt();
                r[2] = uint8_t(h / 256);
                r[1] = uint8_t(h % 256);
            }
            if (campos.size() > 4) {
                const int iv = campos[4].toInt();
                r[4] = uint8_t(iv / 256);
                r[3] = uint8_t(iv % 256);
            }
        }
        // The kind goes into the top two bits of the hour byte, read back by
        // RespostaDespertadores: 41 sets none and lists as 1, 43 as 5, 42 as 7 and 44 as 9. With
        // 44, hour 7 becomes 0xC7. Operation 40 empties all five bytes.
        switch (op) {
        case 40:
            r.fill(HorarioVazio);
            break;
        case 42:
            r[2] |= 0x80;
            break;
        case 43:
            r[2] |= 0x40;
            break;
        case 44:
            r[2] |= 0xC0;
            break;
        default:
            break;
        }
        // A later command for the same extension replaces the whole record, kind and interval
        // included.
        im.Despertadores[size_t(pos - 1)] = r;
        im.RamalAlterado[size_t(pos - 1)] = DespertadorAlterado;
        QString resposta = cabecalho(in, campos[0], op) + QStringLiteral(";Ramal=") + StRamal(c, pos - 1);
        if (campos.size() > 5 && !campos[5].isEmpty())
            resposta += QStringLiteral(";Horario=") + campos[5];
        if (campos.size() > 6 && !campos[6].isEmpty())
            resposta += QStringLiteral(";Intervalo=") + campos[6];
        e = resposta + QStringLiteral(";WAIT");
        valida = true;
    }
    return valida;
}

namespace {
const QString Falha = QStringLiteral(";RESULT=FALHA ao executar comando");
} // namespace

// Works through the account-code commands in order, changing table and image entry by entry, and
// returns whether at least one needs the write. The random source is a parameter, so a caller can
// supply a predictable one.
bool PreparaCodigos(Integrador& c, const std::function<int(int)>& sorteio) {
    TPABXIntegra& in = c.integracao;
    ImagemProgramacao& im = c.imagem;
    // Slots the exchange has: beyond its capacity nothing was ever read, and nothing exists.
    const int limite = std::min(in.MaxCodigos, maxCodigos(c));
    // Copies from an earlier run must not survive, or DesfazCodigos would put back rows that have
    // nothing to do with this run.
    in.CopiasCodigos.clear();
    bool valida = false;
    // The table is changed first and the exchange only when it took the change, so that an
    // unwritable table is a failure the client hears of; a refused write puts the rows back.
    for (QString& e : in.FilaCodigos) {
        if (!EntradaPendente(e))
            continue;
        const QStringList campos = e.split(u';');
        if (campos.size() < 2)
            continue;
        const int op = campos[1].toInt();
        if (op == 8)
            continue; // a list request among changes gets a list pass of its own
        if (op == 22) {
            QString descricao = campos.size() > 2 ? campos[2] : QString();
            if (descricao.isEmpty())
                descricao = QStringLiteral("SISTEMA INTEGRADO");
            descricao = descricao.left(40);
            const int slot = SorteiaSlotLivre(c, limite, sorteio);
            if (slot < 0) {
                e += QStringLiteral(";RESULT=ERRO: alcançado limite de códigos de conta");
                continue;
            }
            const QString senha = SorteiaSenha(sorteio);
            // The slot and password were drawn here, so this reply is the client's way to learn
            // them. They stand before the ;WAIT, which MarcaResultado later cuts off together with
            // what follows.
            e = cabecalho(in, campos[0], 22) + QStringLiteral(";Conta=") + QString::number(slot) +
                QStringLiteral(";Senha=") + senha;
            // Taken before the table changes, and kept only once the change was accepted, so that
            // an undo touches no slot whose change failed.
            const CopiaCodigo copia = CopiaLinhasCodigo(c, slot);
            if (!GravaCodigoCriado(c, slot, senha, descricao)) {
                e += Falha;
                continue;
            }
            in.CopiasCodigos << copia;
            im.EstadoCodigos[size_t(slot)] = 0;
            im.SenhasCodigos[size_t(slot)] = EmpacotaSenha(senha);
            e += QStringLiteral(";WAIT");
            valida = true;
            continue;
        }
        const int n = campos.size() > 2 ? campos[2].toInt() : 0;
        const QString inicio = cabecalho(in, campos[0], op) + QStringLiteral(";Conta=") +
                               (campos.size() > 2 ? campos[2] : QStringLiteral("0"));
        // The range is tested before the array is indexed. The image already shows the earlier
        // entries of this run: a second delete of the same account finds the slot free and is
        // refused.
        if (!(n >= 0 && n < limite && im.EstadoCodigos[size_t(n)] != CodigoLivre)) {
            e = inicio + QStringLiteral(";RESULT=ERRO: código de conta inexistente");
            continue;
        }
        const QString atual = DesempacotaSenha(im.SenhasCodigos[size_t(n)]);
        if (op == 20 || op == 23) {
            const CopiaCodigo copia = CopiaLinhasCodigo(c, n);
            if (!(op == 20 ? GravaCodigoSuspenso(c, n, atual) : ApagaCodigo(c, n))) {
                e = inicio + Falha;
                continue;
            }
            in.CopiasCodigos << copia;
        }
        if (op == 20) {
            im.SenhasCodigos[size_t(n)] = EmpacotaSenha(QStringLiteral("????"));
        } else if (op == 21) {
            // Only 20 and 23 store a row copy above; reactivation just puts the password from
            // SenhaReativacao back into the image.
            im.SenhasCodigos[size_t(n)] = EmpacotaSenha(SenhaReativacao(c, n));
        } else if (op == 23) {
            im.EstadoCodigos[size_t(n)] = CodigoLivre;
            im.SenhasCodigos[size_t(n)] = CodigoSemSenha;
        }
        e = inicio + QStringLiteral(";WAIT");
        valida = true;
    }
    return valida;
}

// Undoes the table changes of a run. If slot 5 was created and then deleted, the copies hold its
// rows before the creation and before the deletion; going backwards ends with the former. Clearing
// the list makes a second call do nothing.
void DesfazCodigos(Integrador& c) {
    TPABXIntegra& in = c.integracao;
    // Latest first: two changes of one slot in a run go back to the first one's rows.
    for (qsizetype i = in.CopiasCodigos.size() - 1; i >= 0; --i)
        RestauraLinhasCodigo(c, in.CopiasCodigos[i]);
    in.CopiasCodigos.clear();
}

// Sends the finished entries back, one frame per client. The order of filas fixes the queue
// numbers 0 to 3 used in OrdemLote. The queues must not change while this runs, since ordem holds
// pointers into them.
void EntregaRespostas(Integrador& c) {
    TPABXIntegra& in = c.integracao;
    const QStringList* filas[4] = {&in.FilaRamais, &in.FilaCodigos, &in.FilaDespertador, &in.FilaDiversos};
    // The entries in the order of the batch's lines; any the order does not know, after them.
    QList<const QString*> ordem;
    qsizetype cursor[4] = {0, 0, 0, 0};
    // Each queue keeps its own order, so a cursor per queue is enough: an OrdemLote of 0, 1, 0
    // gives the first extension entry, the first code entry, then the second extension entry.
    for (const int f : std::as_const(in.OrdemLote))
        if (f >= 0 && f < 4 && cursor[f] < filas[f]->size())
            ordem << &(*filas[f])[cursor[f]++];
    for (int f = 0; f < 4; ++f)
        for (qsizetype i = cursor[f]; i < filas[f]->size(); ++i)
            ordem << &(*filas[f])[i];
    // One frame per client: entries of two clients in one run would otherwise each get half a frame.
    QStringList chaves;
    QMap<QString, QStringList> porChave;
    for (const QString* e : std::as_const(ordem)) {
        const qsizetype i = e->indexOf(u';');
        // The key only addresses the reply and is cut off before sending. Clients are served in
        // the order their first entry appears.
        const QString chave = i < 0 ? *e : e->left(i);
        if (!porChave.contains(chave))
            chaves << chave;
        porChave[chave] << (i < 0 ? QString() : e->mid(i + 1));
    }
    for (const QString& chave : std::as_const(chaves)) {
        const QStringList& textos = porChave[chave];
        // A frame goes out in pieces, one per entry: STX before the first, a line feed between
        // entries and ETX after the last. A single entry gets both marks.
        for (qsizetype k = 0; k < textos.size(); ++k) {
            QString t = textos[k];
            if (k == 0)
                t.prepend(QChar(0x02));
            if (k == textos.size() - 1)
                t += QChar(0x03);
            else
                t += QChar(0x0A);
            if (!EnviaTextoIntegracao(c, chave, t))
                break; // no such connection: the client has gone
        }
    }
}

// Empties FilaEnvio up to the first subscription request and spools what was not delivered. With a
// ticket, a request and another ticket queued, the first goes to the spool, the request moves to
// the front and the last ticket stays behind it.
void EncaminhaFilaEnvio(Integrador& c) {
    TPABXIntegra& in = c.integracao;
    // Ticket lines up to the next subscription request, which stays queued in its place. Lines
    // ahead of a subscription wait in the spool file, so that the subscriber gets its "Ok"
    // first and every line in the order it came.
    qsizetype k = 0;
    while (k < in.FilaEnvio.size() && !in.FilaEnvio[k].startsWith(QLatin1String("ENVIATMP")))
        ++k;
    // False while a subscription is waiting, even with a client connected, which sends all the
    // lines ahead of it to the spool.
    const bool conectado = TemConexaoIntegracao(c) && k == in.FilaEnvio.size();
    QStringList restantes;
    for (qsizetype i = 0; i < k; ++i) {
        const QString& l = in.FilaEnvio[i];
        bool entregue = false;
        if (conectado) {
            if (l.contains(QLatin1String("BILHETE")))
                entregue = EnviaTextoIntegracao(c, in.ClienteBilhete, quadro(l));
            else if (l.contains(QLatin1String("ALARME")))
                entregue = EnviaTextoIntegracao(c, in.ClienteAlarme, quadro(l));
        }
        // Also catches lines that are neither ticket nor alarm: they have no subscriber to go to
        // and are spooled.
        if (!entregue)
            restantes << l;
    }
    in.FilaEnvio.remove(0, k);
    GravaSpool(c, restantes);
}

// Serves the subscription at the head of FilaEnvio, so the queue must not be empty;
// EncaminhaFilaEnvio has moved the lines before it away. The request is taken out first and is
// therefore gone even when no client is connected.
void AtendeAssinatura(Integrador& c) {
    TPABXIntegra& in = c.integracao;
    const QStringList campos = in.FilaEnvio.takeFirst().split(u';');
    if (!TemConexaoIntegracao(c))
        return;
    const QString chave = campos.value(1);
    // The kinds are compared as whole fields from the third on, whereas spool lines only need to
    // contain the word.
    const bool bilhetes = campos.mid(2).contains(QLatin1String("BILHETE"));
    const bool alarmes = campos.mid(2).contains(QLatin1String("ALARME"));
    EnviaTextoIntegracao(c, chave, quadro(QStringLiteral("Ok:TARVEL, comando aceito")));
    // Read a line at a time: the lines not delivered go to a new file that replaces the old one.
    const QString arquivo = ArquivoSpool(c);
    QFile origem(arquivo);
    if (!origem.open(QIODevice::ReadOnly))
        return;
    QSaveFile restantes(arquivo);
    // Tested before the first line is sent: delivered lines that could not be taken out of the
    // file would be sent again at the next subscription.
    const bool reescreve = restantes.open(QIODevice::WriteOnly);
    qint64 ficam = 0;
    while (!origem.atEnd()) {
        const QByteArray bruta = origem.readLine();
        const QString l = decodificaSpool(bruta);
        if (l.isEmpty())
            continue;
        bool entregue = false;
        if (reescreve && bilhetes && l.contains(QLatin1String("BILHETE")))
            entregue = EnviaTextoIntegracao(c, in.ClienteBilhete, quadro(l));
        else if (reescreve && alarmes && l.contains(QLatin1String("ALARME")))
            entregue = EnviaTextoIntegracao(c, in.ClienteAlarme, quadro(l));
        if (!entregue) {
            // The raw bytes are copied, so a line that stays is not changed by decoding and
            // encoding. Only a missing final line feed is added.
            restantes.write(bruta.endsWith('\n') ? bruta : bruta + '\n');
            ++ficam;
        }
    }
    origem.close();
    // A spool that cannot be rewritten is left whole and nothing of it was sent.
    if (!reescreve)
        return;
    // With nothing left, the new file is given up and the spool removed; the next append in
    // GravaSpool creates it again.
    if (ficam == 0) {
        restantes.cancelWriting();
        QFile::remove(arquivo);
    } else if (!restantes.commit()) {
        // The old file is still in place, so its old count stays too.
        return;
    }
    in.LinhasSpool = ficam;
}

// One pass of the worker. The closing branch depends on its order: leftovers are failed first,
// replies are sent while the queues still hold them, and only then are the queues cleared, whether
// or not a client was there. FilaEnvio is forwarded and not cleared, so a subscription in it
// survives the run.
void PassoIntegra(Integrador& c) {
    TPABXIntegra& in = c.integracao;
    if (in.Estado >= 128) {
        // What the exchange never answered goes back in the reply form, as a failure.
        FechaEntradas(c);
        if (TemConexaoIntegracao(c))
            EntregaRespostas(c);
        in.FilaRamais.clear();
        in.FilaCodigos.clear();
        in.FilaDespertador.clear();
        in.FilaDiversos.clear();
        EncaminhaFilaEnvio(c);
        return;
    }
    switch (in.Pedido) {
    case 1:
        // Estado 1 means FilaEnvio still has entries, with a subscription at its head; 3 means it
        // is empty.
        EncaminhaFilaEnvio(c);
        // A subscription request behind the lines is served next.
        in.Estado = in.FilaEnvio.isEmpty() ? 3 : 1;
        break;
    case 2:
        AtendeAssinatura(c);
        in.Estado = in.FilaEnvio.isEmpty() ? 3 : 1;
        break;
    // The requests come in pairs: 17, 49 and 65 read for a list, 18, 50 and 66 read ahead of a
    // change. The last argument is the kind of data: 1 extensions, 2 account codes, 3 wake-ups, 4
    // the clock.
    case 17:
        leitura(c, 1, 1);
        break;
    case 18:
        leitura(c, 2, 1);
        break;
    case 49:
        leitura(c, 1, 2);
        break;
    case 50:
        leitura(c, 2, 2);
        break;
    case 65:
        leitura(c, 1, 3);
        break;
    case 66:
        leitura(c, 2, 3);
        break;
    case 81:
        leitura(c, 1, 4);
        break;
    // The read is over. List requests are answered from the image and end in a state of their own,
    // such as 19 after 17; change requests go through their Prepara function and on to the write.
    case 112: {
        // Draws from 0 to n - 1 with the system's generator, because account passwords come from
        // it and must not be predictable.
        auto sorteio = [](int n) { return int(QRandomGenerator::system()->bounded(n)); };
        switch (in.PedidoLeitura) {
        case 17:
            RespostaRamais(c);
            in.Estado = 19;
            break;
        case 18:
            escreveOuNada(c, PreparaRamais(c), 1);
            break;
        case 49:
            RespostaCodigos(c);
            in.Estado = 51;
            break;
        case 50:
            escreveOuNada(c, PreparaCodigos(c, sorteio), 2);
            break;
        case 65:
            RespostaDespertadores(c);
            in.Estado = 67;
            break;
        case 66:
            escreveOuNada(c, PreparaDespertadores(c), 3);
            break;
        default:
            RespostaRelogio(c);
            in.Estado = 83;
            break;
        }
        break;
    }
    default:
        break;
    }
}

} // namespace kolvane
