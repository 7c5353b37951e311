#pragma once

#include <QString>

#include <cstdint>

class CEcrPassport;

/** What the result text needs beyond the final record. */
struct ResultContext
{
    bool tanzanianView = false; ///< the live page is the Tanzanian one: class names get "TRA "
    bool kazakhView = false;    ///< the live page is the Kazakh one: the inspector password is masked
    QString appTitle;           ///< replaces "###1" in the unsent-data note
};

/** How a finished operation is reported. */
struct OperationResult
{
    bool ok = false;          ///< the operation ended without errors
    bool resetRecord = false; ///< the page must reset its record (the failure path)
    QString text;             ///< the result text for the page's result box
};

/**
 * Turns the final record of a device operation (result bits, device error,
 * status words, error byte, error class, last exchange) into the result text
 * shown in the page's result box, in the current language.
 */
class ResultTexts
{
public:
    /** The result of the operation that ended with record. */
    static OperationResult build(const CEcrPassport &record, const ResultContext &context);
    /** The name of a fiscalisation error class (600-636, "Error Timeout " ...); empty when it has none. */
    static QString errorClassName(int errorClass);
    /**
     * The data of a command as shown in texts and record output: certificate and
     * key pieces (0xC4 "F", "C") and the Kazakh inspector password (parameter 7) masked.
     */
    static QString shownCommandData(std::uint16_t command, const QString &data, bool kazakhView);
    /** What a confirmation says before the result text of the read before it, when that read failed. */
    static QString readFailedLead();
    /** The line a fiscalisation adds when it found the device fiscalised and wrote nothing to it. */
    static QString nothingWrittenNote();
};
