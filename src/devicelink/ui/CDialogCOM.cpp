#include "devicelink/ui/CDialogCOM.h"

#include "app/Journal.h"
#include "app/Texts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int TextSelectComPort = 182;
constexpr int TextCancel = 32;
constexpr int TextExtraSpeed = 183;
constexpr int SpeedCount = 4;
constexpr int JournalCodeStore = 48;

} // namespace

CDialogCOM::CDialogCOM(const config::Place &place, QWidget *parent, PortSource source,
                       std::unique_ptr<platform::DeviceWatcher> watcher)
    : QDialog(parent)
    , m_place(place)
    , m_discovery(std::move(source))
    , m_watcher(std::move(watcher))
{
    setWindowTitle(UiTexts(TextSelectComPort));
    if (!m_watcher)
        m_watcher = platform::DeviceWatcher::create();
    connect(m_watcher.get(), &platform::DeviceWatcher::deviceChanged, this, &CDialogCOM::onDeviceChanged);

    m_speedIndex = config::read(m_place, config::ComSpeedMode);
    if (m_speedIndex < 0 || m_speedIndex >= SpeedCount)
        m_speedIndex = config::ComSpeedMode.defaultValue;

    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(this);
    auto *groupLayout = new QVBoxLayout(group);
    m_portList = new QComboBox(group);
    m_portList->setObjectName(u"portList"_s);
    m_portList->setMinimumContentsLength(32);
    groupLayout->addWidget(m_portList);
    m_speedLabel = new QLabel(UiTexts(TextExtraSpeed), group);
    m_speedList = new QComboBox(group);
    m_speedList->setObjectName(u"speedList"_s);
    for (int i = 0; i < SpeedCount; ++i)
        m_speedList->addItem(SpeedTexts(i));
    m_speedList->setCurrentIndex(m_speedIndex);
    groupLayout->addWidget(m_speedLabel);
    groupLayout->addWidget(m_speedList);
    layout->addWidget(group);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_okButton = buttons->button(QDialogButtonBox::Ok);
    m_cancelButton = buttons->button(QDialogButtonBox::Cancel);
    m_cancelButton->setText(UiTexts(TextCancel));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDialogCOM::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDialogCOM::reject);
    layout->addWidget(buttons);

    fillPortList();
    connect(m_portList, &QComboBox::currentIndexChanged, this, [this] { m_changed = true; });
    connect(m_speedList, &QComboBox::currentIndexChanged, this, [this] { m_changed = true; });
}

CDialogCOM::~CDialogCOM() = default;

void CDialogCOM::fillPortList()
{
    // A refill is not a choice of the user.
    const QSignalBlocker blocker(m_portList);
    m_portList->clear();
    const int stored = config::read(m_place, config::ComNumber);
    m_discovery.EnumeratePorts(m_ports);
    if (m_ports.isEmpty())
        return;
    m_portList->addItem(QString());
    m_portList->addItems(m_ports.FriendlyNames);
    const qsizetype at = m_ports.ComNumbers.indexOf(stored);
    m_portList->setCurrentIndex(at >= 0 ? int(at) + 1 : -1);
}

void CDialogCOM::onDeviceChanged(const platform::DeviceNotice &notice)
{
    if (notice.matches(platform::MakerUsbPort) || notice.matches(platform::DialogUsbPort))
        fillPortList();
}

bool CDialogCOM::storeChoice()
{
    const int index = m_portList->currentIndex();
    const QString text = m_portList->currentText();
    bool stored = true;
    if (index == 0 && text.isEmpty()) {
        stored = PortDiscovery::storeChoice(m_place, 0, QString(), QString());
    } else if (index > 0) {
        const int number = PortDiscovery::comNumberInEntry(text);
        if (number == 0)
            return false;
        QString path = u"\\\\.\\COM"_s + QString::number(number);
        QString friendly;
        const qsizetype at = m_ports.FriendlyNames.indexOf(text);
        if (at >= 0) {
            path = m_ports.Paths[at];
            friendly = m_ports.FriendlyNames[at];
        }
        stored = PortDiscovery::storeChoice(m_place, number, path, friendly);
    }
    stored = stored && config::write(m_place, config::ComSpeedMode, m_speedList->currentIndex());
    if (!stored) {
        LogError(u"GetComPortSettings error!"_s, JournalCodeStore);
        return false;
    }
    return true;
}

void CDialogCOM::accept()
{
    if (!m_changed) {
        QDialog::accept();
        return;
    }
    try {
        if (!storeChoice())
            return; // the dialog stays open; nothing half-stored is reported as done
    } catch (const std::exception &) {
        LogError(u"GetComPortSettings error!"_s, JournalCodeStore);
        return;
    }
    QDialog::accept();
}
