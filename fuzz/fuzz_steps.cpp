// Parsers of the device's answers used by the worker's steps: identification
// ("I" answer of 0x5A), the device clock text, the TAB-field identity
// answers (0x63, 0xC4 "V"), error classes and leading numbers.
#include "FuzzInput.h"
#include "devicelink/WorkerSteps.h"
#include "platform/CodePage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput in(data, size);
    const std::uint8_t control = in.byte();
    static const int pages[] = {1250, 1251, 1252, 1253, 1254};
    const QString answer = platform::codepage::toUnicode(in.rest(), pages[control % 5]);

    CEcrPassport record;
    steps::parseIdentification(answer, record);
    steps::parseFiscalIdentity(answer, record);
    steps::parseFiscalIdentityV(answer, record);

    const EcrDateTime time = steps::parseDeviceTime(answer);
    if (time.isValid()) {
        // what the device sent must read back the same once written in its form
        const EcrDateTime again = steps::parseDeviceTime(steps::deviceTimeText(time.dateTime()));
        if (!(again == time))
            std::abort();
    }

    const int cls = steps::errorClass(answer);
    if (cls != 0 && (cls < 600 || cls > 636))
        std::abort();

    const qint64 n = steps::leadingNumber(answer);
    if (n > (qint64(1) << 44) || n < -(qint64(1) << 44))
        std::abort();

    for (const QString &item : steps::tabItems(answer))
        if (item.isEmpty() || item.contains(u'\t'))
            std::abort();
    for (const QString &item : steps::commaItems(answer))
        if (item.isEmpty() || item.contains(u','))
            std::abort();
    return 0;
}
