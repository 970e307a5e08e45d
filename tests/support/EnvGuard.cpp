/*
 * The constructor saves the variable's previous value, if it had one, before setting the new one;
 * the destructor restores that value or removes the variable again.
 */
#include "support/EnvGuard.h"

#include <cstdlib>

namespace kxtest {

EnvGuard::EnvGuard(const char* name, const char* value) : name_(name) {
  // The value is copied into a string here because a later setenv may overwrite the buffer that
  // getenv returned.
  if (const char* old = std::getenv(name))
    old_ = old;
  set(value);
}

EnvGuard::~EnvGuard() {
  if (old_)
    ::setenv(name_.c_str(), old_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

void EnvGuard::set(const char* value) {
  if (value)
    ::setenv(name_.c_str(), value, 1);
  else
    ::unsetenv(name_.c_str());
}

} // namespace kxtest
