#pragma once

#include <QString>

class QDate;
class QTime;

/** Date and time texts for the locale number of the settings (a Windows locale number). */
namespace localeformat {

/** The date alone, in the locale's short date form. */
QString dateText(const QDate &date, int localeId);
/** The time alone with seconds, in the locale's form (no time zone). */
QString timeText(const QTime &time, int localeId);
/** A date-time format without its time-zone field ('t', with the brackets around it); quoted text is kept. */
QString withoutTimeZone(const QString &format);
/** Strips the "\tCtrl+O" accelerator hint of a menu text and turns "\r\n" into "\n". */
QString plainUiText(const QString &text);

} // namespace localeformat
