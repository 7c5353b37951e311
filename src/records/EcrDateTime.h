#pragma once

#include <QDateTime>

/**
 * A date-time with a status: valid, invalid or null (the three states the
 * device record keeps for the device clock). Only a valid value carries a
 * usable date-time.
 */
class EcrDateTime
{
public:
    enum Status { Valid = 0, Invalid = 1, Null = 2 };

    /** A null value. */
    EcrDateTime() = default;
    /** Valid when the date-time is valid, otherwise invalid. */
    explicit EcrDateTime(const QDateTime &value);

    /** Sets the value; the status follows its validity. */
    void setDateTime(const QDateTime &value);
    /** Marks the value invalid (e.g. a device answer that did not parse). */
    void setInvalid();
    /** Back to null. */
    void setNull();

    Status status() const { return m_status; }
    bool isValid() const { return m_status == Valid; }
    bool isNull() const { return m_status == Null; }
    /** The date-time; a default QDateTime unless the status is valid. */
    QDateTime dateTime() const { return m_status == Valid ? m_value : QDateTime(); }

    bool operator==(const EcrDateTime &other) const;

private:
    QDateTime m_value;
    Status m_status = Null;
};
