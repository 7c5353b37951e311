/*
 * Keeps the value and its status in step: only a valid status stores a date-time, and the invalid
 * and null states hold a default QDateTime.
 */
#include "EcrDateTime.h"

EcrDateTime::EcrDateTime(const QDateTime &value)
{
    setDateTime(value);
}

void EcrDateTime::setDateTime(const QDateTime &value)
{
    if (value.isValid()) {
        m_value = value;
        m_status = Valid;
    } else {
        setInvalid();
    }
}

void EcrDateTime::setInvalid()
{
    m_value = QDateTime();
    m_status = Invalid;
}

void EcrDateTime::setNull()
{
    m_value = QDateTime();
    m_status = Null;
}

bool EcrDateTime::operator==(const EcrDateTime &other) const
{
    // Two invalid values, or two null ones, are equal whatever was passed in; only valid values
    // compare their date-times.
    return m_status == other.m_status && (m_status != Valid || m_value == other.m_value);
}
