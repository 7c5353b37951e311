#include "TerminalLine.h"

#include <QString>

#include <algorithm>

#include <windows.h>

namespace terminal {

Read readLine(const QByteArray &prompt, bool echo, QByteArray *line)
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
    const std::wstring question = QString::fromLocal8Bit(prompt).toStdWString();
    if (out != INVALID_HANDLE_VALUE)
        ::WriteConsoleW(out, question.c_str(), DWORD(question.size()), nullptr, nullptr);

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
    QString text = QString::fromStdWString(typed);
    *line = text.toLocal8Bit();
    text.fill(u'\0');
    std::fill(typed.begin(), typed.end(), L'\0');
    if (out != INVALID_HANDLE_VALUE)
        ::CloseHandle(out);
    ::CloseHandle(in);
    return ended ? Read::Ended : Read::Line;
}

} // namespace terminal
