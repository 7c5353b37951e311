#include "CountryPages.h"

#include "countries/ui/CFiscViewCZ.h"

namespace countrypages {

IFiscalPage *create(const QString &countryCode, QWidget *parent)
{
    if (countryCode.compare(QLatin1String("CZ"), Qt::CaseInsensitive) == 0)
        return new CFiscViewCZ(parent);
    return nullptr;
}

} // namespace countrypages
