#pragma once

// Templates that pass a page's checks, as KEY=VALUE lines, shared by the command-line tests.

#include <QStringList>

namespace testsupport {

using namespace Qt::Literals::StringLiterals;

/** A complete template of a fixed premises: identity, movable flag clear, address, no type line. */
inline QStringList fixedSiTemplate()
{
    return {u"Serial No=10300234"_s,
            u"Fiscal memory No=50300234"_s,
            u"Davčna številka / Tax No=12345678"_s,
            u"Business premises mark=PP1"_s,
            u"Electronic device mark=BL2"_s,
            u"Movable business premises=0"_s,
            u"Cadastral No=1234"_s,
            u"Številka stavbe / Building No=567"_s,
            u"Part of the building No=8"_s,
            u"Ulica / Street=Čopova ulica"_s,
            u"Hišna številka / House No=14"_s,
            u"House No Addition=a"_s,
            u"Naselje / Town=Šentjur"_s,
            u"Pošta / Post office=Žalec"_s,
            u"Poštna številka / Postcode=3310"_s,
            u"Validity=2026-01-15"_s};
}

/** The values of a template that passes the page's checks (small letters only where they become capitals). */
inline QStringList fullTzTemplate()
{
    return {u"TIN=100200300"_s,      u"SerialNo=TYPED9"_s,     u"VRN=40012345a"_s,
            u"Region=Kilimanjaro"_s, u"Company Name=Šťastný Obchod"_s, u"Floor=3"_s,
            u"MSISDN=255712345678"_s, u"Street=Žižkova"_s,      u"Supplier TIN=123456789"_s,
            u"UIN=TZ-0042"_s};
}

} // namespace testsupport
