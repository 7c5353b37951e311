#include "Countries.h"

#include "protocol/CountryList.h"
#include "countries/FormCZ.h"
#include "countries/FormGR.h"
#include "countries/FormKZ.h"
#include "countries/FormPA.h"
#include "countries/FormSI.h"
#include "countries/FormTZ.h"
#include "platform/CodePage.h"

#include <type_traits>

namespace countries {

namespace {

template <class Form> constexpr std::unique_ptr<CountryForm> (*formFactory())(int)
{
    if constexpr (std::is_void_v<Form>)
        return nullptr;
    else if constexpr (std::is_constructible_v<Form, int>)
        return [](int layoutIndex) { return std::unique_ptr<CountryForm>(std::make_unique<Form>(layoutIndex)); };
    else
        return [](int) { return std::unique_ptr<CountryForm>(std::make_unique<Form>()); };
}

#define KASSONIC_COUNTRY_ROW(code, viewId, number, Form, Page)                                                         \
    Country{QLatin1StringView(#code), viewId, number, formFactory<Form>()},

const Country Rows[] = {KASSONIC_COUNTRIES(KASSONIC_COUNTRY_ROW)};

#undef KASSONIC_COUNTRY_ROW

} // namespace

int Country::codePage() const
{
    return platform::codepage::forCountry(countryNumber);
}

std::span<const Country> all()
{
    return Rows;
}

const Country *find(const QString &code)
{
    for (const Country &row : Rows) {
        if (code == row.code)
            return &row;
    }
    return nullptr;
}

std::unique_ptr<CountryForm> makeForm(const QString &code, int layoutIndex)
{
    const Country *row = find(code);
    return row && row->makeForm ? row->makeForm(layoutIndex) : nullptr;
}

QStringList available()
{
    QStringList codes;
    for (const Country &row : Rows) {
        if (row.makeForm)
            codes << QString(row.code);
    }
    return codes;
}

} // namespace countries
