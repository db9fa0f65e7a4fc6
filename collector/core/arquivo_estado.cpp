/*
 * Turns the collector's state into lines of key=value text and back, and replaces the status file
 * on disk. GravaEstado serializes the state and swaps the file in by a rename. LeEstado works on
 * bytes already read: it checks the first and last lines before any field, and fills the caller's
 * object only when everything has read well. The last alert is held in two plain variables between
 * RegistraUltimoAlerta and UltimoAlerta, with no locking of their own.
 */
#include "collector/core/arquivo_estado.h"

#include "platform/ini.h"
#include "platform/pasta_programa.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace kolvane {
namespace {

// Shared by writer and reader, so a change here makes the dates of existing files unreadable. It
// holds neither milliseconds nor a time zone.
const QString FormatoData = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

// A null date becomes an empty value, which LeEstado reads back as null where the field is
// optional.
QString data(const QDateTime& d) {
    return d.isValid() ? d.toString(FormatoData) : QString();
}

// One line per value: a line break inside a text would start a field of its own.
QString umaLinha(QString s) {
    // Each character is replaced by one space, so "a\r\nb" becomes "a", two spaces and "b".
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

} // namespace

QString ArquivoEstado() {
    return caminho(QStringLiteral("DADOS/ESTADO.TXT"));
}

QByteArray SerializaEstado(const EstadoColetor& e) {
    QStringList l;
    l << QStringLiteral("[Estado]") << QStringLiteral("PID=%1").arg(e.pid)
      << QStringLiteral("Gravado=") + data(e.gravado)
      << QStringLiteral("Intervalo=%1").arg(e.intervaloSegundos)
      << QStringLiteral("Enlace=%1").arg(e.enlaceAtivo ? 1 : 0)
      << QStringLiteral("Modelo=") + umaLinha(e.modelo) << QStringLiteral("ModeloPABX=%1").arg(e.modeloPABX)
      << QStringLiteral("Porta=") + umaLinha(e.porta)
      << QStringLiteral("UltimoBilhete=") + data(e.ultimoBilhete)
      << QStringLiteral("UltimoRamal=") + umaLinha(e.ultimoRamal)
      << QStringLiteral("UltimoDestino=") + umaLinha(e.ultimoDestino)
      << QStringLiteral("LigacoesHoje=%1").arg(e.ligacoesHoje)
      << QStringLiteral("ValorHoje=") + QString::number(e.valorHoje, 'f', 2)
      << QStringLiteral("LinhasRecuperacao=%1").arg(e.linhasRecuperacao)
      << QStringLiteral("PendentesLigTmp=%1").arg(e.pendentesLigTmp)
      << QStringLiteral("FilaIntegracao=%1").arg(e.filaIntegracao);
    // Only while held: files of earlier versions and a collector that holds nothing lack it.
    if (!e.retendoBilhetes.isEmpty())
        l << QStringLiteral("RetendoBilhetes=") + umaLinha(e.retendoBilhetes);
    l << QStringLiteral("UltimoAlerta=") + umaLinha(e.ultimoAlerta)
      << QStringLiteral("UltimoAlertaEm=") + data(e.ultimoAlertaEm)
      << QStringLiteral("ComandosTexto=%1").arg(e.comandosTexto);
    // The name goes into the key, so a failure named "Banco" gives "FalhaBanco=" and its cause. An
    // empty cause means no failure and is left out.
    for (auto i = e.falhas.cbegin(); i != e.falhas.cend(); ++i)
        if (!i.value().isEmpty())
            l << QStringLiteral("Falha") + umaLinha(i.key()) + QLatin1Char('=') + umaLinha(i.value());
    // Must remain the last line, because LeEstado rejects a file that ends in anything else.
    l << QStringLiteral("Fim=1");
    const QString texto = l.join(QLatin1Char('\n')) + QLatin1Char('\n');
    QStringEncoder enc(codificacaoNovosArquivos() == CodificacaoTexto::Latin1 ? QStringConverter::Latin1
                                                                              : QStringConverter::Utf8);
    return enc.encode(texto);
}

bool LeEstado(const QByteArray& bytes, EstadoColetor* e, QString* erro) {
    // Written in the encoding of new files: UTF-8 unless it does not decode as such.
    QStringDecoder utf8(QStringConverter::Utf8);
    QString texto = utf8.decode(bytes);
    // Latin-1 is a sound fallback because every byte is a character in it. Plain ASCII reads the
    // same either way, while a lone accented byte, such as E3 before "o", is an error in UTF-8.
    if (utf8.hasError())
        texto = QString::fromLatin1(bytes);
    QHash<QString, QString> v;
    const QStringList linhas = texto.split(QLatin1Char('\n'));
    // value(0) gives an empty text instead of failing on a missing element.
    if (linhas.value(0).trimmed() != QLatin1String("[Estado]")) {
        *erro = QStringLiteral("arquivo de estado sem o cabeçalho [Estado]");
        return false;
    }
    // A file cut short reads as such, whatever its last partial line holds.
    QStringList preenchidas = linhas;
    // The text ends in a line break, so the split leaves an empty last piece that would otherwise
    // hide the Fim line.
    preenchidas.removeAll(QString());
    if (preenchidas.isEmpty() || preenchidas.last().trimmed() != QLatin1String("Fim=1")) {
        *erro = QStringLiteral("arquivo de estado incompleto (falta a linha Fim)");
        return false;
    }
    bool fim = false;
    for (const QString& bruta : linhas.mid(1)) {
        const QString linha = bruta.trimmed();
        if (linha.isEmpty())
            continue;
        const qsizetype igual = linha.indexOf(QLatin1Char('='));
        // Refuses both a line without "=" and one with nothing before it.
        if (igual <= 0) {
            *erro = QStringLiteral("linha ilegível no arquivo de estado: %1").arg(linha.left(60));
            return false;
        }
        const QString chave = linha.left(igual);
        if (chave == QLatin1String("Fim"))
            fim = true;
        // Cuts at the first "=" only, so "Porta=a=b" keeps "a=b" as its value. When a key is
        // repeated the last one wins.
        v.insert(chave, bruta.mid(bruta.indexOf(QLatin1Char('=')) + 1).trimmed());
    }
    if (!fim) {
        *erro = QStringLiteral("arquivo de estado incompleto (falta a linha Fim)");
        return false;
    }
    // A missing key reads as empty text, which is not a number, so a required field that is absent
    // fails just like a garbled one.
    auto inteiro = [&](const char* chave, qint64* saida) {
        bool ok = false;
        *saida = v.value(QLatin1String(chave)).toLongLong(&ok);
        if (!ok)
            *erro = QStringLiteral("valor ilegível de %1 no arquivo de estado").arg(QLatin1String(chave));
        return ok;
    };
    // Empty text passes only for optional moments; text that is present must match FormatoData in
    // either case.
    auto momento = [&](const char* chave, QDateTime* saida, bool obrigatorio) {
        const QString t = v.value(QLatin1String(chave));
        *saida = t.isEmpty() ? QDateTime() : QDateTime::fromString(t, FormatoData);
        const bool ok = t.isEmpty() ? !obrigatorio : saida->isValid();
        if (!ok)
            *erro = QStringLiteral("valor ilegível de %1 no arquivo de estado").arg(QLatin1String(chave));
        return ok;
    };
    // Fields collect here and reach the caller's object at the very end, so a failed read leaves
    // that object as it was.
    EstadoColetor r;
    qint64 intervalo = 0, enlace = 0, modelo = 0;
    bool okValor = false;
    // The chain stops at the first field that fails, so the message names that one.
    if (!inteiro("PID", &r.pid) || !momento("Gravado", &r.gravado, true) ||
        !inteiro("Intervalo", &intervalo) || !inteiro("Enlace", &enlace) || !inteiro("ModeloPABX", &modelo) ||
        !momento("UltimoBilhete", &r.ultimoBilhete, false) || !inteiro("LigacoesHoje", &r.ligacoesHoje) ||
        !inteiro("LinhasRecuperacao", &r.linhasRecuperacao) ||
        !inteiro("FilaIntegracao", &r.filaIntegracao) || !momento("UltimoAlertaEm", &r.ultimoAlertaEm, false))
        return false;
    // Absent from the files of earlier versions.
    if (v.contains(QStringLiteral("PendentesLigTmp")) && !inteiro("PendentesLigTmp", &r.pendentesLigTmp))
        return false;
    if (v.contains(QStringLiteral("ComandosTexto")) && !inteiro("ComandosTexto", &r.comandosTexto))
        return false;
    r.valorHoje = v.value(QStringLiteral("ValorHoje")).toDouble(&okValor);
    // An interval of 0 or less is refused even though it reads as a number.
    if (!okValor || intervalo <= 0) {
        *erro = QStringLiteral("valor ilegível no arquivo de estado");
        return false;
    }
    r.intervaloSegundos = int(intervalo);
    r.enlaceAtivo = enlace != 0;
    r.modeloPABX = int(modelo);
    r.modelo = v.value(QStringLiteral("Modelo"));
    r.porta = v.value(QStringLiteral("Porta"));
    r.ultimoRamal = v.value(QStringLiteral("UltimoRamal"));
    r.ultimoDestino = v.value(QStringLiteral("UltimoDestino"));
    r.ultimoAlerta = v.value(QStringLiteral("UltimoAlerta"));
    // The prefix has five letters: "FalhaBanco" yields the name "Banco", and a bare "Falha" has no
    // name and is skipped.
    for (auto i = v.cbegin(); i != v.cend(); ++i)
        if (i.key().size() > 5 && i.key().startsWith(QLatin1String("Falha")) && !i.value().isEmpty())
            r.falhas.insert(i.key().mid(5), i.value());
    r.retendoBilhetes = v.value(QStringLiteral("RetendoBilhetes"));
    *e = r;
    return true;
}

bool GravaEstado(const QString& arquivo, const EstadoColetor& e, QString* erro) {
    // If the folder cannot be made, opening the file below fails and supplies the reason.
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    // QSaveFile writes a temporary file beside it, flushes it and renames it over the old one.
    QSaveFile f(arquivo);
    const QByteArray bytes = SerializaEstado(e);
    // Unbuffered, so that a full disk fails the write itself: a failure met only while flushing at
    // commit was not seen by the commit, which renamed an empty file over the good one.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || f.write(bytes) != bytes.size() ||
        !f.flush() || f.error() != QFileDevice::NoError) {
        *erro = f.errorString();
        f.cancelWriting();
        f.commit(); // removes the temporary file
        return false;
    }
    // Group-readable whatever the umask: monitoring reads it as a member of the folder's group.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    if (!f.commit()) {
        *erro = f.errorString();
        return false;
    }
    return true;
}

namespace {
// Empty, with a null moment, until the first alert of the process.
QString textoUltimoAlerta;
QDateTime momentoUltimoAlerta;
} // namespace

void RegistraUltimoAlerta(const QString& texto, const QDateTime& momento) {
    textoUltimoAlerta = texto;
    momentoUltimoAlerta = momento;
}

void UltimoAlerta(QString* texto, QDateTime* momento) {
    *texto = textoUltimoAlerta;
    *momento = momentoUltimoAlerta;
}

} // namespace kolvane
