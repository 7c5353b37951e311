#pragma once

#include "platform/CodePage.h"
#include "protocol/Protocol.h"

#include <QLatin1StringView>
#include <QString>

#include <deque>
#include <memory>

class CountryForm;

/**
 * One country page of the program: everything it needs beyond its form file
 * (and its optional widget file). The parts of the program read these fields
 * rather than the country's code.
 */
struct CountryRow
{
    QLatin1StringView code; ///< "CZ", ...
    int baseViewId = -1;    ///< dialog template number before the layout index
    int countryNumber = -1; ///< the device's country number; the code page follows (platform::codepage::forCountry)
    QString protocolLanguage = QStringLiteral("en"); ///< language of the printed protocol ("cs", ...)
    /** History kinds of a send: "premises data" and "closure" in place of registration and deregistration. */
    bool premisesOperations = false;
    bool traErrorClasses = false;        ///< result texts name the device's error classes with "TRA "
    bool masksInspectorPassword = false; ///< the tax inspector's password in command data is masked
    /** A new form of the page in a layout; null while the country has no form in this program. */
    std::unique_ptr<CountryForm> (*makeForm)(int layoutIndex) = nullptr;

    /** The device code page of the country. */
    int codePage() const { return platform::codepage::forCountry(countryNumber); }
};

// The country pages of the program, one line each:
//   X(code, form class, page class, the row's fields)
// A country without a form yet names void for both classes; a form without a
// widget file of its own names void as its page and gets the generic CFormView.
//
// This list is the only one: the rows (countrylist::rows()), the form
// factory and the page factory expand it; start-up, the history, the
// protocol, the result texts, kassonic-cli and the tests read the rows.
#define KASSONIC_COUNTRIES(X)                                                                                          \
    X(CZ, FormCZ, CFiscViewCZ, .baseViewId = 373, .countryNumber = protocol::country::Czechia,                         \
      .protocolLanguage = QStringLiteral("cs"))                                                                        \
    X(GR, FormGR, CFiscViewGR, .baseViewId = 357, .countryNumber = protocol::country::Greece,                          \
      .protocolLanguage = QStringLiteral("el"))                                                                        \
    X(KZ, FormKZ, CFiscViewKZ, .baseViewId = 185, .countryNumber = protocol::country::Kazakhstan,                      \
      .protocolLanguage = QStringLiteral("ru"), .masksInspectorPassword = true)                                        \
    X(PA, FormPA, CFiscViewPA, .baseViewId = 351, .countryNumber = protocol::country::Panama,                          \
      .protocolLanguage = QStringLiteral("es"))                                                                        \
    X(SI, FormSI, CFiscViewSI, .baseViewId = 345, .countryNumber = protocol::country::Slovenia,                        \
      .protocolLanguage = QStringLiteral("sl"), .premisesOperations = true)                                            \
    X(TZ, FormTZ, CFiscViewTZ, .baseViewId = 354, .countryNumber = protocol::country::Tanzania, .traErrorClasses = true)

/** The country rows: the program's list, then the rows added while it runs (a country of the tests). */
namespace countrylist {

namespace detail {

inline CountryRow withCode(const char *code, CountryRow row)
{
    row.code = QLatin1StringView(code);
    return row;
}

/** The rows; a deque, so that a row once found stays where it is when another is added. */
inline std::deque<CountryRow> &table()
{
#define KASSONIC_COUNTRY_DATA(code, Form, Page, ...) withCode(#code, CountryRow{__VA_ARGS__}),
    static std::deque<CountryRow> rows{KASSONIC_COUNTRIES(KASSONIC_COUNTRY_DATA)};
#undef KASSONIC_COUNTRY_DATA
    return rows;
}

} // namespace detail

/** Every row, in list order; the form factories are filled in by countries::all(). */
inline const std::deque<CountryRow> &rows()
{
    return detail::table();
}

/** The row of code (two letters, exactly as listed), or null. */
inline const CountryRow *find(const QString &code)
{
    for (const CountryRow &row : detail::table()) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

/**
 * Adds a country that the program's list does not hold (a row and its form
 * are all a country needs); a row of a listed code replaces nothing and is
 * refused (false). Called at start-up, before any operation's thread reads
 * the table.
 */
inline bool add(const CountryRow &row)
{
    if (row.code.isEmpty() || find(row.code))
        return false;
    detail::table().push_back(row);
    return true;
}

} // namespace countrylist

/** The code of the page country whose devices report number ("CZ" for 14); empty for any other number. */
inline QString countryCodeOfDevice(int number)
{
    for (const CountryRow &row : countrylist::rows()) {
        if (row.countryNumber == number)
            return QString(row.code);
    }
    return QString();
}
