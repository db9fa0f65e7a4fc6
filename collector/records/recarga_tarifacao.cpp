#include "collector/records/recarga_tarifacao.h"

#include "collector/core/carrega_configuracao.h"
#include "collector/records/registrador.h"
#include "collector/tariff/carga_tarifacao.h"
#include "platform/espera.h"

#include <QFile>

#include <sys/stat.h>
#include <time.h>

namespace kolvane {

namespace {
qint64 ns(const timespec& t) {
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
} // namespace

MarcaArquivo MarcaDe(const QString& caminho) {
    MarcaArquivo m;
    struct stat s {};
    if (::stat(QFile::encodeName(caminho).constData(), &s) != 0)
        return m;
    m.existe = true;
    m.modificacaoNs = ns(s.st_mtim);
    m.mudancaNs = ns(s.st_ctim);
    m.tamanho = qint64(s.st_size);
    m.dispositivo = quint64(s.st_dev);
    m.inode = quint64(s.st_ino);
    return m;
}

bool DeveLerTarvel(EstadoRecarga& e, const MarcaArquivo& atual, qint64 agoraNs) {
    const bool ler = !e.lida || !e.confiavel || e.devida || !(atual == e.marca);
    e.lida = true;
    e.marca = atual;
    // A clock set back makes every mark look fresh: the file is then read each time.
    e.confiavel = !atual.existe || (agoraNs - atual.modificacaoNs >= MargemMarcaNs &&
                                    agoraNs - atual.mudancaNs >= MargemMarcaNs);
    return ler;
}

void VerificaRecargaTarifacao(Registrador& c) {
    ArquivoIni ini = Tarvel();
    timespec agora{};
    ::clock_gettime(CLOCK_REALTIME, &agora);
    EstadoRecarga& e = c.reg.Recarga;
    // The mark is taken before the read: a write after it shows as a change next time.
    if (!DeveLerTarvel(e, MarcaDe(ini.caminho()), ns(agora)))
        return;
    const QString com = QStringLiteral("Comunicacao");
    if (!ini.leBooleano(com, QStringLiteral("Carrega"), false)) {
        e.devida = false;
        return;
    }
    // Unwritable, the request stays in the file, and the next ticket reloads again as it always did.
    e.devida = !ini.escreveBooleano(com, QStringLiteral("Carrega"), false);
    c.vista().PanelGeral(QStringLiteral("Recarregando informações para tarifação..."));
    ProcessaMensagens();
    RecarregaTarifacao(c);
    c.vista().PanelGeral(QStringLiteral("Tratando informações recebidas"));
    ProcessaMensagens();
}

} // namespace kolvane
