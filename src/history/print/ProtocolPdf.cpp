/*
 * Builds the one-page protocol of a recorded operation as HTML and lays it out into an A4 PDF.
 * html() picks the protocol's language: the header's, then the row's country page, then English.
 * It looks captions up through Captions, which falls back to English entry by entry, and assembles
 * the header, device, operation, value and result tables from the row's fields using the helpers
 * in the anonymous namespace. write() gives that HTML to a QTextDocument bound to a QPdfWriter
 * over an in-memory buffer and shrinks the font until one page suffices. Only then does it hand
 * the finished bytes to the file replacement routine, so a failed layout never touches the target
 * file.
 */
#include "history/print/ProtocolPdf.h"

#include "app/Texts.h"
#include "history/HistorySettings.h"
#include "protocol/CountryList.h"

#include "platform/FileReplace.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>

using namespace Qt::Literals::StringLiterals;

namespace history {

namespace {

namespace ui = texts::ui;

/** The protocol's captions in one language: its entries of the Ui table, English where it has none. */
class Captions
{
public:
    explicit Captions(const QString &language)
        : m_own(texts::ownEntries(language, texts::Table::Ui))
        , m_english(texts::ownEntries(u"en"_s, texts::Table::Ui))
    {
    }

    // QStringList::value returns an empty string past the end of the list, so a language whose
    // table is shorter than the English one still yields the English caption here instead of
    // failing.
    QString operator()(int entry) const
    {
        const QString own = m_own.value(entry);
        return own.isEmpty() ? m_english.value(entry) : own;
    }

    /** An operation kind as stored, in this language. */
    QString kind(const QString &stored) const
    {
        // This relies on the Ui table listing the operation kinds from FirstOperationKind on, in
        // the order of kind::all(). A stored kind not found in that list is printed exactly as
        // stored.
        const qsizetype at = history::kind::all().indexOf(stored);
        return at < 0 ? stored : (*this)(ui::FirstOperationKind + int(at));
    }

private:
    QStringList m_own;
    QStringList m_english;
};

/** The language of a protocol: the header's, else the one its country's page speaks. */
QString protocolLanguage(const HistoryRow &row, const ProtocolHeader &header)
{
    // An explicit header language wins even over the country's. A country code the list does not
    // know falls through to English.
    if (!header.language.isEmpty())
        return header.language;
    const CountryRow *country = countrylist::find(row.country);
    if (country)
        return country->protocolLanguage;
    return u"en"_s;
}

QString esc(const QString &text)
{
    // Escaping comes first so the inserted <br> tags stay markup. \r\n is replaced before \n so a
    // Windows line end becomes one <br> rather than a carriage return followed by <br>.
    return text.toHtmlEscaped().replace(u"\r\n"_s, u"<br>"_s).replace(u'\n', u"<br>"_s);
}

QString rowHtml(const QString &caption, const QString &value)
{
    // Both cells are escaped. An empty value shows an em dash, so a blank row reads as empty
    // rather than missing.
    return u"<tr><td class='c' width='36%'>%1</td><td>%2</td></tr>"_s.arg(esc(caption),
                                                                          esc(value.isEmpty() ? u"—"_s : value));
}

/** The caption the page shows for a value, in the protocol's language; its command code is only a note. */
QString valueCaption(const SentValue &v, const Captions &t)
{
    // The checks run in this order: a single field caption is the value's own caption, several
    // captions mean a record, then the fixed names, then a parameter command code. Example: name
    // "0x2B P7" with no captions matches the pattern with index 7 and gives the Parameter caption
    // with 7 filled in; indices 0 and 200 take their own captions instead.
    if (v.captions.size() == 1)
        return v.captions.first();
    if (v.captions.size() > 1)
        return t(ui::PdfRecord);
    static const QList<QPair<QString, int>> named = {{u"serial number"_s, ui::SerialNumber},
                                                     {u"client certificate"_s, ui::PdfClientCertificate},
                                                     {u"private key"_s, ui::PdfPrivateKey},
                                                     {u"server certificate"_s, ui::PdfServerCertificate}};
    for (const auto &[name, entry] : named) {
        if (v.name == name)
            return t(entry);
    }
    // Compiled once. Only upper-case hex digits match, so a name such as "0x2b P7" falls through
    // to the generic Value caption.
    static const QRegularExpression parameter(u"^0x[0-9A-F]{2} P(\\d+)$"_s);
    if (const QRegularExpressionMatch m = parameter.match(v.name); m.hasMatch()) {
        const int index = m.captured(1).toInt();
        return index == 0 ? t(ui::PdfOperationKind) : index == 200 ? t(ui::PdfClosing) : t(ui::PdfParameter).arg(index);
    }
    return t(ui::PdfValue);
}

/** The caption cell: the caption, and the command code small beside it. */
QString captionCell(const SentValue &v, const Captions &t)
{
    QString cell = esc(valueCaption(v, t));
    // Only names in command-code form get the small grey note. The fixed names such as "private
    // key" show the translated caption alone.
    if (v.name.startsWith(u"0x"_s))
        cell += u" <span class='n'>%1</span>"_s.arg(esc(v.name));
    return cell;
}

/** The value cell: a record as its named fields, a line each. */
QString valueCell(const SentValue &v)
{
    // Example: captions {"Name", "Address"} and value "Shop\t" split into two parts, giving "Name:
    // Shop" and "Address: —" on separate lines. With three parts, or with a single caption, the
    // raw value is shown with its tabs turned into " | ".
    const QStringList parts = v.value.split(u'\t');
    if (v.captions.size() < 2 || parts.size() != v.captions.size())
        return esc(v.value.isEmpty() ? u"—"_s : QString(v.value).replace(u'\t', u" | "_s));
    QString cell;
    for (qsizetype i = 0; i < parts.size(); ++i)
        cell += u"%1<span class='n'>%2:</span> %3"_s.arg(i ? u"<br>"_s : QString(), esc(v.captions[i]),
                                                         esc(parts[i].isEmpty() ? u"—"_s : parts[i]));
    return cell;
}

QString stateText(const std::optional<bool> &state, const Captions &t)
{
    // An unset optional means the state was never read and prints as unknown, which is distinct
    // from a read false.
    return !state ? t(ui::PdfUnknownState) : *state ? t(ui::PdfFiscalised) : t(ui::PdfNotFiscalised);
}

QString clockText(const HistoryRow &row, const Captions &t)
{
    QString text;
    // An offset of zero counts as in step even when clockOk is false. Otherwise the sign picks
    // ahead or behind, and a negative offset such as -4 is printed as 4 s behind.
    if (!row.clockOffset)
        text = t(ui::PdfClockNotRead);
    else if (row.clockOk || *row.clockOffset == 0)
        text = t(ui::PdfClockInStep).arg(*row.clockOffset);
    else if (*row.clockOffset > 0)
        text = t(ui::PdfClockAhead).arg(*row.clockOffset);
    else
        text = t(ui::PdfClockBehind).arg(-*row.clockOffset);
    // Only a clock-set operation appends this note, whatever the offset text said.
    if (row.operation == kind::ClockSet)
        text += u"; "_s + t(ui::PdfClockSet);
    return text;
}

} // namespace

ProtocolHeader ProtocolHeader::ofProgram(const config::Place &place)
{
    // The name and version are fixed at build time, the version coming from a build-time macro.
    // Technician and company are read from the settings stored at place.
    ProtocolHeader header;
    header.programName = u"Kassonic"_s;
    header.programVersion = QStringLiteral(KASSONIC_VERSION);
    header.technician = config::read(place, config::TechnicianName);
    header.company = config::read(place, config::ServiceCompany);
    return header;
}

QString ProtocolPdf::suggestedFileName(const HistoryRow &row)
{
    // An empty serial becomes "device". The date is the local date of the start, matching the
    // local time printed inside the protocol.
    QString name = u"%1 %2 %3"_s.arg(row.serial.isEmpty() ? u"device"_s : row.serial, row.operation,
                                     row.started.toLocalTime().toString(u"yyyy-MM-dd"_s));
    // Characters no file system takes, or that would make it a path.
    static const QRegularExpression unsafe(u"[\\\\/:*?\"<>|\\x00-\\x1f]"_s);
    // Example: serial "A/7" gives "A_7 …". Control characters are replaced too, so the result is a
    // single name rather than a path.
    name.replace(unsafe, u"_"_s);
    return name + u".pdf"_s;
}

QString ProtocolPdf::html(const HistoryRow &row, const ProtocolHeader &header)
{
    const QString language = protocolLanguage(row, header);
    const Captions t(language);
    // The locale of the protocol language formats both the start time and the duration, so the
    // decimal separator follows that language.
    const QLocale locale(language);
    const QString when = locale.toString(row.started.toLocalTime(), QLocale::LongFormat);

    // Class c marks caption cells, class v marks value tables with a rule under each row, and
    // class n marks the small grey notes that captionCell and valueCell emit.
    QString h = u"<html><head><style>"
                "h1 { font-size: 16pt; margin-bottom: 2pt; }"
                "h2 { font-size: 11pt; margin-top: 10pt; margin-bottom: 2pt; border-bottom: 1px solid #888; }"
                "td { padding: 1pt 6pt 1pt 0pt; vertical-align: top; }"
                "td.c { color: #444; width: 38%; }"
                "table.v td { border-bottom: 1px solid #ccc; }"
                "span.n { color: #777; font-size: small; }"
                "</style></head><body>"_s;
    h += u"<h1>%1</h1>"_s.arg(esc(t(ui::PdfTitle)));
    h += u"<table width='100%'>"_s;
    // The joined program text is escaped as a whole inside rowHtml.
    h += rowHtml(t(ui::PdfProgram), u"%1, %2 %3"_s.arg(header.programName, t(ui::PdfVersion), header.programVersion));
    h += rowHtml(t(ui::PdfTechnician), header.technician);
    h += rowHtml(t(ui::PdfCompany), header.company);
    h += rowHtml(t(ui::PdfDateTime), when);
    h += rowHtml(t(ui::PdfOperationId), row.id);
    h += u"</table>"_s;

    h += u"<h2>%1</h2><table width='100%'>"_s.arg(esc(t(ui::Device)));
    h += rowHtml(t(ui::Model), row.model);
    h += rowHtml(t(ui::Firmware), row.firmware);
    h += rowHtml(t(ui::SerialNumber), row.serial);
    h += rowHtml(t(ui::FiscalMemoryNumber), row.fiscalMemory);
    // A negative country number means none is known, and it prints as the dash.
    h += rowHtml(t(ui::PdfCountryNo), row.countryNo < 0 ? QString() : QString::number(row.countryNo));
    h += rowHtml(t(ui::PdfFiscalBefore), stateText(row.fiscalBefore, t));
    h += rowHtml(t(ui::PdfFiscalAfter), stateText(row.fiscalAfter, t));
    h += u"</table>"_s;

    h += u"<h2>%1</h2><table width='100%'>"_s.arg(esc(t(ui::Operation)));
    // The second arg fills %3 after the first call has taken %1 and %2, so the layout number lands
    // after its caption.
    h += rowHtml(t(ui::PdfPage), u"%1 (%2 %3)"_s.arg(row.country, t(ui::PdfLayout)).arg(row.layout));
    h += rowHtml(t(ui::Operation), t.kind(row.operation));
    // Example: durationMs 12500 prints as 12.5, or as 12,5 in a locale with a decimal comma.
    h += rowHtml(t(ui::PdfDuration),
                 locale.toString(double(row.durationMs) / 1000.0, 'f', 1) + u' ' + t(ui::PdfSeconds));
    h += u"</table>"_s;

    // Only what the device acknowledged is written; the rest is listed apart with what became of it.
    const QList<SentValue> written = row.written();
    h += u"<h2>%1</h2>"_s.arg(esc(t(ui::PdfValuesWritten)));
    if (written.isEmpty()) {
        h += u"<p>%1</p>"_s.arg(esc(t(ui::PdfNoValues)));
    } else {
        h += u"<table class='v' width='100%'><tr><td class='c' width='36%'><b>%1</b></td><td><b>%2</b></td></tr>"_s.arg(
            esc(t(ui::PdfValueName)), esc(t(ui::PdfValue)));
        for (const SentValue &v : written)
            h += u"<tr><td class='c' width='36%'>%1</td><td>%2</td></tr>"_s.arg(captionCell(v, t), valueCell(v));
        h += u"</table>"_s;
    }
    // This second table appears only when row.written() has fewer entries than row.sent. It lists
    // each sent value whose fate is anything but Written.
    if (written.size() < row.sent.size()) {
        h += u"<h2>%1</h2><table class='v' width='100%'><tr><td class='c' width='30%'><b>%2</b></td>"
             "<td width='35%'><b>%3</b></td><td><b>%4</b></td></tr>"_s.arg(
                 esc(t(ui::PdfValuesNotWritten)), esc(t(ui::PdfValueName)), esc(t(ui::PdfValue)), esc(t(ui::PdfFate)));
        for (const SentValue &v : row.sent) {
            if (v.fate == Fate::Written)
                continue;
            // Any fate other than the three named ones shows as unknown. Only a refusal carries a
            // number, the device's error.
            const QString fate = v.fate == Fate::Refused      ? t(ui::PdfFateRefused).arg(v.deviceError)
                                 : v.fate == Fate::Unanswered ? t(ui::PdfFateUnanswered)
                                 : v.fate == Fate::NotSent    ? t(ui::PdfFateNotSent)
                                                              : t(ui::PdfFateUnknown);
            h += u"<tr><td class='c'>%1</td><td>%2</td><td>%3</td></tr>"_s.arg(captionCell(v, t), valueCell(v),
                                                                               esc(fate));
        }
        h += u"</table>"_s;
    }

    h += u"<h2>%1</h2><table width='100%'>"_s.arg(esc(t(ui::Result)));
    // settled is checked first, so an unsettled row shows the unknown outcome whatever ok holds.
    // The result code prints as eight lower-case hex digits, so 31 becomes 0x0000001f.
    h += rowHtml(t(ui::Result), u"%1 (%2 0x%3, %4 %5)"_s
                                    .arg(!row.settled ? t(ui::PdfOutcomeUnknown)
                                         : row.ok     ? t(ui::PdfSuccess)
                                                      : t(ui::Failed),
                                         t(ui::PdfResultCode))
                                    .arg(row.resultCode, 8, 16, QLatin1Char('0'))
                                    .arg(t(ui::PdfDeviceError))
                                    .arg(row.deviceError));
    h += rowHtml(t(ui::PdfClockCheck), clockText(row, t));
    h += u"</table>"_s;

    // %3 occurs in both cells and arg replaces every occurrence, so each signature gets its own
    // date line.
    h += u"<br><br><br><table width='100%'><tr>"
         "<td width='50%'>______________________________<br>%1<br><br>%3: ______________</td>"
         "<td width='50%'>______________________________<br>%2<br><br>%3: ______________</td>"
         "</tr></table>"_s.arg(esc(t(ui::PdfSignatureTechnician)), esc(t(ui::PdfSignatureOwner)),
                               esc(t(ui::PdfDateLine)));
    h += u"</body></html>"_s;
    return h;
}

bool ProtocolPdf::write(const HistoryRow &row, const ProtocolHeader &header, const QString &file, QString *error)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&out);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(18, 15, 18, 15), QPageLayout::Millimeter);
        // At 300 dpi, writer.width() and writer.height() give the area inside the margins in
        // device pixels, and that becomes the document page size.
        writer.setResolution(300);
        writer.setTitle(Captions(protocolLanguage(row, header))(ui::PdfTitle));
        writer.setCreator(header.programName);

        QTextDocument doc;
        // Binding the layout to the writer makes it use the PDF's font metrics, so the page count
        // measured below matches the output.
        doc.documentLayout()->setPaintDevice(&writer);
        doc.setDocumentMargin(0);
        const QSizeF page(writer.width(), writer.height());
        doc.setPageSize(page);
        doc.setHtml(html(row, header));
        // One page: a long list of values is set smaller until it fits.
        for (int points = 10; points >= 6; --points) {
            QFont font = doc.defaultFont();
            font.setPointSize(points);
            doc.setDefaultFont(font);
            // The HTML is set again after each font change, and the page size reapplied, before
            // pageCount is read, so each count reflects the current size. If 6 pt still needs more
            // than one page, the loop ends at 6 pt.
            doc.setHtml(html(row, header));
            doc.setPageSize(page);
            if (doc.pageCount() <= 1)
                break;
        }
        QPainter painter(&writer);
        // error must not be null, here or at the replacement failure below. This return happens
        // before anything reaches file.
        if (!painter.isActive()) {
            *error = u"%1: the PDF could not be started"_s.arg(file);
            return false;
        }
        doc.drawContents(&painter, QRectF(QPointF(0, 0), page));
        // Ending the painter finishes the PDF. The closing brace then destroys the writer and the
        // document before out.data() is read.
        painter.end();
    }
    // Written as templates are: only over a regular file this user may write, whole or not at all.
    const platform::filereplace::Outcome written = platform::filereplace::replace(file, out.data());
    // The reason comes from the outcome's describe(), so the caller gets the replacement routine's
    // own wording.
    if (!written.ok()) {
        *error = written.describe();
        return false;
    }
    return true;
}

} // namespace history
