// Sets (or removes) an environment variable for one scope and puts the old state back when the
// scope ends, also when a failed check leaves the test early.
#pragma once

#include <optional>
#include <string>

namespace kxtest {

class EnvGuard {
public:
  // value nullptr: the variable is removed for the scope.
  EnvGuard(const char* name, const char* value);
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

  // Changes the value again; the state before the guard is still what comes back.
  void set(const char* value);

private:
  std::string name_;
  std::optional<std::string> old_;
};

} // namespace kxtest
