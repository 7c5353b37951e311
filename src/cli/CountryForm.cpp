/*
 * Chooses the command-line form for a country code. Only "CZ" has one, so any other code yields
 * null.
 */
#include "CountryForm.h"

#include "cli/CountryFormCZ.h"

using namespace Qt::Literals::StringLiterals;

std::unique_ptr<CountryForm> makeCountryForm(const QString &code)
{
    if (code == u"CZ"_s)
        return std::make_unique<CountryFormCZ>();
    return nullptr;
}

QStringList availableCountries()
{
    return {u"CZ"_s};
}
