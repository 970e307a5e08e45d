// Proves the date order both the unzip engine and the program take from the user's locale:
// the order of day, month and year in a strftime-style short date format, and the
// environment's locale read through the C library.
#include "platform/dateorder/DateOrder.h"
#include "support/EnvGuard.h"

#include <gtest/gtest.h>

using namespace kx::dateorder;

TEST(DateOrder, FollowsTheFormat) {
  struct Case {
    const char* format;
    DateOrder order;
  } cases[] = {
      {"%m/%d/%y", {DatePart::Month, DatePart::Day, DatePart::Year}},
      {"%d.%m.%Y", {DatePart::Day, DatePart::Month, DatePart::Year}},
      {"%d/%m/%y", {DatePart::Day, DatePart::Month, DatePart::Year}},
      {"%Y-%m-%d", {DatePart::Year, DatePart::Month, DatePart::Day}},
      {"%F", {DatePart::Year, DatePart::Month, DatePart::Day}},
      {"%D", {DatePart::Month, DatePart::Day, DatePart::Year}},
      {"%Y/%d/%m", {DatePart::Year, DatePart::Day, DatePart::Month}},
      {"%-d.%-m.%y", {DatePart::Day, DatePart::Month, DatePart::Year}},
      {"%Y. %m. %d.", {DatePart::Year, DatePart::Month, DatePart::Day}},
      {"%d %B", {DatePart::Day, DatePart::Month, DatePart::Year}},
      {"", {DatePart::Month, DatePart::Day, DatePart::Year}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dateOrderFromFormat(c.format), c.order) << c.format;
}

TEST(DateOrder, ReadsTheEnvironmentsLocale) {
  // LC_ALL wins over LC_TIME and LANG, so one guard decides the locale.
  kxtest::EnvGuard locale("LC_ALL", "C.UTF-8");
  EXPECT_EQ(dateOrderFromEnvironment(),
            (DateOrder{DatePart::Month, DatePart::Day, DatePart::Year}));
  // A locale the system does not have: the C library's default order, never a failure.
  locale.set("xx_NOWHERE.UTF-8");
  EXPECT_EQ(dateOrderFromEnvironment(),
            (DateOrder{DatePart::Month, DatePart::Day, DatePart::Year}));
}
