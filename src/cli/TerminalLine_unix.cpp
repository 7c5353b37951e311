#include "TerminalLine.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace terminal {

Read readLine(const QByteArray &prompt, bool echo, QByteArray *line)
{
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
        silent.c_lflag &= ~tcflag_t(ECHO);
        silent.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &silent);
    }
    [[maybe_unused]] const ssize_t w = ::write(fd, prompt.constData(), size_t(prompt.size()));

    line->clear();
    bool ended = false;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n != 1) {
            ended = true;
            break;
        }
        if (c == '\n')
            break;
        line->append(c);
    }
    c = 0;
    if (!echo)
        ::tcsetattr(fd, TCSAFLUSH, &saved);
    ::close(fd);
    return ended ? Read::Ended : Read::Line;
}

} // namespace terminal
