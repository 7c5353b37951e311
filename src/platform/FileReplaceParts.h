#pragma once

#include "platform/FileReplace.h"

/** What the Linux and the Windows replacement share (FileReplace.h). */
namespace platform::filereplace {

/** The end of every temporary file's name. */
extern const QString TemporarySuffix;
/** The file a replacement writes: the link's target when links are followed. */
QString targetOf(const QString &path, Links links);
/** A new temporary file name for targetName of process pid: "<name>.<pid>-<random>.kassonic-tmp". */
QString temporaryName(const QString &targetName, qint64 pid);

/** This process's id, as the temporary names carry it. */
qint64 thisProcess();
/** Whether process pid still runs (one this user may not look at counts as running). */
bool processRuns(qint64 pid);

} // namespace platform::filereplace
