#pragma once
// The call grid of the day, kept in the engine so that the store, the ticket line and the
// identification window read and write it without a widget. Rows are numbered as the grid
// shows them: row 0 is the header, data rows start at 1, and a fresh grid has one empty data
// row (RowCount() == 2) that the first call fills. Model row r is grid row r + 1.
#include <array>
#include <deque>
#include <functional>
#include <QAbstractTableModel>
#include <QHash>
#include <QString>

namespace kolvane {

enum ColunaGrade {
    ColSeq = 0,
    ColTp,
    ColData,
    ColHora,
    ColTrc,
    ColRamal,
    ColOp,
    ColTelefone,
    ColDuracao,
    ColCod,
    ColCat,
    ColClasse,
    ColDestino,
    ColValor,
};

class GradeLigacoes : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int Colunas = 14;
    using Linha = std::array<QString, Colunas>;

    // Header text, width in pixels and data alignment of each column.
    static QString Titulo(int coluna);
    static int Largura(int coluna);
    static Qt::Alignment Alinhamento(int coluna);
    // Roles that say how a cell is drawn; the widget turns them into colours and fonts (the
    // engine links no GUI module): incoming row (light yellow), bold cell, red cell.
    enum Papel { PapelEntrada = Qt::UserRole + 1, PapelNegrito, PapelVermelho };

    // Shown text of column 7: (number, ramal, classe, incoming) -> masked number. Unset: as is.
    using Mascara = std::function<QString(const QString&, const QString&, const QString&, bool)>;

    explicit GradeLigacoes(QObject* pai = nullptr);

    // Grid rows including the header.
    int RowCount() const { return int(linhas_.size()) + 1; }
    QString Celula(int linhaGrade, int coluna) const;
    void DefineCelula(int linhaGrade, int coluna, const QString& texto);
    void DefineLinha(int linhaGrade, const Linha& linha);
    // Two rows, the data row cleared.
    void Limpa();
    // Sizes the grid to n empty data rows (at least one).
    void Dimensiona(int linhasDados);
    void AdicionaLinha();
    void RemovePrimeiraLinhaDados();

    int LinhaSelecionada() const { return selecionada_; }
    void Seleciona(int linhaGrade);

    void DefineMascara(Mascara m) { mascara_ = std::move(m); }

    // Between the two, rows added and the selection reach the views once, at the end: a block of
    // tickets costs one insertion and one update of a visible grid. The engine's cells (Celula,
    // RowCount) see every row at once. Nests.
    void IniciaLote();
    void TerminaLote();
    class Lote {
    public:
        explicit Lote(GradeLigacoes& g) : g_(g) { g_.IniciaLote(); }
        ~Lote() { g_.TerminaLote(); }
        Lote(const Lote&) = delete;
        Lote& operator=(const Lote&) = delete;

    private:
        GradeLigacoes& g_;
    };

    static bool Entrada(const Linha& l) { return l[ColTp].startsWith(QLatin1Char('E')); }
    static bool Identificada(const Linha& l) {
        return l[ColTp].size() > 1 && l[ColTp].at(1) == QLatin1Char('I');
    }

    // QAbstractTableModel
    int rowCount(const QModelIndex& pai = {}) const override;
    int columnCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& indice, int papel = Qt::DisplayRole) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel = Qt::DisplayRole) const override;

signals:
    void selecaoMudou(int linhaGrade);

private:
    QString compartilha(int coluna, const QString& texto);

    // A deque: the oldest row of a full grid leaves from the front at the cost of one row.
    std::deque<Linha> linhas_;
    int selecionada_ = 1;
    int visiveis_ = 1; // rows the views know of; the rest wait for the end of the batch
    int lote_ = 0;
    bool selecaoPendente_ = false;
    Mascara mascara_;
    // Columns with few distinct values share one string per value, so a long day stays small.
    QHash<QString, QString> textos_;
};

} // namespace kolvane
