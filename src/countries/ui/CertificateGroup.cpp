/*
 * Builds the p12 group inside the page's form area and registers its controls with the page as
 * tooltip tools and as inputs the page locks and unlocks. Browse choices are remembered through
 * CertificateTransfer as soon as they are made, and pushControls shows the stored paths and
 * holder. Send only calls the page's transferCertificates, which in turn calls extractInto to fill
 * the record. The password is read only as a private copy, which is wiped after extraction, and
 * the key PEM is wiped on every path that reaches it.
 */
#include "CertificateGroup.h"

#include "app/ui/MessageBox.h"
#include "app/ui/ReadOnlyLook.h"
#include "countries/CertificateTransfer.h"
#include "countries/ui/CFormView.h"
#include "platform/Secret.h"
#include "records/EcrPassport.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;
using platform::privateCopy;
using platform::wipe;

CertificateGroup::CertificateGroup(CertificateScheme scheme, const Texts &texts, CFormView &page)
    : QGroupBox(texts.caption, page.formArea())
    , m_scheme(scheme)
    , m_page(page)
{
    CFiscView::setControlId(this, IdGroup);
    auto *grid = new QGridLayout(this);
    // An empty browse text gives both Browse buttons "..." as their caption.
    const QString browse = texts.browse.isEmpty() ? u"..."_s : texts.browse;

    m_p12Edit = new QLineEdit(this);
    m_p12Edit->setReadOnly(true);
    CFiscView::setControlId(m_p12Edit, IdP12Path);
    m_browseP12 = new QPushButton(browse, this);
    CFiscView::setControlId(m_browseP12, IdBrowseP12);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(PasswordMaxLength);
    CFiscView::setControlId(m_password, IdPassword);
    m_holderEdit = new QPlainTextEdit(this);
    m_holderEdit->setReadOnly(true);
    readonlylook::showFocus(m_holderEdit);
    // Caps the holder box at two password-edit heights so that a long holder text scrolls instead
    // of stretching the grid.
    m_holderEdit->setMaximumHeight(m_password->sizeHint().height() * 2);
    CFiscView::setControlId(m_holderEdit, IdHolder);
    m_send = new QPushButton(texts.send, this);
    CFiscView::setControlId(m_send, IdSend);

    grid->addWidget(m_p12Edit, 0, 0, 1, 2);
    grid->addWidget(m_browseP12, 0, 2);
    grid->addWidget(new QLabel(texts.passwordLabel, this), 1, 0);
    grid->addWidget(m_password, 1, 1, 1, 2);
    // Only the Czech scheme gets the server row, so m_serverEdit and m_browseServer stay null
    // otherwise; pushControls checks m_serverEdit for that reason.
    if (scheme == CertificateScheme::Czech) {
        auto *server = new QGroupBox(texts.serverCaption, this);
        CFiscView::setControlId(server, IdServerGroup);
        auto *row = new QHBoxLayout(server);
        m_serverEdit = new QLineEdit(server);
        m_serverEdit->setReadOnly(true);
        CFiscView::setControlId(m_serverEdit, IdServerPath);
        m_browseServer = new QPushButton(browse, server);
        CFiscView::setControlId(m_browseServer, IdBrowseServer);
        row->addWidget(m_serverEdit, 1);
        row->addWidget(m_browseServer);
        grid->addWidget(server, 2, 0, 1, 3);
        connect(m_browseServer, &QPushButton::clicked, this, &CertificateGroup::onBrowseServer);
        page.addTool(m_serverEdit, texts.serverTooltip);
        page.addInput(m_browseServer);
    }
    grid->addWidget(m_holderEdit, 3, 0, 1, 2);
    grid->addWidget(m_send, 3, 2);

    connect(m_browseP12, &QPushButton::clicked, this, &CertificateGroup::onBrowseP12);
    // The group does no extraction itself; the page takes its controls and clears first, then
    // calls back into extractInto.
    connect(m_send, &QPushButton::clicked, this, [this] { m_page.transferCertificates(*this); });

    page.addTool(m_password, texts.passwordTooltip);
    page.addTool(m_p12Edit, texts.p12Tooltip);
    page.addTool(m_send, texts.sendTooltip);
    page.addInput(m_browseP12);
    // The Slovenian page locks only its check box and four buttons; its password stays usable.
    if (scheme == CertificateScheme::Czech)
        page.addInput(m_password, InputLock::ReadOnly);
    page.addInput(m_send);
}

void CertificateGroup::loadPaths()
{
    m_p12Path = CertificateTransfer::lastP12Path();
    if (m_scheme == CertificateScheme::Czech)
        m_serverPath = CertificateTransfer::lastServerCertPath();
    // The local copy of the default password is wiped once the edit holds it.
    QString password = CertificateTransfer::defaultPassword(m_scheme);
    m_password->setText(password);
    wipe(password);
}

void CertificateGroup::pushControls()
{
    m_p12Edit->setText(m_p12Path);
    if (m_serverEdit)
        m_serverEdit->setText(m_serverPath);
    m_holderEdit->setPlainText(m_holder);
}

void CertificateGroup::onBrowseP12()
{
    // An empty result means the dialog was cancelled, so the stored path, the remembered path and
    // the edit all stay unchanged.
    const QString path =
        MessageBox::getOpenFileName(&m_page, QString(), m_p12Path, u"Archive file format Files: (*.p12)"_s);
    if (path.isEmpty())
        return;
    m_p12Path = path;
    CertificateTransfer::rememberP12Path(m_p12Path);
    m_p12Edit->setText(m_p12Path);
}

void CertificateGroup::onBrowseServer()
{
    const QString path = MessageBox::getOpenFileName(&m_page, QString(), m_serverPath,
                                                     u"Server Certificate Files: (*.pem);;All Files (*)"_s);
    if (path.isEmpty())
        return;
    m_serverPath = path;
    CertificateTransfer::rememberServerCertPath(m_serverPath);
    m_serverEdit->setText(m_serverPath);
}

bool CertificateGroup::extractInto(CEcrPassport &record, QString &statusText, const QString &expectedHolder)
{
    CertificateRequest request =
        CertificateTransfer::request(CFiscView::runningProgram(), m_scheme, m_p12Path, m_serverPath);
    request.expectedTaxNo = expectedHolder;
    // The copy is wiped right after extract, whatever the outcome.
    QString password = privateCopy(m_password->text());
    CertificateSet set = CertificateExtractor::extract(request, password);
    wipe(password);

    // A rejected input shows a box and returns before the holder or statusText is touched.
    if (set.inputRejected) {
        MessageBox::information(&m_page, QString(), set.message);
        return false;
    }
    // The holder is shown even when extraction then fails, so the user can see whom the
    // certificate names.
    m_holder = set.HolderId;
    m_holderEdit->setPlainText(m_holder);
    if (!set.ok) {
        // The key PEM is wiped on failure here, and on success only after storeInRecord has used
        // it.
        wipe(set.KeyPem);
        statusText = set.message;
        return false;
    }
    CertificateTransfer::storeInRecord(set, record);
    wipe(set.KeyPem);
    return true;
}
