#pragma once

#include <QString>

/**
 * The short identifier of a certificate's holder shown after an extraction,
 * taken from the one-line subject name ("/O=.../OU=.../CN=...").
 */
namespace holder {

/** Czech scheme: the text between the first "CN=" and the next "/"; empty when no "/" follows. */
QString czechIdentifier(const QString &subjectLine);
/**
 * Slovenian scheme: the all-digit organisational unit. The first "OU=" value
 * (up to the next "/") when it is all digits; otherwise the second "OU=" value
 * when there is one (empty unless all digits); otherwise the first value.
 */
QString slovenianIdentifier(const QString &subjectLine);

} // namespace holder
