/*
 * Shows the monitor's call grid as a table and offers the dialog that sends a simulated call line
 * to the collector. The model belongs to the monitor and keeps the selected line, counted from 1;
 * the view reports clicks to it and redraws its own selection when the model signals a change. A
 * proxy between them supplies colours and fonts, and is joined to the model only while the widget
 * is shown. Double clicks and typed keys become either the simulation dialog or a request for
 * identification.
 */
#include "collector/records/ui/grade_widget.h"

#include "collector/identification/identificacao_hooks.h"
#include "collector/records/monitor.h"
#include "collector/shell/coletor.h"
#include "platform/relogio.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimeEdit>

namespace kolvane {
namespace {

// Turns the engine's drawing roles into colours and fonts.
class AparenciaGrade : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // The model answers with yes/no roles of its own, and this turns them into what Qt draws. An
    // empty value leaves the view's own colour or font in force; other roles pass through
    // unchanged.
    QVariant data(const QModelIndex& i, int papel) const override {
        switch (papel) {
        case Qt::BackgroundRole:
            if (QIdentityProxyModel::data(i, GradeLigacoes::PapelEntrada).toBool())
                return QColor(255, 255, 217);
            return {};
        case Qt::ForegroundRole:
            if (QIdentityProxyModel::data(i, GradeLigacoes::PapelVermelho).toBool())
                return QColor(Qt::red);
            return {};
        case Qt::FontRole:
            if (QIdentityProxyModel::data(i, GradeLigacoes::PapelNegrito).toBool()) {
                QFont f(QStringLiteral("Tahoma"));
                f.setPixelSize(11);
                f.setBold(true);
                return f;
            }
            return {};
        default:
            return QIdentityProxyModel::data(i, papel);
        }
    }
};

// Modal form for one simulated call. The window is reused, so its fields keep their contents
// between openings except for those prepara resets.
class JanelaSimulacao : public QDialog {
public:
    JanelaSimulacao(Coletor& c, QWidget* pai) : QDialog(pai), c_(c) {
        setWindowTitle(QStringLiteral("Simulação"));
        setModal(true);
        auto* form = new QFormLayout(this);
        // Padded to two digits, so 7 is listed as "07"; the text of the item is what goes into the
        // simulated line.
        for (int i = 1; i <= 46; ++i)
            via_->addItem(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')));
        for (int i = 200; i <= 210; ++i)
            ramal_->addItem(QString::number(i));
        telefone_->setEditable(true);
        // Keeps the combo box from adding typed text by itself; confirma adds it, once and
        // trimmed.
        telefone_->setInsertPolicy(QComboBox::NoInsert);
        telefone_->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,17}")), this));
        hora_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        duracao_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        duracao_->setTime(QTime(0, 1, 0));
        data_->setDisplayFormat(QStringLiteral("dd/MM/yy"));
        data_->setCalendarPopup(true);
        form->addRow(QStringLiteral("Via"), via_);
        form->addRow(QStringLiteral("Ramal"), ramal_);
        form->addRow(QStringLiteral("Telefone"), telefone_);
        form->addRow(QStringLiteral("Hora"), hora_);
        form->addRow(QStringLiteral("Duração"), duracao_);
        form->addRow(QStringLiteral("Data"), data_);
        form->addRow(QString(), recebida_);
        auto* botoes = new QDialogButtonBox(this);
        botoes->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
        botoes->addButton(QStringLiteral("&Cancela"), QDialogButtonBox::RejectRole);
        form->addRow(botoes);
        connect(botoes, &QDialogButtonBox::accepted, this, &JanelaSimulacao::confirma);
        connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }

    // Runs before each opening. The telephone, the duration and the "Recebida" mark are left as
    // last used, so a similar call can be repeated quickly.
    void prepara() {
        via_->setCurrentIndex(0);
        ramal_->setCurrentIndex(0);
        hora_->setTime(Agora().time());
        data_->setDate(Hoje());
    }

private:
    void confirma() {
        const QString numero = telefone_->currentText().trimmed();
        // Numbers already used stay in the list while the window lives. An empty number is not
        // listed, yet the line is still sent.
        if (!numero.isEmpty() && telefone_->findText(numero) < 0)
            telefone_->addItem(numero);
        EnviaLinhaSimulacao(c_,
                            LinhaSimulacao(via_->currentText(), ramal_->currentText(), numero, hora_->time(),
                                           duracao_->time(), data_->date(), recebida_->isChecked()));
        accept();
    }

    Coletor& c_;
    QComboBox* via_ = new QComboBox(this);
    QComboBox* ramal_ = new QComboBox(this);
    QComboBox* telefone_ = new QComboBox(this);
    QTimeEdit* hora_ = new QTimeEdit(this);
    QTimeEdit* duracao_ = new QTimeEdit(this);
    QDateEdit* data_ = new QDateEdit(this);
    QCheckBox* recebida_ = new QCheckBox(QStringLiteral("Recebida"), this);
};

} // namespace

GradeLigacoesWidget::GradeLigacoesWidget(Coletor& c, QWidget* pai) : QTableView(pai), c_(c) {
    GradeLigacoes& modelo = c.reg.monitor.Grade;
    ConfiguraMascaraGrade(c);
    aparencia_ = new AparenciaGrade(this);
    // The proxy has no source yet; showEvent attaches the grid's model.
    setModel(aparencia_);
    QFont fonte(QStringLiteral("Tahoma"));
    fonte.setPixelSize(11);
    setFont(fonte);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the room for the columns from changing as rows are added.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(16);
    horizontalHeader()->setHighlightSections(false);
    // The user cannot drag the columns, so the widths set by esticaColunas hold.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setStyleSheet(QStringLiteral("QHeaderView::section { background-color: #008080; color: white; "
                                 "border: 1px solid #006060; padding: 1px; }"
                                 "QTableView { selection-background-color: yellow; selection-color: blue; "
                                 "gridline-color: #c0c0c0; }"));
    esticaColunas();

    // Follows every change of the model's selection, whether it came from a click here or from
    // elsewhere.
    connect(&modelo, &GradeLigacoes::selecaoMudou, this, [this](int) { mostraSelecao(); });
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& i) {
        // View rows count from 0 and grid lines from 1. The line is selected in the model before
        // identification is asked for.
        c_.reg.monitor.Grade.Seleciona(i.row() + 1);
        IdentificaLinhaGrade(c_, i.row() + 1);
    });
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex&) {
        // The cast holds because CriaJanelaSimulacao returns a QDialog behind its QWidget pointer.
        // The argument of identificacaoPedida tells a double click (1) from a key (0).
        if (AcaoDuploClique(c_) == AcaoGrade::Simulacao)
            static_cast<QDialog*>(CriaJanelaSimulacao(c_, this))->exec();
        else
            emit identificacaoPedida(1);
    });
}

void GradeLigacoesWidget::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    esticaColunas();
}

void GradeLigacoesWidget::showEvent(QShowEvent* e) {
    // Attaches only when detached, as a show event can come again. The view has lost its selection
    // by then, so it is taken afresh from the model.
    if (!aparencia_->sourceModel()) {
        aparencia_->setSourceModel(&c_.reg.monitor.Grade);
        mostraSelecao();
    }
    QTableView::showEvent(e);
}

void GradeLigacoesWidget::hideEvent(QHideEvent* e) {
    QTableView::hideEvent(e);
    // While hidden, the view does no work for rows that arrive; the model goes on filling without
    // it.
    aparencia_->setSourceModel(nullptr);
}

void GradeLigacoesWidget::mostraSelecao() {
    // The model can signal a new selection while the view is detached, when there is no row to
    // select.
    if (!aparencia_->sourceModel())
        return;
    const int linha = c_.reg.monitor.Grade.LinhaSelecionada() - 1;
    selectRow(linha);
    scrollTo(model()->index(linha, 0));
}

void GradeLigacoesWidget::keyPressEvent(QKeyEvent* e) {
    // The table handles the key first, so navigation works as usual. Arrow and function keys carry
    // no text and ask for nothing.
    QTableView::keyPressEvent(e);
    if (!e->text().isEmpty())
        emit identificacaoPedida(0);
}

// The designed widths are stretched in proportion to fill the window.
void GradeLigacoesWidget::esticaColunas() {
    int total = 0;
    for (int col = 0; col < GradeLigacoes::Colunas; ++col)
        total += GradeLigacoes::Largura(col);
    const int disponivel = viewport()->width();
    if (disponivel <= 0)
        return;
    int usado = 0;
    for (int col = 0; col < GradeLigacoes::Colunas; ++col) {
        // Multiplying before dividing keeps the precision, and the last column takes what rounding
        // leaves. Designed widths of 50, 30 and 20 in 333 pixels give 166, 99 and 68.
        const int w = col == GradeLigacoes::Colunas - 1 ? disponivel - usado
                                                        : GradeLigacoes::Largura(col) * disponivel / total;
        setColumnWidth(col, qMax(w, 10));
        usado += w;
    }
}

QWidget* CriaGradeLigacoes(Coletor& c, QWidget* pai) {
    return new GradeLigacoesWidget(c, pai);
}

// Created on first use (a QDialog, shown modally by the caller) and kept for the rest of the run;
// each call sets the fields that are reset whenever the window opens.
QWidget* CriaJanelaSimulacao(Coletor& c, QWidget* pai) {
    // The QPointer turns null if the parent destroys the window, so the next call builds a new one
    // instead of using a dead pointer. While the window lives, the arguments of later calls are
    // ignored.
    static QPointer<JanelaSimulacao> janela;
    if (!janela)
        janela = new JanelaSimulacao(c, pai);
    janela->prepara();
    return janela;
}

} // namespace kolvane
