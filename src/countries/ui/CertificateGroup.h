#pragma once

#include "ssl/CertificateExtractor.h"

#include <QGroupBox>

class CEcrPassport;
class CFormView;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

/**
 * The p12 group of the pages that store certificates in the device: the p12
 * file with its Browse button, the password, for the Czech scheme the server
 * certificate file, the holder text and the "Send to ECR" button that starts
 * the page's certificate transfer. Remembers the chosen paths at once; the
 * password never leaves the edit except as a private copy that is wiped.
 */
class CertificateGroup : public QGroupBox
{
    Q_OBJECT
public:
    /** The page's own texts of the group. */
    struct Texts
    {
        QString caption;       ///< "p12 soubor" / "p12 file"
        QString passwordLabel; ///< "Heslo" / "Geslo / Password"
        QString send;          ///< the transfer button
        QString serverCaption; ///< the server certificate group (Czech scheme)
        QString browse;        ///< the Browse buttons; empty: "..."
        QString p12Tooltip;
        QString passwordTooltip;
        QString serverTooltip;
        QString sendTooltip;
    };
    /** Control numbers of the group. */
    enum ControlId {
        IdBrowseP12 = 1034,
        IdBrowseServer = 1035,
        IdP12Path = 1045,
        IdServerPath = 1046,
        IdGroup = 1265,
        IdServerGroup = 1266,
        IdSend = 1318,
        IdPassword = 1355,
        IdHolder = 1356,
    };
    static constexpr int PasswordMaxLength = 100;

    CertificateGroup(CertificateScheme scheme, const Texts &texts, CFormView &page);

    CertificateScheme scheme() const { return m_scheme; }
    /** Loads the remembered paths and the starting password (the Czech scheme's configured default). */
    void loadPaths();
    /** Shows paths and holder. */
    void pushControls();
    /** Enables or disables the group's inputs (the password edit becomes read-only). */
    void enableInputs(bool enable);

    void onBrowseP12();
    void onBrowseServer();

    /**
     * Extracts the certificates into the record and marks them to be sent. An
     * input check shows its information box; another failure leaves its text
     * in statusText. The holder is shown in every case. True when they are in.
     * expectedHolder: the page's value a Czech certificate must be issued to
     * (its DIČ); empty: not compared.
     */
    bool extractInto(CEcrPassport &record, QString &statusText, const QString &expectedHolder = QString());

    QString p12Path() const { return m_p12Path; }
    QString serverPath() const { return m_serverPath; }
    QString holderName() const { return m_holder; }

private:
    CertificateScheme m_scheme;
    CFormView &m_page;
    QLineEdit *m_p12Edit = nullptr;
    QLineEdit *m_serverEdit = nullptr;
    QLineEdit *m_password = nullptr;
    QPlainTextEdit *m_holderEdit = nullptr;
    QPushButton *m_browseP12 = nullptr;
    QPushButton *m_browseServer = nullptr;
    QPushButton *m_send = nullptr;
    QString m_p12Path;
    QString m_serverPath;
    QString m_holder;
};
