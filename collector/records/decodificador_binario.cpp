/*
 * Turns one binary ticket of 16 or 32 bytes into a CallRecord and a call kind. DecodificaBilhete
 * works on a local copy: interpretaParte first settles the extension, account code and any fixed
 * text from the party byte, then the layout chosen by size supplies number, date, start and
 * duration. The extension text and the final kind come last, because they depend on the duration
 * and on whether a number was present. The small helpers hold the digit, date and padding rules
 * and keep no state.
 */
#include "collector/records/decodificador_binario.h"

#include "collector/core/modelos.h"

#include "platform/bytes.h"

#include <cstring>

namespace kolvane {

QString DigitosNibbles(const uint8_t* bytes, int nibbles, bool* presente) {
    QString s;
    bool algum = false;
    for (int i = 0; i < nibbles; ++i) {
        // Even positions are the high half of a byte: 0x12 0xA0 gives nibbles 1, 2, 10, 0 and so
        // the text "120".
        const int n = (i % 2 == 0) ? bytes[i / 2] >> 4 : bytes[i / 2] & 0x0F;
        // Nibbles 11 to 15 count as present although they add no digit, so *presente can be true
        // with an empty result.
        if (n != 0)
            algum = true;
        if (n >= 1 && n <= 9)
            s += QChar('0' + n);
        else if (n == 10)
            s += QLatin1Char('0');
    }
    if (presente)
        *presente = algum;
    return s;
}

QDate DataLigacao(int dia, int mes, int ano, const QDate& hoje) {
    bool valida = dia > 0 && dia < 32 && mes > 0 && mes < 13 && ano >= 0 && ano < 100;
    // The plain rule of four is enough here, because the two-digit years map to 1991..2090, where
    // every multiple of four is a leap year.
    if (valida && mes == 2)
        valida = (ano % 4 == 0) ? dia < 30 : dia < 29;
    if (!valida)
        return hoje;
    const QDate d(ano <= 90 ? 2000 + ano : 1900 + ano, mes, dia);
    // Catches what the range test lets through, such as 31 April.
    return d.isValid() ? d : hoje;
}

QDate DataBilhete16(int dia, int mes, const QDate& hoje) {
    if (dia < 1 || dia > 31 || mes < 1 || mes > 12)
        return hoje;
    // The latest such date not after tomorrow: a block buffered over the turn of the year keeps
    // the old year, and an exchange clock a few hours ahead does not push a call a year back.
    // Going back up to eight years finds a 29 February.
    const QDate limite = hoje.addDays(1);
    // With today 2 January 2025 the limit is 3 January: a ticket of 31 December fails for 2025 and
    // gets 2024. A day that no year has, such as 31 April, runs through all nine years and ends as
    // `hoje`.
    for (int ano = limite.year(); ano >= limite.year() - 8; --ano) {
        const QDate d(ano, mes, dia);
        if (d.isValid() && d <= limite)
            return d;
    }
    return hoje;
}

QString TextoRamal(unsigned ramalnum, int modelo, bool quatroDigitos) {
    if (FatosDoModelo(modelo).ramalTresDigitos) {
        // Extension 7 becomes "007", or "0007" with four-digit numbering.
        QString s = QStringLiteral("%1").arg(ramalnum, 3, 10, QLatin1Char('0'));
        if (quatroDigitos)
            s.prepend(QLatin1Char('0'));
        return s.left(5);
    }
    return QString::number(ramalnum);
}

QString TextoDuracao(int64_t segundos) {
    if (segundos < 0)
        segundos = 0;
    // Hours are not wrapped at 24: 3725 seconds give "01:02:05", and 100 hours need nine
    // characters, so a caller with a fixed column must cut.
    return QStringLiteral("%1:%2:%3")
        .arg(segundos / 3600, 2, 10, QLatin1Char('0'))
        .arg((segundos / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(segundos % 60, 2, 10, QLatin1Char('0'));
}

static QString doisDigitos(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

static QString textoHora(int h, int m, int s) {
    return (doisDigitos(h) + QLatin1Char(':') + doisDigitos(m) + QLatin1Char(':') + doisDigitos(s)).left(8);
}

namespace {
// What the party byte makes of the ticket; a fixed text wins over the extension text rule.
struct Parte {
    uint16_t ramalnum = 0;
    QString texto;
    // 128 stands for no account code; codes taken from the party byte are 0..126.
    uint8_t codconta = 128;
    bool descarta = false;
    // `kind` counts only when this is set; otherwise the direction bit of the ticket decides.
    bool mudaTipo = false;
    CallKind kind = CallKind::Originated;
};
} // namespace

// Needs par.imagem to be set; DecodificaBilhete sees to that. The order of the tests matters:
// single values come before the range 0x61..0x7F that contains them, and the incoming-only values
// before the account codes.
static Parte interpretaParte(uint8_t p, bool entrada, const ParametrosBilhete& par) {
    Parte r;
    const auto& numeros = par.imagem->NumerosRamais;
    const bool modem = FatosDoModelo(par.ModeloPABX).modem;
    auto especial = [&](const char* texto, CallKind k) {
        r.ramalnum = p;
        r.texto = QString::fromLatin1(texto);
        r.mudaTipo = true;
        r.kind = k;
    };
    if (p == 0xFF) {
        r.descarta = true;
    } else if (p == 0x68) {
        especial("NATD", CallKind::Unanswered);
    } else if (p == 0x69) {
        especial("IDASS", CallKind::Identification);
    } else if (p == 0x6D) {
        especial("PORT1", CallKind::Originated);
    } else if (p == 0x6E) {
        especial("PORT2", CallKind::Originated);
    } else if (p == 0x76 || p == 0x7A) {
        especial("EMRG1", CallKind::Originated);
    } else if (p == 0x77) {
        especial("EMRG2", CallKind::Originated);
    } else if (p == 0x7B) {
        especial(modem ? "MODEM" : "EMRG2", CallKind::Originated);
    } else if (p == 0x7F) {
        especial("MODEM", CallKind::Originated);
    } else if (p >= 0x61 && p <= 0x7F) {
        // The remaining values of this range have no fixed text, so the byte itself is shown as
        // the extension: 0x61 gives 97.
        r.ramalnum = p;
        r.mudaTipo = true;
        r.kind = CallKind::Originated;
    } else if (p == 0xBB && entrada) {
        // The text of the models with a modem party depends on the duration: decided later.
        especial("NATD", CallKind::Unanswered);
    } else if (p == 0xCE && entrada) {
        r.ramalnum = p;
        r.mudaTipo = true;
        r.kind = CallKind::Originated;
    } else if (p < 0x60) {
        r.ramalnum = numeros[p];
    } else if (p == 0x60) {
        r.ramalnum = 0; // an index past the 96 extensions
    } else {
        // Bytes 0x80..0xFE are account codes 0..126, so 0x85 is code 5. An outgoing 0xBB also
        // lands here, as code 59.
        r.codconta = uint8_t(p - 128);
        int posicao = -1;
        if (r.codconta < 100) {
            // A state below 0x60 is an index into NumerosRamais: with 12 stored for code 5, the
            // call goes to the extension in slot 12.
            const uint8_t estado = par.imagem->EstadoCodigos[r.codconta];
            if (estado < 0x60)
                posicao = estado;
        }
        r.ramalnum = posicao >= 0 ? numeros[size_t(posicao)] : 0;
        // Without a usable slot, or with an empty one, the call is booked on the first extension.
        if (r.ramalnum == 0)
            r.ramalnum = numeros[0];
    }
    return r;
}

BilheteDecodificado DecodificaBilhete(const uint8_t* origem, int tamanho, const ParametrosBilhete& par,
                                      CallRecord& r) {
    static const ImagemProgramacao imagemVazia;
    ParametrosBilhete p = par;
    if (!p.imagem)
        p.imagem = &imagemVazia;
    uint8_t t[32] = {};
    // Any size other than 32 is read as 16 bytes, so `origem` must hold at least that many.
    std::memcpy(t, origem, size_t(tamanho == 32 ? 32 : 16));

    r.limpa();
    BilheteDecodificado d;
    const bool entrada = (t[0] & 0x80) != 0;
    r.tronco = QStringLiteral("%1").arg(t[0] & 0x7F, 2, 10, QLatin1Char('0')).left(2);
    d.kind = entrada ? CallKind::Received : CallKind::Originated;
    r.tipo = 0;
    r.ramalnum = 0;

    const Parte parte = interpretaParte(t[1], entrada, p);
    // A trunk of three digits would shrink to a valid two-digit trunk: refused instead.
    if (parte.descarta || (t[0] & 0x7F) >= 100) {
        d.kind = CallKind::Discarded;
        return d;
    }
    r.codconta = parte.codconta;
    r.ramalnum = parte.ramalnum;
    if (parte.mudaTipo)
        d.kind = parte.kind;

    int64_t duracao = 0;
    if (tamanho == 32) {
        // This byte pair marks direct access: a fixed text replaces the digits, and the number
        // counts as present so that the call is not turned into a received one below.
        if (t[2] == 0xFF && t[3] == 0xF0) {
            r.ndisc = p.AcessoDireto.isEmpty() ? QStringLiteral("Acesso direto") : p.AcessoDireto;
            d.numeroPresente = true;
        } else {
            r.ndisc = DigitosNibbles(t + 2, 28, &d.numeroPresente);
        }
        r.data = DataLigacao(t[21], t[22], t[23], p.hoje);
        // A start of 65530 and an end of 10 give 65536 - 65530 + 10 = 16 seconds.
        const int inicio = le16(t + 16);
        const int fim = le16(t + 24);
        // The counter runs 0..65535: after 65535 comes 0, so a wrap adds 65536.
        duracao = fim >= inicio ? fim - inicio : 65536 - inicio + fim;
        r.hora = textoHora(t[20], t[19], t[18]);
        r.categoria = t[26];
    } else {
        const int mes = t[8] & 0x0F;
        t[8] &= 0xF0;
        if (t[2] == 0xFF && t[3] == 0xF0) {
            r.ndisc = p.AcessoDireto.isEmpty() ? QStringLiteral("Acesso direto") : p.AcessoDireto;
            d.numeroPresente = true;
        } else {
            // Thirteen nibbles end at the high half of t[8], so the month in its low half is never
            // read as a digit.
            r.ndisc = DigitosNibbles(t + 2, 13, &d.numeroPresente);
        }
        r.data = DataBilhete16(t[9], mes, p.hoje);
        // Both times are seconds of the day, and an end before the start means midnight was
        // passed: 23:59:50 to 00:00:10 is 10 - 86390 + 86400 = 20 seconds.
        const int inicio = t[10] * 3600 + t[11] * 60 + t[12];
        const int fim = t[13] * 3600 + t[14] * 60 + t[15];
        // 187 is 0xBB, the number kept for that incoming party. Its all-zero end means no
        // duration; the midnight rule would turn a start at 10:00:00 into 14 hours.
        if (r.ramalnum == 187 && t[13] == 0 && t[14] == 0 && t[15] == 0)
            duracao = 0;
        else
            duracao = fim >= inicio ? fim - inicio : fim - inicio + 86400;
        r.hora = textoHora(t[10], t[11], t[12]);
        r.categoria = 0;
    }
    // Always 20 characters: shorter numbers are padded, and the up to 28 digits of the long layout
    // are cut.
    r.ndisc = r.ndisc.leftJustified(20, QLatin1Char(' '), true);
    r.dura = TextoDuracao(duracao).left(8);
    if (parte.texto.isEmpty()) {
        r.ramal = TextoRamal(r.ramalnum, p.ModeloPABX, p.imagem->RamalQuatroDigitos);
    } else if (t[1] == 0xBB && FatosDoModelo(p.ModeloPABX).modem) {
        // Compares the finished duration text, so r.dura has to be set before this.
        r.ramal = r.dura == QLatin1String("00:00:00") ? QStringLiteral("IDASS") : QStringLiteral("NATD");
    } else {
        r.ramal = parte.texto;
    }
    if (t[1] == 0x69)
        r.dura = QStringLiteral("00:00:00");

    // Needed for 0xBB on models with a modem party, which interpretaParte had marked unanswered.
    // After it, an originated call without any number nibble becomes a received one.
    if (r.ramal == QLatin1String("IDASS"))
        d.kind = CallKind::Identification;
    else if (!d.numeroPresente && d.kind == CallKind::Originated)
        d.kind = CallKind::Received;
    if (r.categoria >= 16)
        r.categoria = 0;
    return d;
}

} // namespace kolvane
