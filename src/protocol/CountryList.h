#pragma once

#include "protocol/Protocol.h"

// The country pages of the program, one line each:
//   X(code, base view id, device country number, form class, page class)
// The view id is the dialog template number before the layout index is added.
// A country without a form yet names void for both classes; a form without a
// widget file of its own names void as its page and gets the generic CFormView.
// The code page follows from the country number (platform::codepage::forCountry).
//
// This list is the only one: start-up (the live page's view id and code page),
// the page factory, kassonic-cli and the form contract test all expand it.
// It holds no types, so the start-up can read it without linking the pages.
#define KASSONIC_COUNTRIES(X)                                                                                          \
    X(CZ, 373, protocol::country::Czechia, FormCZ, CFiscViewCZ)                                                        \
    X(GR, 357, protocol::country::Greece, FormGR, CFiscViewGR)                                                         \
    X(KZ, 185, protocol::country::Kazakhstan, FormKZ, CFiscViewKZ)                                                     \
    X(PA, 351, protocol::country::Panama, FormPA, CFiscViewPA)                                                         \
    X(SI, 345, protocol::country::Slovenia, FormSI, CFiscViewSI)                                                       \
    X(TZ, 354, protocol::country::Tanzania, FormTZ, CFiscViewTZ)

#include <QString>

/** The code of the page country whose devices report number ("CZ" for 14); empty for any other number. */
inline QString countryCodeOfDevice(int number)
{
#define KASSONIC_COUNTRY_CODE_OF(code, view, countryNumber, form, page)                                                \
    if (number == countryNumber)                                                                                       \
        return QStringLiteral(#code);
    KASSONIC_COUNTRIES(KASSONIC_COUNTRY_CODE_OF)
#undef KASSONIC_COUNTRY_CODE_OF
    return QString();
}
