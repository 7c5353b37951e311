#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

class CEcrPassport;

/**
 * What the page shows of the device after an operation, whatever its
 * outcome: model, firmware, country, serial number, fiscal memory number, fiscal
 * state, the device clock against the PC clock, and the port with its speed.
 * The command line prints the same lines.
 */
struct DeviceFacts
{
    bool identified = false; ///< the device answered its identification
    bool checking = false;   ///< an operation runs and its final record has not come yet
    QString model;
    QString firmware;
    int countryNo = -1; ///< the country number the device reports
    QString serialNo;
    QString fiscalMemoryNo;
    bool fiscalised = false;
    QDateTime deviceTime; ///< invalid when the clock was not read
    QDateTime pcTime;     ///< the PC clock at that moment
    QString port;         ///< "COM3 (/dev/ttyUSB0), 115200 baud"

    /** What is known while an operation runs: nothing of the device yet, only the port. */
    static DeviceFacts whileChecking(const QString &port);
    /** The facts of a final record, before a failure resets it; port as the progress named it. */
    static DeviceFacts of(const CEcrPassport &record, const QString &port);
    /** How the captions of lines() read: as the window shows them, or always in English (JSON keys). */
    enum class Captions { Shown, English };
    /**
     * Caption and value per line, in the order shown. With a locale number the device clock reads
     * as that locale writes dates and times (the window's one convention); without, as ISO 8601.
     */
    QList<QPair<QString, QString>> lines(Captions captions = Captions::Shown, int localeId = -1) const;
    /** "2024-05-12 14:23:01, 2 s behind the PC clock" (in step, ahead, behind; minutes past 59 s). */
    static QString clockText(const QDateTime &device, const QDateTime &pc, int localeId = -1);
};
