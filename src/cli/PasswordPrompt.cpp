#include "PasswordPrompt.h"

#include "ssl/CertificateExtractor.h"

#include <QByteArray>

#include <cstdio>
#include <fcntl.h>
#include <termios.h>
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
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    termios saved{};
    const bool haveTerminal = ::tcgetattr(fd, &saved) == 0;
    if (!haveTerminal) {
        ::close(fd);
        return false;
    }
    termios silent = saved;
    silent.c_lflag &= ~tcflag_t(ECHO);
    silent.c_lflag |= ECHONL;
    ::tcsetattr(fd, TCSAFLUSH, &silent);
    static const char prompt[] = "p12 password: ";
    [[maybe_unused]] const ssize_t w = ::write(fd, prompt, sizeof prompt - 1);

    QByteArray line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line.append(c);
    c = 0;
    ::tcsetattr(fd, TCSAFLUSH, &saved);
    ::close(fd);
    *password = QString::fromLocal8Bit(line);
    wipeBytes(line);
    return true;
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
