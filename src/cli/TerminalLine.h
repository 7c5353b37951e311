#pragma once

#include <QByteArray>
#include <QString>

/**
 * The terminal of the command line: a tty on Linux, the console on Windows.
 * Text to a terminal is written as characters (whatever code page a Windows
 * console is set to); text to a file or a pipe is UTF-8.
 */
namespace terminal {

enum class Read { Line, Ended, NoTerminal };
enum class Stream { Out, Err };

/** Whether standard input is a terminal a person types on (the NUL device is none). */
bool inputIsTerminal();
/** Whether stream goes to a terminal. */
bool isTerminal(Stream stream);

/**
 * Writes text to stream and flushes it; false when it could not be written,
 * with the system's reason in error.
 */
bool write(Stream stream, const QString &text, QString *error = nullptr);

/** Writes text to stream as UTF-8 bytes and flushes it (what write does for a file or a pipe). */
bool writeUtf8(Stream stream, const QString &text, QString *error = nullptr);

/**
 * What takes the cursor back to the start of the line on stream's terminal
 * and clears that line, for a progress line written over and over.
 */
QString eraseLine(Stream stream);

/** Bytes read from standard input as text: in the terminal's own encoding, else UTF-8. */
QString inputText(const QByteArray &bytes);

/**
 * Writes prompt to the controlling terminal and reads one line from it, so
 * the answer is taken as soon as Enter is pressed. The line comes without
 * its end; Ended when input ended first (line holds what came). With echo
 * false the typed characters are not shown.
 */
Read readLine(const QString &prompt, bool echo, QString *line);

} // namespace terminal
