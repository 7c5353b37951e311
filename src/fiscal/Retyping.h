#pragma once

#include <QString>

/**
 * The retyping check before a fiscalisation whose confirmation asks for the
 * TIN and the VRN again (Confirmation::retypeTinVrn): the one rule the
 * window's dialog and kassonic-cli's prompt apply.
 */
namespace retyping {

/** What was typed again. */
enum class Value { Tin, Vrn };

/**
 * Empty when typed is exactly expected (the edits and the prompt have already
 * raised small letters); otherwise the text that refuses it.
 */
QString refusal(Value value, const QString &expected, const QString &typed);

} // namespace retyping
