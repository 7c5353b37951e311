#pragma once

#include <QList>
#include <QString>

namespace platform {

/** A present port as the numbering sees it: a stable identity and whether it is built in. */
struct PortIdentity
{
    QString Key;          ///< stays the same for the same device across runs and replugs
    bool BuiltIn = false; ///< built-in ports are numbered before others
};

/**
 * The COM number arbiter: every port identity keeps its number 1..256 for
 * good, persisted in the settings store (the text config::ComNumberTable of
 * "<number>=<identity>" entries under storeKey(), shared by all instances).
 * New identities take the lowest free number, built-in ports first. When all
 * 256 numbers are taken, the oldest assignment of an absent device is given up.
 */
namespace portnumbering {

/** The settings key the assignments live under. */
QString storeKey();
/** Moves the assignments to another key (tests, another maker's tree). */
void setStoreKey(const QString &key);
/** The numbers of the present ports, in their order; 0 only when an identity is empty. */
QList<int> assign(const QList<PortIdentity> &present);
/** An identity reduced to characters that are safe in the stored text. */
QString sanitize(const QString &key);

} // namespace portnumbering
} // namespace platform
