#include "history/print/ProtocolPdf.h"

#include "history/HistorySettings.h"
#include "history/print/ProtocolTexts.h"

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

QString esc(const QString &text)
{
    return text.toHtmlEscaped().replace(u"\r\n"_s, u"<br>"_s).replace(u'\n', u"<br>"_s);
}

QString rowHtml(const QString &caption, const QString &value)
{
    return u"<tr><td class='c' width='36%'>%1</td><td>%2</td></tr>"_s.arg(esc(caption),
                                                                          esc(value.isEmpty() ? u"—"_s : value));
}

/** The caption the page shows for a value, in the protocol's language; its command code is only a note. */
QString valueCaption(const SentValue &v, const ProtocolTexts &t)
{
    if (v.captions.size() == 1)
        return v.captions.first();
    if (v.captions.size() > 1)
        return t.record;
    static const QList<QPair<QString, QString ProtocolTexts::*>> named = {
        {u"serial number"_s, &ProtocolTexts::serial},
        {u"client certificate"_s, &ProtocolTexts::clientCertificate},
        {u"private key"_s, &ProtocolTexts::privateKey},
        {u"server certificate"_s, &ProtocolTexts::serverCertificate}};
    for (const auto &[name, member] : named) {
        if (v.name == name)
            return t.*member;
    }
    static const QRegularExpression parameter(u"^0x[0-9A-F]{2} P(\\d+)$"_s);
    if (const QRegularExpressionMatch m = parameter.match(v.name); m.hasMatch()) {
        const int index = m.captured(1).toInt();
        return index == 0 ? t.operationKind : index == 200 ? t.closing : t.parameter.arg(index);
    }
    return t.value;
}

/** The caption cell: the caption, and the command code small beside it. */
QString captionCell(const SentValue &v, const ProtocolTexts &t)
{
    QString cell = esc(valueCaption(v, t));
    if (v.name.startsWith(u"0x"_s))
        cell += u" <span class='n'>%1</span>"_s.arg(esc(v.name));
    return cell;
}

/** The value cell: a record as its named fields, a line each. */
QString valueCell(const SentValue &v)
{
    const QStringList parts = v.value.split(u'\t');
    if (v.captions.size() < 2 || parts.size() != v.captions.size())
        return esc(v.value.isEmpty() ? u"—"_s : QString(v.value).replace(u'\t', u" | "_s));
    QString cell;
    for (qsizetype i = 0; i < parts.size(); ++i)
        cell += u"%1<span class='n'>%2:</span> %3"_s.arg(i ? u"<br>"_s : QString(), esc(v.captions[i]),
                                                         esc(parts[i].isEmpty() ? u"—"_s : parts[i]));
    return cell;
}

QString stateText(const std::optional<bool> &state, const ProtocolTexts &t)
{
    return !state ? t.unknown : *state ? t.fiscalised : t.notFiscalised;
}

QString clockText(const HistoryRow &row, const ProtocolTexts &t)
{
    QString text;
    if (!row.clockOffset)
        text = t.clockNotRead;
    else if (row.clockOk || *row.clockOffset == 0)
        text = t.clockInStep.arg(*row.clockOffset);
    else if (*row.clockOffset > 0)
        text = t.clockAhead.arg(*row.clockOffset);
    else
        text = t.clockBehind.arg(-*row.clockOffset);
    if (row.operation == kind::ClockSet)
        text += u"; "_s + t.clockSet;
    return text;
}

} // namespace

ProtocolHeader ProtocolHeader::ofProgram(const config::Place &place)
{
    ProtocolHeader header;
    header.programName = u"Kassonic"_s;
    header.programVersion = QStringLiteral(KASSONIC_VERSION);
    header.technician = config::read(place, config::TechnicianName);
    header.company = config::read(place, config::ServiceCompany);
    return header;
}

QString ProtocolPdf::suggestedFileName(const HistoryRow &row)
{
    QString name = u"%1 %2 %3"_s.arg(row.serial.isEmpty() ? u"device"_s : row.serial, row.operation,
                                     row.started.toLocalTime().toString(u"yyyy-MM-dd"_s));
    // Characters no file system takes, or that would make it a path.
    static const QRegularExpression unsafe(u"[\\\\/:*?\"<>|\\x00-\\x1f]"_s);
    name.replace(unsafe, u"_"_s);
    return name + u".pdf"_s;
}

QString ProtocolPdf::html(const HistoryRow &row, const ProtocolHeader &header)
{
    const QString language =
        header.language.isEmpty() ? ProtocolTexts::languageOfCountry(row.country) : header.language;
    const ProtocolTexts t = ProtocolTexts::of(language);
    const QLocale locale(language);
    const QString when = locale.toString(row.started.toLocalTime(), QLocale::LongFormat);

    QString h = u"<html><head><style>"
                "h1 { font-size: 16pt; margin-bottom: 2pt; }"
                "h2 { font-size: 11pt; margin-top: 10pt; margin-bottom: 2pt; border-bottom: 1px solid #888; }"
                "td { padding: 1pt 6pt 1pt 0pt; vertical-align: top; }"
                "td.c { color: #444; width: 38%; }"
                "table.v td { border-bottom: 1px solid #ccc; }"
                "span.n { color: #777; font-size: small; }"
                "</style></head><body>"_s;
    h += u"<h1>%1</h1>"_s.arg(esc(t.title));
    h += u"<table width='100%'>"_s;
    h += rowHtml(t.program, u"%1, %2 %3"_s.arg(header.programName, t.version, header.programVersion));
    h += rowHtml(t.technician, header.technician);
    h += rowHtml(t.company, header.company);
    h += rowHtml(t.dateTime, when);
    h += rowHtml(t.operationId, row.id);
    h += u"</table>"_s;

    h += u"<h2>%1</h2><table width='100%'>"_s.arg(esc(t.device));
    h += rowHtml(t.model, row.model);
    h += rowHtml(t.firmware, row.firmware);
    h += rowHtml(t.serial, row.serial);
    h += rowHtml(t.fiscalMemory, row.fiscalMemory);
    h += rowHtml(t.countryNo, row.countryNo < 0 ? QString() : QString::number(row.countryNo));
    h += rowHtml(t.fiscalBefore, stateText(row.fiscalBefore, t));
    h += rowHtml(t.fiscalAfter, stateText(row.fiscalAfter, t));
    h += u"</table>"_s;

    h += u"<h2>%1</h2><table width='100%'>"_s.arg(esc(t.operation));
    h += rowHtml(t.page, u"%1 (%2 %3)"_s.arg(row.country, t.layout).arg(row.layout));
    h += rowHtml(t.operation, t.kind(row.operation));
    h += rowHtml(t.duration, locale.toString(double(row.durationMs) / 1000.0, 'f', 1) + u' ' + t.seconds);
    h += u"</table>"_s;

    // Only what the device acknowledged is written; the rest is listed apart with what became of it.
    const QList<SentValue> written = row.written();
    h += u"<h2>%1</h2>"_s.arg(esc(t.valuesWritten));
    if (written.isEmpty()) {
        h += u"<p>%1</p>"_s.arg(esc(t.noValues));
    } else {
        h += u"<table class='v' width='100%'><tr><td class='c' width='36%'><b>%1</b></td><td><b>%2</b></td></tr>"_s.arg(
            esc(t.valueName), esc(t.value));
        for (const SentValue &v : written)
            h += u"<tr><td class='c' width='36%'>%1</td><td>%2</td></tr>"_s.arg(captionCell(v, t), valueCell(v));
        h += u"</table>"_s;
    }
    if (written.size() < row.sent.size()) {
        h += u"<h2>%1</h2><table class='v' width='100%'><tr><td class='c' width='30%'><b>%2</b></td>"
             "<td width='35%'><b>%3</b></td><td><b>%4</b></td></tr>"_s.arg(esc(t.valuesNotWritten), esc(t.valueName),
                                                                           esc(t.value), esc(t.fate));
        for (const SentValue &v : row.sent) {
            if (v.fate == Fate::Written)
                continue;
            const QString fate = v.fate == Fate::Refused      ? t.fateRefused.arg(v.deviceError)
                                 : v.fate == Fate::Unanswered ? t.fateUnanswered
                                 : v.fate == Fate::NotSent    ? t.fateNotSent
                                                              : t.fateUnknown;
            h += u"<tr><td class='c'>%1</td><td>%2</td><td>%3</td></tr>"_s.arg(captionCell(v, t), valueCell(v),
                                                                               esc(fate));
        }
        h += u"</table>"_s;
    }

    h += u"<h2>%1</h2><table width='100%'>"_s.arg(esc(t.result));
    h += rowHtml(t.result, u"%1 (%2 0x%3, %4 %5)"_s
                               .arg(!row.settled ? t.outcomeUnknown
                                    : row.ok     ? t.success
                                                 : t.failure,
                                    t.resultCode)
                               .arg(row.resultCode, 8, 16, QLatin1Char('0'))
                               .arg(t.deviceError)
                               .arg(row.deviceError));
    h += rowHtml(t.clockCheck, clockText(row, t));
    h += u"</table>"_s;

    h += u"<br><br><br><table width='100%'><tr>"
         "<td width='50%'>______________________________<br>%1<br><br>%3: ______________</td>"
         "<td width='50%'>______________________________<br>%2<br><br>%3: ______________</td>"
         "</tr></table>"_s.arg(esc(t.signatureTechnician), esc(t.signatureOwner), esc(t.dateLine));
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
        writer.setResolution(300);
        writer.setTitle(ProtocolTexts::of(header.language.isEmpty() ? ProtocolTexts::languageOfCountry(row.country)
                                                                    : header.language)
                            .title);
        writer.setCreator(header.programName);

        QTextDocument doc;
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
            doc.setHtml(html(row, header));
            doc.setPageSize(page);
            if (doc.pageCount() <= 1)
                break;
        }
        QPainter painter(&writer);
        if (!painter.isActive()) {
            *error = u"%1: the PDF could not be started"_s.arg(file);
            return false;
        }
        doc.drawContents(&painter, QRectF(QPointF(0, 0), page));
        painter.end();
    }
    // Written as templates are: only over a regular file this user may write, whole or not at all.
    const platform::filereplace::Outcome written = platform::filereplace::replace(file, out.data());
    if (!written.ok()) {
        *error = written.describe();
        return false;
    }
    return true;
}

} // namespace history
