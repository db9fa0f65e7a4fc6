/*
 * Formats a finished call as text and appends it to the integration files, or hands it to the
 * notification client. GravaArquivosIntegracao drives the rest: CamposDe prepares the columns
 * once, with the number already masked, and LinhaComum, LinhaBIL or RegistroFixo lays them out.
 * The configuration picks the layout and the file, and a call with an account code may get a
 * second line in a file of that code.
 */
#include "collector/records/exportacao.h"

#include "collector/records/armazenamento.h"
#include "collector/records/arquivo_texto.h"
#include "collector/records/registrador.h"
#include "collector/records/sigilo.h"
#include "platform/pasta_programa.h"
#include "platform/relogio.h"

namespace kolvane {

// The column titles follow the field order and widths of LinhaComum; a change to one needs the
// same change in the other.
const char* const CabecalhoComCodigo =
    "Hora     T OP TR RRRRR NNNNNNNNNNNNNNNNNNNN HH:MM:SS HH:MM:SS DD/MM/AAAA CL "
    "99999,99 CP DDDDDDDDDDDDDDDDDDDDDDDDD";
const char* const CabecalhoSemCodigo =
    "Hora     T OP TR RRRRR NNNNNNNNNNNNNNNNNNNN HH:MM:SS HH:MM:SS DD/MM/AAAA CL "
    "99999,99 DDDDDDDDDDDDDDDDDDDDDDDDD";
// The four leading blanks stand over the "BIL:" prefix of each line.
const char* const CabecalhoBIL =
    "    Hora     T OP TR RRRRR NNNNNNNNNNNNNNNNNNNN HH:MM:SS HH:MM:SS DD/MM/AAAA CL "
    "99999,99 CP DDDDDDDDDDDDDDDDDDDDDDDDD";

namespace {

// Swaps one character for another, so the column width stays: "12,50" becomes "12.50".
QString primeiraVirgulaPorPonto(QString s) {
    const qsizetype i = s.indexOf(QLatin1Char(','));
    if (i >= 0)
        s[i] = QLatin1Char('.');
    return s;
}

// Masks a trimmed copy; the record keeps the full number.
QString numeroMascarado(Registrador& c, const CallRecord& r) {
    QString n = r.ndisc.trimmed();
    AplicaSigilo(n, r.ramal, r.classe, c.cfg.SigiloPaineis, r.tipo >= 50, MascarasDe(c.cfg),
                 c.reg.monitor.NumerosSigilosos, c.reg.monitor.RamaisSigilo);
    return n;
}

QString doisDigitos(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

} // namespace

QString PastaExportacao(const Configuracao& cfg) {
    QString p = cfg.PastaIntegracao.trimmed();
    if (p.isEmpty())
        return caminho(QStringLiteral("INTEGRA")) + QLatin1Char('/');
    // File names are appended directly to the result, so the folder has to end in a slash.
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return caminho(p);
}

QChar LetraTipo(CallKind kind) {
    switch (kind) {
    case CallKind::Received:
        return QLatin1Char('E');
    case CallKind::Unanswered:
        return QLatin1Char('N');
    case CallKind::Identification:
        return QLatin1Char('A');
    default:
        return QLatin1Char('S');
    }
}

CamposExportacao CamposDe(Registrador& c, const CallRecord& r, CallKind kind) {
    CamposExportacao f;
    f.agora = Agora().toString(QStringLiteral("hh:mm:ss"));
    f.T = LetraTipo(kind);
    f.opera = r.opera;
    f.tronco = r.tronco;
    // The padding helpers never cut, so a text longer than its column moves the columns after it;
    // only RegistroFixo guards against that.
    f.R = AlinhaDireita(r.ramal.trimmed(), 5);
    f.N = CompletaDireita(numeroMascarado(c, r), 20);
    f.hora = r.hora;
    f.dura = r.dura;
    f.D = r.data.toString(QStringLiteral("dd/MM/yyyy"));
    f.CL = AlinhaDireita(QString::number(TipoArquivo(r.tipo)), 2);
    f.V = AlinhaDireita(FormataValor(r.valor), 8);
    // Two blanks keep the column in place when the call has no account code or its type is 50 or
    // more.
    f.CP = r.tipo < 50 && r.codconta < 128 ? doisDigitos(r.codconta) : QStringLiteral("  ");
    f.DEST = CompletaDireita(r.destino, 25);
    return f;
}

QString LinhaComum(const CamposExportacao& f, bool comCodigo) {
    QStringList l{f.agora, f.T, f.opera, f.tronco, f.R, f.N, f.hora, f.dura, f.D, f.CL, f.V};
    if (comCodigo)
        l << f.CP;
    l << f.DEST;
    return l.join(QLatin1Char(' '));
}

QString LinhaBIL(const CamposExportacao& f) {
    return QStringLiteral("BIL:") + LinhaComum(f, true);
}

// `numeroMascarado` must come already masked, as nothing is hidden here. The result is always 70
// characters, and positions no field covers stay blank.
QString RegistroFixo(const CallRecord& r, const QString& numeroMascarado, bool pDecimal) {
    QString v = FormataValor(r.valor);
    if (pDecimal)
        v = primeiraVirgulaPorPonto(v);
    // Positions 1-2, 4-8, 10-25, 27-34, 36-43, 45-52, 54-65, 67-68, each field cut to its width
    // so that a long value can never shift the columns after it.
    QString s(70, QLatin1Char(' '));
    // `pos` counts from 1. The text is padded or cut to exactly `largura` before it replaces as
    // many characters, which keeps the total length.
    auto poe = [&s](int pos, const QString& texto, int largura) {
        s.replace(pos - 1, largura, texto.leftJustified(largura, QLatin1Char(' '), true));
    };
    poe(1, r.tronco, 2);
    // Extension 123 is written as two blanks and "123" in positions 4 to 8.
    poe(4, AlinhaDireita(r.ramal.trimmed(), 5), 5);
    poe(10, CompletaDireita(numeroMascarado, 20).left(16), 16);
    poe(27, r.hora, 8);
    poe(36, r.dura, 8);
    poe(45, r.data.toString(QStringLiteral("yyyyMMdd")), 8);
    poe(54, AlinhaDireita(v, 12), 12);
    poe(67, r.opera, 2);
    return s;
}

// Received and originated calls get a file per extension, so 123 received goes to RMR00123.TXT;
// the other two kinds share one file each. Kinds not named here go with the originated ones.
QString ArquivoIRAnterior(const CallRecord& r, CallKind kind) {
    const QString ramal = r.ramal.trimmed().rightJustified(5, QLatin1Char('0'));
    switch (kind) {
    case CallKind::Received:
        return QStringLiteral("RMR") + ramal + QStringLiteral(".TXT");
    case CallKind::Unanswered:
        return QStringLiteral("NAOATEND.TXT");
    case CallKind::Identification:
        return QStringLiteral("IDEN_ASS.TXT");
    default:
        return QStringLiteral("RMO") + ramal + QStringLiteral(".TXT");
    }
}

void GravaArquivosIntegracao(Registrador& c, const CallRecord& r, CallKind kind) {
    const Configuracao& cfg = c.cfg;
    EstadoMonitor& m = c.reg.monitor;
    const QString pasta = PastaExportacao(cfg);
    const CamposExportacao f = CamposDe(c, r, kind);

    if (m.EnvioBilhetesSocket) {
        const QString linha = LinhaBIL(f);
        // An unset function counts as not sent, so the line then goes to the file and is not lost.
        const bool enviado = m.EnviaClienteNotificacao && m.EnviaClienteNotificacao(linha);
        if (!enviado)
            AnexaLinhaTexto(pasta + cfg.ArquivoIntegracao, linha, QString::fromLatin1(CabecalhoBIL));
        // With the socket switched on, neither the fixed layout nor the file per account code is
        // written, even when the client did not take the line.
        return;
    }

    if (cfg.IRAnterior) {
        // No header is passed, so the file holds nothing but fixed records.
        AnexaLinhaTexto(pasta + ArquivoIRAnterior(r, kind), RegistroFixo(r, f.N.trimmed(), cfg.PDecimal));
    } else {
        // The decimal point is put into a copy, and `f` keeps its comma for the block below, which
        // makes its own copy.
        CamposExportacao fc = f;
        if (cfg.PDecimal)
            fc.V = primeiraVirgulaPorPonto(fc.V);
        AnexaLinhaTexto(pasta + cfg.ArquivoIntegracao, LinhaComum(fc, cfg.IntegracaoCP),
                        QString::fromLatin1(cfg.IntegracaoCP ? CabecalhoComCodigo : CabecalhoSemCodigo));
    }

    // Runs after either layout above. When the common line carries no code column, an originated
    // call with code 5 is also written to CODIGO05.TXT, there with the code.
    if (!cfg.IntegracaoCP && kind == CallKind::Originated && r.codconta < 128) {
        CamposExportacao fc = f;
        if (cfg.PDecimal)
            fc.V = primeiraVirgulaPorPonto(fc.V);
        AnexaLinhaTexto(pasta + QStringLiteral("CODIGO") + doisDigitos(r.codconta) + QStringLiteral(".TXT"),
                        LinhaComum(fc, true), QString::fromLatin1(CabecalhoComCodigo));
    }
}

} // namespace kolvane
