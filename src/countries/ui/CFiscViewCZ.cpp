#include "CFiscViewCZ.h"

#include "app/KassonicApp.h"
#include "app/Texts.h"
#include "app/ui/HexEdit.h"
#include "app/ui/MessageBox.h"
#include "countries/CertificateTransfer.h"
#include "platform/Secret.h"
#include "ssl/CertificateExtractor.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using platform::privateCopy;
using platform::wipe;

namespace {

/** Control numbers of the page's own controls. */
enum ControlId {
    IdBrowseP12 = 1034,
    IdBrowseCertificate = 1035,
    IdP12Path = 1045,
    IdCertificatePath = 1046,
    IdProgress = 1010,
    IdSend = 1108,
    IdRead = 1109,
    IdP12Group = 1265,
    IdCertificateGroup = 1266,
    IdIcon = 1303,
    IdSendPem = 1318,
    IdPassword = 1355,
    IdHolder = 1356,
    IdRegistration = 1360,
    IdDeregistration = 1361,
    IdSimplified = 1432,
};

constexpr int PasswordMaxLength = 100;
constexpr int InitialMargin = 7;

} // namespace

CFiscViewCZ::CFiscViewCZ(QWidget *parent, PortSource source)
    : CFiscView(TemplateId, parent, source)
{
    buildControls();
}

CFiscViewCZ::~CFiscViewCZ()
{
    // The worker may still be delivering its end; let the base drain it while the controls exist.
    shutdown();
}

void CFiscViewCZ::buildControls()
{
    m_top = new QWidget(this);
    auto *grid = new QGridLayout(m_top);
    grid->setContentsMargins(0, 0, 0, 0);

    const auto &fields = FormCZ::fields();
    for (int f = 0; f < FormCZ::FieldCount; ++f) {
        const CountryField &field = fields[f];
        auto *box = new QGroupBox(field.caption, m_top);
        setControlId(box, field.captionControl);
        auto *edit = new CHexEdit(box);
        setControlId(edit, field.editControl);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->addWidget(edit);
        m_captions[f] = box;
        m_edits[f] = edit;
        if (field.hidden)
            box->hide();
    }
    grid->addWidget(m_captions[FormCZ::CashRegisterId], 0, 0);
    grid->addWidget(m_captions[FormCZ::FiscalMemoryNo], 0, 1);
    grid->addWidget(m_captions[FormCZ::TaxNo], 1, 0);
    grid->addWidget(m_captions[FormCZ::PremisesId], 1, 1);

    auto *choice = new QWidget(m_top);
    auto *choiceLayout = new QHBoxLayout(choice);
    choiceLayout->setContentsMargins(0, 0, 0, 0);
    m_registration = new QRadioButton(u"Registrace"_s, choice);
    m_deregistration = new QRadioButton(u"Odhlášky"_s, choice);
    m_simplified = new QCheckBox(FormCZ::simplifiedCaption(), choice);
    setControlId(m_registration, IdRegistration);
    setControlId(m_deregistration, IdDeregistration);
    setControlId(m_simplified, IdSimplified);
    m_registration->setChecked(true);
    choiceLayout->addWidget(m_registration);
    choiceLayout->addWidget(m_deregistration);
    choiceLayout->addStretch(1);
    choiceLayout->addWidget(m_simplified);
    grid->addWidget(choice, 2, 0, 1, 2);

    // The p12 group: the file, its password, the server certificate and the holder.
    auto *p12Group = new QGroupBox(u"p12 soubor"_s, m_top);
    setControlId(p12Group, IdP12Group);
    auto *p12Layout = new QGridLayout(p12Group);
    m_p12Edit = new QLineEdit(p12Group);
    m_p12Edit->setReadOnly(true);
    setControlId(m_p12Edit, IdP12Path);
    m_browseP12 = new QPushButton(p12Group);
    setControlId(m_browseP12, IdBrowseP12);
    auto *passwordLabel = new QLabel(u"Heslo"_s, p12Group);
    m_passwordEdit = new QLineEdit(p12Group);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setMaxLength(PasswordMaxLength);
    setControlId(m_passwordEdit, IdPassword);
    m_holderEdit = new QPlainTextEdit(p12Group);
    m_holderEdit->setReadOnly(true);
    m_holderEdit->setMaximumHeight(m_passwordEdit->sizeHint().height() * 2);
    setControlId(m_holderEdit, IdHolder);
    m_sendPem = new QPushButton(u"Poslat do ECR"_s, p12Group);
    setControlId(m_sendPem, IdSendPem);
    p12Layout->addWidget(m_p12Edit, 0, 0, 1, 2);
    p12Layout->addWidget(m_browseP12, 0, 2);
    p12Layout->addWidget(passwordLabel, 1, 0);
    p12Layout->addWidget(m_passwordEdit, 1, 1, 1, 2);

    auto *certificateGroup = new QGroupBox(u"Certifikát servera"_s, p12Group);
    setControlId(certificateGroup, IdCertificateGroup);
    auto *certificateLayout = new QHBoxLayout(certificateGroup);
    m_certificateEdit = new QLineEdit(certificateGroup);
    m_certificateEdit->setReadOnly(true);
    setControlId(m_certificateEdit, IdCertificatePath);
    m_browseCertificate = new QPushButton(certificateGroup);
    setControlId(m_browseCertificate, IdBrowseCertificate);
    certificateLayout->addWidget(m_certificateEdit, 1);
    certificateLayout->addWidget(m_browseCertificate);
    p12Layout->addWidget(certificateGroup, 2, 0, 1, 3);
    p12Layout->addWidget(m_holderEdit, 3, 0, 1, 2);
    p12Layout->addWidget(m_sendPem, 3, 2);
    grid->addWidget(p12Group, 0, 2, 3, 1);
    grid->addWidget(m_captions[FormCZ::RegNo], 3, 2);
    // Nothing lies below the premises number: the result box starts under it.
    grid->addWidget(m_captions[FormCZ::PremisesUnitNo], 3, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    m_icon = new QLabel(this);
    setControlId(m_icon, IdIcon);
    m_icon->hide();

    m_read = new QPushButton(u"Načtení"_s, this);
    setControlId(m_read, IdRead);
    m_send = new QPushButton(u"Poslat do ECR"_s, this);
    setControlId(m_send, IdSend);
    const QSize button = m_read->sizeHint().expandedTo(m_send->sizeHint()).expandedTo(QSize(100, 0));
    m_read->resize(button);
    m_send->resize(button);

    m_progress = new QProgressBar(this);
    setControlId(m_progress, IdProgress);
    m_progress->setTextVisible(false);
    m_progress->setGeometry(InitialMargin, 0, 100, 12);

    m_statusBox = new QPlainTextEdit(this);
    m_statusBox->setReadOnly(true);

    connect(m_read, &QPushButton::clicked, this, &CFiscViewCZ::onRead);
    connect(m_send, &QPushButton::clicked, this, &CFiscViewCZ::onSend);
    connect(m_browseP12, &QPushButton::clicked, this, &CFiscViewCZ::onBrowseP12);
    connect(m_browseCertificate, &QPushButton::clicked, this, &CFiscViewCZ::onBrowseCertificate);
    connect(m_sendPem, &QPushButton::clicked, this, &CFiscViewCZ::OnBnSendPemToEcr);

    const int minWidth = 2 * InitialMargin + m_top->sizeHint().width();
    const int minHeight = m_top->sizeHint().height() + 3 * button.height() + 6 * InitialMargin + 60;
    setMinimumSize(minWidth, minHeight);
    resize(minWidth, minHeight);
}

void CFiscViewCZ::OnInitialUpdate()
{
    if (m_setUp)
        return;
    m_setUp = true;
    CFiscView::OnInitialUpdate();

    m_progress->setRange(0, 100);
    m_progress->setValue(0);

    m_p12Path = CertificateTransfer::lastP12Path();
    m_certificatePath = CertificateTransfer::lastServerCertPath();
    QString password = CertificateExtractor::defaultPassword();
    m_passwordEdit->setText(password);
    wipe(password);
    pushControls();

    const QWidget *frame = window();
    m_icon->move(((frame ? frame->width() : width()) - m_icon->width()) / 2, m_icon->y());

    const auto &fields = FormCZ::fields();
    for (int f = 0; f < FormCZ::FieldCount; ++f) {
        const CountryField &field = fields[f];
        CHexEdit *edit = m_edits[f];
        switch (field.kind) {
        case EditKind::OwnSet:
            edit->SetAllowedChars(field.allowed);
            break;
        case EditKind::Digits:
            edit->setMode(CHexEdit::ModeDigits);
            break;
        case EditKind::Unfiltered:
            edit->setMode(CHexEdit::ModeNoFilter);
            break;
        }
        edit->setUpperCase(field.upperCase);
        edit->setMaxLength(field.maxLength);
    }

    const QString browse = UiTexts(34);
    m_browseP12->setText(browse);
    m_browseCertificate->setText(browse);

    addTooltips();
    registerControls(m_progress, m_statusBox, this);
    layoutBottom();
}

void CFiscViewCZ::addTooltips()
{
    const struct { QWidget *control; QString text; } tools[] = {
        {m_edits[FormCZ::CashRegisterId],
         u"Sériové číslo pokladny / Cash register ID\r\nMaska datového formátu: ^[0-9a-zA-Z.,:;/#\\-_ ]{1,20}$\r\n\r\nPříklad: 5aAq522d2"_s},
        {m_edits[FormCZ::FiscalMemoryNo],
         u"Fiskální paměť No / Fiscal memory No\r\nMaska datového formátu: ^[0-9a-zA-Z.,:;/#\\-_ ]{1,20}$\r\n\r\nPříklad: 5aAq522d2"_s},
        {m_edits[FormCZ::TaxNo],
         u"Daňové identifikační číslo / Tax identification number\r\nMaska datového formátu: ^CZ[0-9]{8,10}$\r\n\r\nPříklad: CZ12345678, CZ1234567890"_s},
        {m_edits[FormCZ::PremisesId],
         u"Identifikační číslo provozovny / Business premises ID\r\nZadejte číselný rozsah je od 1 do 999999"_s},
        {m_edits[FormCZ::PremisesUnitNo],
         u"Číslo pokladny na provozovně / Shop ID\r\nZadejte číselný rozsah je od 1 do 999999999"_s},
        {m_simplified,
         u"Zjednodušený režim tržby / Simplified sale regime\r\nRežim evidované tržby je buď běžný, nebo zjednodušený"_s},
        {m_read, u"Načtení / Read"_s},
        {m_registration, u"Registrace / Registration"_s},
        {m_deregistration, u"Odhlášky / Deregistration"_s},
        {m_passwordEdit, u"Heslo / Password"_s},
        {m_p12Edit, u"p12 soubor / p12 file"_s},
        {m_certificateEdit, u"Certifikát servera / Server Certificate"_s},
        {m_sendPem, u"Poslat do ECR / Send to ECR"_s},
    };
    for (const auto &tool : tools) {
        QString text = tool.text;
        addTool(tool.control, text.replace(u"\r\n"_s, u"\n"_s));
    }
}

int CFiscViewCZ::OnViewUpdate(int wParam, int lParam)
{
    if (wParam == 0) {
        enableInputs(lParam != 0);
    } else if (wParam == 1 && lParam == 0) {
        takeChoices();
        m_form.loadRecord(Record());
        pushControls();
    }
    return 0;
}

void CFiscViewCZ::enableInputs(bool enable)
{
    m_registration->setEnabled(enable);
    m_deregistration->setEnabled(enable);
    for (CHexEdit *edit : m_edits)
        edit->setReadOnly(!enable);
    m_simplified->setEnabled(enable);
    m_browseP12->setEnabled(enable);
    m_browseCertificate->setEnabled(enable);
    m_passwordEdit->setReadOnly(!enable);
    m_sendPem->setEnabled(enable);
    m_read->setEnabled(enable);
    m_send->setEnabled(enable);
    if (CKassonicApp *app = CKassonicApp::instance())
        app->DeviceIdle = enable ? 1 : 0;
}

void CFiscViewCZ::pushControls()
{
    const auto &fields = FormCZ::fields();
    for (int f = 0; f < FormCZ::FieldCount; ++f) {
        const QString value = m_form.value(FormCZ::Field(f));
        // A longer value (from a template) is shown whole; taking it back reports it.
        m_edits[f]->setMaxLength(std::max<int>(fields[f].maxLength, int(value.size())));
        m_edits[f]->setText(value);
    }
    m_registration->setChecked(m_form.operation() == FormCZ::Registration);
    m_deregistration->setChecked(m_form.operation() == FormCZ::Deregistration);
    m_simplified->setChecked(m_form.simplified());
    m_p12Edit->setText(m_p12Path);
    m_certificateEdit->setText(m_certificatePath);
    m_holderEdit->setPlainText(m_holderName);
}

void CFiscViewCZ::takeChoices()
{
    m_form.setOperation(m_deregistration->isChecked() ? FormCZ::Deregistration : FormCZ::Registration);
    m_form.setSimplified(m_simplified->isChecked());
}

bool CFiscViewCZ::takeControls()
{
    for (int f = 0; f < FormCZ::FieldCount; ++f)
        m_form.setValue(FormCZ::Field(f), m_edits[f]->text());
    takeChoices();
    const int overlong = m_form.overlongField();
    if (overlong >= 0) {
        MessageBox::warning(this, QString(), FormCZ::overlongMessage(overlong));
        focusField(overlong);
        return false;
    }
    return true;
}

void CFiscViewCZ::focusField(int field)
{
    if (field < 0 || field >= FormCZ::FieldCount)
        return;
    CHexEdit *edit = m_edits[field];
    edit->selectAll();
    edit->setFocus(Qt::OtherFocusReason);
}

void CFiscViewCZ::clearPage()
{
    m_form.clear();
    Record().Fiscalization.Reset();
    StatusText().clear();
}

void CFiscViewCZ::onRead()
{
    takeChoices();
    clearPage();
    showStatusText();
    pushControls();
    enableInputs(false);
    if (!StartOperation(false)) {
        showStatusText();
        enableInputs(true);
    }
}

void CFiscViewCZ::onSend()
{
    StatusText().clear();
    showStatusText();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    Record().Reset();
    if (!takeControls())
        return;
    const FormCZ::Check check = m_form.prepareSend(Record());
    if (!check.ok) {
        if (!check.message.isEmpty())
            MessageBox::warning(this, QString(), check.message);
        focusField(check.focus);
        return;
    }
    enableInputs(false);
    if (!StartOperation(true)) {
        showStatusText();
        enableInputs(true);
    }
}

void CFiscViewCZ::onBrowseP12()
{
    const QString path = MessageBox::getOpenFileName(this, QString(), m_p12Path,
                                                     u"Archive file format Files: (*.p12)"_s);
    if (path.isEmpty())
        return;
    m_p12Path = path;
    CertificateTransfer::rememberP12Path(m_p12Path);
    m_p12Edit->setText(m_p12Path);
}

void CFiscViewCZ::onBrowseCertificate()
{
    const QString path = MessageBox::getOpenFileName(
        this, QString(), m_certificatePath, u"Server Certificate Files: (*.pem);;All Files (*.*)"_s);
    if (path.isEmpty())
        return;
    m_certificatePath = path;
    CertificateTransfer::rememberServerCertPath(m_certificatePath);
    m_certificateEdit->setText(m_certificatePath);
}

void CFiscViewCZ::OnBnSendPemToEcr()
{
    if (!takeControls())
        return;
    clearPage();
    showStatusText();
    pushControls();

    const CertificateRequest request =
        CertificateTransfer::request(CertificateScheme::Czech, m_p12Path, m_certificatePath);
    QString password = privateCopy(m_passwordEdit->text());
    CertificateSet set = CertificateExtractor::extract(request, password);
    wipe(password);

    if (set.inputRejected) {
        MessageBox::information(this, QString(), set.message);
        return;
    }
    m_holderName = set.HolderId;
    m_holderEdit->setPlainText(m_holderName);
    if (!set.ok) {
        StatusText() = set.message;
        showStatusText();
        return;
    }

    CertificateTransfer::storeInRecord(set, Record());
    wipe(set.KeyPem);

    enableInputs(false);
    if (!StartOperation(false)) {
        showStatusText();
        enableInputs(true);
    }
}

QList<TemplateLine> CFiscViewCZ::templateLines()
{
    return m_form.templateLines();
}

void CFiscViewCZ::applyTemplate(const QString &text)
{
    takeChoices();
    m_form.loadTemplate(text);
    pushControls();
}

void CFiscViewCZ::showEvent(QShowEvent *event)
{
    CFiscView::showEvent(event);
    OnInitialUpdate();
}

void CFiscViewCZ::resizeEvent(QResizeEvent *event)
{
    CFiscView::resizeEvent(event);
    const QWidget *frame = window();
    if (event->size().width() <= 0 || event->size().height() <= 0 || (frame && frame->isMinimized()))
        return;
    layoutBottom();
}

void CFiscViewCZ::layoutBottom()
{
    if (!m_progress || !m_read || !m_send || !m_statusBox || !m_top)
        return;
    const int w = width();
    const int h = height();
    const int m = m_progress->x();

    m_top->setGeometry(m, m, std::max(0, w - 2 * m), m_top->sizeHint().height());
    m_top->layout()->activate();

    const QSize button = m_read->size();
    const int buttonTop = h - m - button.height();
    m_read->move((w - 2 * button.width() - m) / 2, buttonTop);
    m_send->move(m_read->x() + m_read->width() + m, buttonTop);

    const int barHeight = m_progress->height();
    m_progress->setGeometry(m, buttonTop - m - barHeight, std::max(0, w - 2 * m), barHeight);

    const QGroupBox *unitBox = m_captions[FormCZ::PremisesUnitNo];
    const int statusTop = unitBox->mapTo(this, QPoint(0, unitBox->height())).y() + m;
    const int statusBottom = m_progress->y() - m;
    m_statusBox->setGeometry(m, statusTop, std::max(0, w - 2 * m), std::max(0, statusBottom - statusTop));
}
