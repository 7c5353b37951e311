#pragma once

#include "cli/CliOptions.h"
#include "countries/CountryForm.h"

#include <QJsonObject>
#include <QString>

class OperationStarter;
class TerminalHost;

/** Exit statuses of kassonic-cli. */
enum CliExit { ExitOk = 0, ExitFailed = 1, ExitCannotRun = 2 };

/**
 * The device commands of the command line, each run as the page runs its
 * button: read, fiscalise (template, --set, checks, send) and the
 * certificate transfer. Prints the result text and the page's fields, or
 * one JSON object, and returns the exit status.
 */
class DeviceCommand
{
public:
    DeviceCommand(const CliOptions &options, CountryForm &form);

    int read();
    int fiscalise();
    int sendCertificates();

    /** Applies KEY=VALUE as the page's edits and controls take it; the reason when refused (with the keys). */
    static QString applyAssignment(CountryForm &form, const QString &key, const QString &value);

private:
    /** Template, --set, --operation and --choice applied to the form, then the secrets; the refusal, or empty. */
    QString prepareForm();
    /** Secret fields the template left empty, from their environment variable or a prompt; the refusal, or empty. */
    QString takeSecrets();
    int fiscaliseForm();
    int run(bool fiscalise, const QString &holder = QString());
    /** Starts one operation and waits for its end; ExitOk when it ran, else why it could not start. */
    int operate(OperationStarter &starter, TerminalHost &host, bool fiscalise);
    /** Starts one operation; ExitOk when it runs, else why it could not start (stderr, status 2). */
    int start(OperationStarter &starter, TerminalHost &host, bool fiscalise);
    /** Waits for the running operation's end, at most limitMs when positive; true when it has ended. */
    bool awaitEnd(OperationStarter &starter, TerminalHost &host, int limitMs = 0);
    /** The page's send flow up to the start of the fiscalisation; ExitOk when it started, else the status. */
    int sendFlow(OperationStarter &starter, TerminalHost &host);
    /** Prints the result text and the fields (or the JSON object); the exit status of the operation. */
    int report(const OperationStarter &starter, const TerminalHost &host, const QString &holder);
    /** The page's message for a command that could not run: stderr, status 2. */
    int cannotRun(const QString &message) const;

    const CliOptions &m_options;
    CountryForm &m_form;
    CertificateSet m_pending;   ///< the certificates of a transfer until they are in the record
    QJsonObject m_confirmation; ///< what the confirmation showed, for --json
};

/** A text written to stdout as UTF-8. */
void printOut(const QString &text);
/** Why a write to stdout failed in this run (a full disk, a closed pipe); empty when none did. */
QString outputFailure();
/** A text written to stderr as UTF-8 with the program's name before it. */
void printError(const QString &text);
