#pragma once

#include <QString>

namespace platform {

/**
 * Whether this user may open a serial port's device node and, when not, what
 * would let it: on Linux serial devices belong to a group (usually "dialout")
 * whose members may open them, and a new membership counts only from the next
 * login on. Looked at without opening the port, so listing ports never
 * toggles a device's modem lines.
 */
struct PortAccess
{
    enum class State { Missing, Allowed, Denied };

    State state = State::Missing;
    QString path;               ///< the device node looked at
    QString user;               ///< this process's user name
    QString owner;              ///< name of the node's owner
    QString group;              ///< name of the group owning the node
    unsigned mode = 0;          ///< permission bits of the node
    bool groupMayOpen = false;  ///< the owning group may read and write the node
    bool listedInGroup = false; ///< the group database makes the user a member of that group
    bool groupActive = false;   ///< this process already carries that group
};

/** Looks at path ("COMn" is looked up among the present ports) for this process's effective user. */
PortAccess portAccess(const QString &path);

/** The message for a port that exists but may not be opened, with what to do; empty otherwise. */
QString portAccessMessage(const PortAccess &access);

/** portAccessMessage(portAccess(path)). */
QString portAccessProblem(const QString &path);

/** The message for a port that another program holds, naming it and the system's reason. */
QString portInUseMessage(const QString &path, const QString &reason);

/**
 * The message for a port this user may open that another program holds
 * (exclusive use, a lock); empty otherwise. Opens the port to find out.
 */
QString portInUseProblem(const QString &path);

} // namespace platform
