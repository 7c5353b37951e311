#include "fiscal/Retyping.h"

namespace retyping {

QString refusal(Value value, const QString &expected, const QString &typed)
{
    // Exact comparison: a trailing space is another number.
    if (typed == expected)
        return QString();
    return value == Value::Tin ? QStringLiteral("Entered TIN not match!") : QStringLiteral("Entered VRN not match!");
}

} // namespace retyping
