#include "CountryPages.h"

#include "countries/Countries.h"
#include "countries/ui/CFormView.h"
// the widget headers of the country list, written by the build from it
#include "countries/ui/CountryWidgets.h"

#include <type_traits>

namespace countrypages {

namespace {

/** The widget of a row that has one of its own; null for the others. */
template <class Page> IFiscalPage *own(QWidget *parent)
{
    if constexpr (std::is_void_v<Page>)
        return nullptr;
    else
        return new Page(parent);
}

} // namespace

IFiscalPage *create(const QString &countryCode, QWidget *parent)
{
    const QString code = countryCode.toUpper();
#define KASSONIC_COUNTRY_PAGE(listed, Form, Page, ...)                                                                 \
    if (code == QLatin1StringView(#listed)) {                                                                          \
        if (IFiscalPage *page = own<Page>(parent))                                                                     \
            return page;                                                                                               \
    }
    KASSONIC_COUNTRIES(KASSONIC_COUNTRY_PAGE)
#undef KASSONIC_COUNTRY_PAGE
    // every other row with a form gets the generic page over it
    const countries::Country *row = countries::find(code);
    if (!row || !row->makeForm)
        return nullptr;
    return new CFormView(row->makeForm(CFormView::runningProgram().layoutIndex),
                         CFormView::layoutTemplateId(row->baseViewId), parent);
}

} // namespace countrypages
