#pragma once

// Shared set-up of the country page tests: a page that answers the COM port
// dialog "cancel" instead of showing it, and the waits and texts every page
// test needs.

#include "app/Texts.h"
#include "devicelink/ui/CDialogCOM.h"
#include "fiscal/ui/CFiscView.h"
#include "support/SimulatedPort.h"

#include <QTest>

namespace testsupport {

/** Time a whole operation against the simulated device may take. */
inline constexpr int OperationTimeoutMs = 30000;

/** Page with the COM port dialog refused instead of shown; counts the requests. */
template <class Page>
class RefusingPage : public Page
{
public:
    explicit RefusingPage(PortSource source = simulatedPorts()) : Page(nullptr, source) {}
    int comDialogs = 0;

protected:
    int runComDialog(CDialogCOM &) override
    {
        ++comDialogs;
        return QDialog::Rejected;
    }
};

/** True once the page's operation has ended. */
inline bool waitIdle(CFiscView &page)
{
    return QTest::qWaitFor([&page] { return !page.starter().isBusy(); }, OperationTimeoutMs);
}

/** A check's message: entry + " '" + caption + "'!". */
inline QString missing(int entry, const QString &caption)
{
    return ConfirmTexts(entry) + QStringLiteral(" '") + caption + QStringLiteral("'!");
}

} // namespace testsupport
