#pragma once

#include "countries/CountryForm.h"
#include "protocol/CountryList.h"

#include <QStringList>

#include <deque>
#include <memory>

/** The country table (protocol/CountryList.h) with the form of each row. */
namespace countries {

/** One country page: its row; makeForm is filled for every row of the program's list. */
using Country = CountryRow;

/** Every row, in table order, each with its form factory where the program has the form. */
const std::deque<Country> &all();
/** The row of code, or null. */
const Country *find(const QString &code);
/** The form of the page for code in a program's layout; null when that page is not part of this program. */
std::unique_ptr<CountryForm> makeForm(const QString &code, int layoutIndex = 0);
/** Codes of the countries whose page is part of this program. */
QStringList available();

} // namespace countries
