#include "PasswordPrompt.h"

#include "TerminalLine.h"
#include "countries/CertificateTransfer.h"

using namespace Qt::Literals::StringLiterals;

namespace {

/** Reads one line from the terminal with echo off; false when there is no terminal. */
bool askWithoutEcho(QString *password, const QString &prompt = u"p12 password: "_s)
{
    return terminal::readLine(prompt, false, password) != terminal::Read::NoTerminal;
}

/** The value of variable, which is then removed from the environment; false when it is not set. */
bool takeFromEnvironment(const char *variable, QString *value)
{
    if (!qEnvironmentVariableIsSet(variable))
        return false;
    // as the system holds it (UTF-16 on Windows), not through a code page that may lack its letters
    *value = qEnvironmentVariable(variable);
    qunsetenv(variable);
    return true;
}

} // namespace

QString secretValue(const char *variable, const QString &prompt)
{
    QString value;
    if (variable && takeFromEnvironment(variable, &value))
        return value;
    if (terminal::inputIsTerminal() && askWithoutEcho(&value, prompt))
        return value;
    return QString();
}

QString p12Password(CertificateScheme scheme)
{
    QString password;
    if (takeFromEnvironment(P12PasswordVariable, &password))
        return password;
    if (terminal::inputIsTerminal() && askWithoutEcho(&password))
        return password;
    // Without either, the password the page's field starts with.
    return CertificateTransfer::defaultPassword(scheme);
}
