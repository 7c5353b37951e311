#pragma once

#include <QString>

/**
 * Which ports an operation left while their device was still working on a
 * command allowed to keep it busy for long (a registration's closing
 * parameter, the journal's end). Only then does the next operation on that
 * port listen longer at its start and wait for the device up to the long
 * limit; everywhere else the start waits its short time and the usual busy
 * limit. Kept for the program's run, shared by its threads.
 */
namespace longbusy {

/** A long-busy command goes out on the port opened through path. */
void begin(const QString &path);
/** Its answer has come: the device is free again. */
void end(const QString &path);
/** True when the last operation on the port ended before the device answered such a command. */
bool pending(const QString &path);

} // namespace longbusy
