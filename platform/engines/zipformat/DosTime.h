// MS-DOS date/time stamps as ZIP stores them (local time, two-second steps) and their
// conversion to and from Unix seconds.
#pragma once

#include <cstdint>

namespace kx::zipformat {

struct DosDateTime {
  int year = 1980; // full year
  int month = 1;   // 1-12
  int day = 1;     // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

DosDateTime decodeDos(uint16_t date, uint16_t time);

// Unix seconds of a DOS stamp read as local time; -1 when the fields are not a valid date.
int64_t dosToUnix(uint16_t date, uint16_t time);

// DOS stamp (local time) of Unix seconds, seconds rounded up to even as DOS can only hold
// those; times before 1980 become 1980-01-01 00:00, after 2107 the last representable day.
void unixToDos(int64_t seconds, uint16_t& date, uint16_t& time);

// Broken-down local time of Unix seconds, in the same record.
DosDateTime localTime(int64_t seconds);

} // namespace kx::zipformat
