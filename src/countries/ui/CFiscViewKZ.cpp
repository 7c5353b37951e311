/*
 * Builds the Kazakh page from the running program's layout index.
 */
#include "CFiscViewKZ.h"

#include <QLineEdit>

CFiscViewKZ::CFiscViewKZ(QWidget *parent, PortSource source)
    : CFormView(std::make_unique<FormKZ>(CFiscView::runningProgram().layoutIndex),
                baseTemplateId(QStringLiteral("KZ")) + FormKZ::layoutFor(CFiscView::runningProgram().layoutIndex),
                parent, source)
{
    // Only layout 0 copies each change of the second registration edit into RegNo.
    if (form().layout() == 0) {
        QLineEdit *regNo = fieldEdit(FormKZ::RegNo);
        connect(fieldEdit(FormKZ::SecondRegNo), &QLineEdit::textChanged, regNo, &QLineEdit::setText);
    }
}
