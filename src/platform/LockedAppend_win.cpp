#include "platform/LockedAppend.h"
#include "platform/LongPath_win.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <windows.h>

namespace platform {

namespace {

constexpr int LockRetryMs = 5;

/** Exclusive lock on the whole file, retried for a short bounded time. */
bool lockFile(HANDLE h, OVERLAPPED &range, int waitMs)
{
    QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &range))
            return true;
        if (::GetLastError() != ERROR_LOCK_VIOLATION || deadline.hasExpired())
            return false;
        QThread::msleep(LockRetryMs);
    }
}

} // namespace

bool appendLocked(const QString &file, const QByteArray &bytes, int waitMs)
{
    const std::wstring path = longNativePath(file);
    // Other instances may open it too; the lock keeps their lines apart from ours.
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    OVERLAPPED range{};
    if (!lockFile(h, range, waitMs)) {
        ::CloseHandle(h);
        return false;
    }
    LARGE_INTEGER before{};
    const bool measured = ::GetFileSizeEx(h, &before);
    bool written = measured && ::SetFilePointerEx(h, before, nullptr, FILE_BEGIN);
    qsizetype done = 0;
    while (written && done < bytes.size()) {
        DWORD n = 0;
        written = ::WriteFile(h, bytes.constData() + done, DWORD(bytes.size() - done), &n, nullptr) && n > 0;
        done += n;
    }
    written = written && ::FlushFileBuffers(h);
    // A full disk may take half a line: cut the file back to the lines it had.
    if (!written && measured && ::SetFilePointerEx(h, before, nullptr, FILE_BEGIN))
        ::SetEndOfFile(h);
    ::UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &range);
    ::CloseHandle(h);
    return written;
}

} // namespace platform
