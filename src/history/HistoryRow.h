#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace history {

/** What became of one value an operation was to send. */
enum class Fate {
    Unknown,    ///< not settled: the operation had not ended when its row was written (or an older row)
    Written,    ///< the device acknowledged the command that carried it
    Refused,    ///< the device answered with an error
    Unanswered, ///< it went out, but no answer came: the device may or may not have taken it
    NotSent,    ///< it never went out
};

/** One value an operation was to send to the device, as it may be shown (a secret already masked), with its fate. */
struct SentValue
{
    QString name;  ///< "0xC2 P1", "0x5B"
    QString value; ///< the mask for a value declared secret
    /** What the page calls it, in the page's language: one caption, or one for each TAB field of a record. */
    QStringList captions;
    Fate fate = Fate::Unknown;
    int deviceError = 0; ///< the device's error number when it refused the value
    QString error;       ///< the device's text for that error
    bool operator==(const SentValue &) const = default;

    /** The fate as JSON and the CSV name it ("written", "refused", "unanswered", "not sent", "unknown"). */
    static QString fateName(Fate fate);
    static Fate fateOf(const QString &name);
};

/**
 * One device operation on record, written once when it has ended. Times are
 * UTC; a state or offset that was not read is empty.
 */
struct HistoryRow
{
    QString id; ///< unique across PCs: the key a push is idempotent by
    QDateTime started;
    QDateTime ended;
    QString pcUser;
    QString host;
    QString instance; ///< "" for the first instance
    QString country;  ///< the page's country code
    int layout = 0;
    QString operation; ///< one of the kind names below
    QString model;
    QString firmware;
    QString serial;
    QString fiscalMemory;
    int countryNo = -1;
    std::optional<bool> fiscalBefore;
    std::optional<bool> fiscalAfter;
    std::optional<qint64> clockOffset; ///< device clock minus PC clock, seconds
    bool clockOk = false;
    QList<SentValue> sent;
    quint32 resultCode = 0;
    int deviceError = 0;
    QString resultText;
    bool ok = false;
    /**
     * False for the row written before the first command that cannot be
     * undone: until the operation's end replaces it, nobody knows what the
     * device took (a kill or a power cut leaves it so).
     */
    bool settled = true;
    qint64 durationMs = 0;
    QString traceFile;
    QString trace;       ///< the operation's trace lines (secrets already replaced)
    bool shared = false; ///< on the team's server already

    QJsonObject toJson() const;
    static HistoryRow fromJson(const QJsonObject &object);
    /** The values sent as JSON text (the column that keeps them). */
    QString sentJson() const;
    static QList<SentValue> sentFromJson(const QString &text);
    bool operator==(const HistoryRow &) const = default;

    /** "ok", "failed", or "unknown" for a row not settled. */
    QString outcome() const;
    /** The values the device acknowledged. */
    QList<SentValue> written() const;
};

/** The kinds of operation, as stored and as --operation names them. */
namespace kind {
inline const QString Read = QStringLiteral("read");
inline const QString Registration = QStringLiteral("registration");
inline const QString Deregistration = QStringLiteral("deregistration");
inline const QString Closure = QStringLiteral("closure");
inline const QString PremisesData = QStringLiteral("premises data");
inline const QString CertificateTransfer = QStringLiteral("certificate transfer");
inline const QString ClockSet = QStringLiteral("clock set");
/** Every kind, in the order above. */
QList<QString> all();
} // namespace kind

/** The columns of a row in order, as the CSV header and the JSON keys name them. */
QList<QString> columnNames();
/** The row's values in the order of columnNames(), as text (times as ISO 8601 UTC). */
QList<QString> columnTexts(const HistoryRow &row);
/** Rows as CSV: a header line, then a line per row (CRLF; a field with a comma, quote or line break quoted). */
QString csv(const QList<HistoryRow> &rows);

} // namespace history
