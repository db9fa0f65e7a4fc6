/*
 * Recognises binary tickets that were handled before, using a small ring of raw slots and an
 * optional longer list of hexadecimal lines, both held in memory and mirrored in files. The caller
 * tests a ticket, stores it, then records it with the result of that test. The slots load
 * themselves on first use, while the list must be loaded by a call of its own.
 */
#include "collector/records/memoria_bilhetes.h"

#include "collector/records/falha_gravacao.h"

#include "platform/pasta_programa.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <QFile>

namespace kolvane {

static QString arquivoMemoria() {
    return caminho(QStringLiteral("UBILHETE.DAD"));
}
static QString arquivoLista() {
    return caminho(QStringLiteral("ABILHETES.DAD"));
}

QString HexBilhete(const uint8_t* bilhete, int tamanho) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bilhete), tamanho).toHex().toUpper());
}

// The deque keeps the order of arrival and the hash answers lookups without a scan, so both must
// change together.
static void listaAcrescenta(MemoriaBilhetes& m, const QString& linha) {
    m.Comparacao.push_back(linha);
    ++m.ContagemComparacao[linha];
}

// The list must not be empty. The count is lowered before the pop because front() is its key, and
// a line held twice stays known until its second copy leaves.
static void listaRetiraPrimeira(MemoriaBilhetes& m) {
    auto it = m.ContagemComparacao.find(m.Comparacao.front());
    if (it != m.ContagemComparacao.end() && --it.value() <= 0)
        m.ContagemComparacao.erase(it);
    m.Comparacao.pop_front();
}

// Written through a temporary file and a rename, so a dead process leaves the old or the new
// bytes. Not forced to disk: the calls themselves are, and forcing this file too tripled the
// disk flushes per ticket.
static bool gravaInteiro(const QString& nome, const QByteArray& conteudo) {
    const QString temporario = nome + QStringLiteral(".tmp");
    {
        // The inner block closes the temporary file before the rename.
        QFile f(temporario);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(conteudo) != conteudo.size() ||
            !f.flush()) {
            ResultadoGravacao(nome, false, f.errorString());
            return false;
        }
    }
    const bool ok =
        std::rename(QFile::encodeName(temporario).constData(), QFile::encodeName(nome).constData()) == 0;
    ResultadoGravacao(nome, ok, ok ? QString() : QString::fromLocal8Bit(std::strerror(errno)));
    if (!ok)
        QFile::remove(temporario);
    return ok;
}

// With five lines and a maximo of 3, the first two are dropped and the file is rewritten with the
// last three. A maximo of 0 or less keeps none.
void CarregaListaComparacao(MemoriaBilhetes& m, int maximo) {
    m.Comparacao.clear();
    m.ContagemComparacao.clear();
    QFile f(arquivoLista());
    if (!f.open(QIODevice::ReadOnly))
        return;
    // Streamed: the file may have grown for years, only its tail is kept.
    bool cortou = false;
    while (!f.atEnd()) {
        const QString linha = QString::fromLatin1(f.readLine()).trimmed();
        if (linha.isEmpty())
            continue;
        listaAcrescenta(m, linha);
        while (int(m.Comparacao.size()) > qMax(maximo, 0)) {
            listaRetiraPrimeira(m);
            cortou = true;
        }
    }
    f.close();
    if (cortou) {
        QByteArray texto;
        for (const QString& l : m.Comparacao)
            texto += l.toLatin1() + "\r\n";
        gravaInteiro(arquivoLista(), texto);
    }
}

// The per-ticket rewrite of the 240 bytes: one write in place. A dead process cannot tear a
// single write, and replacing the file by a rename made the file system flush the disk.
static bool gravaNoLugar(const QString& nome, const QByteArray& conteudo) {
    QFile f(nome);
    // ReadWrite does not truncate, so the old bytes are overwritten where they lie.
    if (!f.open(QIODevice::ReadWrite))
        return gravaInteiro(nome, conteudo);
    bool ok = f.write(conteudo) == conteudo.size() && f.flush();
    if (ok && f.size() > conteudo.size())
        ok = f.resize(conteudo.size());
    ResultadoGravacao(nome, ok, f.errorString());
    return ok;
}

// A missing file starts as zeros, and a short or unreadable one is rewritten from the slots in
// memory. Of a longer one the first 240 bytes are taken.
static void carregaMemoria(MemoriaBilhetes& m) {
    QFile f(arquivoMemoria());
    if (!f.exists()) {
        m.Slots.fill(0);
        gravaInteiro(arquivoMemoria(), QByteArray(MemoriaBilhetes::TamanhoArquivo, '\0'));
    } else {
        QByteArray lido;
        if (f.open(QIODevice::ReadOnly))
            lido = f.read(MemoriaBilhetes::TamanhoArquivo);
        f.close();
        if (lido.size() == MemoriaBilhetes::TamanhoArquivo)
            std::memcpy(m.Slots.data(), lido.constData(), MemoriaBilhetes::TamanhoArquivo);
        else
            gravaInteiro(arquivoMemoria(), QByteArray(reinterpret_cast<const char*>(m.Slots.data()),
                                                      MemoriaBilhetes::TamanhoArquivo));
    }
    // Leaving 0 prevents a second load. The position is not kept in the file, so after a start the
    // first new ticket goes to slot 2.
    m.Posicao = 1;
}

// 7 x 32 = 224 and 15 x 16 = 240 both fit the buffer. Any size other than 32 gets 15 slots, so it
// must not exceed 16 bytes.
static int slotsPara(int tamanho) {
    return tamanho == 32 ? 7 : 15;
}

VerificacaoBilhete VerificaBilhete(MemoriaBilhetes& m, const uint8_t* bilhete, int tamanho, int maximo) {
    if (m.Posicao == 0)
        carregaMemoria(m);
    VerificacaoBilhete v;
    // A ticket still being stored also sets naMemoria. The caller must therefore test it before
    // adding it to EmProcesso, or RegistraBilhete would skip it.
    v.naMemoria = m.EmProcesso.contains(QByteArray(reinterpret_cast<const char*>(bilhete), tamanho));
    for (int s = 0; s < slotsPara(tamanho) && !v.naMemoria; ++s)
        v.naMemoria = std::memcmp(m.Slots.data() + s * tamanho, bilhete, size_t(tamanho)) == 0;
    if (!v.naMemoria && maximo > 0)
        v.naLista = m.ContagemComparacao.contains(HexBilhete(bilhete, tamanho));
    return v;
}

void RegistraBilhete(MemoriaBilhetes& m, const uint8_t* bilhete, int tamanho, int maximo,
                     const VerificacaoBilhete& v) {
    if (v.naMemoria)
        return;
    if (m.Posicao == 0)
        carregaMemoria(m);
    // Advances first, then writes: with 16-byte tickets slot 15 is followed by slot 1, and slot 3
    // begins at byte 32.
    m.Posicao = m.Posicao >= slotsPara(tamanho) ? 1 : m.Posicao + 1;
    std::memcpy(m.Slots.data() + (m.Posicao - 1) * tamanho, bilhete, size_t(tamanho));
    gravaNoLugar(arquivoMemoria(),
                 QByteArray(reinterpret_cast<const char*>(m.Slots.data()), MemoriaBilhetes::TamanhoArquivo));
    // A ticket known only from the list has just received a slot, but gets no second line.
    if (maximo <= 0 || v.naLista)
        return;
    const QString hex = HexBilhete(bilhete, tamanho);
    QFile f(arquivoLista());
    const QByteArray linha = hex.toLatin1() + "\r\n";
    const bool ok =
        f.open(QIODevice::WriteOnly | QIODevice::Append) && f.write(linha) == linha.size() && f.flush();
    ResultadoGravacao(arquivoLista(), ok, f.errorString());
    // Done even when the append failed, so this run still knows the ticket. The trimming below
    // touches memory alone; the file is cut at the next load.
    listaAcrescenta(m, hex);
    while (int(m.Comparacao.size()) > maximo)
        listaRetiraPrimeira(m);
}

} // namespace kolvane
