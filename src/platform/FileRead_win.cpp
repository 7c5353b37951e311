#include "platform/FileRead.h"
#include "platform/FileReadParts.h"
#include "platform/FileReplace.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace platform::fileread {

Outcome read(const QString &path, Links links, qint64 maxBytes)
{
    Outcome out;
    // A link planted in the user's own folders is refused by its kind; Windows has no O_NOFOLLOW.
    if (links == Links::Refuse && QFileInfo(path).isSymLink()) {
        out.kind = Outcome::Kind::OpenFailed;
        out.reason = QStringLiteral("a symbolic link");
        return out;
    }
    // The wide call: a path outside the ANSI code page opens as it is. Binary: bytes as they are.
    const int fd = ::_wopen(reinterpret_cast<const wchar_t *>(path.utf16()), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        out.kind = Outcome::Kind::OpenFailed;
        out.reason = QString::fromLocal8Bit(std::strerror(errno));
        return out;
    }
    struct _stat64 st = {};
    if (::_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        ::_close(fd);
        out.kind = Outcome::Kind::NotRegular;
        out.reason = filereplace::kindOfSpecialFile(st.st_mode);
        return out;
    }
    if (st.st_size > maxBytes) {
        ::_close(fd);
        out.kind = Outcome::Kind::TooLarge;
        return out;
    }
    if (!readOpened(fd, maxBytes, out))
        ::_close(fd);
    return out;
}

} // namespace platform::fileread
