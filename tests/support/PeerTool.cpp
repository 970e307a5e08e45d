/*
 * shell captures a command's combined output through a pipe, while sh lets the output go straight
 * to the test's own; both turn the raw wait result into a status by the same rule, and quote makes
 * single-quoted words for either.
 */
#include "support/PeerTool.h"

#include <cstdio>
#include <cstdlib>

#include <sys/wait.h>

namespace kxtest {

namespace {
int exitStatus(int raw) {
  // A failed system or pclose gives -1, and so does a command killed by a signal.
  return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}
} // namespace

Command shell(const std::string& command) {
  Command result;
  // The parentheses make 2>&1 cover every step, so `echo oops >&2; exit 3` gives status 3 and
  // output "oops\n".
  const std::string full = "(" + command + ") 2>&1";
  FILE* pipe = ::popen(full.c_str(), "r");
  if (!pipe)
    return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    result.output.append(buffer, n);
  result.status = exitStatus(::pclose(pipe));
  return result;
}

int sh(const std::string& command) {
  // Output the test wrote so far comes before the tool's.
  std::fflush(nullptr);
  return exitStatus(std::system(("set -e; " + command).c_str()));
}

std::string quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

} // namespace kxtest
