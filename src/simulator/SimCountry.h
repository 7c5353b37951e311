#pragma once

#include "simulator/SimDevice.h"

#include <QString>
#include <QStringList>

/**
 * What sets one country's devices apart: the country number and code page,
 * the language of their error texts, the data a fresh or an already
 * fiscalised device holds, and how the device takes registration data
 * (the 0xC2 parameters closed by P200, the TAB-separated 0x62 record).
 */
namespace simcountry {

/** The country codes with a device profile: CZ, GR, KZ, PA, SI, TZ. */
QStringList codes();
/** True when code (two letters, either case) has a profile. */
bool isKnown(const QString &code);
/** The country number of a known code; -1 otherwise. */
int countryNumber(const QString &code);
/**
 * A device of country code, fresh (serial and fiscal memory numbers only) or
 * fiscalised (with the country's registration data, as if sent by its page).
 * An unknown or empty code gives the Czech device, the default one.
 */
SimState deviceState(const QString &code, bool fiscalised);

/** Outcome of a registration command, as status bits to add (0: taken). */
using Refusal = quint32;

/**
 * P200 with no value: the parameters sent since the last P200 take effect,
 * by the rules of the device's country. P0 says what to do: 1 registers, 3
 * deregisters (closes the business premises on a Slovenian device).
 */
Refusal closeParameters(SimState &state);
/**
 * The TAB-separated registration record of command 0x62: exactly five fields
 * on a Panamanian device, twenty-two on a Tanzanian one; elsewhere a record
 * of 22 fields or more is the long shape, a shorter one the short shape.
 */
Refusal takeRecord(SimState &state, const QString &text);
/** Command 0x5B "1,<registration number>" of a Greek device. */
Refusal takeRegistrationNumber(SimState &state, const QString &text);

} // namespace simcountry
