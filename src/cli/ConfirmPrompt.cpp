/*
 * Builds the command line's confirmation before a fiscalisation from a Confirmation. text()
 * renders it for a person and json() renders the same facts for --json. ask() reads the answers
 * from standard input through readLine(). A missing device time shows as "N/A" in text and as null
 * in JSON. Dates follow the chosen locale in text and a fixed pattern in JSON. Prompts go to
 * stderr, which leaves stdout for the command's result.
 */
#include "ConfirmPrompt.h"

#include "app/KassonicApp.h"
#include "app/LocaleFormat.h"
#include "app/Texts.h"
#include "cli/TerminalLine.h"
#include "fiscal/Retyping.h"

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace confirmprompt {

namespace {

// Fixed patterns keep --json independent of the user's locale: a four-digit year, then two-digit
// month and day; 24-hour time with seconds.
constexpr auto DateFormat = "yyyy-MM-dd";
constexpr auto TimeFormat = "HH:mm:ss";

/** ISO date and time for --json. */
QString isoDate(const Confirmation &shown)
{
    return shown.time.isValid() ? shown.time.dateTime().toString(QLatin1StringView(DateFormat)) : u"N/A"_s;
}

QString isoTime(const Confirmation &shown)
{
    return shown.time.isValid() ? shown.time.dateTime().toString(QLatin1StringView(TimeFormat)) : u"N/A"_s;
}

/** Date and time as the confirmation dialog shows them: in the chosen locale's form. */
QString shownDate(const Confirmation &shown)
{
    // With no application instance, a fixed locale id is used instead of the settings' LocaleId.
    const CKassonicApp *app = CKassonicApp::instance();
    return shown.time.isValid()
               ? localeformat::dateText(shown.time.dateTime().date(), app ? app->settings.LocaleId : 1024)
               : u"N/A"_s;
}

QString shownTime(const Confirmation &shown)
{
    const CKassonicApp *app = CKassonicApp::instance();
    return shown.time.isValid()
               ? localeformat::timeText(shown.time.dateTime().time(), app ? app->settings.LocaleId : 1024)
               : u"N/A"_s;
}

void prompt(const QString &text)
{
    terminal::write(terminal::Stream::Err, text);
}

} // namespace

QString text(const Confirmation &shown, bool retype)
{
    QString out = ConfirmTexts(texts::confirm::AboutToFiscalise) + u'\n';
    out += shown.serialLabel + u": "_s + shown.serialNo + u'\n';
    // The device serial line appears only when the page shows one; an empty value prints as N/A.
    if (shown.deviceSerialNo)
        out += Confirmation::deviceSerialLabel() + u": "_s
               + (shown.deviceSerialNo->isEmpty() ? u"N/A"_s : *shown.deviceSerialNo) + u'\n';
    out += ConfirmTexts(texts::confirm::Date) + u": "_s + shownDate(shown) + u'\n';
    out += ConfirmTexts(texts::confirm::Time) + u": "_s + shownTime(shown) + u'\n';
    if (retype) {
        out += u"TIN: "_s + shown.expectedTin + u'\n';
        out += u"VRN: "_s + shown.expectedVrn + u'\n';
        out += ConfirmTexts(texts::confirm::ConfirmFollowing) + u" (TIN, VRN)\n"_s;
    }
    // The stored text may contain CR-LF line ends, which are turned into plain LF for the
    // terminal.
    out += QString(ConfirmTexts(texts::confirm::AreYouSure)).replace(u"\r\n"_s, u"\n"_s) + u'\n';
    return out;
}

QJsonObject json(const Confirmation &shown)
{
    QJsonObject out{{u"serial_label"_s, shown.serialLabel}, {u"serial_no"_s, shown.serialNo}};
    // Here an empty device serial becomes null rather than "N/A". TIN and VRN follow
    // shown.retypeTinVrn, not a caller's flag.
    if (shown.deviceSerialNo)
        out.insert(u"device_serial_no"_s,
                   shown.deviceSerialNo->isEmpty() ? QJsonValue() : QJsonValue(*shown.deviceSerialNo));
    out.insert(u"date"_s, shown.time.isValid() ? QJsonValue(isoDate(shown)) : QJsonValue());
    out.insert(u"time"_s, shown.time.isValid() ? QJsonValue(isoTime(shown)) : QJsonValue());
    if (shown.retypeTinVrn) {
        out.insert(u"tin"_s, shown.expectedTin);
        out.insert(u"vrn"_s, shown.expectedVrn);
    }
    return out;
}

std::optional<QString> readLine(bool exact)
{
    QByteArray line;
    char c = 0;
    for (;;) {
        // One byte per read consumes nothing past the newline, so the next prompt's read still
        // finds the following line. A result of n <= 0 covers both end of input and a read error.
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        // End of input before any byte returns nullopt. After some bytes, the partial line is
        // returned as if it had ended.
        if (n <= 0 && line.isEmpty())
            return std::nullopt;
        if (n <= 0 || c == '\n') {
            // A terminal in CR-LF mode ends the line with CR; that is no character typed.
            if (line.endsWith('\r'))
                line.chop(1);
            const QString text = terminal::inputText(line);
            return exact ? text : text.trimmed();
        }
        line.append(c);
    }
}

// The VRN is asked only when the TIN was accepted. Input that ends reads as an empty string, which
// retyping::refusal then judges.
QString ask(const Confirmation &shown, bool retype)
{
    if (retype) {
        // As the dialog's edits, the retyped numbers arrive in capitals and must match exactly.
        prompt(u"TIN: "_s);
        QString refused =
            retyping::refusal(retyping::Value::Tin, shown.expectedTin, readLine(true).value_or(QString()).toUpper());
        if (refused.isEmpty()) {
            prompt(u"VRN: "_s);
            refused = retyping::refusal(retyping::Value::Vrn, shown.expectedVrn,
                                        readLine(true).value_or(QString()).toUpper());
        }
        if (!refused.isEmpty())
            return refused + u" Nothing was sent."_s;
    }
    // Only "y" or "yes" confirms, in any case, after trimming. An empty answer or end of input
    // declines.
    prompt(ConfirmTexts(texts::confirm::Confirm) + u"? [y/N] "_s);
    const QString answer = readLine().value_or(QString()).toLower();
    if (answer == u"y"_s || answer == u"yes"_s)
        return QString();
    return u"the fiscalisation was not confirmed; nothing was sent"_s;
}

} // namespace confirmprompt
