#pragma once

// The requests the benchmarks run, built as the Czech page builds them.

#include "protocol/Protocol.h"
#include "records/EcrPassport.h"

#include <QList>
#include <QPair>
#include <memory>

namespace bench {

/** A Czech registration: seven 0xC2 parameters and P200, which the device works on a while. */
inline std::unique_ptr<CEcrPassport> czechRegistration()
{
    auto r = std::make_unique<CEcrPassport>();
    r->Fiscalization.FiscaliseMode = true;
    const QList<QPair<int, QString>> values = {{0, QStringLiteral("1")},
                                               {1, QStringLiteral("0")},
                                               {2, QStringLiteral("20240101")},
                                               {3, QStringLiteral("CZ12345678")},
                                               {4, QStringLiteral("Obchod U Lipy")},
                                               {5, QStringLiteral("1")},
                                               {6, QStringLiteral("11")},
                                               {200, QString()}};
    for (const auto &[index, value] : values) {
        structTrmPars n;
        n.Command = protocol::Parameter;
        n.Index = index;
        n.Value = value;
        n.LongBusyWait = index == 200;
        r->Fiscalization.Params.push_back(n);
    }
    return r;
}

} // namespace bench
