#pragma once

#include "devicelink/DeviceTask.h"
#include "devicelink/PortDiscovery.h"

#include <QString>

class OperationStarter;

/**
 * --port=PATH (kassonic-cli and the window): the one port of this run. The discovery sees only that port,
 * offered as the one automatically chosen port, so neither the stored choice
 * nor another USB device takes its place and nothing is stored (a port the
 * system does not list gets no COM number of its own); fixPort then
 * restores the line settings of what the port really is.
 */
class FixedPort
{
public:
    explicit FixedPort(const QString &path);

    /** False when the path (or COMn name) names nothing; the port is then not to be used. */
    bool exists() const { return m_exists; }
    /**
     * Why the path cannot be this run's port: "PATH: no such port", or that it
     * is no serial port (a regular file, a folder, a device that is no serial
     * line such as /dev/null); empty when it may be one.
     */
    QString refusal() const;

    /** The port source that shows only this port. */
    PortSource source() const;
    /** Makes starter's port (and its task) a plain serial port unless it is the maker's USB port. */
    void fixPort(PortSettings &port) const;
    /** The task on this port: its port fixed, and no line speed remembered from other runs or kept for them. */
    void fixTask(DeviceTask &task) const;

    int comNumber() const { return m_comNumber; }
    QString friendlyName() const { return m_friendlyName; }

private:
    QString m_given; ///< as the user wrote it
    bool m_network;  ///< a serial server on the network (tcp://, rfc2217://)
    QString m_path;
    QString m_friendlyName;
    int m_comNumber = 0;
    bool m_makerUsb = false;
    bool m_exists = false;
};
