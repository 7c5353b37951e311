#pragma once

// Shared set-up of the page tests: a simulated device on a pseudo-terminal
// that the page's stored port choice points at, and ports that need no
// inventory.

#include "app/KassonicApp.h"
#include "devicelink/PortDiscovery.h"
#include "platform/Registry.h"
#include "simulator/SimFrame.h"
#include "simulator/SimLine.h"

#include <QStringList>
#include <QTest>

#include <memory>

namespace testsupport {

/** The data texts of the first (not repeated) frames of command the device received, in order. */
inline QStringList receivedTexts(const SimDevice &device, int command)
{
    QStringList texts;
    for (const SimReceived &r : device.received()) {
        if (r.command == command && !r.repeated)
            texts.append(r.text);
    }
    return texts;
}

/** The stored port choice of the default instance. */
inline QString portKey()
{
    return firstInstancePlace().key(config::Scope::PortChoice);
}

/** Ports without an inventory that are all usable: a page goes straight to the stored path. */
inline PortSource simulatedPorts()
{
    PortSource source;
    source.inventory = [] { return platform::PortInventory(); };
    source.usable = [](const QString &) { return true; };
    return source;
}

/** A simulated device on a pseudo-terminal, stored as the port choice (COM1) while it lives. */
class SimulatedPort
{
public:
    /** Starts the line and stores its path; false (with a warning) when it cannot start. */
    bool start()
    {
        m_line = std::make_unique<SimLine>();
        QString error;
        if (!m_line->start(&error)) {
            qWarning("simulated line: %s", qPrintable(error));
            return false;
        }
        WriteRegDword(portKey(), QStringLiteral("Com-RealNumber"), 1);
        WriteRegString(portKey(), QStringLiteral("Com-FullName"), m_line->slavePath());
        return true;
    }
    void stop() { m_line.reset(); }
    /** Makes the device one of a country: its number, its code page, the frames of the model in use. */
    void setCountry(int countryNo, int codePage)
    {
        SimState s = m_line->device().state();
        s.countryNo = countryNo;
        s.codePage = codePage;
        if (const CKassonicApp *app = CKassonicApp::instance())
            s.checksumMode = app->CurrentModel.FirmPars.ChecksumMode;
        m_line->device().setState(s);
    }

    SimDevice &device() { return m_line->device(); }
    SimLine &line() { return *m_line; }

    /** The data texts of the first (not repeated) frames of command, in order. */
    QStringList texts(int command) const { return receivedTexts(m_line->device(), command); }
    /** The data bytes of those frames as they went over the line (in the device's code page). */
    QList<QByteArray> dataBytes(int command) const
    {
        QList<QByteArray> list;
        for (const SimReceived &r : m_line->device().received()) {
            if (r.command == command && !r.repeated)
                list << simframe::parseRequest(r.raw, m_line->device().checksumMode()).data;
        }
        return list;
    }

private:
    std::unique_ptr<SimLine> m_line;
};

} // namespace testsupport
