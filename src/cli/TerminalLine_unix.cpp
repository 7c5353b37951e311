/*
 * Implements the terminal functions on POSIX. It tests for terminals with isatty, writes output as
 * UTF-8, and erases the progress line with a carriage return and the ANSI erase-to-end-of-line
 * sequence. Prompts are read from /dev/tty, so they work while stdin or stdout is redirected.
 */
#include "TerminalLine.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace terminal {

bool inputIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

bool isTerminal(Stream stream)
{
    return ::isatty(stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

bool write(Stream stream, const QString &text, QString *error)
{
    return writeUtf8(stream, text, error);
}

QString eraseLine(Stream)
{
    return QStringLiteral("\r\x1b[K");
}

QString inputText(const QByteArray &bytes)
{
    return QString::fromLocal8Bit(bytes);
}

Read readLine(const QString &prompt, bool echo, QString *line)
{
    // /dev/tty is the controlling terminal, and opening it fails when there is none. O_NOCTTY
    // keeps the open from acquiring one.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Read::NoTerminal;
    termios saved{};
    if (::tcgetattr(fd, &saved) != 0) {
        ::close(fd);
        return Read::NoTerminal;
    }
    if (!echo) {
        termios silent = saved;
        // Clearing ECHO hides typed characters, while ECHONL still echoes Enter so the cursor
        // moves on. TCSAFLUSH drops input typed before the prompt.
        silent.c_lflag &= ~tcflag_t(ECHO);
        silent.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &silent);
    }
    const QByteArray question = prompt.toLocal8Bit();
    [[maybe_unused]] const ssize_t w = ::write(fd, question.constData(), size_t(question.size()));

    QByteArray typed;
    bool ended = false;
    char c = 0;
    for (;;) {
        // A read of 0 (end of input) or -1 stops the loop with Ended; bytes typed so far are still
        // returned.
        const ssize_t n = ::read(fd, &c, 1);
        if (n != 1) {
            ended = true;
            break;
        }
        if (c == '\n')
            break;
        typed.append(c);
    }
    c = 0;
    if (!echo)
        ::tcsetattr(fd, TCSAFLUSH, &saved);
    ::close(fd);
    *line = QString::fromLocal8Bit(typed);
    // The typed bytes are overwritten after conversion so a password does not stay in this buffer.
    typed.fill('\0');
    return ended ? Read::Ended : Read::Line;
}

} // namespace terminal
