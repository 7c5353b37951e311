#pragma once

#include "app/ProgramContext.h"
#include "history/HistoryRow.h"

#include <QDateTime>
#include <QString>

class CEcrPassport;

/** The service-history row of a device operation, made from its request and its final record. */
namespace historyentry {

/** The values a request sends, in order; a value declared secret (and a private key) as the mask. */
QList<history::SentValue> sentValues(const CEcrPassport &request);
/**
 * The kind of a request: a certificate transfer, a read (a clock set when
 * the final record says the clock was set), or a fiscalisation named by the
 * fiscal state the page declares it needs: a fiscalised device is
 * deregistered (closed, on the Slovenian page); any other is registered
 * (its premises data sent, on the Slovenian page).
 */
QString operationKind(const CEcrPassport &request, const QString &country, bool clockSet);

/** What the operation starter knows when an operation has ended. */
struct Ending
{
    const CEcrPassport *request = nullptr; ///< as it was started (secrets not needed: only flags and masks are read)
    const CEcrPassport *final = nullptr;   ///< the final record, before a failure resets it
    QList<history::SentValue> sent;
    QDateTime started;
    QDateTime ended;
    QString resultText; ///< secrets already replaced
    bool ok = false;
    QString traceFile;
    QString trace;
    std::optional<bool> fiscalBefore; ///< as the device was first identified; nothing when it was not
    bool clockSet = false;            ///< the operation set the device clock
    QString country;                  ///< the page's country code
};

/** The row of an ended operation of a program run. */
history::HistoryRow row(const Ending &ending, const ProgramContext &program);

} // namespace historyentry
