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
/**
 * A menu text as a caption outside the menu (a message box's title): plainUiText without its
 * accelerator mark, "&Log Files Folder" as "Log Files Folder", "日志文件夹(&L)" as "日志文件夹";
 * "&&" stays one "&".
 */
QString captionText(const QString &text);

} // namespace localeformat
