#pragma once

#include "devicelink/DeviceFinder.h"
#include "devicelink/PortDiscovery.h"
#include "platform/DeviceWatcher.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

/**
 * The COM port dialog: lists every serial port by its friendly name (after
 * an empty first entry meaning "no port") and the four line speed modes, and
 * on OK stores the choice (config::Scope::PortChoice). A port the system
 * does not list may be typed in; it is kept once it opens, and offered again. While open
 * it refills the list when one of the maker's USB devices arrives or goes.
 * Find probes every listed port at once and lists each port's progress and
 * every device as it answers; picking a device's row picks its port.
 * Devices on the network (a serial server: tcp://HOST:PORT, rfc2217://HOST:PORT)
 * are added with "Network device…", kept beside the choice and listed after
 * the ports with a number of their own, and Find probes them too.
 */
class CDialogCOM : public QDialog
{
    Q_OBJECT
public:
    /** The choice is stored under place. watcher null: a new DeviceWatcher::create(). */
    explicit CDialogCOM(const config::Place &place, QWidget *parent = nullptr, PortSource source = PortSource::system(),
                        std::unique_ptr<platform::DeviceWatcher> watcher = nullptr);
    ~CDialogCOM() override;

    /** True once the user changed a selection in either list. */
    bool changed() const { return m_changed; }
    /** The ports the list shows, in list order after the empty first entry. */
    const PortList &ports() const { return m_ports; }
    /** Where the choice is stored. */
    const config::Place &place() const { return m_place; }

    /** Ends with OK after storing the choice; stays open when the entry names no COM number. */
    void accept() override;
    /** Ends with Cancel; a running search is stopped. */
    void reject() override;

    /** How Find talks to devices: code page and checksum of the model in use (and test knobs). */
    DeviceFinder::LinkSettings &findSettings() { return m_findSettings; }
    /** Starts a search over every listed port, or stops the running one (the Find button). */
    void findOrStop();
    /** The running or last search; null before Find was pressed. */
    const DeviceFinder *finder() const { return m_finder; }

    /** Asks for a device on the network (host, TCP port, kind); its address, or empty when cancelled. */
    static QString askNetworkDevice(QWidget *parent);
    /** The "Network device…" button: a device asked for is kept beside the ports, listed and chosen. */
    void addNetworkDevice();

private:
    void fillPortList();
    bool storeChoice();
    /** Stores a port typed in (COMn, \\.\COMn) once it opens; false with a message otherwise. */
    bool storeTypedPort(const QString &typed);
    void onDeviceChanged(const platform::DeviceNotice &notice);
    void showFinderPort(int index);
    void onSearchEnded();
    void pickFoundPort();
    bool selectPort(int comNumber);

    config::Place m_place;
    PortSource m_source;
    PortDiscovery m_discovery;
    std::unique_ptr<platform::DeviceWatcher> m_watcher;
    PortList m_ports;
    int m_speedIndex = 1;
    bool m_changed = false;

    QComboBox *m_portList = nullptr;
    QLabel *m_speedLabel = nullptr;
    QComboBox *m_speedList = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_findButton = nullptr;
    QPushButton *m_networkButton = nullptr;
    QTreeWidget *m_findList = nullptr;
    DeviceFinder::LinkSettings m_findSettings;
    DeviceFinder *m_finder = nullptr;
    bool m_userPicked = false; ///< the technician picked a found device: later ones do not take over
};
