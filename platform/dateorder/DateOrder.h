// The order of day, month and year in the user's short date format, read from the LC_TIME
// locale of the environment. The unzip engine hands its three date fields in this order and
// the program reads them in it: both link this one small library, so the two sides cannot
// disagree. No Qt, no engine code.
#pragma once

#include <array>

namespace kx::dateorder {

enum class DatePart { Year, Month, Day };
using DateOrder = std::array<DatePart, 3>;

// Order of a strftime-style format: the first of %d/%e (day), %m/%b/%B (month) and %y/%Y
// (year), with %D = m/d/y and %F = Y-m-d expanded; %x (which names the locale's own date
// format) is read as month/day/year. Parts the format lacks go after the ones it has, in
// the order month, day, year.
DateOrder dateOrderFromFormat(const char* format);

// Order of the environment's short date format (LC_ALL / LC_TIME / LANG, as setlocale reads
// them); month/day/year when the locale cannot be loaded.
DateOrder dateOrderFromEnvironment();

} // namespace kx::dateorder
