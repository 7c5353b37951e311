/*
 * Replaces a file on Windows in one step: replace creates a new file beside the target, writes and
 * flushes the bytes, closes it, then moves it over the target with one MoveFileExW call. On any
 * failure it deletes that file again. writeAll feeds WriteFile piece by piece, and processRuns
 * tells whether a process id still names a live process.
 */
#include "platform/FileReplace.h"
#include "platform/FileReplaceParts.h"
#include "platform/LongPath_win.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace platform::filereplace {

namespace {

std::wstring native(const QString &path)
{
    return longNativePath(path);
}

bool writeAll(HANDLE file, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        // Pieces of at most 1 MiB (1 << 20) keep each count within a DWORD, so 2.5 MiB goes out as
        // 1 MiB, 1 MiB and 0.5 MiB.
        const DWORD want = DWORD(std::min<qsizetype>(bytes.size() - done, 1 << 20));
        if (!::WriteFile(file, bytes.data() + done, want, &written, nullptr))
            return false;
        // A call that succeeds but writes nothing would loop for ever, so it counts as
        // ERROR_WRITE_FAULT.
        if (written == 0) {
            ::SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        done += written;
    }
    return true;
}

} // namespace

qint64 thisProcess()
{
    return qint64(::GetCurrentProcessId());
}

// A process this user may not look at counts as running.
bool processRuns(qint64 pid)
{
    // Only ERROR_INVALID_PARAMETER from OpenProcess means no such process. A zero-timeout wait
    // that times out means the process has not ended.
    HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return ::GetLastError() != ERROR_INVALID_PARAMETER;
    const bool runs = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return runs;
}

QString kindOfSpecialFile(unsigned)
{
    return QStringLiteral("not a regular file");
}

Outcome replace(const QString &path, QByteArrayView bytes, Links links, Access)
{
    Outcome outcome;
    outcome.path = path;
    if (path.isEmpty()) {
        outcome.error = ERROR_FILE_NOT_FOUND;
        outcome.createFailed = true;
        return outcome;
    }
    const QString target = targetOf(path, links);
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    removeStrays(target);

    HANDLE file = INVALID_HANDLE_VALUE;
    std::wstring temporary;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = native(folder + u'/' + temporaryName(info.fileName(), thisProcess()));
        // CREATE_NEW never opens an existing file or follows a planted link's name.
        file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // A taken name is retried with another temporaryName call. Any other error, or a 17th
        // taken name (attempt 16), ends with createFailed set.
        if (file == INVALID_HANDLE_VALUE && (::GetLastError() != ERROR_FILE_EXISTS || attempt >= 16)) {
            outcome.error = int(::GetLastError());
            outcome.createFailed = true;
            return outcome;
        }
    }

    bool done = writeAll(file, bytes) && ::FlushFileBuffers(file);
    // The error is read before CloseHandle can change the last error. A failed close counts only
    // when the writing succeeded, so the first error is kept.
    DWORD error = done ? 0 : ::GetLastError();
    if (!::CloseHandle(file) && done) {
        done = false;
        error = ::GetLastError();
    }
    // One move replaces the old file; the write-through flag returns only once it is on disk.
    if (done
        && !::MoveFileExW(temporary.c_str(), native(target).c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        done = false;
        error = ::GetLastError();
    }
    if (!done) {
        ::DeleteFileW(temporary.c_str());
        // A failure that left no code still reports a nonzero one.
        outcome.error = error ? int(error) : int(ERROR_WRITE_FAULT);
        return outcome;
    }
    return outcome;
}

} // namespace platform::filereplace
