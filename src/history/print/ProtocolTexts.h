#pragma once

#include <QString>

namespace history {

/** The captions of the protocol in one language. */
struct ProtocolTexts
{
    QString language; ///< "en", "cs", ...
    QString title, program, version, technician, company, dateTime, operationId, duration, seconds;
    QString device, model, firmware, serial, fiscalMemory, countryNo, fiscalBefore, fiscalAfter;
    QString fiscalised, notFiscalised, unknown;
    QString page, layout, operation;
    QString valuesWritten, noValues, valueName, value;
    QString valuesNotWritten, fate, fateRefused, fateUnanswered, fateNotSent, fateUnknown, outcomeUnknown;
    QString parameter, closing, operationKind, record, clientCertificate, privateKey, serverCertificate;
    QString result, success, failure, resultCode, deviceError;
    QString clockCheck, clockInStep, clockAhead, clockBehind, clockNotRead, clockSet;
    QString signatureTechnician, signatureOwner, dateLine;
    QString kindRead, kindRegistration, kindDeregistration, kindClosure, kindPremises, kindCertificates, kindClock;

    /** The texts of a language code; English for a language without its own. */
    static ProtocolTexts of(const QString &language);
    /** The language a country's page speaks: cs for CZ, el for GR, ru for KZ, es for PA, sl for SI, en otherwise. */
    static QString languageOfCountry(const QString &country);
    /** An operation kind (as stored) in this language. */
    QString kind(const QString &stored) const;
};

} // namespace history
