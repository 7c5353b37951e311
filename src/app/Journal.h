#pragma once

#include <QString>
#include <exception>

/**
 * The daily error journal: one line per caught exception,
 * "YYYY/MM/DD HH:MM:SS\t<entry>\r\n" appended to
 * <AppDataFolder>/Log Files/Errors YYYY-MM-DD.txt (path fixed at start-up).
 */
namespace journal {

/** Fixes the journal path for this run (empty: journal off). */
void setPath(const QString &path);
/** The journal path of this run; empty when the journal is off. */
QString path();
/**
 * Appends bytes to file (created when missing, this user's only) under an
 * exclusive lock, so that lines of several instances never interleave; false
 * when it cannot, with errno saying why and the file as it was. Anything but a
 * regular file (a FIFO put in its place) is refused without waiting.
 */
bool appendToFile(const QString &file, const QByteArray &bytes);

} // namespace journal

/** Appends one journal line; false when the text or path is empty or the file cannot be written. */
bool SaveToLog(const QString &text, int journal = 0);
/** Writes "Err<code>: <message>" (message cut to 255 characters); returns the entry text. */
QString LogException(const std::exception &e, int code);
/** Writes "Err<code>" followed by " <text>" when a text is given; returns the entry text. */
QString LogError(const QString &text, int code);
