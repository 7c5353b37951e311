#pragma once

#include "history/HistoryRow.h"
#include "platform/Config.h"

#include <QString>

namespace history {

/** Who hands the protocol over, and in which language. */
struct ProtocolHeader
{
    QString programName;
    QString programVersion;
    QString technician;
    QString company;
    QString language; ///< empty: the language of the row's country page

    /** This program, with the technician and company of the settings at place. */
    static ProtocolHeader ofProgram(const config::Place &place);
};

/**
 * The one-page protocol of an operation to hand to the device's owner: the
 * program, technician and company, date and time (local), the device, the
 * page and operation, the values written (secrets as the row keeps them:
 * masked), the result, the clock check and two signature lines.
 */
namespace ProtocolPdf {

/** A file name to offer: the device's serial number, the operation and its local date ("VT100234 registration 2026-12-17.pdf"). */
QString suggestedFileName(const HistoryRow &row);
/** The protocol as HTML (what the PDF lays out). */
QString html(const HistoryRow &row, const ProtocolHeader &header);
/**
 * Writes the PDF to file (a regular file or a new one; anything else is
 * refused); false with the reason in error. Needs a QGuiApplication.
 */
bool write(const HistoryRow &row, const ProtocolHeader &header, const QString &file, QString *error);

} // namespace ProtocolPdf

} // namespace history
