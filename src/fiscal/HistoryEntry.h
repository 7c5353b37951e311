#pragma once

#include "app/ProgramContext.h"
#include "devicelink/ExchangeTrace.h"
#include "history/HistoryRow.h"

#include <QDateTime>
#include <QString>

class CEcrPassport;

/** The service-history row of a device operation, made from its request and its final record. */
namespace historyentry {

/** One value a request is to send, and the transactions of the trace that carry it. */
struct PlannedValue
{
    history::SentValue value;  ///< its fate not yet known
    std::uint16_t command = 0; ///< 0: the operation never sends it
    /** Data keys of its transactions ("P3"; "F2", "C2"), the last one completing it; empty: any of the command. */
    QStringList keys;
};

/** The values a request is to send, in order; a value declared secret (and a private key) as the mask. */
QList<PlannedValue> plannedValues(const CEcrPassport &request);
/**
 * The values with their fates as the trace's transactions tell them: written
 * when the device acknowledged the command, refused with its error, unanswered
 * when it went out without an answer; one that never went out is not sent once
 * the operation has ended, and of unknown fate before.
 */
QList<history::SentValue> settle(const QList<PlannedValue> &planned, const QList<TraceDelivery> &deliveries,
                                 bool ended);
/**
 * The kind of a request: a certificate transfer, a read (a clock set when
 * the final record says the clock was set), or a fiscalisation named by the
 * fiscal state the page declares it needs: a fiscalised device is
 * deregistered (closed, where the country's row has premises operations);
 * any other is registered (its premises data sent, there).
 */
QString operationKind(const CEcrPassport &request, const QString &country, bool clockSet);

/** What the operation starter knows when an operation has ended. */
struct Ending
{
    const CEcrPassport *request = nullptr; ///< as it was started (secrets not needed: only flags and masks are read)
    const CEcrPassport *final = nullptr;   ///< the final record, before a failure resets it
    QString id;                            ///< the operation's, given when it started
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
    bool settled = true;              ///< false: written before what cannot be undone, the outcome not known
};

/** The row of an ended operation of a program run. */
history::HistoryRow row(const Ending &ending, const ProgramContext &program);

} // namespace historyentry
