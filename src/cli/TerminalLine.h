#pragma once

#include <QByteArray>

namespace terminal {

enum class Read { Line, Ended, NoTerminal };

/**
 * Writes prompt to the controlling terminal and reads one line from it, byte
 * by byte, so the answer is taken as soon as Enter is pressed. The line comes
 * without its end; Ended when input ended first (line holds what came). With
 * echo false the typed characters are not shown.
 */
Read readLine(const QByteArray &prompt, bool echo, QByteArray *line);

} // namespace terminal
