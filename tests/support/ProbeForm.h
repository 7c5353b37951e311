/*
 * Supplies CountryForm with a fixed FormSpec and a few overrides, so the kit can be exercised
 * without a registered country. The constructor hands the base the spec from table(), which is
 * built once and shared by every ProbeForm. The Field and Choice numbers index that spec's arrays
 * and are also used by parameters(), isSet() and the checks to name a field or choice. Only the
 * send flow and the read wait differ between instances, and both are fixed at construction.
 */
#pragma once

// A small country form for the tests of the kit itself: two fields, one
// choice of each kind, a 0xC2 parameter list, and the read-confirm-fiscalise
// flow when asked for. It is no country's: the registered forms have their
// own tests.

#include "countries/CountryForm.h"
#include "records/EcrPassport.h"
#include "protocol/Protocol.h"

#include <array>

namespace testsupport {

class ProbeForm : public CountryForm
{
public:
    // Each number is a position in the fields array of table(), and FieldCount sizes that array,
    // so the enum order must match the entry order.
    enum Field { Serial, Tax, Secret, FieldCount };
    // The order matches the choices array; Operation is also passed as operationChoice, and
    // parameters() reads its index.
    enum Choice { Operation, Flag, Kind, Valid, ChoiceCount };

    /** readWaitMs: how long a confirmation waits for its read (0: until the read has ended). */
    explicit ProbeForm(SendFlow flow = SendFlow::Direct, int readWaitMs = 0)
        : CountryForm(table()), m_flow(flow), m_readWaitMs(readWaitMs)
    {
    }

    // The arrays and the spec are function-local statics, built on the first call and kept for the
    // rest of the run, so the reference the base class keeps never dangles.
    static const FormSpec &table()
    {
        static const std::array<FieldSpec, FieldCount> fields{{
            {.caption = QStringLiteral("Serial"), .captionControl = 2001, .editControl = 2002,
             .kind = EditKind::OwnSet, .allowed = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
             .maxLength = 12, .upperCase = true, .place = {0, 0}, .tooltip = QStringLiteral("Serial / tip"),
             .fromRecord = [](const CEcrPassport &r) { return r.SerialNo; },
             .toRecord = [](CEcrPassport &r, const QString &v) { r.SerialNo = v; }},
            {.caption = QStringLiteral("Tax"), .captionControl = 2003, .editControl = 2004, .maxLength = 8,
             .lock = InputLock::Disable, .place = {0, 1},
             .fromRecord = [](const CEcrPassport &r) { return r.TaxNo; }},
            {.caption = QStringLiteral("Secret"), .captionControl = 2005, .editControl = 2006,
             .kind = EditKind::NoPaste, .maxLength = 10, .hidden = true, .password = true, .place = {1, 0},
             .noRecord = true},
        }};
        static const std::array<ChoiceSpec, ChoiceCount> choices{{
            {.key = QStringLiteral("operation"), .kind = ChoiceKind::Radio,
             .items = {QStringLiteral("On"), QStringLiteral("Off")}, .controls = {2010, 2011}, .place = {2, 0}},
            {.key = QStringLiteral("Flag"), .kind = ChoiceKind::CheckBox, .controls = {2012}, .place = {2, 1}},
            {.key = QStringLiteral("kind"), .kind = ChoiceKind::DropDown, .caption = QStringLiteral("Kind"),
             .items = {QStringLiteral("A"), QStringLiteral("B")}, .controls = {2013}, .groupControl = 2014,
             .defaultValue = QStringLiteral("A"), .place = {3, 0}},
            {.key = QStringLiteral("valid"), .kind = ChoiceKind::Date, .caption = QStringLiteral("Validity"),
             .controls = {2015}, .groupControl = 2016, .lock = InputLock::None, .place = {3, 1}},
        }};
        // The lines list Tax before Serial, so their order does not follow the field numbers;
        // Secret is listed with write set false, and the Flag line gets its own key instead of the
        // choice's.
        static const std::array<LineSpec, 6> lines{{
            {.field = Tax},
            {.field = Serial},
            {.field = Secret, .write = false},
            {.choice = Flag, .key = QStringLiteral("Fixed flag")},
            {.choice = Kind},
            {.choice = Valid},
        }};
        // The same field can carry several checks: Serial has a plain check and a ShorterThan
        // check with length 4. The Kind check applies only while the form reports Flag as set.
        static const std::array<CheckSpec, 3> checks{{
            {.field = Serial},
            {.field = Serial, .rule = CheckSpec::ShorterThan, .length = 4, .entry = CheckSpec::EnterAllData},
            {.choice = Kind, .when = [](const CountryForm &f) { return f.isSet(Flag); }},
        }};
        static const FormSpec table{.code = QStringLiteral("ZZ"), .fields = fields, .choices = choices,
                                   .lines = lines, .checks = checks, .operationChoice = Operation,
                                   .readCaption = QStringLiteral("Read"), .sendCaption = QStringLiteral("Send")};
        return table;
    }

    std::list<structTrmPars> parameters() const override
    {
        // The Operation choice at index 0 ("On") sends "1" as parameter 0, and any other index
        // sends "3". Parameter 1 carries the Serial field's current text, and parameter 200 goes
        // with empty text and its last argument true.
        return {node(protocol::Parameter, 0, choiceIndex(Operation) == 0 ? QStringLiteral("1") : QStringLiteral("3")),
                node(protocol::Parameter, 1, value(Serial)), node(protocol::Parameter, 200, QString(), true)};
    }
    SendFlow flow() const override { return m_flow; }
    int readWaitMs() const override { return m_readWaitMs; }

private:
    // Returned unchanged by flow(); it is chosen at construction, with Direct as the default.
    SendFlow m_flow;
    // A value of 0 means a confirmation waits until the read has ended.
    int m_readWaitMs;
};

} // namespace testsupport
