#include "collector/records/pipeline.h"

#include "collector/core/carrega_configuracao.h"
#include "collector/core/log_operacao.h"
#include "collector/core/modelos.h"
#include "collector/core/relator_uma_vez.h"
#include "collector/integration/integracao_hooks.h"
#include "collector/records/armazenamento.h"
#include "collector/records/arquivo_bruto.h"
#include "collector/records/decodificador_binario.h"
#include "collector/records/decodificador_texto.h"
#include "collector/records/digestos.h"
#include "collector/records/exportacao.h"
#include "collector/records/finalizacao.h"
#include "collector/records/linha_integracao.h"
#include "collector/records/tarifa_pendente.h"
#include "collector/shell/coletor.h"
#include "collector/tariff/carga_tarifacao.h"
#include "platform/espera.h"
#include "platform/pasta_programa.h"
#include "platform/relogio.h"

#include <QFile>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPipeline, "kolvane.pipeline")

namespace kolvane {

static const QString Comunicacao = QStringLiteral("Comunicacao");

int TamanhoBilhete(const Configuracao& cfg) {
    return cfg.ProtocoloNovo || cfg.ViaZUNI ? 32 : FatosDoModelo(cfg.ModeloPABX).bilheteLegado;
}

void CarregaComparacao(Coletor& c) {
    CarregaListaComparacao(c.reg.Memoria, c.cfg.MaxBilComparacao);
    c.reg.AtivacaoIDA = Tarvel().leInteiro(QStringLiteral("KOLVANE"), QStringLiteral("AtivacaoIDA"), 0);
}

bool BilheteRecenteSuficiente(Coletor& c) {
    const int horas = c.cfg.HorasAtrasoBilhete;
    if (horas <= 0)
        return true;
    const CallRecord& r = c.reg.Registro;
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

void EnfileiraEnvio(Coletor& c, const QString& linha) {
    QStringList& fila = c.integracao.FilaEnvio;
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

static void armazenaArquivo(Coletor& c, const QString& tabela, bool marcador) {
    if (c.reg.Estacoes.Arquivo)
        c.reg.Estacoes.Arquivo(c, tabela, marcador);
    else
        ArmazenaArquivo(c, tabela, marcador);
}

static int armazenaLigTmp(Coletor& c, bool texto) {
    return c.reg.Estacoes.LigTmp ? c.reg.Estacoes.LigTmp(c, texto) : ArmazenaLigTmp(c, texto);
}

static bool incoming(CallKind k) {
    return k == CallKind::Received || k == CallKind::Unanswered || k == CallKind::Identification;
}

// Decoding, filters and the stores of one binary ticket; true when it was stored.
static bool armazenaBilhete(Coletor& c, const uint8_t* bilhete, int tamanho, CallKind* kind, int* linha) {
    CallRecord& r = c.reg.Registro;
    const ParametrosBilhete p{c.cfg.ModeloPABX, &c.imagem, c.cfg.AcessoDireto, Hoje()};
    try {
        const BilheteDecodificado d = DecodificaBilhete(bilhete, tamanho, p, r);
        *kind = d.kind;
        if (*kind < CallKind::Discarded)
            *kind = FinalizaBilheteBinario(c, *kind);
    } catch (...) {
        *kind = CallKind::Failed;
    }
    if (*kind >= CallKind::Discarded || !BilheteRecenteSuficiente(c))
        return false;
    c.reg.ArquivoRepetido = c.reg.LigTmpRepetido = c.reg.CobrancaDevida = false;
    if (c.reg.SemTarifa)
        MarcaSemTarifa(c, *kind);
    armazenaArquivo(c, TabelaArquivo(*kind), false);
    *linha = armazenaLigTmp(c, false);
    // Its LIGTMP row committed in an earlier life: the later stations ran (or died) with it.
    return !c.reg.LigTmpRepetido;
}

// The stations after the store: export files, the integration line, identification queue.
static void estacoesPosteriores(Coletor& c, CallKind kind, int linha) {
    if (c.cfg.Integracao)
        GravaArquivosIntegracao(c, kind);
    if (c.cfg.Hotel) {
        const QString l = LinhaIntegracao(c, linha);
        if (!l.isEmpty())
            EnfileiraEnvio(c, l);
        IniciaTrabalhoIntegracao(c);
    }
    const int ativacao = c.reg.AtivacaoIDA;
    const QString numero = c.reg.Registro.ndisc.trimmed();
    if ((ativacao == 1 && kind == CallKind::Identification) ||
        (ativacao == 2 && incoming(kind) && !numero.isEmpty()))
        if (c.reg.Ganchos.NumeroAIdentificar)
            c.reg.Ganchos.NumeroAIdentificar(numero, linha);
}

void RetemBilhetes(Coletor& c, const QString& causa) {
    if (!c.reg.Retencao.isEmpty())
        return;
    c.reg.Retencao = causa.isEmpty() ? QStringLiteral("gravação falhou") : causa;
    c.reg.RetidoDesde = Agora();
    LogEvento(
        QStringLiteral("Retendo os bilhetes do PABX: nada é confirmado até que possam ser gravados (%1)")
            .arg(c.reg.Retencao),
        Prioridade::Erro);
}

void LiberaBilhetes(Coletor& c) {
    if (c.reg.Retencao.isEmpty())
        return;
    const qint64 s = qMax<qint64>(0, c.reg.RetidoDesde.secsTo(Agora()));
    c.reg.Retencao.clear();
    LogEvento(QStringLiteral("Bilhetes do PABX gravados de novo; retidos por %1 s").arg(s), Prioridade::Info);
}

bool ProcessaBlocoBilhetes(Coletor& c) {
    const uint8_t contagem = c.DadosBloco[0];
    c.enlace.MaisBilhetes = (contagem & 0x80) != 0;
    c.est.ContagemResposta = 0;
    const int tamanho = TamanhoBilhete(c.cfg);
    const int cheio = tamanho == 32 ? 7 : 15;
    // A count past the buffer would read beyond it; only what the buffer holds is taken.
    const int n = qMin<int>(contagem & 0x7F, int(c.DadosBloco.size() - 1) / tamanho);
    // Pending events run during the loop and may bring the next reply into DadosBloco.
    const QByteArray bloco(reinterpret_cast<const char*>(c.DadosBloco.data()) + 1, n * tamanho);

    if (n > 0) {
        c.vista().PanelGeral(QStringLiteral("Tratando informações recebidas"));
        // A failure is reported by the archive itself, once per cause.
        GravaArquivoBruto(reinterpret_cast<const uint8_t*>(bloco.constData()), int(bloco.size()), tamanho);
    }
    MemoriaBilhetes& memoria = c.reg.Memoria;
    const int maximo = c.cfg.MaxBilComparacao;
    const GradeLigacoes::Lote lote(c.reg.monitor.Grade);
    bool retido = false;
    for (int i = 0; i < n && !retido; ++i) {
        ProcessaMensagens();
        const QByteArray bilhete = bloco.mid(i * tamanho, tamanho);
        const auto* bytes = reinterpret_cast<const uint8_t*>(bilhete.constData());
        const VerificacaoBilhete v = VerificaBilhete(memoria, bytes, tamanho, maximo);
        if (!v.novo()) {
            RegistraBilhete(memoria, bytes, tamanho, maximo, v);
            continue;
        }
        // Recorded only once its store was attempted: a collector that dies before that
        // stores the ticket when the exchange resends the unacknowledged block.
        memoria.EmProcesso.append(bilhete);
        CallKind kind = CallKind::Failed;
        int linha = -1;
        bool armazenado = false;
        c.reg.Digesto = DigestoBilhete(bilhete, c.db.esquema(Base::Dados));
        c.reg.ArquivoGuardado = c.reg.LigTmpGuardado = true;
        try {
            armazenado = armazenaBilhete(c, bytes, tamanho, &kind, &linha);
        } catch (const std::exception& e) {
            qCWarning(lcPipeline, "ticket dropped: %s", e.what());
        } catch (...) {
            qCWarning(lcPipeline, "ticket dropped");
        }
        c.reg.Digesto.clear();
        memoria.EmProcesso.removeOne(bilhete);
        if (!c.reg.ArquivoGuardado || !c.reg.LigTmpGuardado) {
            // Not in the memory either: the exchange sends it again, and the digests tell what of
            // it is stored already. The tickets after it come with it.
            RetemBilhetes(c, c.reg.CausaNaoGuardado);
            retido = true;
            continue;
        }
        RegistraBilhete(memoria, bytes, tamanho, maximo, v);
        if (armazenado)
            estacoesPosteriores(c, kind, linha);
    }
    if (retido) {
        // Asked again (or, over CTI, the kept blocks tried again) at the configured interval; the
        // exchange keeps the block meanwhile.
        c.est.ContagemColeta = c.cfg.IntervaloColeta;
        return false;
    }
    // CTI blocks still waiting keep the hold until they are stored.
    if (n > 0 && c.reg.BlocosRetidos.isEmpty())
        LiberaBilhetes(c);

    const bool continua = TransmissaoContinua(c.cfg.ModeloPABX);
    if (continua)
        c.est.ContagemColeta = c.cfg.IntervaloJalde3 ? c.cfg.IntervaloColeta : 300 * c.est.TicksPorSegundo;
    else
        c.est.ContagemColeta = n >= cheio ? 2 : c.cfg.IntervaloColeta;
    if (continua)
        c.vista().PanelGeral(QStringLiteral("Aguardando envio de ligações registradas"));
    return true;
}

bool RepoeBlocosRetidos(Coletor& c) {
    QList<QByteArray>& fila = c.reg.BlocosRetidos;
    if (fila.isEmpty())
        return true;
    while (!fila.isEmpty()) {
        // Kept in the queue while it is stored: a block arriving meanwhile goes behind it.
        const QByteArray bloco = fila.first();
        const qsizetype n = qMin<qsizetype>(bloco.size(), qsizetype(c.DadosBloco.size()));
        std::copy(bloco.constData(), bloco.constData() + n, reinterpret_cast<char*>(c.DadosBloco.data()));
        if (!ProcessaBlocoBilhetes(c))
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

static void passosLinhaTexto(Coletor& c) {
    const QByteArray slot = c.reg.Linhas.TrabalhoBytes();
    if (c.cfg.Monitora)
        monitoraLinha(slot);
    CallRecord& r = c.reg.Registro;
    const LinhaDecodificada d = DecodificaLinhaTexto(slot, c.cfg.BilDCDTemE, Hoje(), r);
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
    FinalizaBilheteTexto(c, d.entrada);
    const QDateTime agora = Agora();
    c.vista().PanelGeral(QStringLiteral("Último bilhete recebido em %1 as %2")
                             .arg(agora.date().toString(QStringLiteral("dd/MM/yyyy")),
                                  agora.time().toString(QStringLiteral("hh:mm:ss"))));
    const CallKind kind = d.entrada ? CallKind::Received : CallKind::Originated;
    // The archive marker is 1 only for a received text ticket (recovery log).
    c.reg.CobrancaDevida = false;
    if (c.reg.SemTarifa)
        MarcaSemTarifa(c, kind);
    armazenaArquivo(c, TabelaArquivo(kind), d.entrada);
    ProcessaMensagens();
    armazenaLigTmp(c, true);
    if (c.cfg.Integracao)
        GravaArquivosIntegracao(c, kind);
}

void ProcessaLinhaTexto(Coletor& c) {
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
        qCWarning(lcPipeline, "text ticket dropped: %s", e.what());
    } catch (...) {
        qCWarning(lcPipeline, "text ticket dropped");
    }
}

} // namespace kolvane
