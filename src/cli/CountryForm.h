#pragma once

#include "ssl/CertificateExtractor.h"
#include "templates/TemplateFormat.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class CEcrPassport;

/**
 * What the command line needs of one country page's form: template keys,
 * the operation choice, the checks and parameter list of its send, the
 * values after a read. Adding a country to the command line means writing
 * one of these over that country's form and naming it in makeCountryForm.
 */
class CountryForm
{
public:
    /** Outcome of the checks before a send. */
    struct Check
    {
        bool ok = true;
        QString message;    ///< the page's message; may be empty (the page only focuses a field)
        QString field;      ///< caption of the field the page would focus; empty when none
    };

    virtual ~CountryForm() = default;

    /** The country code of the page ("CZ"). */
    virtual QString code() const = 0;
    /** Every template key a value can be set by. */
    virtual QStringList templateKeys() const = 0;
    /** Fills the form from a template's text as the page's open does. */
    virtual void loadTemplate(const QString &text) = 0;
    /** Sets the value of a template key; the reason when refused, empty when set. */
    virtual QString setValue(const QString &key, const QString &value) = 0;
    /** The template lines the page writes. */
    virtual QList<TemplateLine> templateLines() const = 0;
    /** Names of the operation choices by number; empty when the page has no choice. */
    virtual QStringList operations() const = 0;
    /** Picks operation n; false when out of range. */
    virtual bool setOperation(int n) = 0;
    /** True when the page asks for a confirmation before it sends. */
    virtual bool asksConfirmation() const { return false; }
    /** The data exchange's message when a value is longer than its field allows; empty otherwise. */
    virtual QString overlongMessage() const = 0;
    /** The page's send preparation on record: reset, checks, parameter list. */
    virtual Check prepareSend(CEcrPassport &record) const = 0;
    /** Empties the text fields (the page's clearing before a read). */
    virtual void clear() = 0;
    /** Fills the fields from the record of a read. */
    virtual void loadRecord(const CEcrPassport &record) = 0;
    /** The fields as the page shows them: caption and value, in page order. */
    virtual QList<TemplateLine> shownFields() const = 0;
    /** True with the scheme when the page transfers certificates. */
    virtual bool certificateScheme(CertificateScheme *scheme) const = 0;
};

/** The form of the page for code; null when that page is not part of this build. */
std::unique_ptr<CountryForm> makeCountryForm(const QString &code);
/** Codes of the pages this build's command line offers. */
QStringList availableCountries();
