#pragma once

#include "app/ProgramContext.h"

#include <QString>
#include <QStringList>

#include <optional>

class DeviceFinder;
struct FinderPort;

/**
 * kassonic-cli find [--json] [--port=PATH]... [--select]: probes the given
 * ports (every listed port when none is given) at once and prints each port
 * as its probe ends, a device as soon as it answers; with one device found,
 * --select stores its port as the port choice.
 */
class FindCommand
{
public:
    /** find's own arguments after the command; json and port as given before it. */
    static std::optional<FindCommand> parse(const QStringList &args, bool json, const QString &port, QString *error);

    /** Runs the search to its end (SIGINT and SIGTERM stop it); returns the exit status. */
    int run(const ProgramContext &program) const;

private:
    QString line(const FinderPort &port) const;

    bool m_json = false;
    bool m_select = false;
    QStringList m_ports;
};
