#pragma once

#include "app/ui/IFiscalPage.h"

#include <QString>

/** The country pages this program carries, chosen by country code. */
namespace countrypages {

/** A new page for countryCode ("CZ", ...) as a child of parent; nullptr when there is none. */
IFiscalPage *create(const QString &countryCode, QWidget *parent);

} // namespace countrypages
