/*
 * Converts between packed 16-bit DOS date and time words and Unix seconds by way of broken-down
 * local time, using mktime and localtime_r, so every result depends on the process time zone.
 */
#include "platform/engines/zipformat/DosTime.h"

#include <ctime>

namespace kx::zipformat {

// Example: time 0x6B1F decodes to hour 13, minute 24 and second 62, because the 5-bit seconds
// field counts two-second steps and can exceed 59; dosToUnix rejects such values, while this
// decoder passes them through unchecked.
DosDateTime decodeDos(uint16_t date, uint16_t time) {
  DosDateTime d;
  d.year = 1980 + (date >> 9);
  d.month = (date >> 5) & 0x0F;
  d.day = date & 0x1F;
  d.hour = time >> 11;
  d.minute = (time >> 5) & 0x3F;
  d.second = (time & 0x1F) * 2;
  return d;
}

int64_t dosToUnix(uint16_t date, uint16_t time) {
  DosDateTime d = decodeDos(date, time);
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 || d.minute > 59 ||
      d.second > 59)
    return -1;
  struct tm tm = {};
  tm.tm_year = d.year - 1900;
  tm.tm_mon = d.month - 1;
  tm.tm_mday = d.day;
  tm.tm_hour = d.hour;
  tm.tm_min = d.minute;
  tm.tm_sec = d.second;
  // Setting -1 lets mktime decide whether daylight saving applies to the stamp.
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  return t == static_cast<time_t>(-1) ? -1 : static_cast<int64_t>(t);
}

DosDateTime localTime(int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm tm = {};
  localtime_r(&t, &tm);
  DosDateTime d;
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = tm.tm_sec;
  return d;
}

void unixToDos(int64_t seconds, uint16_t& date, uint16_t& time) {
  // Odd seconds are rounded up before the split, so a time at 59 seconds carries into the next
  // minute instead of being truncated to 58.
  DosDateTime d = localTime(seconds + (seconds & 1));
  if (d.year < 1980) {
    date = (1 << 5) | 1;
    time = 0;
    return;
  }
  if (d.year > 2107) {
    date = uint16_t((127 << 9) | (12 << 5) | 31);
    time = uint16_t((23 << 11) | (59 << 5) | 29);
    return;
  }
  date = uint16_t(((d.year - 1980) << 9) | (d.month << 5) | d.day);
  time = uint16_t((d.hour << 11) | (d.minute << 5) | (d.second / 2));
}

} // namespace kx::zipformat
