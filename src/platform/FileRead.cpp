#include "platform/FileReadParts.h"

#include <QFile>

namespace platform::fileread {

bool readOpened(int fd, qint64 maxBytes, Outcome &out)
{
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        out.kind = Outcome::Kind::OpenFailed;
        out.reason = file.errorString();
        return false;
    }
    // The file may grow between the size check and the read: never more than the limit.
    out.bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        out.kind = Outcome::Kind::ReadFailed;
        out.reason = file.errorString();
        out.bytes.clear();
    } else if (out.bytes.size() > maxBytes) {
        out.kind = Outcome::Kind::TooLarge;
        out.bytes.clear();
    }
    return true;
}

} // namespace platform::fileread
