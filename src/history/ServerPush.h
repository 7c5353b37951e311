#pragma once

#include "platform/Config.h"

#include <QString>

#include <optional>

namespace history {

/** Where the team's PostgreSQL server is: libpq's keywords, without a password. */
struct ServerSettings
{
    QString host; ///< a name, an address or a socket folder
    int port = 5432;
    QString database;
    QString user;
    QString sslMode;

    /**
     * "host=H port=P dbname=D user=U [sslmode=M]"; nothing with the reason in
     * error for an unknown keyword or a password, which has no place in the
     * settings file (libpq finds it in ~/.pgpass or PGPASSFILE).
     */
    static std::optional<ServerSettings> parse(const QString &text, QString *error);
    /** The stored setting; nothing (and an empty error) when none is set. */
    static std::optional<ServerSettings> stored(const config::Place &place, QString *error);
};

/** How a push went. */
struct PushResult
{
    bool ok = false;
    int pushed = 0;      ///< local rows now marked as on the server
    int newOnServer = 0; ///< of them, rows the server did not have yet
    QString error;
};

/**
 * Shares the local history with the team: every row not yet on the server
 * is inserted there by its id (a row the server has already is skipped, so a
 * push repeated after a failure doubles nothing), then marked locally.
 */
namespace ServerPush {

/** Time to wait for a server before giving up on this push. */
inline constexpr int ConnectTimeoutSeconds = 3;

/** Pushes now, on this thread. */
PushResult push(const QString &dataFolder, const ServerSettings &server);
/** When a server is set, pushes on a thread of its own (after an operation, at start); returns at once. */
void afterOperation(const QString &dataFolder, const config::Place &place);
/** Waits up to ms for a background push; true when none is running. */
bool waitIdle(int ms);

} // namespace ServerPush

} // namespace history
