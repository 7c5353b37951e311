#pragma once

#include "devicelink/PortDiscovery.h"

#include <QString>

class OperationStarter;

/**
 * --port=PATH: the one port of this run. The discovery sees only that port,
 * offered as the one automatically chosen port, so neither the stored choice
 * nor another USB device takes its place and nothing is stored; fixTask then
 * restores the line settings of what the port really is.
 */
class FixedPort
{
public:
    explicit FixedPort(const QString &path);

    /** The port source that shows only this port. */
    PortSource source() const;
    /** Makes starter's port (and its task) a plain serial port unless it is the maker's USB port. */
    void fixPort(PortSettings &port) const;

    int comNumber() const { return m_comNumber; }
    QString friendlyName() const { return m_friendlyName; }

private:
    QString m_path;
    QString m_friendlyName;
    int m_comNumber = 0;
    bool m_makerUsb = false;
};
