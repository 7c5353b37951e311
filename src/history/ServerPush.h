#pragma once

#include "platform/Config.h"

#include <QString>

#include <atomic>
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
     * error (the setting named, no value of it echoed but a port) for a
     * password or passfile, which have no place in the settings file (libpq
     * finds it in ~/.pgpass or PGPASSFILE), an unknown keyword, a URI, or a
     * value holding the driver's option separator or quotes.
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

/**
 * Pushes now, on this thread, in batches that commit one by one (a row counts
 * as shared once the server has confirmed it holds it); stops between two
 * batches once stop is set.
 */
PushResult push(const QString &dataFolder, const ServerSettings &server, const std::atomic<bool> *stop = nullptr);
/**
 * When a server is set, pushes on a thread of its own (after an operation, at
 * start) and keeps how it ended (HistoryStore::lastPush); returns at once.
 */
void afterOperation(const QString &dataFolder, const config::Place &place);
/** Asks a background push to end after its batch under way (the program is ending). */
void stopBackground();
/** The program ends without waiting longer for a background push: stops it and keeps that it did not end. */
void abandonBackground();
/** Waits up to ms for a background push; true when none is running. */
bool waitIdle(int ms);

} // namespace ServerPush

} // namespace history
