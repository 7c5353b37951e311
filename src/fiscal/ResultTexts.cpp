/*
 * Turns a finished operation's device record into the result text shown to the user and a success
 * flag. build collects error and note entries from the result-code bits through a table, then adds
 * the device error code, the decoded 64-bit device status and the error class name. It then picks
 * a certificate-transfer text, a success text or a failure text. Any error entry makes the result
 * a failure, and notes never do. The helpers only format text and keep no state.
 */
#include "fiscal/ResultTexts.h"

#include "app/Texts.h"
#include "devicelink/CommandDataMask.h"
#include "devicelink/FrameCodec.h"
#include "devicelink/ResultCodes.h"
#include "platform/Secret.h"
#include "protocol/Protocol.h"
#include "records/EcrPassport.h"

#include <cstdint>

using namespace Qt::StringLiterals;

namespace {

// Error entries make build report a failure. Note entries are added to whichever text build
// returns and never fail it on their own.
enum class List { Error, Note };

// One row of the result-code table: the bit, the list it goes to and its entry.
struct ResultRow
{
    ResultCode bit;
    List list;
    // Builds the entry's text. Only the UnsentData row reads the context, for the application
    // title.
    QString (*entry)(const ResultContext &);
};

// For example, text "abc" becomes "\"abc\" " with a trailing space, so entries appended one after
// another stay apart.
QString quoted(const QString &text)
{
    return u'"' + text + u"\" "_s;
}

QString error()
{
    // Entry 0 of MessageTexts, used as the lead word of several entries below and as the label of
    // the failure text's last line.
    return MessageTexts(0);
}

// Bits the result table names that no step of this program sets; their rows keep the table whole.
constexpr ResultCode CriticalParameterNotRead = 0x80;
constexpr ResultCode MaxSendCountNak = 0x400000;
constexpr ResultCode TaxRatesZero = 0x10000;
constexpr ResultCode UnsentData = 0x4;
constexpr ResultCode NoMemory = 0x200000;
constexpr ResultCode AlreadyFiscalised = 0x20;
constexpr ResultCode BadDateTime = 0x8000;
constexpr ResultCode ApplicationStopped = 0x20000000;
constexpr ResultCode NotAllowedInMode = 0x8;

// Entries are appended in this table's order, not in bit order, so moving a row changes the order
// of sentences in the result.
const ResultRow resultRows[] = {
    {ResultStopped, List::Error, [](const ResultContext &) { return quoted(MessageTexts(21)); }},
    {ResultNotConfirmed, List::Error, [](const ResultContext &) { return quoted(UiTexts(texts::ui::NothingSentNo)); }},
    {ResultNotRecorded, List::Error,
     [](const ResultContext &) { return quoted(UiTexts(texts::ui::NotRecordedNothingSent)); }},
    {CriticalParameterNotRead, List::Error, [](const ResultContext &) { return quoted(MessageTexts(19)); }},
    {ResultWriteError, List::Error, [](const ResultContext &) { return quoted(MessageTexts(9)); }},
    {ResultPortOpenFailed, List::Error,
     [](const ResultContext &) { return quoted(UiTexts(texts::ui::CheckComPort) + u' ' + MessageTexts(11)); }},
    {ResultNoAnswer, List::Error,
     [](const ResultContext &) { return quoted(MessageTexts(12) + u". "_s + UiTexts(texts::ui::CheckPower)); }},
    {ResultNoStatus, List::Error, [](const ResultContext &) { return quoted(MessageTexts(13)); }},
    {ResultNak, List::Error, [](const ResultContext &) { return quoted(QStringLiteral("NAK")); }},
    {ResultWriteFailed, List::Error, [](const ResultContext &) { return quoted(error() + u' ' + MessageTexts(14)); }},
    {MaxSendCountNak, List::Error, [](const ResultContext &) { return quoted(error() + u' ' + MessageTexts(15)); }},
    {ResultDataTooLong, List::Error, [](const ResultContext &) { return quoted(error() + u' ' + MessageTexts(16)); }},
    {ResultFrameTooLong, List::Error,
     [](const ResultContext &) { return quoted(UiTexts(texts::ui::FrameTooLong).arg(framecodec::MaxRequestData)); }},
    {ResultNoOwner, List::Error, [](const ResultContext &) { return quoted(MessageTexts(17) + u' ' + error()); }},
    {TaxRatesZero, List::Error, [](const ResultContext &) { return quoted(MessageTexts(18)); }},
    {UnsentData, List::Note,
     [](const ResultContext &c) {
         // MessageTexts(20) carries the placeholder "###1", which takes the application title from
         // the context.
         QString text = MessageTexts(20);
         text.replace(QStringLiteral("###1"), c.appTitle);
         return quoted(error() + u' ' + text);
     }},
    {ResultBusyTimeout, List::Error,
     [](const ResultContext &) { return quoted(MessageTexts(1) + u" - "_s + MessageTexts(5)); }},
    {NoMemory, List::Error, [](const ResultContext &) { return quoted(error() + u". "_s + DeviceErrorTexts(1)); }},
    {ResultBadCharacter, List::Error,
     [](const ResultContext &) { return quoted(QStringLiteral("Invalid Character in Data")); }},
    {ResultNotFiscalised, List::Note, [](const ResultContext &) { return quoted(DeviceErrorTexts(2)); }},
    {AlreadyFiscalised, List::Error, [](const ResultContext &) { return quoted(DeviceErrorTexts(3)); }},
    {ResultSerialMismatch, List::Error, [](const ResultContext &) { return quoted(DeviceErrorTexts(4)); }},
    {BadDateTime, List::Note, [](const ResultContext &) { return quoted(DeviceErrorTexts(5)); }},
    {ResultIncomplete, List::Error, [](const ResultContext &) { return quoted(QStringLiteral("ERR_UNKNOWN")); }},
    {ResultBadFrame, List::Error, [](const ResultContext &) { return quoted(QStringLiteral("Failed to parse")); }},
    {ResultChecksum, List::Error, [](const ResultContext &) { return quoted(MessageTexts(6)); }},
    {ApplicationStopped, List::Error,
     [](const ResultContext &) { return quoted(QStringLiteral("Application Stopped by user")); }},
    {NotAllowedInMode, List::Error, [](const ResultContext &) { return quoted(DeviceErrorTexts(14)); }},
};

// Bits of the 64-bit device status (StatusB:StatusA) with their DeviceErrorTexts entry.
struct StatusRow
{
    // Index into the combined 64-bit status, where 0..31 are StatusA and 32..63 are StatusB.
    int bit;
    int text;
};

// The output follows this order. For example, StatusA 0x21 sets bits 5 and 0 and yields
// DeviceErrorTexts(6) before DeviceErrorTexts(8).
constexpr StatusRow statusRows[] = {
    {5, 6},   {1, 7},   {0, 8},   {8, 9},   {9, 14},  {37, 17}, {36, 18}, {35, 19},
    {34, 20}, {32, 21}, {21, 15}, {20, 13}, {19, 16}, {18, 12}, {17, 11}, {16, 10},
};

QString hex2(unsigned value)
{
    // The width is a minimum: 0x0A gives "0A", while a value above 0xFF gives all of its digits.
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

QString errorWithCode(std::int32_t code)
{
    // For example, code 5 gives the quoted entry "<error>: 5" followed by a space.
    return quoted(error() + u": "_s + QString::number(code));
}

QString statusText(const CEcrPassport &r)
{
    // StatusB forms the high 32 bits and StatusA the low 32 bits.
    const std::uint64_t s = (std::uint64_t(r.StatusB) << 32) | r.StatusA;
    QString t;
    for (const StatusRow &row : statusRows) {
        if (s & (std::uint64_t(1) << row.bit))
            t += u'\'' + DeviceErrorTexts(row.text) + u"' "_s;
    }
    // The top byte of StatusA is read as one code rather than as bits, so bits 24..31 appear only
    // through it and not through the row table.
    const unsigned b = r.StatusA >> 24;
    if (b != 0) {
        if (!t.isEmpty())
            t += QStringLiteral("\r\n");
        t += DeviceErrorTexts(22) + u": "_s;
        const QString code = QStringLiteral("(%1 0x%2).").arg(QString::number(b), hex2(b));
        // Up to 127, the device's own ErrorText is preferred over the program's StatusByteTexts
        // entry. Code 200 has its own entry, and any other code shows only its number.
        if (b <= 127)
            t += (r.ErrorText.isEmpty() ? StatusByteTexts(static_cast<int>(b)) : r.ErrorText) + u' ' + code;
        else if (b == 200)
            t += DeviceErrorTexts(10) + u' ' + code;
        else
            t += code;
    }
    if (t.isEmpty())
        return t;
    // The width of 12 is a minimum. Continuing the example, 0x21 gives "0x000000000021: " followed
    // by the two quoted texts.
    const QString digits = QStringLiteral("%1").arg(s, 12, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("0x%1: %2").arg(digits, t);
}

/** What went wrong on a port on the network, in the user's language; empty on a serial port. */
QString networkFaultText(const CEcrPassport &r)
{
    int entry = -1;
    switch (r.LinkFault) {
    case NetworkFault::Refused: entry = texts::network::Refused; break;
    case NetworkFault::UnknownHost: entry = texts::network::UnknownHost; break;
    case NetworkFault::NoConnect: entry = texts::network::Unreachable; break;
    case NetworkFault::Reset: entry = texts::network::Reset; break;
    case NetworkFault::Silent: entry = texts::network::Silent; break;
    case NetworkFault::ResetIrreversible: entry = texts::network::ResetRegistering; break;
    case NetworkFault::None: return {};
    }
    // The chosen entry takes the port's network address as its argument.
    return texts::get(texts::Table::Network, entry).arg(r.LinkAddress);
}

} // namespace

// Classes 600..636 that are listed map to a name ending in a space. Any other class gives an empty
// string, and build then prints the number itself.
QString ResultTexts::errorClassName(int errorClass)
{
    switch (errorClass) {
    case 600: return QStringLiteral("Error Base ");
    case 601: return QStringLiteral("Error Fail ");
    case 602: return QStringLiteral("Error Break ");
    case 603: return QStringLiteral("Error Connect ");
    case 604: return QStringLiteral("Error Send ");
    case 605: return QStringLiteral("Error Receive ");
    case 606: return QStringLiteral("Error Timeout ");
    case 607: return QStringLiteral("Error Overflow ");
    case 608: return QStringLiteral("Error Login ");
    case 609: return QStringLiteral("Error Encrypt ");
    case 610: return QStringLiteral("Error Decrypt ");
    case 611: return QStringLiteral("Error Answer ");
    case 612: return QStringLiteral("Error CRC ");
    case 620: return QStringLiteral("Error Command File ");
    case 630: return QStringLiteral("Error Init Modem ");
    case 631: return QStringLiteral("Error FTP Get ");
    case 632: return QStringLiteral("Error FTP Put ");
    case 633: return QStringLiteral("Error Input Data ");
    case 634: return QStringLiteral("Error No Reports ");
    case 635: return QStringLiteral("Error Answer File ");
    case 636: return QStringLiteral("Error NAK ");
    default: return QString();
    }
}

// Outside the Kazakh view, or when data does not start with "P7,", the command's data is shown
// through commanddata::shown.
QString ResultTexts::shownCommandData(std::uint16_t command, const QString &data, bool kazakhView)
{
    static const QString passwordParameter = QStringLiteral("P7,");
    if (!kazakhView || !data.startsWith(passwordParameter))
        return commanddata::shown(command, data);
    // The mask tells nothing of the password, its length included.
    return passwordParameter + platform::maskedSecret();
}

QString ResultTexts::readFailedLead()
{
    return UiTexts(texts::ui::ReadBeforeConfirmFailed);
}

QString ResultTexts::nothingWrittenNote()
{
    // Added by build when a registration found the device already fiscalised and wrote nothing.
    return UiTexts(texts::ui::NothingWrittenAlreadyFiscal);
}

OperationResult ResultTexts::build(const CEcrPassport &r, const ResultContext &context)
{
    QString errors;
    QString notes;
    // A registration that found the device registered already and sent it nothing says so: its
    // success is the device's earlier one.
    const CEcrFiscalization &f = r.Fiscalization;
    // A run where the user answered "No" is left out, because its ResultNotConfirmed entry already
    // says nothing was sent.
    const bool nothingWritten = f.FiscaliseMode && !f.Written && r.Fiscalised && !(r.ResultCode & ResultNotConfirmed);

    // A zero result code adds nothing here, and neither list gets a line break.
    if (r.ResultCode != 0) {
        for (const ResultRow &row : resultRows) {
            if (r.ResultCode & row.bit)
                (row.list == List::Error ? errors : notes) += row.entry(context);
        }
        // An answer cut off after 1024 bytes ended the operation early: that is a
        // failure, also when no other bit names a cause.
        if ((r.ResultCode & ResultOverflow) && errors.isEmpty())
            errors += errorWithCode(static_cast<std::int32_t>(r.ResultCode));
        // A code whose set bits match no row still leaves a trace. It goes in as a note, so such
        // an operation can still report success with its code shown.
        if (errors.isEmpty() && notes.isEmpty())
            notes += errorWithCode(static_cast<std::int32_t>(r.ResultCode));
        // Each non-empty list ends in a line break, so the device error and status texts appended
        // next start on a line of their own.
        if (!errors.isEmpty())
            errors += QStringLiteral("\r\n");
        if (!notes.isEmpty())
            notes += QStringLiteral("\r\n");
    }

    if (r.DeviceError != 0)
        errors += errorWithCode(r.DeviceError);

    // The status is read only when the top bit of StatusB is clear. Otherwise no status text is
    // added, whatever the other bits hold.
    if (static_cast<std::int32_t>(r.StatusB) >= 0 && (r.StatusA != 0 || r.StatusB != 0))
        errors += statusText(r);

    const int errorClass = r.Fiscalization.DeviceErrorClass;
    if (errorClass > 0) {
        const QString name = errorClassName(errorClass);
        if (name.isEmpty())
            errors += QStringLiteral("(%1).").arg(errorClass, 2, 10, QLatin1Char('0'));
        else
            errors += (context.tanzanianView ? QStringLiteral("TRA ") : QString()) + name;
    }

    OperationResult result;
    if (errors.isEmpty()) {
        // A certificate transfer returns before the fiscal status line, and its notes and
        // nothing-written note are dropped.
        if (r.Fiscalization.SendCertificates) {
            // A transfer that did not send all three files is no success.
            result.ok = r.Fiscalization.CertificatesSent;
            result.text = result.ok ? QStringLiteral("p12 file successfully sent to ECR.")
                                    : QStringLiteral("Failed to send p12 file to ECR.");
            return result;
        }
        // The success text names the device's fiscal state, with MessageTexts 25 when Fiscalised
        // is set and 26 otherwise.
        result.ok = true;
        result.text = UiTexts(texts::ui::Operation) + u" OK"_s
                      + QStringLiteral("\r\n%1 - %2.")
                            .arg(UiTexts(texts::ui::DeviceFiscalStatus), MessageTexts(r.Fiscalised ? 25 : 26));
        if (nothingWritten)
            result.text += QStringLiteral("\r\n") + nothingWrittenNote();
        if (!notes.isEmpty())
            result.text += QStringLiteral("\r\n") + notes;
        return result;
    }

    QString text;
    // "No" to the device question: the commands before it only read the device, and naming the last
    // of them as the last sent would read as if something had been sent.
    const bool nothingSent = (r.ResultCode & ResultNotConfirmed) != 0;
    // The command line is left out for the ProductInfo command and for a zero LastCommand, as well
    // as for a refused question.
    if (!nothingSent && r.LastCommand != 0 && r.LastCommand != protocol::ProductInfo) {
        text = QStringLiteral("%1: '0x%2' '%3'. %4: '%5'\r\n%6: ")
                   .arg(MessageTexts(22), hex2(r.LastCommand),
                        shownCommandData(r.LastCommand, r.CommandData, context.kazakhView), ProtocolTexts(2),
                        r.ResponseData, error());
    }
    // Only one lead is shown. A network fault text takes precedence over the port's error text.
    const QString network = networkFaultText(r);
    if (!network.isEmpty())
        text = network + QStringLiteral("\r\n") + text;
    else if (!r.PortErrorText.isEmpty())
        text = r.PortErrorText + QStringLiteral("\r\n") + text;
    text += QStringLiteral("\r\n") + errors;
    if (nothingWritten)
        text += QStringLiteral("\r\n") + nothingWrittenNote();
    if (!notes.isEmpty())
        text += QStringLiteral("\r\n") + notes;
    // When neither a command line nor a lead was written, text starts with the "\r\n" added before
    // the errors. Those leading breaks are cut here.
    qsizetype lead = 0;
    while (lead < text.size() && (text.at(lead) == u'\r' || text.at(lead) == u'\n'))
        ++lead;
    result.text = text.mid(lead);
    // Every failure asks the caller to reset its record. Both successful returns leave resetRecord
    // untouched.
    result.resetRecord = true;
    return result;
}
