#pragma once

#include "platform/OptionTable.h"

/** The options the program's start reads (startup:: in KassonicApp.h); the window's --help lists them. */
namespace startup {

inline constexpr optiontable::Spelling CountryOption{.name = QLatin1StringView("country"),
                                                     .value = QLatin1StringView("XX")};
inline constexpr optiontable::Spelling LanguageOption{.name = QLatin1StringView("language"),
                                                      .value = QLatin1StringView("NUMBER")};
inline constexpr optiontable::Spelling LayoutOption{.name = QLatin1StringView("layout"),
                                                    .value = QLatin1StringView("N")};

} // namespace startup
