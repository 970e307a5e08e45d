// Permission cases (a folder nobody may write, a file that cannot be deleted) mean nothing to
// root, who may do everything, and CI runs the tests as root. These helpers run such a case
// in a forked child that is an ordinary user.
#pragma once

#include <functional>
#include <optional>

#include <sys/types.h>

namespace kxtest {

struct UserIds {
  uid_t uid;
  gid_t gid;
};

// The user a child drops to when the tests run as root ("nobody"); nothing when there is none.
std::optional<UserIds> unprivilegedUser();

// Exit status of a child that could not become an unprivileged user.
constexpr int kCannotDropPrivileges = 125;

// Runs `body` in a forked child, as the unprivileged user when the test runs as root (as the
// same user otherwise), and returns the child's exit status: body's result, or
// kCannotDropPrivileges, or minus the signal that ended it. The child ends without running
// destructors, so it removes nothing the parent still owns; its output is flushed first.
int runUnprivileged(const std::function<int()>& body);

} // namespace kxtest
