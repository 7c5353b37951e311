/*
 * Binds each row of the country table to a factory for its page form, once, and answers lookups
 * over the bound rows. The build-written list expands KASSONIC_COUNTRY_FORM once per listed
 * country, setting makeForm on the row whose code matches. all, find, makeForm and available each
 * go through boundRows first, so no lookup sees an unbound row.
 */
#include "Countries.h"

// the form headers of the country list, written by the build from it
#include "countries/CountryForms.h"

#include <type_traits>

namespace countries {

namespace {

// Picks the factory at compile time. A void Form gives null, meaning the page has no form here. A
// Form constructible from an int receives the layout index. Any other Form is default-constructed
// and the index is ignored.
template <class Form> constexpr std::unique_ptr<CountryForm> (*formFactory())(int)
{
    if constexpr (std::is_void_v<Form>)
        return nullptr;
    else if constexpr (std::is_constructible_v<Form, int>)
        return [](int layoutIndex) { return std::unique_ptr<CountryForm>(std::make_unique<Form>(layoutIndex)); };
    else
        return [](int) { return std::unique_ptr<CountryForm>(std::make_unique<Form>()); };
}

/** The rows with the forms of the program's list put in, once. */
const std::deque<Country> &boundRows()
{
    // As a function-local static, this initialiser runs exactly once, even with concurrent first
    // calls.
    static const bool bound = [] {
        for (CountryRow &row : countrylist::detail::table()) {
#define KASSONIC_COUNTRY_FORM(listed, Form, Page, ...)                                                                 \
    if (row.code == QLatin1StringView(#listed))                                                                        \
        row.makeForm = formFactory<Form>();
            KASSONIC_COUNTRIES(KASSONIC_COUNTRY_FORM)
#undef KASSONIC_COUNTRY_FORM
        }
        return true;
    }();
    Q_UNUSED(bound);
    return countrylist::rows();
}

} // namespace

const std::deque<Country> &all()
{
    return boundRows();
}

const Country *find(const QString &code)
{
    // Called only for its binding side effect, so a find before any all still sees the factories.
    boundRows();
    return countrylist::find(code);
}

std::unique_ptr<CountryForm> makeForm(const QString &code, int layoutIndex)
{
    const Country *row = find(code);
    return row && row->makeForm ? row->makeForm(layoutIndex) : nullptr;
}

QStringList available()
{
    QStringList codes;
    for (const Country &row : all()) {
        if (row.makeForm)
            codes << QString(row.code);
    }
    return codes;
}

} // namespace countries
