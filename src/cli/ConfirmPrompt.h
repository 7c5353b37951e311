#pragma once

#include "countries/CountryForm.h"

#include <QJsonObject>
#include <QString>

/** The confirmation before a fiscalisation on the command line. */
namespace confirmprompt {

/**
 * The lines the confirmation shows: its texts, the serial number, the device's
 * date and time, and with retype the TIN and VRN to be typed again.
 */
QString text(const Confirmation &shown, bool retype);
/**
 * The same as a JSON object (serial_label, serial_no, device_serial_no where
 * the page shows it, date, time; null for what the read did not deliver; tin
 * and vrn where they are typed again).
 */
QJsonObject json(const Confirmation &shown);
/**
 * Asks on the terminal: the retyped TIN and VRN where the page asks for them,
 * then yes or no. Returns empty when confirmed, else why nothing was sent.
 */
QString ask(const Confirmation &shown, bool retype);
/**
 * One line read from standard input without buffering ahead, without its line end; trimmed
 * unless exact (a value compared character for character); nullopt at its end.
 */
std::optional<QString> readLine(bool exact = false);

} // namespace confirmprompt
