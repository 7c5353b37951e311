// Reader of the typed settings file. Whatever it accepts must survive a
// write and a second read unchanged: the settings store must not lose or
// alter a value on its way through the file.
#include "platform/SettingsFile.h"

#include <QBuffer>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    QSettings::SettingsMap first;
    if (!platform::settingsfile::read(in, first))
        std::abort();

    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    if (!platform::settingsfile::write(out, first))
        std::abort();
    out.close();

    QBuffer again(&written);
    again.open(QIODevice::ReadOnly);
    QSettings::SettingsMap second;
    platform::settingsfile::read(again, second);
    if (first != second) {
        std::fprintf(stderr, "round trip changed the settings:\n%s\n", written.constData());
        std::abort();
    }
    return 0;
}
