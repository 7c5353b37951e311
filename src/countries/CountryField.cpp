/*
 * Filters typed text for one field by its edit kind. effectiveSet gives the allowed characters,
 * accepts tests one character (upper-cased first when styled so), and filtered keeps the accepted
 * characters in styled form.
 */
#include "CountryField.h"

QString CountryField::effectiveSet() const
{
    switch (kind) {
    case EditKind::OwnSet:
        return allowed;
    case EditKind::Digits:
        return QStringLiteral("0123456789");
    case EditKind::Unfiltered:
        break;
    }
    return QString();
}

bool CountryField::accepts(QChar c) const
{
    if (kind == EditKind::Unfiltered)
        return true;
    return effectiveSet().contains(upperCase ? c.toUpper() : c);
}

QString CountryField::filtered(const QString &typed) const
{
    QString kept;
    for (QChar c : typed) {
        if (accepts(c))
            kept += upperCase ? c.toUpper() : c;
    }
    return kept;
}
