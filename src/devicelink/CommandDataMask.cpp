#include "devicelink/CommandDataMask.h"

#include "protocol/Protocol.h"

namespace commanddata {

QString shown(std::uint16_t command, const QString &data)
{
    if (command != protocol::Certificates || data.isEmpty() || (data.front() != u'F' && data.front() != u'C'))
        return data;
    // the file number and its comma stay readable; a piece without a comma is masked whole after its letter
    const qsizetype comma = data.indexOf(u',');
    const qsizetype keep = comma < 0 ? 1 : comma + 1;
    return data.left(keep) + QString(data.size() - keep, u'*');
}

} // namespace commanddata
