/*
 * Lets the user choose the port for the device link (a listed or typed COM port, or a network
 * device given by URL) and the extra speed mode, then writes the choice to the configuration
 * place. fillPortList builds the combo box from discovered ports, network devices and a port typed
 * in earlier. Row 0 of the combo box is a blank entry, so entry i + 1 is m_ports item i. Find runs
 * a DeviceFinder that probes every port and reports each row through showFinderPort; a found
 * device selects its port in the combo box. accept writes only when something changed, and the
 * dialog stays open when writing fails.
 */
#include "devicelink/ui/CDialogCOM.h"

#include "app/Journal.h"
#include "app/Texts.h"
#include "app/ui/MessageBox.h"
#include "devicelink/NetworkPort.h"
#include "protocol/CountryList.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

/** A port's state in the search, in the chosen language; a failure's detail is in the tooltip. */
QString shownState(const FinderPort &port)
{
    using enum FinderPort::State;
    namespace ui = texts::ui;
    // Probing shows the speed alone until the finder has waited silently for at least a second,
    // and then adds the seconds waited.
    switch (port.state) {
    case Waiting: return UiTexts(ui::FinderWaiting);
    case Probing:
        return port.SecondsWaited > 0 ? UiTexts(ui::FinderProbingSilent).arg(port.Speed).arg(port.SecondsWaited)
                                      : UiTexts(ui::FinderProbing).arg(port.Speed);
    case Found: return UiTexts(ui::FinderFound).arg(port.Speed);
    case Silent: return UiTexts(ui::FinderSilent);
    case NoAccess: return UiTexts(ui::FinderNoAccess);
    case Failed: return UiTexts(ui::Failed);
    case Vanished: return UiTexts(ui::FinderVanished);
    case Stopped: return UiTexts(ui::FinderStopped);
    }
    // Reached only for a state value outside the enum; the row then shows an empty state.
    return {};
}

// The number of speed entries offered, so a stored ComSpeedMode is valid only from 0 to 3.
constexpr int SpeedCount = 4;
// The journal code logged with every failed write of the choice.
constexpr int JournalCodeStore = 48;

/** Columns of the search's list. */
enum FindColumn { ColumnPort, ColumnState, ColumnModel, ColumnSerial, ColumnCountry, FindColumns };

} // namespace

// The source is kept as well as used for discovery, because each search lists the ports from it
// again.
CDialogCOM::CDialogCOM(const config::Place &place, QWidget *parent, PortSource source,
                       std::unique_ptr<platform::DeviceWatcher> watcher)
    : QDialog(parent)
    , m_place(place)
    , m_source(source)
    , m_discovery(std::move(source))
    , m_watcher(std::move(watcher))
{
    setWindowTitle(UiTexts(texts::ui::SelectComPort));
    // A watcher may be passed in; without one the platform's watcher is created, so USB arrivals
    // and removals always refill the list.
    if (!m_watcher)
        m_watcher = platform::DeviceWatcher::create();
    connect(m_watcher.get(), &platform::DeviceWatcher::deviceChanged, this, &CDialogCOM::onDeviceChanged);

    m_speedIndex = config::read(m_place, config::ComSpeedMode);
    // A stored mode outside 0..SpeedCount-1, such as 7, falls back to the setting's default rather
    // than selecting nothing.
    if (m_speedIndex < 0 || m_speedIndex >= SpeedCount)
        m_speedIndex = config::ComSpeedMode.defaultValue;

    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(this);
    auto *groupLayout = new QVBoxLayout(group);
    m_portList = new QComboBox(group);
    m_portList->setObjectName(u"portList"_s);
    m_portList->setMinimumContentsLength(32);
    // A port the system does not list (COM5, \\.\COM12) may be typed in.
    m_portList->setEditable(true);
    // Typed text never becomes an item, so storeChoice can tell typing apart by the current item's
    // text differing from the edit text.
    m_portList->setInsertPolicy(QComboBox::NoInsert);
    m_portList->setCompleter(nullptr); // a typed COM5 is not completed into a listed port's name
    m_portList->lineEdit()->setPlaceholderText(u"COM5"_s);
    m_findButton = new QPushButton(UiTexts(texts::ui::Find), group);
    m_findButton->setObjectName(u"findButton"_s);
    m_findButton->setToolTip(UiTexts(texts::ui::FindTooltip));
    auto *portRow = new QHBoxLayout;
    portRow->addWidget(m_portList, 1);
    portRow->addWidget(m_findButton);
    m_networkButton = new QPushButton(texts::get(texts::Table::Network, texts::network::NetworkDevice), group);
    m_networkButton->setObjectName(u"networkButton"_s);
    portRow->addWidget(m_networkButton);
    connect(m_networkButton, &QPushButton::clicked, this, &CDialogCOM::addNetworkDevice);
    groupLayout->addLayout(portRow);
    m_findList = new QTreeWidget(group);
    m_findList->setObjectName(u"findList"_s);
    m_findList->setColumnCount(FindColumns);
    m_findList->setHeaderLabels({UiTexts(texts::ui::Port), UiTexts(texts::ui::State), UiTexts(texts::ui::Model),
                                 UiTexts(texts::ui::Serial), UiTexts(texts::ui::Country)});
    m_findList->setRootIsDecorated(false);
    m_findList->setUniformRowHeights(true);
    // Columns wide enough for their longest text from the start, so the rows do not jump as probes move on.
    const QFontMetrics metrics(m_findList->font());
    // Sample texts for the widest content of each column: the probing text at 115200 with a
    // two-digit wait, a long model and serial, and the country header.
    const QString widest[FindColumns] = {u"COM256"_s, UiTexts(texts::ui::FinderProbingSilent).arg(115200).arg(88),
                                         u"KS-200-XL"_s, u"VT10023456"_s, UiTexts(texts::ui::Country)};
    // The list's minimum width is the sum of the column widths plus its frame and a vertical
    // scroll bar, so every column shows without horizontal scrolling.
    int listWidth = 2 * m_findList->frameWidth() + m_findList->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < FindColumns; ++column) {
        // Each column gets the width of its sample plus three average characters of margin.
        const int width = metrics.horizontalAdvance(widest[column]) + 3 * metrics.averageCharWidth();
        m_findList->setColumnWidth(column, width);
        listWidth += width;
    }
    m_findList->header()->setStretchLastSection(true);
    m_findList->setMinimumWidth(listWidth);
    m_findList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_findList->hide();
    groupLayout->addWidget(m_findList);
    connect(m_findButton, &QPushButton::clicked, this, &CDialogCOM::findOrStop);
    connect(m_findList, &QTreeWidget::itemSelectionChanged, this, &CDialogCOM::pickFoundPort);
    m_speedLabel = new QLabel(UiTexts(texts::ui::ExtraSpeed), group);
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
    m_cancelButton->setText(UiTexts(texts::ui::Cancel));
    m_okButton->setText(UiTexts(texts::ui::OkButton));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDialogCOM::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDialogCOM::reject);
    layout->addWidget(buttons);

    m_findSettings.settings = m_place;
    // Filled before the change handlers are connected, so loading the stored choice does not count
    // as a change.
    fillPortList();
    // Any change of port, typed text or speed makes accept write the choice; an untouched dialog
    // writes nothing.
    connect(m_portList, &QComboBox::currentIndexChanged, this, [this] { m_changed = true; });
    connect(m_portList, &QComboBox::editTextChanged, this, [this] { m_changed = true; });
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
    PortDiscovery::appendNetworkDevices(m_place, m_ports);
    // A port typed in earlier is offered again as long as it opens.
    const QString storedPath = config::read(m_place, config::ComFullName);
    // A stored port is added only if it has a number and a path, is not already listed by number
    // or path, and still opens.
    if (stored > 0 && !m_ports.ComNumbers.contains(stored) && !m_ports.Paths.contains(storedPath)
        && !storedPath.isEmpty() && m_discovery.PortUsable(storedPath)) {
        const QString storedName = config::read(m_place, config::ComFriendlyName);
        m_ports.append(stored, storedName.isEmpty() ? PortDiscovery::unlistedPortName(stored) : storedName, storedPath);
    }
    // With no port at all, the combo box stays empty, without the blank entry.
    if (m_ports.isEmpty())
        return;
    m_portList->addItem(QString());
    m_portList->addItems(m_ports.FriendlyNames);
    // A device on the network is its address; its number follows its place in the list.
    const qsizetype at =
        NetworkPort::isNetworkName(storedPath) ? m_ports.Paths.indexOf(storedPath) : m_ports.ComNumbers.indexOf(stored);
    m_portList->setCurrentIndex(at >= 0 ? int(at) + 1 : -1);
}

void CDialogCOM::onDeviceChanged(const platform::DeviceNotice &notice)
{
    // Only notices for these two USB port kinds refill the list; other device changes are ignored.
    if (notice.matches(platform::MakerUsbPort) || notice.matches(platform::DialogUsbPort))
        fillPortList();
}

bool CDialogCOM::storeChoice()
{
    const int index = m_portList->currentIndex();
    const QString text = m_portList->currentText();
    bool stored = true;
    // The blank entry with no typed text stores port 0, which clears the choice.
    if (index == 0 && text.isEmpty()) {
        stored = PortDiscovery::storeChoice(m_place, 0, QString(), QString());
    } else if (index < 0 || m_portList->itemText(index) != text) {
        if (!text.trimmed().isEmpty())
            return storeTypedPort(text.trimmed());
    } else if (index > 0) {
        // A listed entry gives its COM number through its text. An entry without one keeps the
        // dialog open without writing.
        const int number = PortDiscovery::comNumberInEntry(text);
        if (number == 0)
            return false;
        // The default path is \\.\COMn. It is replaced by the listed path and name when the entry
        // text matches a listed name exactly.
        QString path = u"\\\\.\\COM"_s + QString::number(number);
        QString friendly;
        const qsizetype at = m_ports.FriendlyNames.indexOf(text);
        if (at >= 0) {
            path = m_ports.Paths[at];
            friendly = m_ports.FriendlyNames[at];
        }
        stored = PortDiscovery::storeChoice(m_place, number, path, friendly);
    }
    // The speed is written only after the port was written, so a failed port write is not followed
    // by a speed write.
    stored = stored && config::write(m_place, config::ComSpeedMode, m_speedList->currentIndex());
    if (!stored) {
        LogError(u"GetComPortSettings error!"_s, JournalCodeStore);
        return false;
    }
    return true;
}

bool CDialogCOM::storeTypedPort(const QString &typed)
{
    const QString name = typed.startsWith(u"\\\\.\\"_s) ? typed.mid(4) : typed;
    const int number = PortDiscovery::comNumberOfPortName(name);
    // 0 means the text names no COM port. The user is warned and the dialog stays open.
    if (number == 0) {
        MessageBox::warning(this, UiTexts(texts::ui::SelectComPort), UiTexts(texts::ui::TypedPortNotCom).arg(typed));
        return false;
    }
    // Kept only once it opens, so the choice never names a port that is not there.
    const QString path = u"\\\\.\\COM"_s + QString::number(number);
    if (!m_discovery.PortUsable(path)) {
        MessageBox::warning(this, UiTexts(texts::ui::SelectComPort),
                            UiTexts(texts::ui::TypedPortNotOpened).arg(number));
        return false;
    }
    if (!PortDiscovery::storeChoice(m_place, number, path, PortDiscovery::unlistedPortName(number))
        || !config::write(m_place, config::ComSpeedMode, m_speedList->currentIndex())) {
        LogError(u"GetComPortSettings error!"_s, JournalCodeStore);
        return false;
    }
    return true;
}

void CDialogCOM::findOrStop()
{
    // A second click stops the running search. The button stays disabled until onSearchEnded turns
    // it back into Find.
    if (m_finder && m_finder->isRunning()) {
        m_finder->stop();
        m_findButton->setEnabled(false); // back as Find once every probe has ended
        return;
    }
    // Each search starts with a new finder; the previous one and its row data are discarded.
    delete m_finder;
    m_finder = new DeviceFinder(m_findSettings, this);
    connect(m_finder, &DeviceFinder::portChanged, this, &CDialogCOM::showFinderPort);
    connect(m_finder, &DeviceFinder::finished, this, &CDialogCOM::onSearchEnded);
    const QList<FinderPort> ports = DeviceFinder::listedPorts(m_source) + DeviceFinder::networkPorts(m_place);
    {
        // Clearing and refilling the rows would otherwise fire pickFoundPort and count as a user
        // pick.
        const QSignalBlocker blocker(m_findList);
        m_findList->clear();
        for (qsizetype i = 0; i < ports.size(); ++i)
            (new QTreeWidgetItem(m_findList))->setFlags(Qt::ItemIsEnabled); // selectable once a device answers
    }
    // A new search may auto-select its first found device again.
    m_userPicked = false;
    m_findList->show();
    m_findButton->setText(UiTexts(texts::ui::Stop));
    m_finder->start(ports);
    // Rows get their initial states at once rather than waiting for the first portChanged.
    for (int i = 0; i < ports.size(); ++i)
        showFinderPort(i);
    // The list makes the dialog grow to the right and down: it stays on the screen all the same.
    adjustSize();
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        const QRect frame = frameGeometry();
        // Clamped to the available area: with area x 0..1919, a frame 800 wide at left 1500 gives
        // min(1500, 1120) = 1120, so the dialog moves 380 to the left.
        const int left = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
        const int top = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
        // The shift is applied to pos() because frameGeometry includes the window frame and move()
        // does not.
        move(pos() + QPoint(left - frame.left(), top - frame.top()));
    }
}

void CDialogCOM::showFinderPort(int index)
{
    QTreeWidgetItem *item = m_findList->topLevelItem(index);
    // The index is checked against both the rows and the finder's ports, since a signal may refer
    // to a row that is no longer there.
    if (!m_finder || !item || index >= m_finder->ports().size())
        return;
    const FinderPort &port = m_finder->ports()[index];
    // Ports without a COM number, such as network devices, show their path.
    item->setText(ColumnPort, port.ComNumber >= 1 ? u"COM%1"_s.arg(port.ComNumber) : port.Path);
    item->setToolTip(ColumnPort, port.FriendlyName + u'\n' + port.Path);
    item->setText(ColumnState, shownState(port));
    item->setToolTip(ColumnState, port.Message);
    if (port.state != FinderPort::State::Found)
        return;
    const QString code = countryCodeOfDevice(port.CountryNo);
    item->setText(ColumnModel, port.Model);
    item->setText(ColumnSerial, port.SerialNo);
    item->setText(ColumnCountry, code.isEmpty() ? QString::number(port.CountryNo) : code);
    // Only a row whose device answered becomes selectable.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // The first device found is offered at once; the technician may pick another.
    if (!m_userPicked && m_findList->selectedItems().isEmpty()) {
        // Blocked so that this automatic selection does not reach pickFoundPort and set
        // m_userPicked.
        const QSignalBlocker blocker(m_findList);
        item->setSelected(true);
        selectPort(port.ComNumber);
    }
}

void CDialogCOM::onSearchEnded()
{
    m_findButton->setText(UiTexts(texts::ui::Find));
    m_findButton->setEnabled(true);
    // A found port missing from the list (it came while the probes held the ports) is listed now.
    if (const QList<QTreeWidgetItem *> picked = m_findList->selectedItems(); !picked.isEmpty()) {
        const int index = m_findList->indexOfTopLevelItem(picked.first());
        // A found port that fillPortList did not know is listed by refilling after the probes
        // released the ports, and then selected.
        if (m_finder && index >= 0 && !m_ports.ComNumbers.contains(m_finder->ports()[index].ComNumber)) {
            fillPortList();
            selectPort(m_finder->ports()[index].ComNumber);
        }
    }
}

void CDialogCOM::pickFoundPort()
{
    const QList<QTreeWidgetItem *> picked = m_findList->selectedItems();
    if (!m_finder || picked.isEmpty())
        return;
    const int index = m_findList->indexOfTopLevelItem(picked.first());
    if (index < 0 || index >= m_finder->ports().size())
        return;
    // From now on, devices found later no longer replace the user's pick.
    m_userPicked = true;
    selectPort(m_finder->ports()[index].ComNumber);
}

bool CDialogCOM::selectPort(int comNumber)
{
    const qsizetype at = m_ports.ComNumbers.indexOf(comNumber);
    // Ports without a COM number (below 1) or not in the list cannot be selected; the combo box
    // keeps its entry.
    if (comNumber < 1 || at < 0)
        return false;
    m_portList->setCurrentIndex(int(at) + 1);
    return true;
}

void CDialogCOM::reject()
{
    // A running search is stopped before the dialog closes.
    if (m_finder)
        m_finder->stop();
    QDialog::reject();
}

void CDialogCOM::accept()
{
    if (m_finder)
        m_finder->stop();
    if (!m_changed) {
        QDialog::accept();
        return;
    }
    // A failure or an exception while writing keeps the dialog open and logs it, so nothing
    // half-written closes the dialog as if it were done.
    try {
        if (!storeChoice())
            return; // the dialog stays open; nothing half-stored is reported as done
    } catch (const std::exception &) {
        LogError(u"GetComPortSettings error!"_s, JournalCodeStore);
        return;
    }
    QDialog::accept();
}

QString CDialogCOM::askNetworkDevice(QWidget *parent)
{
    const auto text = [](int entry) { return texts::get(texts::Table::Network, entry); };
    QDialog dialog(parent);
    // The menu text's & accelerator marker is removed for the title.
    dialog.setWindowTitle(QString(text(texts::network::NetworkDevice)).remove(u'&'));
    dialog.setMinimumWidth(dialog.fontMetrics().averageCharWidth() * 48); // the title and a long host name whole
    auto *form = new QFormLayout(&dialog);
    auto *host = new QLineEdit(&dialog);
    host->setObjectName(u"networkHost"_s);
    host->setPlaceholderText(u"192.168.1.20"_s);
    auto *port = new QSpinBox(&dialog);
    port->setObjectName(u"networkPort"_s);
    // The TCP port may be 1..65535 and starts at 4001.
    port->setRange(1, 65535);
    port->setValue(4001);
    auto *kind = new QComboBox(&dialog);
    kind->setObjectName(u"networkKind"_s);
    kind->addItem(text(texts::network::RawTcp), u"tcp"_s);
    kind->addItem(text(texts::network::Rfc2217), u"rfc2217"_s);
    form->addRow(text(texts::network::Host), host);
    form->addRow(text(texts::network::TcpPort), port);
    form->addRow(text(texts::network::Kind), kind);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(UiTexts(texts::ui::OkButton));
    buttons->button(QDialogButtonBox::Cancel)->setText(UiTexts(texts::ui::Cancel));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // The host is checked by parsing it inside a tcp URL with port 1. An unparsable host keeps
        // the dialog open, with focus on the host field.
        if (NetworkPort::parse(u"tcp://%1:1"_s.arg(host->text().trimmed())))
            dialog.accept();
        else
            host->setFocus();
    });
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Cancel returns an empty text, which the caller treats as no device.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QString name = host->text().trimmed();
    // An IPv6 address is written in brackets, as a URL writes it.
    const QString shown = name.contains(u':') && !name.startsWith(u'[') ? u"[%1]"_s.arg(name) : name;
    return u"%1://%2:%3"_s.arg(kind->currentData().toString(), shown).arg(port->value());
}

void CDialogCOM::addNetworkDevice()
{
    const QString url = askNetworkDevice(this);
    if (url.isEmpty())
        return;
    // A device that cannot be added is logged and not selected.
    if (!PortDiscovery::addNetworkDevice(m_place, url)) {
        LogError(u"GetComPortSettings error!"_s, JournalCodeStore);
        return;
    }
    fillPortList();
    // After the refill, the new device is found by its URL as path and selected past the blank
    // entry.
    const qsizetype at = m_ports.Paths.indexOf(url);
    if (at >= 0)
        m_portList->setCurrentIndex(int(at) + 1);
    // The added device counts as a change, so accept writes its selection.
    m_changed = true;
}
