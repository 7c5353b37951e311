#pragma once

#include "platform/Config.h"

// The settings of the service history, kept beside it rather than in the program's
// main table: the team's server (libpq keywords "host=... port=... dbname=... user=...",
// never a password: that comes from ~/.pgpass or PGPASSFILE), and who signs the protocols.
namespace config {

inline constexpr Text HistoryServer{Scope::Shared, QLatin1StringView("HistoryServer"), QLatin1StringView()};
inline constexpr Text TechnicianName{Scope::Shared, QLatin1StringView("TechnicianName"), QLatin1StringView()};
inline constexpr Text ServiceCompany{Scope::Shared, QLatin1StringView("ServiceCompany"), QLatin1StringView()};

} // namespace config
