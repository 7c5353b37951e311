#pragma once

#include <QString>

class CEcrPassport;

/** How a field's edit filters typed characters (the restricted edit's classes). */
enum class EditKind {
    OwnSet,     ///< only the characters of CountryField::allowed
    Digits,     ///< "0123456789", the restricted edit's default class
    Unfiltered, ///< every character
};

/**
 * One text field of a country page: what the widget page builds its control
 * from, what the template lines are keyed by and where a read puts it.
 */
struct CountryField
{
    int captionControl = 0;     ///< group box whose caption names the field
    int editControl = 0;
    QString caption;            ///< also the field's template key and its name in messages
    EditKind kind = EditKind::Digits;
    QString allowed;            ///< the own set when kind is OwnSet
    int maxLength = 0;
    bool upperCase = false;     ///< typed small letters arrive as capitals
    bool hidden = false;
    /** The field's value in a device record after a read. */
    QString (*fromRecord)(const CEcrPassport &record) = nullptr;
    QString templateKey;        ///< key of the field's template line; empty: the caption

    /** The key of the field's template line. */
    QString key() const { return templateKey.isEmpty() ? caption : templateKey; }

    /** The characters the edit lets through; empty for Unfiltered. */
    QString effectiveSet() const;
    /** True when the edit accepts c as typed (after the upper-case style). */
    bool accepts(QChar c) const;
    /** typed as the edit would keep it: upper-cased if styled, refused characters dropped. */
    QString filtered(const QString &typed) const;
};
