#pragma once

#include "countries/CountryForm.h"

#include <QLatin1StringView>
#include <QStringList>

#include <memory>
#include <span>

/** The country table: one row per country page (see protocol/CountryList.h). */
namespace countries {

/** One country page. */
struct Country
{
    QLatin1StringView code; ///< "CZ", ...
    int baseViewId = -1;    ///< dialog template number before the layout index
    int countryNumber = -1; ///< the device's country number
    /** A new form of the page in a program's layout; null while the country has no page in this program. */
    std::unique_ptr<CountryForm> (*makeForm)(int layoutIndex) = nullptr;

    /** The device code page of the country. */
    int codePage() const;
};

/** Every row, in table order. */
std::span<const Country> all();
/** The row of code, or null. */
const Country *find(const QString &code);
/** The form of the page for code in a program's layout; null when that page is not part of this program. */
std::unique_ptr<CountryForm> makeForm(const QString &code, int layoutIndex = 0);
/** Codes of the countries whose page is part of this program. */
QStringList available();

} // namespace countries
