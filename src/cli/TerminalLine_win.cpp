#include "TerminalLine.h"

#include "platform/SystemError.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <windows.h>

namespace terminal {

namespace {

HANDLE handleOf(Stream stream)
{
    return ::GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

/** A console handle, not a file, a pipe or the NUL device (which the C library counts as a tty). */
bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

/** Writes UTF-16 text to a console, whatever its code page; false with the reason when it fails. */
bool writeConsole(HANDLE console, const QString &text, QString *error)
{
    const auto *at = reinterpret_cast<const wchar_t *>(text.utf16());
    qsizetype left = text.size();
    while (left > 0) {
        qsizetype chunk = std::min<qsizetype>(left, 4096);
        // a surrogate pair stays in one call
        if (chunk < left && QChar::isHighSurrogate(char16_t(at[chunk - 1])))
            --chunk;
        DWORD written = 0;
        if (!::WriteConsoleW(console, at, DWORD(chunk), &written, nullptr) || written == 0) {
            if (error)
                *error = platform::systemErrorText(::GetLastError());
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

} // namespace

bool inputIsTerminal()
{
    return isConsole(::GetStdHandle(STD_INPUT_HANDLE));
}

bool isTerminal(Stream stream)
{
    return isConsole(handleOf(stream));
}

bool write(Stream stream, const QString &text, QString *error)
{
    const HANDLE handle = handleOf(stream);
    if (!isConsole(handle)) // a file or a pipe: UTF-8, as the program's other files are
        return writeUtf8(stream, text, error);
    std::fflush(stream == Stream::Out ? stdout : stderr); // nothing written through the C library comes after this
    return writeConsole(handle, text, error);
}

QString eraseLine(Stream stream)
{
    // Plain carriage returns and blanks: every console shows them, escape sequences only some.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    int width = 80;
    if (::GetConsoleScreenBufferInfo(handleOf(stream), &info) && info.dwSize.X > 1)
        width = info.dwSize.X;
    return u'\r' + QString(width - 1, u' ') + u'\r';
}

QString inputText(const QByteArray &bytes)
{
    if (bytes.isEmpty() || !inputIsTerminal())
        return QString::fromUtf8(bytes);
    // what a console hands to a byte read is in its input code page
    const UINT codePage = ::GetConsoleCP();
    const int size = ::MultiByteToWideChar(codePage, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    std::wstring wide(size_t(std::max(size, 0)), L'\0');
    if (size > 0)
        ::MultiByteToWideChar(codePage, 0, bytes.constData(), int(bytes.size()), wide.data(), size);
    return QString::fromStdWString(wide);
}

Read readLine(const QString &prompt, bool echo, QString *line)
{
    // The console itself, as /dev/tty is on Linux: not redirected input or output.
    HANDLE in = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return Read::NoTerminal;
    DWORD saved = 0;
    if (!::GetConsoleMode(in, &saved)) {
        ::CloseHandle(in);
        return Read::NoTerminal;
    }
    HANDLE out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    DWORD mode = saved | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT;
    mode = echo ? mode | ENABLE_ECHO_INPUT : mode & ~DWORD(ENABLE_ECHO_INPUT);
    ::SetConsoleMode(in, mode);
    if (out != INVALID_HANDLE_VALUE)
        writeConsole(out, prompt, nullptr);

    std::wstring typed;
    bool ended = false;
    for (;;) {
        wchar_t c = 0;
        DWORD n = 0;
        if (!::ReadConsoleW(in, &c, 1, &n, nullptr) || n != 1 || c == 26 /* Ctrl+Z */) {
            ended = true;
            break;
        }
        if (c == L'\n')
            break;
        if (c != L'\r')
            typed.push_back(c);
    }
    if (!echo && out != INVALID_HANDLE_VALUE)
        ::WriteConsoleW(out, L"\r\n", 2, nullptr, nullptr);
    ::SetConsoleMode(in, saved);
    *line = QString::fromStdWString(typed);
    std::fill(typed.begin(), typed.end(), L'\0');
    if (out != INVALID_HANDLE_VALUE)
        ::CloseHandle(out);
    ::CloseHandle(in);
    return ended ? Read::Ended : Read::Line;
}

} // namespace terminal
