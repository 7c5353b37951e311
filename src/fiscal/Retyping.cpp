#include "fiscal/Retyping.h"

#include "app/Texts.h"

namespace retyping {

QString refusal(Value value, const QString &expected, const QString &typed)
{
    // Exact comparison: a trailing space is another number.
    if (typed == expected)
        return QString();
    return value == Value::Tin ? UiTexts(texts::ui::TinNotMatch) : UiTexts(texts::ui::VrnNotMatch);
}

} // namespace retyping
