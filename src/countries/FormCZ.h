#pragma once

#include "countries/CountryField.h"
#include "templates/TemplateFormat.h"

#include <QList>
#include <QString>
#include <array>
#include <list>

class CEcrPassport;
struct structTrmPars;

/**
 * The Czech registration page without its widgets: the six fields with their
 * input rules, the operation choice and the simplified-regime flag; the checks
 * before a send, the 0xC2 parameter list, the template lines and the values
 * taken from a device record. The widget page and the command line both use it.
 */
class FormCZ
{
public:
    /** The text fields, in table order. */
    enum Field { CashRegisterId, FiscalMemoryNo, TaxNo, RegNo, PremisesUnitNo, PremisesId, FieldCount };
    /** The operation radio buttons. */
    enum Operation { Registration = 0, Deregistration = 1 };

    /** Outcome of the checks: the message to show (may be empty) and the field to focus. */
    struct Check
    {
        bool ok = true;
        QString message;
        int focus = -1;     ///< a Field, or -1
    };

    /** Fixed template key of the flag line. */
    static QString movableKey() { return QStringLiteral("Movable business premises"); }
    /** Caption of the simplified-regime check box (also a template key). */
    static QString simplifiedCaption() { return QStringLiteral("Zjednodušený režim tržby"); }
    /** Parameter command code of the fiscalisation. */
    static constexpr std::uint8_t ParameterCommand = 0xC2;

    /** The field table. */
    static const std::array<CountryField, FieldCount> &fields();

    QString value(Field field) const { return m_values[field]; }
    void setValue(Field field, const QString &text) { m_values[field] = text; }
    Operation operation() const { return m_operation; }
    void setOperation(Operation op) { m_operation = op; }
    bool simplified() const { return m_simplified; }
    void setSimplified(bool on) { m_simplified = on; }

    /** Empties the six text fields; operation and flag stay. */
    void clear();

    /** The first field longer than its maximum, or -1 (the data exchange refuses the values). */
    int overlongField() const;
    /** The data exchange's message for an overlong field. */
    static QString overlongMessage(int field);
    /** The checks before a send, in their order; the first failing one. */
    Check check() const;

    /** The eight parameter nodes for the device, in sending order, TABs removed. */
    std::list<structTrmPars> parameters() const;
    /**
     * Send preparation on the page's record: resets it, refuses overlong values,
     * runs the checks, and on success fills its parameter list. A failed check
     * leaves the record reset.
     */
    Check prepareSend(CEcrPassport &record) const;

    /** The eight template lines in file order. */
    QList<TemplateLine> templateLines() const;
    /** Fills fields and flag from a template's text (lines 1-5, 6 and 8; a missing key empties the field). */
    void loadTemplate(const QString &text);
    /** Fills the fields from a device record after a read. */
    void loadRecord(const CEcrPassport &record);

private:
    std::array<QString, FieldCount> m_values;
    Operation m_operation = Registration;
    bool m_simplified = false;
};
