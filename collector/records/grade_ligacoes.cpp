/*
 * Keeps the day's calls as rows of text and tells the attached views about each change. Two counts
 * drive it: the size of linhas_ is what the engine sees, visiveis_ what the views have been told.
 * Outside a batch they are equal; inside one, added rows only raise the first, and the end of the
 * outermost batch announces the difference as one insertion. There is at least one data row at all
 * times, so grid row 1 can always be read and selected.
 */
#include "collector/records/grade_ligacoes.h"

#include <QSize>

namespace kolvane {
namespace {

struct DefColuna {
    const char16_t* titulo;
    int largura;
    Qt::Alignment alinhamento;
};

// Indexed by ColunaGrade, so the entries must stay in the order of that enum.
const DefColuna kColunas[GradeLigacoes::Colunas] = {
    {u"Seq.", 31, Qt::AlignRight},    {u"Tp", 20, Qt::AlignHCenter},     {u"Data", 52, Qt::AlignHCenter},
    {u"Hora", 52, Qt::AlignHCenter},  {u"Trc", 22, Qt::AlignHCenter},    {u"Ramal", 39, Qt::AlignRight},
    {u"Op", 22, Qt::AlignLeft},       {u"Telefone", 111, Qt::AlignLeft}, {u"Duração", 52, Qt::AlignHCenter},
    {u"Cód", 26, Qt::AlignHCenter},   {u"Cat", 25, Qt::AlignHCenter},    {u"Classe", 40, Qt::AlignLeft},
    {u"Destino", 155, Qt::AlignLeft}, {u"Valor", 111, Qt::AlignRight},
};

// Time, number, duration, destination and value are not in this list and never enter textos_.
bool colunaRepetitiva(int c) {
    return c == ColTp || c == ColData || c == ColTrc || c == ColRamal || c == ColOp || c == ColCod ||
           c == ColCat || c == ColClasse;
}

} // namespace

// The column is not checked in these three: callers must pass 0 to 13, as headerData makes sure of
// first.
QString GradeLigacoes::Titulo(int coluna) {
    return QString::fromUtf16(kColunas[coluna].titulo);
}
int GradeLigacoes::Largura(int coluna) {
    return kColunas[coluna].largura;
}
Qt::Alignment GradeLigacoes::Alinhamento(int coluna) {
    return kColunas[coluna].alinhamento | Qt::AlignVCenter;
}

GradeLigacoes::GradeLigacoes(QObject* pai) : QAbstractTableModel(pai) {
    linhas_.resize(1);
}

QString GradeLigacoes::Celula(int linhaGrade, int coluna) const {
    if (linhaGrade < 1 || linhaGrade > int(linhas_.size()) || coluna < 0 || coluna >= Colunas)
        return QString();
    return linhas_[size_t(linhaGrade - 1)][size_t(coluna)];
}

// Returns the copy already kept for an equal text, so the cells share one buffer through QString's
// implicit sharing.
QString GradeLigacoes::compartilha(int coluna, const QString& texto) {
    if (!colunaRepetitiva(coluna) || texto.isEmpty())
        return texto;
    // Bounds the table. Cells keep their strings when it is emptied, since the shared data is
    // reference counted; later texts just start new entries.
    if (textos_.size() > 20000)
        textos_.clear();
    auto it = textos_.constFind(texto);
    if (it != textos_.constEnd())
        return *it;
    textos_.insert(texto, texto);
    return texto;
}

void GradeLigacoes::DefineCelula(int linhaGrade, int coluna, const QString& texto) {
    if (linhaGrade < 1 || linhaGrade > int(linhas_.size()) || coluna < 0 || coluna >= Colunas)
        return;
    linhas_[size_t(linhaGrade - 1)][size_t(coluna)] = compartilha(coluna, texto);
    // The views do not know this row yet; its text reaches them with the insertion at the end of
    // the batch.
    if (linhaGrade > visiveis_)
        return;
    const QModelIndex i = index(linhaGrade - 1, coluna);
    emit dataChanged(i, i);
}

void GradeLigacoes::DefineLinha(int linhaGrade, const Linha& linha) {
    if (linhaGrade < 1 || linhaGrade > int(linhas_.size()))
        return;
    Linha& destino = linhas_[size_t(linhaGrade - 1)];
    for (int c = 0; c < Colunas; ++c)
        destino[size_t(c)] = compartilha(c, linha[size_t(c)]);
    if (linhaGrade <= visiveis_)
        emit dataChanged(index(linhaGrade - 1, 0), index(linhaGrade - 1, Colunas - 1));
}

void GradeLigacoes::Limpa() {
    Dimensiona(1);
}

// A reset shows the views the whole new size at once, even inside a batch. The selection goes back
// to row 1 after the reset has ended, so listeners already find the new rows.
void GradeLigacoes::Dimensiona(int linhasDados) {
    beginResetModel();
    linhas_.clear();
    linhas_.shrink_to_fit();
    linhas_.resize(size_t(qMax(1, linhasDados)));
    textos_.clear();
    visiveis_ = int(linhas_.size());
    endResetModel();
    Seleciona(1);
}

void GradeLigacoes::AdicionaLinha() {
    if (lote_ > 0) {
        linhas_.emplace_back();
        return;
    }
    // The old size is the model index of the new row: with 3 data rows it is 3, which is grid row
    // 4.
    const int r = int(linhas_.size());
    beginInsertRows(QModelIndex(), r, r);
    linhas_.emplace_back();
    visiveis_ = int(linhas_.size());
    endInsertRows();
}

void GradeLigacoes::IniciaLote() {
    ++lote_;
}

void GradeLigacoes::TerminaLote() {
    // An end without a start is ignored, and an inner end only lowers the count.
    if (lote_ == 0 || --lote_ > 0)
        return;
    // With 5 rows known and 8 held, model rows 5 to 7 are announced together.
    if (int(linhas_.size()) > visiveis_) {
        beginInsertRows(QModelIndex(), visiveis_, int(linhas_.size()) - 1);
        visiveis_ = int(linhas_.size());
        endInsertRows();
    }
    // Sent after the insertion, because the selected row may be one of the new ones.
    if (selecaoPendente_) {
        selecaoPendente_ = false;
        emit selecaoMudou(selecionada_);
    }
}

void GradeLigacoes::RemovePrimeiraLinhaDados() {
    // The last data row is blanked instead of removed, which keeps the minimum of one.
    if (linhas_.size() <= 1) {
        linhas_[0] = Linha();
        if (visiveis_ > 0)
            emit dataChanged(index(0, 0), index(0, Colunas - 1));
        return;
    }
    // Inside a batch, removals can use up all the rows the views knew; the front row is then one
    // they never saw, so it leaves without a signal.
    if (visiveis_ == 0) {
        linhas_.pop_front();
    } else {
        beginRemoveRows(QModelIndex(), 0, 0);
        linhas_.pop_front();
        --visiveis_;
        endRemoveRows();
    }
    // Keeps the selection on the same call, now one row higher. A selected first row stays at 1
    // and so passes to the next call. No signal is sent.
    if (selecionada_ > 1)
        --selecionada_;
}

void GradeLigacoes::Seleciona(int linhaGrade) {
    // Clamped to the data rows: 0 gives 1, and a number past the end gives the last row.
    selecionada_ = qBound(1, linhaGrade, int(linhas_.size()));
    if (lote_ > 0)
        selecaoPendente_ = true;
    else
        emit selecaoMudou(selecionada_);
}

int GradeLigacoes::rowCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : visiveis_;
}
int GradeLigacoes::columnCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : Colunas;
}

QVariant GradeLigacoes::data(const QModelIndex& indice, int papel) const {
    if (!indice.isValid() || indice.row() >= visiveis_)
        return {};
    const Linha& l = linhas_[size_t(indice.row())];
    const int col = indice.column();
    switch (papel) {
    case Qt::DisplayRole:
        // Only the displayed text is masked; the edit role below returns the number as stored.
        if (col == ColTelefone && mascara_)
            return mascara_(l[ColTelefone], l[ColRamal], l[ColClasse], Entrada(l));
        return l[size_t(col)];
    case Qt::EditRole:
        return l[size_t(col)];
    case Qt::TextAlignmentRole:
        return int(Alinhamento(col));
    case PapelEntrada:
        return Entrada(l);
    case PapelNegrito:
        return col == ColTp;
    case PapelVermelho:
        return col == ColDestino && Identificada(l);
    default:
        return {};
    }
}

QVariant GradeLigacoes::headerData(int secao, Qt::Orientation orientacao, int papel) const {
    if (orientacao != Qt::Horizontal || secao < 0 || secao >= Colunas)
        return QAbstractTableModel::headerData(secao, orientacao, papel);
    switch (papel) {
    case Qt::DisplayRole:
        return Titulo(secao);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::SizeHintRole:
        return QSize(Largura(secao), 18);
    default:
        return {};
    }
}

} // namespace kolvane
