#pragma once

#include <QLocale>
#include <QString>

namespace platform {

/**
 * The user's language as a Windows language number (LANGID), taken from the
 * locale environment (LC_ALL, LC_MESSAGES, LANG) or QLocale's system locale.
 */
namespace languageid {

/** LANGID of the user's default language; 1033 (English, US) when unknown. */
int userDefault();
/** LANGID of a locale name such as "es_ES.UTF-8", "de-AT" or "zh_TW"; 0 when unknown. */
int fromLocaleName(const QString &localeName);
/**
 * The locale of a Windows locale number (LCID) for dates, times and numbers;
 * 1024 (the user's default) and numbers it does not know give the system locale.
 */
QLocale localeOf(int localeId);

} // namespace languageid
} // namespace platform
