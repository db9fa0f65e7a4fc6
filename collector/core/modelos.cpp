#include "collector/core/modelos.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace kolvane {
namespace {

struct Linha {
    const char* nome;
    int codigo;
    bool protocoloNovo;
    bool coletaAtiva;
    int limiteCodigos;
};

constexpr Linha tabela[] = {
    {"Arvo 1", 0, false, false, 100},
    {"Arvo 2", 0, false, false, 100},
    {"Arvo 3", 0, false, false, 100},
    {"Arvo 4", 0, false, false, 100},
    {"Arvo 5", 0, false, false, 100},
    {"Hesto 1", 13, false, true, 40},
    {"Hesto 2", 10, false, true, 40},
    {"Hesto 3", 11, false, true, 40},
    {"Hesto 4", 12, false, true, 40},
    {"Dunel", 9, false, true, 40},
    {"Dunel I ou Gavia", 9, true, true, 40},
    {"Cimo 1", 3, true, true, 40},
    {"Cimo 2", 4, true, true, 40},
    {"Brenta 3", 2, false, true, 100},
    {"Brenta 4", 7, false, true, 100},
    {"Brenta 1", 0, false, true, 100},
    {"Brenta 2", 1, false, true, 100},
    {"Brenta 5 ou Cimo 3", 6, false, true, 100},
    {"Jalde 1 ou Jalde 2", 14, true, true, 100},
    {"Jalde 3 ou Jalde 4", 15, true, true, 100},
};

constexpr std::array<const char*, 16> nomesLegado = {"Brenta-1",
                                                     "Brenta-2",
                                                     "Brenta-3",
                                                     "Hesto 2",
                                                     "Hesto 3",
                                                     "Hesto 4",
                                                     "Brenta 5 ou Cimo 3",
                                                     "Brenta 4",
                                                     "Hesto 1",
                                                     "Hesto Dunel",
                                                     "Hesto 2",
                                                     "Hesto 3",
                                                     "Hesto 4",
                                                     "Hesto 1",
                                                     "Jalde 1 ou Jalde 2",
                                                     "Jalde 3 ou Jalde 4"};
constexpr std::array<const char*, 16> nomesNovo = {"",
                                                   "",
                                                   "",
                                                   "Cimo 1",
                                                   "Cimo 2",
                                                   "",
                                                   "",
                                                   "",
                                                   "",
                                                   "Dunel I ou Gavia",
                                                   "",
                                                   "",
                                                   "",
                                                   "",
                                                   "Jalde 1 ou Jalde 2",
                                                   "Jalde 3 ou Jalde 4"};

QString normaliza(const QString& s) {
    QString r;
    for (QChar c : s)
        if (!c.isSpace())
            r += c.toLower();
    return r;
}

int distancia(const QString& a, const QString& b) {
    std::vector<int> linha(size_t(b.size()) + 1);
    for (int j = 0; j <= b.size(); ++j)
        linha[size_t(j)] = j;
    for (int i = 1; i <= a.size(); ++i) {
        int diagonal = linha[0];
        linha[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            const int acima = linha[size_t(j)];
            linha[size_t(j)] =
                std::min({acima + 1, linha[size_t(j) - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = acima;
        }
    }
    return linha[size_t(b.size())];
}

} // namespace

bool ModeloConhecido(const QString& modelo) {
    if (modelo == QLatin1String("Dunel I") || modelo == QLatin1String("Jalde 3") ||
        modelo == QLatin1String("Brenta 5"))
        return true;
    for (const Linha& l : tabela)
        if (modelo == QLatin1String(l.nome))
            return true;
    for (const auto* nomes : {&nomesLegado, &nomesNovo})
        for (const char* n : *nomes)
            if (*n && modelo == QLatin1String(n))
                return true;
    return false;
}

QString ModeloMaisProximo(const QString& modelo) {
    const QString dado = normaliza(modelo);
    QString melhor;
    int menor = std::numeric_limits<int>::max();
    for (const Linha& l : tabela) {
        const QString nome = QString::fromLatin1(l.nome);
        QStringList formas = nome.split(QStringLiteral(" ou "));
        formas << nome;
        for (const QString& f : formas) {
            const int d = distancia(dado, normaliza(f));
            if (d < menor) {
                menor = d;
                melhor = nome;
            }
        }
    }
    return melhor;
}

ModeloResolvido ResolveModelo(const QString& modeloDado) {
    QString modelo = modeloDado;
    if (modelo == QLatin1String("Jalde 3"))
        modelo = QStringLiteral("Jalde 3 ou Jalde 4");
    else if (modelo == QLatin1String("Brenta 5"))
        modelo = QStringLiteral("Brenta 5 ou Cimo 3");
    ModeloResolvido r;
    for (const Linha& l : tabela) {
        if (modelo != QLatin1String(l.nome))
            continue;
        r.ModeloPABX = l.codigo;
        r.ProtocoloNovo = l.protocoloNovo;
        r.ColetaAtiva = l.coletaAtiva;
        r.LimiteCodigosConta = l.limiteCodigos;
        r.ForcaBilDCDFalso = !l.coletaAtiva;
        if (l.codigo == 15)
            r.InterfaceZUNI = QStringLiteral("ZUNI B");
        break;
    }
    return r;
}

QString NomeModelo(int modeloPABX, bool protocoloNovo) {
    if (modeloPABX < 0 || modeloPABX >= 16)
        return {};
    return QString::fromLatin1(protocoloNovo ? nomesNovo[size_t(modeloPABX)]
                                             : nomesLegado[size_t(modeloPABX)])
        .left(32);
}

QStringList ModelosSuportados() {
    QStringList r;
    for (const Linha& l : tabela)
        r << QString::fromLatin1(l.nome);
    return r;
}

} // namespace kolvane
