#pragma once

// Standard input and output of an in-process command-line test: input from a
// text (or nothing), output caught in a file, each for the life of an object.

#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

/** While it lives, standard input reads text (a pipe) or nothing (/dev/null); never the terminal. */
class StandardInput
{
public:
    explicit StandardInput(const QByteArray &text = {})
    {
        m_saved = ::dup(STDIN_FILENO);
        int fds[2] = {-1, -1};
        if (text.isNull() || ::pipe(fds) != 0) {
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, STDIN_FILENO);
            ::close(null);
            return;
        }
        [[maybe_unused]] const ssize_t n = ::write(fds[1], text.constData(), size_t(text.size()));
        ::close(fds[1]);
        ::dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
    }
    ~StandardInput()
    {
        ::dup2(m_saved, STDIN_FILENO);
        ::close(m_saved);
    }
    StandardInput(const StandardInput &) = delete;
    StandardInput &operator=(const StandardInput &) = delete;

private:
    int m_saved = -1;
};

/** While it lives, what is written to standard output (fd) goes to a file; text() reads it. */
class StandardOutput
{
public:
    explicit StandardOutput(int fd = STDOUT_FILENO) : m_fd(fd)
    {
        std::fflush(nullptr);
        m_saved = ::dup(m_fd);
        if (m_file.open())
            ::dup2(m_file.handle(), m_fd);
    }
    ~StandardOutput() { restore(); }
    StandardOutput(const StandardOutput &) = delete;
    StandardOutput &operator=(const StandardOutput &) = delete;

    /** Everything written so far, as UTF-8 text. */
    QString text()
    {
        std::fflush(nullptr);
        QFile read(m_file.fileName());
        return read.open(QIODevice::ReadOnly) ? QString::fromUtf8(read.readAll()) : QString();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(nullptr);
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        m_saved = -1;
    }

    int m_fd;
    int m_saved = -1;
    QTemporaryFile m_file;
};

} // namespace testsupport
