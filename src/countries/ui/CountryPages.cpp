#include "CountryPages.h"

#include "protocol/CountryList.h"
#include "countries/FormCZ.h"
#include "countries/FormGR.h"
#include "countries/FormKZ.h"
#include "countries/FormPA.h"
#include "countries/FormTZ.h"
#include "countries/ui/CFiscViewCZ.h"
#include "countries/ui/CFiscViewGR.h"
#include "countries/ui/CFiscViewKZ.h"
#include "countries/ui/CFiscViewPA.h"
#include "countries/ui/CFiscViewSI.h"
#include "countries/ui/CFiscViewTZ.h"
#include "countries/ui/CFormView.h"

#include <type_traits>

namespace countrypages {

namespace {

/** The page of a row: its own widget, the generic page over its form, or none. */
template <class Form, class Page> IFiscalPage *make(int baseViewId, QWidget *parent)
{
    if constexpr (!std::is_void_v<Page>)
        return new Page(parent);
    else if constexpr (!std::is_void_v<Form>)
        return new CFormView(std::make_unique<Form>(), CFormView::layoutTemplateId(baseViewId), parent);
    else
        return nullptr;
}

} // namespace

IFiscalPage *create(const QString &countryCode, QWidget *parent)
{
#define KASSONIC_COUNTRY_PAGE(code, viewId, number, Form, Page)                                                        \
    if (countryCode.compare(QLatin1StringView(#code), Qt::CaseInsensitive) == 0)                                       \
        return make<Form, Page>(viewId, parent);
    KASSONIC_COUNTRIES(KASSONIC_COUNTRY_PAGE)
#undef KASSONIC_COUNTRY_PAGE
    return nullptr;
}

} // namespace countrypages
