/*
 * On Linux, checks whether the effective user may open a serial device node without opening it.
 * When not, it gathers the owner, group, mode and group memberships that portAccessMessage turns
 * into advice. portInUseProblem does open the node, without blocking, and reports another holder
 * through EBUSY or a held flock lock.
 */
#include "platform/PortAccess.h"

#include "platform/PortEnumerator.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

constexpr size_t NameBufferSize = 16384;

QString userName(uid_t uid)
{
    std::vector<char> buffer(NameBufferSize);
    passwd entry{};
    passwd *found = nullptr;
    // A failed or missing lookup gives the id as a number, so the messages have a name to show.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

QString groupName(gid_t gid)
{
    std::vector<char> buffer(NameBufferSize);
    group entry{};
    group *found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

/** Whether the group database makes the effective user a member of gid (primary group included). */
bool listedIn(gid_t gid)
{
    std::vector<char> buffer(NameBufferSize);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // getgrouplist returns -1 and raises count when the list is too short. A count no larger than
    // the list would fail the same way again, so it gives false. Only the first count entries are
    // searched.
    while (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        if (count <= int(groups.size()))
            return false;
        groups.resize(size_t(count));
    }
    return std::find(groups.begin(), groups.begin() + count, gid) != groups.begin() + count;
}

/** Whether this process carries gid as its effective or a supplementary group. */
bool carries(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    // Asked first for the count, then for the list. Only the entries the second call filled are
    // searched.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

/** "rw-rw----" */
QString rightsText(unsigned mode)
{
    QString text;
    // Shifts 6, 3 and 0 give the owner, group and other triples, so 0660 gives "rw-rw----". Set-id
    // and sticky bits are not shown.
    for (int shift = 6; shift >= 0; shift -= 3) {
        text += (mode >> shift) & 4 ? u'r' : u'-';
        text += (mode >> shift) & 2 ? u'w' : u'-';
        text += (mode >> shift) & 1 ? u'x' : u'-';
    }
    return text;
}

} // namespace

PortAccess portAccess(const QString &path)
{
    PortAccess access;
    access.path = resolvePortPath(path);
    // An empty resolvePortPath result, or a node stat cannot reach, leaves the state Missing.
    if (access.path.isEmpty())
        return access;
    const QByteArray node = QFile::encodeName(access.path);
    struct stat info
    {
    };
    if (::stat(node.constData(), &info) != 0)
        return access;
    // The effective ids decide, as they do for open().
    if (::faccessat(AT_FDCWD, node.constData(), R_OK | W_OK, AT_EACCESS) == 0) {
        access.state = PortAccess::State::Allowed;
        return access;
    }
    // Only refusals of access make the state Denied. Any other error leaves it Missing, with path
    // already set.
    if (errno != EACCES && errno != EPERM && errno != EROFS)
        return access;
    access.state = PortAccess::State::Denied;
    access.user = userName(::geteuid());
    access.owner = userName(info.st_uid);
    access.group = groupName(info.st_gid);
    access.mode = info.st_mode & 07777;
    // The group counts only with both read and write bits set, so 0640 gives false.
    access.groupMayOpen = (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    access.listedInGroup = listedIn(info.st_gid);
    access.groupActive = carries(info.st_gid);
    return access;
}

QString portAccessMessage(const PortAccess &access)
{
    if (access.state != PortAccess::State::Denied)
        return {};
    const QString denied = u"This user may not open the serial port %1 (permission denied)."_s.arg(access.path);
    // Checked in order: user not listed in a group that may open the port, then listed but the
    // process lacks the group. Everything else, including a group without both rights, gets the
    // general advice.
    if (access.groupMayOpen && !access.listedInGroup) {
        return denied
               + u" The port belongs to the group \"%1\": add the user \"%2\" to that group, for example with "
                 u"\"sudo usermod -aG %1 %2\", then log out and log in again."_s.arg(access.group, access.user);
    }
    if (access.groupMayOpen && !access.groupActive) {
        return denied
               + u" The user \"%2\" is a member of the group \"%1\" that owns the port, but this login started "
                 u"before the membership: log out and log in again."_s.arg(access.group, access.user);
    }
    return denied
           + u" Its rights (%2, owner \"%1\", group \"%3\") do not let this user open it. Ask the "
             u"administrator to give the port to a group such as \"dialout\" with read and write rights, add the "
             u"user \"%4\" to that group, then log out and log in again."_s.arg(access.owner, rightsText(access.mode),
                                                                                access.group, access.user);
}

QString portAccessProblem(const QString &path)
{
    return portAccessMessage(portAccess(path));
}

QString portInUseMessage(const QString &path, const QString &reason)
{
    return u"The serial port %1 is in use by another program (%2)."_s.arg(path, reason);
}

QString portInUseProblem(const QString &path)
{
    const QString node = resolvePortPath(path);
    if (node.isEmpty())
        return {};
    // O_NONBLOCK keeps the open from waiting for the carrier, and O_NOCTTY keeps the port from
    // becoming the controlling terminal. Only EBUSY counts as in use; other open errors give no
    // message.
    const int fd = ::open(QFile::encodeName(node).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return error == EBUSY ? portInUseMessage(node, QString::fromLocal8Bit(std::strerror(error))) : QString();
    }
    QString message;
    // A lock held through another open file makes flock fail with EWOULDBLOCK. A lock taken here
    // is released by the close.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        message = portInUseMessage(node, u"it holds the port's lock"_s);
    ::close(fd);
    return message;
}

} // namespace platform
