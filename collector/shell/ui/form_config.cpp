/*
 * Shows the communication settings, lets the user edit them and passes them to
 * ConfirmaValoresConfig. The check boxes live in caixas_ under fixed numbers, and the constructor,
 * carrega and valores must use the same number for the same setting. The configured model, through
 * oferta_, decides which controls are visible; hidden ones are still created, loaded and read
 * back. The constructor builds and connects everything before carrega fills it in. "&Ok" runs
 * confirma, which collects the fields with valores and closes the dialog only if they are
 * accepted.
 */
#include "collector/shell/ui/form_config.h"

#include "collector/core/carrega_configuracao.h"
#include "collector/core/ui/abre_ajuda.h"
#include "collector/shell/coletor.h"
#include "collector/shell/ui/form_senhas.h"
#include "platform/pasta_programa.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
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
namespace {

// Accepts from zero to n digits, so an empty field is valid: with n = 5, "12345" passes and a
// sixth digit is refused. The validator belongs to pai.
QValidator* digitos(int n, QObject* pai) {
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(n)), pai);
}

} // namespace

TFormConfig::TFormConfig(Coletor& c, const QStringList& portas, QWidget* pai) : QDialog(pai), c_(c) {
    setWindowTitle(QStringLiteral("Configuração da comunicação com o PABX"));
    setModal(true);
    // Read once at the start, because the port list below needs v.serial and carrega needs the
    // whole set at the end.
    const ValoresConfig v = LeValoresConfig(c_.cfg.SenhaFabricaZUNI);
    // The offer comes before the widgets, since labels and visibility depend on it. A missing
    // Modelo key counts as "Dunel I".
    oferta_ = OfertaDoModelo(
        Tarvel().leTexto(QStringLiteral("Comunicacao"), QStringLiteral("Modelo"), QStringLiteral("Dunel I")));
    // Creates a box and registers it under its number. The box starts as a child of the dialog and
    // moves to the group whose layout it is added to. Numbers identify settings, not positions: 2
    // is shown above 1.
    auto caixa = [this](int n, const QString& texto) {
        auto* b = new QCheckBox(texto, this);
        caixas_.insert(n, b);
        return b;
    };
    auto* raiz = new QVBoxLayout(this);

    auto* modelo = new QHBoxLayout;
    modelo->addWidget(new QLabel(QStringLiteral("Modelo do PABX"), this));
    Edit2 = new QLineEdit(this);
    Edit2->setReadOnly(true);
    Edit2->setStyleSheet(QStringLiteral("QLineEdit { background: #ffff80; }"));
    modelo->addWidget(Edit2, 1);
    raiz->addLayout(modelo);
    // Two columns: in one the dialog would be taller than a 768-line screen leaves under a panel.
    auto* colunas = new QHBoxLayout;
    auto* esquerda = new QVBoxLayout;
    auto* direita = new QVBoxLayout;
    colunas->addLayout(esquerda);
    colunas->addLayout(direita);
    raiz->addLayout(colunas);

    auto* gerais = new QGroupBox(this);
    auto* g = new QVBoxLayout(gerais);
    g->addWidget(caixa(2, QStringLiteral("Minimizar automaticamente ao executar o programa")));
    g->addWidget(
        caixa(1, QStringLiteral("Executar a comunicação com o PABX automaticamente ao iniciar o sistema")));
    g->addWidget(
        caixa(3, QStringLiteral("Gravar ligações em arquivo texto para integração com outros programas")));
    g->addWidget(caixa(4, QStringLiteral("Gravar ligações em arquivo texto individuais para cada ramal")));
    g->addWidget(caixa(14, QStringLiteral("Calcular valor para as chamadas recebidas")));
    g->addWidget(caixa(15, QStringLiteral("Calcular valor para as chamadas recebidas a cobrar")));
    esquerda->addWidget(gerais);

    auto* conexao = new QGroupBox(this);
    auto* cx = new QGridLayout(conexao);
    RadioButton1 = new QRadioButton(QStringLiteral("Utiliza comunicação através de porta serial"), conexao);
    ComboBox2 = new QComboBox(conexao);
    // The saved port goes into the making of the list, and carrega later looks up that same name
    // in it.
    ComboBox2->addItems(ListaPortas(portas, Tarvel(), v.serial));
    RadioButton2 = new QRadioButton(
        QStringLiteral("Utiliza comunicação através da interface ZUNI A ou ZUNI B"), conexao);
    // For models with this interface, the general text gives way to the name in the offer.
    if (oferta_.cti())
        RadioButton2->setText(QStringLiteral("Utiliza comunicação através da interface ") +
                              oferta_.interfaceZUNI);
    umIPEdit1 = new QLineEdit(conexao);
    umIPEdit1->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9. ]{0,20}")), this));
    MaskEdit2 = new QLineEdit(conexao);
    MaskEdit2->setValidator(digitos(5, this));
    MaskEdit2->setMaxLength(5);
    MaskEdit1 = new QLineEdit(conexao);
    MaskEdit1->setValidator(digitos(3, this));
    // Three digits, the same length to which carrega cuts the stored password.
    MaskEdit1->setMaxLength(3);
    MaskEdit1->setEchoMode(QLineEdit::Password);
    cx->addWidget(RadioButton1, 0, 0, 1, 2);
    cx->addWidget(ComboBox2, 1, 1);
    cx->addWidget(RadioButton2, 2, 0, 1, 2);
    auto* rotuloIP = new QLabel(QStringLiteral("Endereço IP do servidor ") + oferta_.interfaceZUNI, conexao);
    auto* rotuloPorta = new QLabel(QStringLiteral("Porta do servidor ") + oferta_.interfaceZUNI, conexao);
    auto* rotuloSenha = new QLabel(QStringLiteral("Senha geral do PABX"), conexao);
    cx->addWidget(rotuloIP, 3, 0);
    cx->addWidget(umIPEdit1, 3, 1);
    cx->addWidget(rotuloPorta, 4, 0);
    cx->addWidget(MaskEdit2, 4, 1);
    cx->addWidget(rotuloSenha, 5, 0);
    cx->addWidget(MaskEdit1, 5, 1);
    // Fields and their labels are kept together, so that they are shown, hidden, enabled and
    // disabled as one. A new field of this interface belongs in this list too.
    camposCTI_ = {umIPEdit1, MaskEdit2, MaskEdit1, rotuloIP, rotuloPorta, rotuloSenha};
    RadioButton2->setVisible(oferta_.cti());
    for (QWidget* w : camposCTI_)
        w->setVisible(oferta_.cti());
    esquerda->addWidget(conexao);
    esquerda->addStretch();

    auto* bilhetagem = new QGroupBox(this);
    auto* b = new QVBoxLayout(bilhetagem);
    auto* intervalo = new QHBoxLayout;
    auto* rotuloIntervalo =
        new QLabel(QStringLiteral("Realizar coleta de bilhetes em &intervalos de "), bilhetagem);
    ComboBox3 = new QComboBox(bilhetagem);
    ComboBox3->addItems(IntervalosOferecidos());
    rotuloIntervalo->setBuddy(ComboBox3);
    intervalo->addWidget(rotuloIntervalo);
    intervalo->addWidget(ComboBox3);
    intervalo->addStretch();
    b->addLayout(intervalo);
    // The label is hidden along with its list; left alone it would announce a choice that is not
    // there.
    rotuloIntervalo->setVisible(oferta_.intervalo());
    ComboBox3->setVisible(oferta_.intervalo());
    b->addWidget(caixa(7, QStringLiteral("Registrar ligações originadas")));
    b->addWidget(caixa(8, QStringLiteral("Registrar ligações recebidas")));
    b->addWidget(caixa(9, QStringLiteral("Registrar ligações não atendidas")));
    b->addWidget(caixa(10, QStringLiteral("Registrar ligações de identificação de assinante")));
    b->addWidget(caixa(11, QStringLiteral("Bloquear PABX quando buffer estiver cheio")));
    bilhetagem->setVisible(oferta_.intervalo() || oferta_.opcoesBilhetagem());
    direita->addWidget(bilhetagem);

    auto* recursos = new QGroupBox(this);
    auto* r = new QGridLayout(recursos);
    r->addWidget(caixa(5, QStringLiteral("Acesso a agenda")), 0, 0);
    r->addWidget(caixa(13, QStringLiteral("Identificação de assinante")), 0, 1);
    r->addWidget(caixa(12, QStringLiteral("Controle de ramais")), 1, 0);
    r->addWidget(caixa(6, QStringLiteral("Posto de serviço")), 1, 1);
    direita->addWidget(recursos);
    direita->addStretch();

    // This must follow the creation of the boxes: a number not yet registered in caixas_ would
    // give a null pointer here. Boxes 1 to 6 and 13 have no condition, so they stay visible
    // whatever the model.
    for (int n : {7, 8, 11})
        caixas_[n]->setVisible(oferta_.opcoesBilhetagem());
    for (int n : {9, 10})
        caixas_[n]->setVisible(oferta_.naoAtendidaEIdentificacao());
    caixas_[12]->setVisible(oferta_.controleRamais());
    caixas_[14]->setVisible(oferta_.calculaRec());
    caixas_[15]->setVisible(oferta_.calculaRecCobrar());

    auto* botoes = new QHBoxLayout;
    Senhas = new QPushButton(QStringLiteral("&Senhas"), this);
    auto* ajuda = new QPushButton(QStringLiteral("&Ajuda"), this);
    Cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    Ok = new QPushButton(QStringLiteral("&Ok"), this);
    Ok->setDefault(true);
    botoes->addWidget(Senhas);
    botoes->addWidget(ajuda);
    botoes->addStretch();
    botoes->addWidget(Cancelar);
    botoes->addWidget(Ok);
    raiz->addLayout(botoes);

    // Box 4 depends on box 3. Clearing 3 also clears and disables 4; ticking 3 again enables 4 but
    // does not bring its tick back.
    connect(caixas_[3], &QCheckBox::toggled, this, [this](bool marcado) {
        if (!marcado)
            caixas_[4]->setChecked(false);
        caixas_[4]->setEnabled(marcado);
    });
    // clicked is emitted for the user's action but not for setChecked. With toggled, the
    // setChecked in carrega would run escolheSerial, which replaces the saved port with a default
    // one or moves the focus.
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { escolheSerial(true); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { escolheSerial(false); });
    connect(Ok, &QPushButton::clicked, this, &TFormConfig::confirma);
    connect(Cancelar, &QPushButton::clicked, this, &TFormConfig::reject);
    LigaAjuda(ajuda, 32);
    connect(Senhas, &QPushButton::clicked, this, [this] { ExecutaFormSenhas(c_, this); });
    // Comes last because it writes to the widgets created above and relies on the connection
    // between boxes 3 and 4.
    carrega(v);
}

// Returns null for a number that was not registered.
QCheckBox* TFormConfig::CheckBox(int n) const {
    return caixas_.value(n);
}

// The button's enabled state is also what reject tests, so this call governs Escape and the title
// bar as well.
void TFormConfig::habilitaCancelar(bool habilitado) {
    Cancelar->setEnabled(habilitado);
}

void TFormConfig::reject() {
    // With "&Cancelar" disabled only "&Ok" ends the dialog (Escape and the title bar too).
    if (Cancelar->isEnabled())
        QDialog::reject();
}

void TFormConfig::carrega(const ValoresConfig& v) {
    Edit2->setText(v.modelo);
    caixas_[2]->setChecked(v.minimizar);
    caixas_[1]->setChecked(v.iniciar);
    caixas_[3]->setChecked(v.integracao);
    caixas_[4]->setChecked(v.irAnterior);
    // Needed besides the toggled handler: box 3 starts unticked, so loading false changes nothing,
    // emits no signal and would leave box 4 enabled.
    caixas_[4]->setEnabled(v.integracao);
    caixas_[14]->setChecked(v.calculaRec);
    caixas_[15]->setChecked(v.calculaRecCobrar);
    // findText gives -1 for a port that is not in the list. Nothing is then selected, rather than
    // another port being shown as the saved one.
    const int porta = ComboBox2->findText(v.serial);
    ComboBox2->setCurrentIndex(porta);
    umIPEdit1->setText(v.ip);
    MaskEdit2->setText(v.porta);
    MaskEdit1->setText(v.senhaGeral.left(3));
    ComboBox3->setCurrentIndex(ComboBox3->findText(v.intervalo));
    caixas_[7]->setChecked(v.opcoes.Originada);
    caixas_[8]->setChecked(v.opcoes.Recebida);
    caixas_[9]->setChecked(v.opcoes.NaoAtendida);
    caixas_[10]->setChecked(v.opcoes.Identificacao);
    caixas_[11]->setChecked(v.opcoes.BloqueioBufferCheio);
    caixas_[5]->setChecked(v.agenda);
    caixas_[13]->setChecked(v.identificacao);
    caixas_[12]->setChecked(v.controleRamais);
    caixas_[6]->setChecked(v.postoServico);
    // The saved choice counts only where the model offers the interface. With viaZUNI true but
    // cti() false, the serial button is checked and the port list enabled; otherwise the selected
    // option would be a hidden one.
    const bool cti = v.viaZUNI && oferta_.cti();
    (cti ? RadioButton2 : RadioButton1)->setChecked(true);
    // Set by hand, because checking a radio button from code does not run escolheSerial.
    ComboBox2->setEnabled(!cti);
    for (QWidget* w : camposCTI_)
        w->setEnabled(cti);
}

// Runs when the user clicks one of the two connection options, and leaves only the chosen side
// editable.
void TFormConfig::escolheSerial(bool serial) {
    ComboBox2->setEnabled(serial);
    for (QWidget* w : camposCTI_)
        w->setEnabled(!serial);
    if (serial) {
        // Picks the second entry when there is one: three ports give index 1, a single entry gives
        // index 0.
        ComboBox2->setCurrentIndex(ComboBox2->count() > 1 ? 1 : 0);
    } else {
        umIPEdit1->setFocus();
    }
}

// The reverse of carrega: a setting added to one must be added to the other. It reads the fields
// as they stand and leaves judging them to confirma.
ValoresConfig TFormConfig::valores() const {
    ValoresConfig v;
    v.modelo = Edit2->text();
    v.minimizar = caixas_[2]->isChecked();
    v.iniciar = caixas_[1]->isChecked();
    v.integracao = caixas_[3]->isChecked();
    v.irAnterior = caixas_[4]->isChecked();
    v.calculaRec = caixas_[14]->isChecked();
    v.calculaRecCobrar = caixas_[15]->isChecked();
    // One flag holds the choice of connection, yet both sides are read, so the details of the
    // option not chosen are passed on too.
    v.viaZUNI = RadioButton2->isChecked();
    v.serial = ComboBox2->currentText();
    v.ip = umIPEdit1->text();
    v.ip.remove(QLatin1Char(' '));
    v.porta = MaskEdit2->text();
    v.senhaGeral = MaskEdit1->text();
    // With no interval selected the index is -1, and the value is an empty text.
    v.intervalo = ComboBox3->currentIndex() >= 0 ? ComboBox3->currentText() : QString();
    v.opcoes.Originada = caixas_[7]->isChecked();
    v.opcoes.Recebida = caixas_[8]->isChecked();
    v.opcoes.NaoAtendida = caixas_[9]->isChecked();
    v.opcoes.Identificacao = caixas_[10]->isChecked();
    v.opcoes.BloqueioBufferCheio = caixas_[11]->isChecked();
    v.agenda = caixas_[5]->isChecked();
    v.identificacao = caixas_[13]->isChecked();
    v.controleRamais = caixas_[12]->isChecked();
    v.postoServico = caixas_[6]->isChecked();
    return v;
}

// Nothing is accepted until ConfirmaValoresConfig returns true. On refusal the dialog stays open
// with the entries kept and the cursor in the password field.
void TFormConfig::confirma() {
    ValoresConfig v = valores();
    const bool confirmado = ConfirmaValoresConfig(v, c_.cfg.SenhaFabricaZUNI);
    // Copied back before the result is tested, so that box 1 shows what v holds after the call
    // even when the dialog stays open.
    caixas_[1]->setChecked(v.iniciar);
    if (!confirmado) {
        MaskEdit1->setFocus();
        return;
    }
    accept();
}

} // namespace kolvane
