#include "collector/records/pipeline.h"

#include "collector/core/carrega_configuracao.h"
#include "collector/core/log_operacao.h"
#include "collector/core/modelos.h"
#include "collector/core/relator_uma_vez.h"
#include "collector/records/armazenamento.h"
#include "collector/records/arquivo_bruto.h"
#include "collector/records/decodificador_binario.h"
#include "collector/records/decodificador_texto.h"
#include "collector/records/digestos.h"
#include "collector/records/exportacao.h"
#include "collector/records/finalizacao.h"
#include "collector/records/linha_integracao.h"
#include "collector/records/registrador.h"
#include "collector/records/tarifa_pendente.h"
#include "collector/tariff/carga_tarifacao.h"
#include "platform/espera.h"
#include "platform/pasta_programa.h"
#include "platform/relogio.h"

#include <QFile>

#include <algorithm>

namespace kolvane {

static const QString Comunicacao = QStringLiteral("Comunicacao");

void CarregaComparacao(Registrador& c) {
    CarregaListaComparacao(c.reg.Memoria, c.cfg.MaxBilComparacao);
    c.reg.AtivacaoIDA = Tarvel().leInteiro(QStringLiteral("KOLVANE"), QStringLiteral("AtivacaoIDA"), 0);
}

bool BilheteRecenteSuficiente(Registrador& c, const CallRecord& r) {
    const int horas = c.cfg.HorasAtrasoBilhete;
    if (horas <= 0)
        return true;
    QTime hora = QTime::fromString(r.hora, QStringLiteral("hh:mm:ss"));
    if (!hora.isValid())
        hora = QTime(0, 0);
    const QDateTime t(r.data, hora);
    const QDateTime agora = Agora();
    const QDateTime limite = agora.addSecs(ToleranciaBilheteFuturo);
    // A last accepted moment past the tolerance was set by a ticket from an exchange clock set
    // ahead (or the computer's clock went back): trusted only up to now.
    QDateTime ultimo = c.cfg.BilheteRecente;
    if (ultimo.isValid() && ultimo > limite)
        ultimo = agora;
    const QString formato = QStringLiteral("dd/MM/yyyy hh:mm:ss");
    if (ultimo.isValid() && t.addSecs(qint64(horas) * 3600) <= ultimo) {
        LogOperacao(
            QStringLiteral("Bilhete descartado pela janela de atraso: ramal %1, %2, %3, último aceito %4")
                .arg(r.ramal.trimmed(), r.ndisc.trimmed(), t.toString(formato), ultimo.toString(formato)));
        return false;
    }
    if (t > limite) {
        // Stored, but it must not move the window: every genuine ticket after it would be dropped.
        c.reg.Avisos.relata(QStringLiteral("bilhete futuro"),
                            QStringLiteral("Bilhete com data futura (%1, relógio do computador %2): a janela "
                                           "de atraso não foi movida; verifique o relógio do PABX")
                                .arg(t.toString(formato), agora.toString(formato)),
                            Prioridade::Aviso, Causa::Chave);
        return true;
    }
    c.cfg.BilheteRecente = t;
    Tarvel().escreveTexto(Comunicacao, QStringLiteral("BilheteRecente"), t.toString(formato));
    return true;
}

void EnfileiraEnvio(Registrador& c, const QString& linha) {
    QStringList* f = c.reg.Ganchos.FilaEnvio ? c.reg.Ganchos.FilaEnvio() : nullptr;
    if (!f)
        return;
    QStringList& fila = *f;
    if (fila.size() < MaxFilaEnvio) {
        c.reg.FilaEnvioCheia = false;
        fila.append(linha);
        return;
    }
    // Subscription requests are kept: only ticket lines are given up, the oldest first.
    qsizetype i = 0;
    while (i < fila.size() && fila[i].startsWith(QLatin1String("ENVIATMP")))
        ++i;
    if (i < fila.size())
        fila.removeAt(i);
    else
        fila.removeFirst();
    fila.append(linha);
    if (!c.reg.FilaEnvioCheia) {
        c.reg.FilaEnvioCheia = true;
        const QString aviso = QStringLiteral("Fila de envio da integração cheia (%1 linhas): as linhas mais "
                                             "antigas estão sendo descartadas")
                                  .arg(MaxFilaEnvio);
        LogEvento(aviso, Prioridade::Aviso);
    }
}

namespace {

bool incoming(CallKind k) {
    return k == CallKind::Received || k == CallKind::Unanswered || k == CallKind::Identification;
}

// A decoded ticket on its way through the stations.
struct Chamada {
    CallRecord registro;
    CallKind kind = CallKind::Failed;
    bool semTarifa = false; // priced without the tariff data
};

// What the two stores of one call did.
struct Armazenagem {
    DestinoBilhete destino = DestinoBilhete::Armazenado;
    int linha = -1;
    QString causa; // why it could not be kept (Retido)
};

Armazenagem armazenaChamada(Registrador& c, const Chamada& ch, bool texto, const QString& digesto) {
    const QString tabela = TabelaArquivo(ch.kind);
    const EstacoesArmazenamento& e = c.reg.Estacoes;
    const CallRecord& r = ch.registro;
    Armazenagem a;
    // The archive's marker (recovery log) is 1 only for a received text ticket.
    const bool marcador = texto && ch.kind == CallKind::Received;
    const ResultadoArquivo arq = e.Arquivo ? e.Arquivo(c, r, tabela, marcador, digesto)
                                           : ArmazenaArquivo(c, r, tabela, marcador, digesto);
    // A text line lets pending events run between its stores, as the printing exchanges always had.
    if (texto)
        ProcessaMensagens();
    const ResultadoLigTmp tmp = e.LigTmp ? e.LigTmp(c, r, texto, digesto, arq.cobrancaDevida)
                                         : ArmazenaLigTmp(c, r, digesto, arq.cobrancaDevida);
    a.linha = tmp.linha;
    if (!arq.guardado || !tmp.guardado) {
        a.destino = DestinoBilhete::Retido;
        a.causa = !arq.guardado ? arq.causa : tmp.causa;
    } else if (tmp.repetido) {
        // Its LIGTMP row committed in an earlier life: the later stations ran (or died) with it.
        a.destino = DestinoBilhete::JaGravado;
    }
    return a;
}

Chamada decodifica(Registrador& c, std::span<const uint8_t> bilhete) {
    Chamada ch;
    const ParametrosBilhete p{c.cfg.ModeloPABX, &c.imagem, c.cfg.AcessoDireto, Hoje()};
    ch.kind = DecodificaBilhete(bilhete.data(), int(bilhete.size()), p, ch.registro).kind;
    if (ch.kind < CallKind::Discarded) {
        const ChamadaFinalizada f = FinalizaBilheteBinario(c, ch.registro, ch.kind);
        ch.kind = f.kind;
        ch.semTarifa = f.semTarifa;
    }
    return ch;
}

// The stations after the store: export files, the integration line, identification queue.
void estacoesPosteriores(Registrador& c, const CallRecord& r, CallKind kind, int linha) {
    if (c.cfg.Integracao)
        GravaArquivosIntegracao(c, r, kind);
    if (c.cfg.Hotel) {
        const QString l = LinhaIntegracao(c, linha);
        if (!l.isEmpty())
            EnfileiraEnvio(c, l);
        if (c.reg.Ganchos.IniciaTrabalhoIntegracao)
            c.reg.Ganchos.IniciaTrabalhoIntegracao();
    }
    const int ativacao = c.reg.AtivacaoIDA;
    const QString numero = r.ndisc.trimmed();
    if ((ativacao == 1 && kind == CallKind::Identification) ||
        (ativacao == 2 && incoming(kind) && !numero.isEmpty()))
        if (c.reg.Ganchos.NumeroAIdentificar)
            c.reg.Ganchos.NumeroAIdentificar(numero, linha);
}

// The one place where an error of a ticket's stations ends: said once per cause, and the
// pipeline goes on with the next ticket.
void relataFalha(Registrador& c, const QString& chave, const QString& texto, const char* motivo) {
    c.reg.Avisos.relata(chave,
                        texto.arg(motivo ? QString::fromLocal8Bit(motivo) : QStringLiteral("erro interno")),
                        Prioridade::Erro);
}

// The one place where an error of a ticket's stations ends; false when `f` raised one.
template <class F> bool protegido(Registrador& c, F&& f) {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        relataFalha(c, QStringLiteral("bilhete"), QStringLiteral("Bilhete descartado por erro: %1"),
                    e.what());
    } catch (...) {
        relataFalha(c, QStringLiteral("bilhete"), QStringLiteral("Bilhete descartado por erro: %1"), nullptr);
    }
    return false;
}

// A ticket of the block that passed the memory and the filters, waiting for its stores.
struct Aceito {
    size_t indice = 0;
    QByteArray bilhete;
    VerificacaoBilhete v;
    Chamada ch;
    QString digesto;
};

void registra(Registrador& c, const QByteArray& b, const VerificacaoBilhete& v) {
    RegistraBilhete(c.reg.Memoria, reinterpret_cast<const uint8_t*>(b.constData()), int(b.size()),
                    c.cfg.MaxBilComparacao, v);
}

// Duplicate memory, decoding and filters of one ticket. A ticket that goes no further is put in
// the memory at once; an accepted one (NaoTratado) only once its stores were attempted, so a
// collector that dies before that stores it when the exchange resends the unacknowledged block.
DestinoBilhete examina(Registrador& c, std::span<const uint8_t> bytes, Aceito* a) {
    MemoriaBilhetes& memoria = c.reg.Memoria;
    a->bilhete = QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    // Twice in this block, or in a block whose stores let this one in: known, and recorded by that one.
    if (memoria.EmProcesso.contains(a->bilhete))
        return DestinoBilhete::Repetido;
    a->v = VerificaBilhete(memoria, bytes.data(), int(bytes.size()), c.cfg.MaxBilComparacao);
    if (!a->v.novo()) {
        registra(c, a->bilhete, a->v);
        return DestinoBilhete::Repetido;
    }
    DestinoBilhete d = DestinoBilhete::NaoTratado;
    const bool ok = protegido(c, [&] {
        a->ch = decodifica(c, bytes);
        if (a->ch.kind >= CallKind::Discarded || !BilheteRecenteSuficiente(c, a->ch.registro)) {
            d = DestinoBilhete::Descartado;
            return;
        }
        if (a->ch.semTarifa)
            MarcaSemTarifa(c, a->ch.registro, a->ch.kind);
        a->digesto = DigestoBilhete(a->bilhete, c.db.esquema(Base::Dados));
    });
    if (!ok)
        d = DestinoBilhete::Falhou;
    if (d != DestinoBilhete::NaoTratado)
        registra(c, a->bilhete, a->v);
    return d;
}

// After a ticket's stores: into the memory, and the later stations when it was stored now.
void conclui(Registrador& c, const Aceito& a, DestinoBilhete d, int linha) {
    registra(c, a.bilhete, a.v);
    if (d == DestinoBilhete::Armazenado)
        protegido(c, [&] { estacoesPosteriores(c, a.ch.registro, a.ch.kind, linha); });
}

// Each call stored alone, in order (stores replaced by a test, or a block whose transaction did
// not commit). True when one could not be kept: it and the ones after it are left.
bool armazenaUmaAUma(Registrador& c, const std::vector<Aceito>& aceitos, std::vector<DestinoBilhete>* res) {
    for (const Aceito& a : aceitos) {
        DestinoBilhete& d = (*res)[a.indice];
        if (d != DestinoBilhete::NaoTratado)
            continue;
        Armazenagem g;
        if (!protegido(c, [&] { g = armazenaChamada(c, a.ch, false, a.digesto); })) {
            d = DestinoBilhete::Falhou;
            registra(c, a.bilhete, a.v);
            continue;
        }
        if (g.destino == DestinoBilhete::Retido) {
            // Not in the memory either: the exchange sends it again, and the digests tell what of
            // it is stored already. The tickets after it come with it.
            RetemBilhetes(c, g.causa);
            d = DestinoBilhete::Retido;
            return true;
        }
        d = g.destino;
        conclui(c, a, d, g.linha);
    }
    return false;
}

// The stores of the accepted tickets, one transaction per database when the real stores are in
// use. True when one could not be kept.
bool armazenaAceitos(Registrador& c, const std::vector<Aceito>& aceitos, std::vector<DestinoBilhete>* res) {
    if (aceitos.empty())
        return false;
    if (!c.reg.Estacoes.Arquivo && !c.reg.Estacoes.LigTmp) {
        std::vector<ChamadaDoBloco> chamadas;
        chamadas.reserve(aceitos.size());
        for (const Aceito& a : aceitos)
            chamadas.push_back({&a.ch.registro, TabelaArquivo(a.ch.kind), a.digesto});
        bool gravado = false;
        protegido(c, [&] {
            gravado = ArmazenaBloco(c, chamadas, [&](size_t i, int linha, bool repetida) {
                const DestinoBilhete d = repetida ? DestinoBilhete::JaGravado : DestinoBilhete::Armazenado;
                (*res)[aceitos[i].indice] = d;
                conclui(c, aceitos[i], d, linha);
            });
        });
        if (gravado)
            return false;
    }
    return armazenaUmaAUma(c, aceitos, res);
}

} // namespace

FamiliaBilhete FamiliaBilheteDe(const Configuracao& cfg) {
    return TamanhoBilhete(cfg) == 16 ? FamiliaBilhete::Bytes16 : FamiliaBilhete::Bytes32;
}

bool ResultadoBloco::confirma() const {
    return std::find(bilhetes.begin(), bilhetes.end(), DestinoBilhete::Retido) == bilhetes.end();
}

void RetemBilhetes(Registrador& c, const QString& causa) {
    if (!c.reg.Retencao.isEmpty())
        return;
    c.reg.Retencao = causa.isEmpty() ? QStringLiteral("gravação falhou") : causa;
    c.reg.RetidoDesde = Agora();
    LogEvento(
        QStringLiteral("Retendo os bilhetes do PABX: nada é confirmado até que possam ser gravados (%1)")
            .arg(c.reg.Retencao),
        Prioridade::Erro);
}

void LiberaBilhetes(Registrador& c) {
    if (c.reg.Retencao.isEmpty())
        return;
    const qint64 s = qMax<qint64>(0, c.reg.RetidoDesde.secsTo(Agora()));
    c.reg.Retencao.clear();
    LogEvento(QStringLiteral("Bilhetes do PABX gravados de novo; retidos por %1 s").arg(s), Prioridade::Info);
}

ResultadoBloco ProcessaBlocoBilhetes(Registrador& c, std::span<const uint8_t> recebido,
                                     FamiliaBilhete familia) {
    ResultadoBloco res;
    const uint8_t contagem = recebido.empty() ? 0 : recebido[0];
    c.enlace.MaisBilhetes = (contagem & 0x80) != 0;
    c.est.ContagemResposta = 0;
    const int tamanho = int(familia);
    const int cheio = tamanho == 32 ? 7 : 15;
    // A count past the block would read beyond it; only what it holds is taken.
    const int n = recebido.empty() ? 0 : qMin<int>(contagem & 0x7F, int(recebido.size() - 1) / tamanho);
    // Pending events run during the loop and may bring the next reply into the link's buffer.
    const std::vector<uint8_t> bloco(recebido.begin() + (n > 0 ? 1 : 0),
                                     recebido.begin() + (n > 0 ? 1 + n * tamanho : 0));

    if (n > 0) {
        c.vista().PanelGeral(QStringLiteral("Tratando informações recebidas"));
        // A failure is reported by the archive itself, once per cause.
        GravaArquivoBruto(bloco.data(), int(bloco.size()), tamanho);
    }
    const GradeLigacoes::Lote lote(c.reg.monitor.Grade);
    res.bilhetes.assign(size_t(n), DestinoBilhete::NaoTratado);
    std::vector<Aceito> aceitos;
    MemoriaBilhetes& memoria = c.reg.Memoria;
    for (int i = 0; i < n; ++i) {
        ProcessaMensagens();
        const std::span<const uint8_t> bilhete(bloco.data() + size_t(i) * size_t(tamanho), size_t(tamanho));
        Aceito a;
        a.indice = size_t(i);
        res.bilhetes[size_t(i)] = examina(c, bilhete, &a);
        if (res.bilhetes[size_t(i)] == DestinoBilhete::NaoTratado) {
            memoria.EmProcesso.append(a.bilhete);
            aceitos.push_back(std::move(a));
        }
    }
    const bool retido = armazenaAceitos(c, aceitos, &res.bilhetes);
    for (const Aceito& a : aceitos)
        memoria.EmProcesso.removeOne(a.bilhete);
    if (retido) {
        // Asked again (or, over CTI, the kept blocks tried again) at the configured interval; the
        // exchange keeps the block meanwhile.
        c.est.ContagemColeta = c.cfg.IntervaloColeta;
        return res;
    }
    // CTI blocks still waiting keep the hold until they are stored.
    if (n > 0 && c.enlace.BlocosRetidos.isEmpty())
        LiberaBilhetes(c);

    const bool continua = TransmissaoContinua(c.cfg.ModeloPABX);
    if (continua)
        c.est.ContagemColeta = c.cfg.IntervaloJalde3 ? c.cfg.IntervaloColeta : 300 * c.est.TicksPorSegundo;
    else
        c.est.ContagemColeta = n >= cheio ? 2 : c.cfg.IntervaloColeta;
    if (continua)
        c.vista().PanelGeral(QStringLiteral("Aguardando envio de ligações registradas"));
    return res;
}

bool RepoeBlocosRetidos(Registrador& c) {
    QList<QByteArray>& fila = c.enlace.BlocosRetidos;
    if (fila.isEmpty())
        return true;
    while (!fila.isEmpty()) {
        // Kept in the queue while it is stored: a block arriving meanwhile goes behind it.
        const QByteArray bloco = fila.first();
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(bloco.constData()),
                                             size_t(bloco.size()));
        if (!ProcessaBlocoBilhetes(c, bytes, FamiliaBilheteDe(c.cfg)).confirma())
            return false;
        fila.removeFirst();
    }
    LiberaBilhetes(c);
    return true;
}

static void monitoraLinha(const QByteArray& slot) {
    QFile f(caminho(QStringLiteral("C%1.TXT").arg(Hoje().toString(QStringLiteral("ddMMyy")))));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    f.write(slot.left(62) + "\r\n");
}

static void passosLinhaTexto(Registrador& c) {
    const QByteArray slot = c.reg.Linhas.TrabalhoBytes();
    if (c.cfg.Monitora)
        monitoraLinha(slot);
    Chamada ch;
    const LinhaDecodificada d = DecodificaLinhaTexto(slot, c.cfg.BilDCDTemE, Hoje(), ch.registro);
    if (!d.valida)
        return;
    // The line end of the previous printout may lead this one (the first line after start has
    // none), so it takes no part in the comparison: otherwise the first repeat is stored twice.
    qsizetype desde = 0;
    while (desde < slot.size() && (slot[desde] == '\r' || slot[desde] == '\n'))
        ++desde;
    const QByteArray inicio = slot.mid(desde, 62);
    const bool repetida = inicio == c.reg.LinhaAnterior;
    c.reg.LinhaAnterior = inicio;
    if (repetida)
        return;
    ch.semTarifa = FinalizaBilheteTexto(c, ch.registro, d.entrada);
    const QDateTime agora = Agora();
    c.vista().PanelGeral(QStringLiteral("Último bilhete recebido em %1 as %2")
                             .arg(agora.date().toString(QStringLiteral("dd/MM/yyyy")),
                                  agora.time().toString(QStringLiteral("hh:mm:ss"))));
    ch.kind = d.entrada ? CallKind::Received : CallKind::Originated;
    if (ch.semTarifa)
        MarcaSemTarifa(c, ch.registro, ch.kind);
    // Never resent, so no digest.
    armazenaChamada(c, ch, true, QString());
    if (c.cfg.Integracao)
        GravaArquivosIntegracao(c, ch.registro, ch.kind);
}

void ProcessaLinhaTexto(Registrador& c) {
    FilaLinhas& fila = c.reg.Linhas;
    if (fila.ConsumindoFila || fila.Vazia())
        return;
    fila.ConsumindoFila = true;
    struct Libera {
        bool& flag;
        ~Libera() { flag = false; }
    } libera{fila.ConsumindoFila};
    fila.Retira();
    try {
        passosLinhaTexto(c);
    } catch (const std::exception& e) {
        relataFalha(c, QStringLiteral("linha"), QStringLiteral("Linha de bilhete descartada por erro: %1"),
                    e.what());
    } catch (...) {
        relataFalha(c, QStringLiteral("linha"), QStringLiteral("Linha de bilhete descartada por erro: %1"),
                    nullptr);
    }
}

} // namespace kolvane
