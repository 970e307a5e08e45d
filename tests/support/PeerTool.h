// Running a peer tool (zip, unzip, 7zz, bsdtar, python3) through the shell.
#pragma once

#include <string>

namespace kxtest {

// Output of a command (stdout and stderr together) and its exit status (-1 when it did not
// exit normally).
struct Command {
  int status = -1;
  std::string output;
};

// Runs `command` with /bin/sh and collects what it prints.
Command shell(const std::string& command);

// Runs `command` with /bin/sh under `set -e`, its output going to the test's own; the exit
// status (0 when every step succeeded).
int sh(const std::string& command);

// `text` as one single-quoted shell word.
std::string quote(const std::string& text);

} // namespace kxtest
