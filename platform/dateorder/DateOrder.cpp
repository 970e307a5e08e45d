/*
 * Turns a strftime-style date format into the order of day, month and year, and reads that format
 * from the environment's LC_TIME locale. Conversions are first reduced to a string of 'd', 'm' and
 * 'y' letters; the first time each letter appears fixes its place, and any missing parts are
 * appended.
 */
#include "platform/dateorder/DateOrder.h"

#include <langinfo.h>
#include <locale.h>
#include <string>

namespace kx::dateorder {

DateOrder dateOrderFromFormat(const char* format) {
  std::string expanded;
  for (const char* p = format; p && *p; ++p) {
    // A '%' at the very end of the string is passed over as plain text.
    if (*p == '%' && p[1]) {
      ++p;
      // Flags and widths ("%-d", "%02m", "%Ey") sit between % and the conversion.
      while (*p && (*p == '-' || *p == '_' || *p == '0' || *p == '^' || *p == '#' ||
                    (*p >= '1' && *p <= '9') || *p == 'E' || *p == 'O'))
        ++p;
      switch (*p) {
      case 'd':
      case 'e':
        expanded += 'd';
        break;
      case 'm':
      case 'b':
      case 'B':
      case 'h':
        expanded += 'm';
        break;
      case 'y':
      case 'Y':
      case 'C':
      case 'G':
      case 'g':
        expanded += 'y';
        break;
      case 'D':
      case 'x':
        // %D and %x both count as month/day/year, so "%x" alone gives Month, Day, Year.
        expanded += "mdy";
        break;
      case 'F':
        expanded += "ymd";
        break;
      default:
        break;
      }
      // If flags ran to the end of the string, stop here instead of stepping past the terminator.
      if (!*p)
        break;
    }
  }
  DateOrder order{};
  int n = 0;
  bool seen[3] = {false, false, false};
  for (char ch : expanded) {
    DatePart part = ch == 'y' ? DatePart::Year : ch == 'm' ? DatePart::Month : DatePart::Day;
    int idx = static_cast<int>(part);
    // Only the first appearance of each part counts. For example, "%F %d" expands to "ymdd" and
    // gives Year, Month, Day.
    if (!seen[idx] && n < 3) {
      seen[idx] = true;
      order[n++] = part;
    }
  }
  // For example, "%Y" alone gives Year first, then Month and Day.
  for (DatePart part : {DatePart::Month, DatePart::Day, DatePart::Year})
    if (!seen[static_cast<int>(part)] && n < 3) {
      seen[static_cast<int>(part)] = true;
      order[n++] = part;
    }
  return order;
}

DateOrder dateOrderFromEnvironment() {
  locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0))
    return {DatePart::Month, DatePart::Day, DatePart::Year};
  // D_FMT is the locale's short date format; "%d.%m.%Y" would give Day, Month, Year. The locale is
  // freed only after the format string has been read, because that string can belong to the
  // locale.
  DateOrder order = dateOrderFromFormat(nl_langinfo_l(D_FMT, loc));
  freelocale(loc);
  return order;
}

} // namespace kx::dateorder
