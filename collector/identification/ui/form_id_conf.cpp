/*
 * Lets the user edit the identification settings in a modal dialog. ExecutaFormIdConf fills the
 * controls through carrega, runs the dialog and, when accepted, reads them back with valores and
 * atraso. Nothing is stored or applied here: the results go back to the caller through its
 * references, and the delay travels as text for the engine to interpret.
 */
#include "collector/identification/ui/form_id_conf.h"

#include "collector/core/ui/abre_ajuda.h"
#include "platform/pasta_programa.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QUrl>
#include <QVBoxLayout>

namespace kolvane {

TFormIdConf::TFormIdConf(QWidget* pai) : QDialog(pai) {
    setWindowTitle(QStringLiteral("Configuração identificação assinantes"));
    setModal(true);
    auto* raiz = new QVBoxLayout(this);
    recebida_ = new QCheckBox(
        QStringLiteral("Substituir localidades por nomes agendados nas ligações recebidas"), this);
    originada_ = new QCheckBox(
        QStringLiteral("Substituir localidades por nomes agendados nas ligações originadas"), this);
    raiz->addWidget(recebida_);
    raiz->addWidget(originada_);

    auto* grupo = new QGroupBox(QStringLiteral("&Apresentar automaticamente &informações agendadas"), this);
    auto* g = new QVBoxLayout(grupo);
    ativacao_ = new QButtonGroup(this);
    // The button ids are the stored AtivacaoIDA values, given in list order from 0. Reordering the
    // texts would change the meaning of settings already saved.
    int id = 0;
    for (const QString& t :
         {QStringLiteral("Não abrir apresentação automaticamente"),
          QStringLiteral("Ao registrar ligação de identificação de assinante"),
          QStringLiteral("Ao registrar ligação recebida que contenha telefone de origem")}) {
        auto* r = new QRadioButton(t, grupo);
        ativacao_->addButton(r, id++);
        g->addWidget(r);
    }
    raiz->addWidget(grupo);

    sonorizar_ = new QCheckBox(QStringLiteral("&Sonorizar ao apresentar informação"), this);
    autoAgendar_ =
        new QCheckBox(QStringLiteral("Abrir cadastro da agenda quando não identificar telefone"), this);
    raiz->addWidget(sonorizar_);
    raiz->addWidget(autoAgendar_);

    auto* opcoes = new QGroupBox(this);
    auto* o = new QVBoxLayout(opcoes);
    controle_ = new QButtonGroup(this);
    // Again the id is the setting: PassoContagemIdentificacao hides the window for 1 and minimises
    // it for 2, so the order of these texts must follow that.
    id = 0;
    for (const QString& t : {QStringLiteral("Não fechar/minimizar identificação automaticamente"),
                             QStringLiteral("Fechar apresentação de informações automaticamente"),
                             QStringLiteral("Minimizar apresentação de informações automaticamente")}) {
        auto* r = new QRadioButton(t, opcoes);
        controle_->addButton(r, id++);
        o->addWidget(r);
    }
    auto* linha = new QHBoxLayout;
    linha->addWidget(
        new QLabel(QStringLiteral("Temporização para fechar/minimizar automaticamente (seg)"), opcoes));
    atraso_ = new QLineEdit(opcoes);
    // Accepts up to three digits, so at most 999 seconds and no sign. An empty field is valid too;
    // AplicaConfigIdentificacao counts it as 0.
    atraso_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this));
    atraso_->setMaxLength(3);
    atraso_->setFixedWidth(48);
    linha->addWidget(atraso_);
    o->addLayout(linha);
    raiz->addWidget(opcoes);
    // The signal comes both for the button left and for the one chosen, so the handler ignores its
    // arguments and asks the group for the current choice.
    connect(controle_, &QButtonGroup::idToggled, this, [this](int, bool) { ajustaAtraso(); });

    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    auto* cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    auto* ajuda = new QPushButton(QStringLiteral("Aj&uda"), this);
    ok->setDefault(true);
    botoes->addWidget(cancelar);
    botoes->addWidget(ok);
    botoes->addWidget(ajuda);
    raiz->addLayout(botoes);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    LigaAjuda(ajuda, 35);
}

void TFormIdConf::ajustaAtraso() {
    // checkedId() is -1 with no button chosen, so the field is disabled in that case as well as
    // for option 0, which needs no delay.
    atraso_->setEnabled(controle_->checkedId() > 0);
}

void TFormIdConf::carrega(const ConfigIdentificacao& v, const QString& atraso) {
    recebida_->setChecked(v.IdRecebida);
    originada_->setChecked(v.IdOriginada);
    // Values outside the options are brought to the nearest one, so that a button is always
    // selected: 7 selects option 2 and -1 selects option 0.
    if (QAbstractButton* b = ativacao_->button(qBound(0, v.AtivacaoIDA, 2)))
        b->setChecked(true);
    sonorizar_->setChecked(v.SonorizarIDA);
    autoAgendar_->setChecked(v.AutoAgendar);
    if (QAbstractButton* b = controle_->button(qBound(0, v.ControleIDA, 2)))
        b->setChecked(true);
    atraso_->setText(atraso);
    // Sets the field's state directly, without depending on a toggle signal having been sent
    // above.
    ajustaAtraso();
}

ConfigIdentificacao TFormIdConf::valores() const {
    ConfigIdentificacao v;
    v.IdRecebida = recebida_->isChecked();
    v.IdOriginada = originada_->isChecked();
    // With no button chosen, the -1 from checkedId() becomes 0. MinimizarIDA is not filled in
    // here; ExecutaFormIdConf restores it.
    v.AtivacaoIDA = qMax(0, ativacao_->checkedId());
    v.SonorizarIDA = sonorizar_->isChecked();
    v.AutoAgendar = autoAgendar_->isChecked();
    v.ControleIDA = qMax(0, controle_->checkedId());
    return v;
}

QString TFormIdConf::atraso() const {
    return atraso_->text();
}

bool ExecutaFormIdConf(QWidget* pai, ConfigIdentificacao& v, QString& atraso) {
    TFormIdConf d(pai);
    d.carrega(v, atraso);
    // On cancel, `v` and `atraso` keep what the caller passed in.
    if (d.exec() != QDialog::Accepted)
        return false;
    // Saved because valores() returns a fresh structure without the caller's delay. It matters
    // when ControleIDA is 0: the engine then ignores the text and stores this number, so a delay
    // of 5 remains 5 while automatic closing is off.
    const int minimizarAntes = v.MinimizarIDA;
    v = d.valores();
    v.MinimizarIDA = minimizarAntes;
    atraso = d.atraso();
    return true;
}

} // namespace kolvane
