#include "PasswordPrompt.h"

#include "TerminalLine.h"
#include "ssl/CertificateExtractor.h"

#include <QByteArray>

#include <unistd.h>

namespace {

void wipeBytes(QByteArray &bytes)
{
    bytes.fill('\0');
    bytes.clear();
}

/** Reads one line from the terminal with echo off; false when there is no terminal. */
bool askWithoutEcho(QString *password)
{
    QByteArray line;
    const bool read = terminal::readLine("p12 password: ", false, &line) != terminal::Read::NoTerminal;
    *password = QString::fromLocal8Bit(line);
    wipeBytes(line);
    return read;
}

} // namespace

QString p12Password()
{
    if (qEnvironmentVariableIsSet(P12PasswordVariable)) {
        QByteArray value = qgetenv(P12PasswordVariable);
        QString password = QString::fromLocal8Bit(value);
        wipeBytes(value);
        qunsetenv(P12PasswordVariable);
        return password;
    }
    QString password;
    if (::isatty(STDIN_FILENO) && askWithoutEcho(&password))
        return password;
    return CertificateExtractor::defaultPassword();
}
