#pragma once

#include <QString>

#include <cstdint>

/**
 * The data text of a sent command as it may be shown or written anywhere
 * (result text, record output, journal): the pieces of certificate and
 * private-key files (protocol::Certificates "F<n>,<piece>" and "C<n>,<closing>") keep their
 * file number and comma, every character after it becomes '*'.
 */
namespace commanddata {

/** data masked as described above when command carries file pieces; otherwise data unchanged. */
QString shown(std::uint16_t command, const QString &data);

} // namespace commanddata
