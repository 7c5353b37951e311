#pragma once

#include "devicelink/PortDiscovery.h"
#include "platform/DeviceWatcher.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

/**
 * The COM port dialog: lists every serial port by its friendly name (after
 * an empty first entry meaning "no port") and the four line speed modes, and
 * on OK stores the choice (config::Scope::PortChoice). While open
 * it refills the list when one of the maker's USB devices arrives or goes.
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

private:
    void fillPortList();
    bool storeChoice();
    void onDeviceChanged(const platform::DeviceNotice &notice);

    config::Place m_place;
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
};
