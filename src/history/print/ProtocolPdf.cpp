#include "history/print/ProtocolPdf.h"

#include "history/HistorySettings.h"
#include "history/print/ProtocolTexts.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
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
    return u"<tr><td class='c' width='36%'>%1</td><td>%2</td></tr>"_s.arg(esc(caption), esc(value.isEmpty() ? u"—"_s : value));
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

    h += u"<h2>%1</h2>"_s.arg(esc(t.valuesWritten));
    if (row.sent.isEmpty()) {
        h += u"<p>%1</p>"_s.arg(esc(t.noValues));
    } else {
        h += u"<table class='v' width='100%'><tr><td class='c' width='36%'><b>%1</b></td><td><b>%2</b></td></tr>"_s.arg(
            esc(t.valueName), esc(t.value));
        for (const SentValue &v : row.sent)
            h += rowHtml(v.name, QString(v.value).replace(u'\t', u" | "_s));
        h += u"</table>"_s;
    }

    h += u"<h2>%1</h2><table width='100%'>"_s.arg(esc(t.result));
    h += rowHtml(t.result, u"%1 (%2 0x%3, %4 %5)"_s.arg(row.ok ? t.success : t.failure, t.resultCode)
                               .arg(row.resultCode, 8, 16, QLatin1Char('0'))
                               .arg(t.deviceError)
                               .arg(row.deviceError));
    h += rowHtml(QString(), row.resultText);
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
    const QFileInfo info(file);
    if (info.exists() && !info.isFile()) {
        *error = u"%1 is not a regular file; the protocol is written only to a regular file"_s.arg(file);
        return false;
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = u"%1: %2"_s.arg(file, out.errorString());
        return false;
    }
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
            out.cancelWriting();
            return false;
        }
        doc.drawContents(&painter, QRectF(QPointF(0, 0), page));
        painter.end();
    }
    if (!out.commit()) {
        *error = u"%1: %2"_s.arg(file, out.errorString());
        return false;
    }
    return true;
}

} // namespace history
