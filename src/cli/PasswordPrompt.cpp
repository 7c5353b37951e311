#include "PasswordPrompt.h"

#include "TerminalLine.h"
#include "countries/CertificateTransfer.h"

#include <QByteArray>

#include <unistd.h>

namespace {

void wipeBytes(QByteArray &bytes)
{
    bytes.fill('\0');
    bytes.clear();
}

/** Reads one line from the terminal with echo off; false when there is no terminal. */
bool askWithoutEcho(QString *password, const char *prompt = "p12 password: ")
{
    QByteArray line;
    const bool read = terminal::readLine(prompt, false, &line) != terminal::Read::NoTerminal;
    *password = QString::fromLocal8Bit(line);
    wipeBytes(line);
    return read;
}

} // namespace

/** The value of variable, which is then removed from the environment; false when it is not set. */
bool takeFromEnvironment(const char *variable, QString *value)
{
    if (!qEnvironmentVariableIsSet(variable))
        return false;
    QByteArray bytes = qgetenv(variable);
    *value = QString::fromLocal8Bit(bytes);
    wipeBytes(bytes);
    qunsetenv(variable);
    return true;
}

QString secretValue(const char *variable, const QString &prompt)
{
    QString value;
    if (variable && takeFromEnvironment(variable, &value))
        return value;
    QByteArray question = prompt.toLocal8Bit();
    if (::isatty(STDIN_FILENO) && askWithoutEcho(&value, question.constData()))
        return value;
    return QString();
}

QString p12Password(CertificateScheme scheme)
{
    QString password;
    if (takeFromEnvironment(P12PasswordVariable, &password))
        return password;
    if (::isatty(STDIN_FILENO) && askWithoutEcho(&password))
        return password;
    // Without either, the password the page's field starts with.
    return CertificateTransfer::defaultPassword(scheme);
}
