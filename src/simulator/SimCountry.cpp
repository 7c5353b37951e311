#include "simulator/SimCountry.h"

#include "platform/CodePage.h"
#include "protocol/Protocol.h"

#include <QCryptographicHash>

using namespace Qt::StringLiterals;

namespace simcountry {

namespace {

using namespace protocol::country;

/** The country of a device made without one, the one whose numbers SimState starts with. */
const QString DefaultCode = u"CZ"_s;

constexpr int ShortRecordFields = 5;
constexpr int LongRecordFields = 22;

/** What a fiscalised device of the country holds beyond a fresh one. */
struct Registration
{
    QString serialNo; ///< empty: the factory serial stays
    QString taxNo;
    QString regNo;
    QString unitNo;
    QString addressText;
    quint32 premisesId = 0;
    QMap<int, QString> parameters;   ///< as the page sent them with 0xC2
    QMap<int, QString> parameters95; ///< texts read with 0x95 "R%d"
    QStringList record;              ///< the 0x62 record as the page sent it
};

struct Profile
{
    QString code;
    int countryNo = 0;
    QString serialNo; ///< factory serial of a fresh device
    QString fiscalMemoryNo;
    QString errorText; ///< answer to 0xAE for an error without its own text, in the country's language
    Registration fiscal;
};

/** The Tanzanian record in the order the page joins it (TIN, SerialNo, UIN, ... Registered Date). */
QStringList tanzanianRecord()
{
    return {u"103456789"_s,          u"10TZ100234"_s,   u"UIN-10TZ100234"_s,
            u"Dar es Salaam"_s,      u"255712345678"_s, u"MobiTZ"_s,
            u"Duka la Łukasz Ltd"_s, u"12"_s,           u"Retail"_s,
            u"Kariakoo"_s,           u"11101"_s,        u"Ilala"_s,
            u"Msimbazi Street"_s,    u"45"_s,           u"Ground"_s,
            u"Łukasz Store"_s,       u"987654321"_s,    u"2026-12-31"_s,
            u"40012345A"_s,          u"USER01"_s,       u"REG0001"_s,
            u"2024-03-12"_s};
}

const QList<Profile> &profiles()
{
    static const QList<Profile> list = {
        {.code = u"CZ"_s,
         .countryNo = Czechia,
         .serialNo = u"VT100234"_s,
         .fiscalMemoryNo = u"50100234"_s,
         .errorText = u"Chyba zařízení"_s,
         .fiscal = {.taxNo = u"CZ12345678"_s,
                    .unitNo = u"1"_s,
                    .premisesId = 11,
                    .parameters = {{0, u"1"_s},
                                   {1, u"VT100234"_s},
                                   {2, u"50100234"_s},
                                   {3, u"CZ12345678"_s},
                                   {5, u"1"_s},
                                   {6, u"11"_s},
                                   {7, u"0"_s}}}},
        {.code = u"GR"_s,
         .countryNo = Greece,
         .serialNo = u"VTG00100234"_s,
         .fiscalMemoryNo = u"50010234"_s,
         .errorText = u"Σφάλμα συσκευής"_s,
         .fiscal = {.serialNo = u"ΕΛΦ40012345"_s,
                    .taxNo = u"094019245"_s,
                    .parameters95 = {{40, u"Καφετέρια «Ο Ήλιος» Ο.Ε."_s},
                                     {41, u"Ερμού 25, Αθήνα 105 63"_s},
                                     {42, u"Υπηρεσίες εστίασης"_s},
                                     {43, u"Δ.Ο.Υ. Α' Αθηνών"_s}}}},
        {.code = u"KZ"_s,
         .countryNo = Kazakhstan,
         .serialNo = u"010100234567"_s,
         .fiscalMemoryNo = u"50110234"_s,
         .errorText = u"Ошибка устройства"_s,
         .fiscal = {.taxNo = u"123456789012"_s,
                    .regNo = u"010100012345"_s,
                    .unitNo = u"12345"_s,
                    .parameters = {{0, u"1"_s},
                                   {1, u"010100234567"_s},
                                   {2, u"123456789012"_s},
                                   {4, u"12345"_s},
                                   {5, u"010100012345"_s}}}},
        {.code = u"PA"_s,
         .countryNo = Panama,
         .serialNo = u"VT100234"_s,
         .fiscalMemoryNo = u"50320234"_s,
         .errorText = u"Error del equipo"_s,
         .fiscal = {.serialNo = u"VTPA000012345"_s,
                    .taxNo = u"155612345-2-2016"_s,
                    .regNo = u"45"_s,
                    .unitNo = u"Distribuidora Peña y Compañía, S.A."_s,
                    .addressText = u"Vía España, Edif. Nº 12, 3ª planta"_s,
                    .record = {u"VTPA000012345"_s, u"155612345-2-2016"_s, u"45"_s,
                               u"Distribuidora Peña y Compañía, S.A."_s, u"Vía España, Edif. Nº 12, 3ª planta"_s}}},
        {.code = u"SI"_s,
         .countryNo = Slovenia,
         .serialNo = u"10300234"_s,
         .fiscalMemoryNo = u"50300234"_s,
         .errorText = u"Napaka naprave"_s,
         .fiscal = {.taxNo = u"12345678"_s,
                    .regNo = u"PP01"_s,
                    .unitNo = u"BL1"_s,
                    .parameters = {{0, u"1"_s},
                                   {1, u"10300234"_s},
                                   {2, u"50300234"_s},
                                   {3, u"12345678"_s},
                                   {4, u"PP01"_s},
                                   {5, u"BL1"_s},
                                   {6, u"1722"_s},
                                   {7, u"3350"_s},
                                   {8, u"12"_s},
                                   {9, u"Čopova ulica"_s},
                                   {10, u"14"_s},
                                   {11, u"a"_s},
                                   {12, u"Ljubljana"_s},
                                   {13, u"Ljubljana"_s},
                                   {14, u"1000"_s},
                                   {16, u"2024-01-15"_s}}}},
        {.code = u"TZ"_s,
         .countryNo = Tanzania,
         .serialNo = u"10TZ100234"_s,
         .fiscalMemoryNo = u"50240234"_s,
         .errorText = u"Hitilafu ya kifaa"_s,
         .fiscal = {.taxNo = u"103456789"_s,
                    .regNo = u"40012345A"_s,
                    .unitNo = u"UIN-10TZ100234"_s,
                    .record = tanzanianRecord()}},
    };
    return list;
}

const Profile *profile(const QString &code)
{
    for (const Profile &p : profiles()) {
        if (p.code.compare(code, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

/** Which parameters of a 0xC2 registration become the identity texts that 0x63 reads. */
struct ParameterRules
{
    int taxNo = 3;
    int regNo = -1;
    int regNoOtherwise = -1; ///< taken for RegNo when regNo was not sent
    int unitNo = 5;
    int premisesId = 6;
    bool updates = false; ///< P0,1 on a fiscalised device changes its data instead of being refused
    bool closure = false; ///< P0,3 closes the business premises; the device stays fiscalised
};

ParameterRules parameterRules(int countryNo)
{
    switch (countryNo) {
    case Slovenia: return {.taxNo = 3, .regNo = 4, .unitNo = 5, .premisesId = -1, .updates = true, .closure = true};
    case Kazakhstan:
        // the РНМ is parameter 3 where the page has the КГД number as parameter 5
        return {.taxNo = 2, .regNo = 3, .regNoOtherwise = 5, .unitNo = 4, .premisesId = -1};
    default: return {};
    }
}

/** The AES-256 key a Greek device makes for itself when it is registered. */
QString makeAesKey(const QString &registrationNumber)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(registrationNumber.toUtf8(), QCryptographicHash::Sha256).toHex().toUpper());
}

} // namespace

QStringList codes()
{
    QStringList list;
    for (const Profile &p : profiles())
        list.append(p.code);
    return list;
}

bool isKnown(const QString &code)
{
    return profile(code) != nullptr;
}

int countryNumber(const QString &code)
{
    const Profile *p = profile(code);
    return p ? p->countryNo : -1;
}

SimState deviceState(const QString &code, bool fiscalised)
{
    SimState s;
    const Profile *p = profile(code);
    if (!p)
        p = profile(DefaultCode);
    s.countryNo = p->countryNo;
    s.codePage = platform::codepage::forCountry(p->countryNo);
    s.serialNo = p->serialNo;
    s.fiscalMemoryNo = p->fiscalMemoryNo;
    s.errorText = p->errorText;
    if (!fiscalised)
        return s;
    const Registration &r = p->fiscal;
    s.fiscalised = true;
    if (!r.serialNo.isEmpty())
        s.serialNo = r.serialNo;
    s.taxNo = r.taxNo;
    s.regNo = r.regNo;
    s.unitNo = r.unitNo;
    s.addressText = r.addressText;
    s.premisesId = r.premisesId;
    s.parameters = r.parameters;
    s.parameters95 = r.parameters95;
    s.registrationRecord = r.record;
    if (s.countryNo == Greece)
        s.regNo = makeAesKey(s.serialNo);
    return s;
}

Refusal closeParameters(SimState &s)
{
    const ParameterRules rules = parameterRules(s.countryNo);
    const QString kind = s.pendingParameters.contains(0) ? s.parameters.value(0) : QString();
    if (kind == u"1"_s) {
        if (s.fiscalised && !rules.updates)
            return simstatus::NotAllowed;
        s.fiscalised = true;
    } else if (kind == u"3"_s) {
        if (rules.closure && !s.fiscalised)
            return simstatus::NotAllowed;
        if (!rules.closure)
            s.fiscalised = false;
    } else {
        return simstatus::SyntaxError;
    }

    const auto sent = [&s](int index) { return index >= 0 && s.pendingParameters.contains(index); };
    const auto take = [&](int index, QString &member) {
        if (sent(index))
            member = s.parameters.value(index);
    };
    take(rules.taxNo, s.taxNo);
    take(sent(rules.regNo) ? rules.regNo : rules.regNoOtherwise, s.regNo);
    take(rules.unitNo, s.unitNo);
    if (sent(rules.premisesId))
        s.premisesId = s.parameters.value(rules.premisesId).toUInt();
    s.pendingParameters.clear();
    return 0;
}

Refusal takeRecord(SimState &s, const QString &text)
{
    const QStringList f = text.split(u'\t');
    // a Panamanian or Tanzanian device takes only its own record; another takes either shape
    const bool isLong = s.countryNo == Tanzania || (s.countryNo != Panama && f.size() >= LongRecordFields);
    if ((s.countryNo == Panama && f.size() != ShortRecordFields)
        || (s.countryNo == Tanzania && f.size() != LongRecordFields))
        return simstatus::SyntaxError;
    // the short record starts with the registration number; the long one has TIN first, then the serial
    const QString serial = f.value(isLong ? 1 : 0);
    if (serial.isEmpty())
        return simstatus::SyntaxError;
    if (s.fiscalised)
        return simstatus::NotAllowed;
    s.serialNo = serial;
    if (isLong) {
        s.taxNo = f.at(0);  // TIN
        s.unitNo = f.at(2); // UIN
        s.regNo = f.at(18); // VRN
    } else {
        s.taxNo = f.value(1);       // RUC
        s.regNo = f.value(2);       // DV
        s.unitNo = f.value(3);      // company name
        s.addressText = f.value(4); // fiscal address
    }
    s.registrationRecord = f;
    s.fiscalised = true;
    return 0;
}

Refusal takeRegistrationNumber(SimState &s, const QString &text)
{
    if (!text.startsWith(u"1,"_s) || text.size() < 3)
        return simstatus::SyntaxError;
    if (s.fiscalised)
        return simstatus::NotAllowed;
    s.serialNo = text.mid(2);
    if (s.countryNo == Greece)
        s.regNo = makeAesKey(s.serialNo);
    s.fiscalised = true;
    return 0;
}

} // namespace simcountry
