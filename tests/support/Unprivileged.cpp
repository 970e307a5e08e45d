/*
 * unprivilegedUser looks up "nobody" and rejects it if it has uid 0. runUnprivileged forks a
 * child, and when the child is root it drops to that user before running the body. The parent
 * waits for the child and folds the result into one int.
 */
#include "support/Unprivileged.h"

#include <cerrno>
#include <cstdio>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kxtest {

std::optional<UserIds> unprivilegedUser() {
  const struct passwd* nobody = ::getpwnam("nobody");
  if (!nobody || nobody->pw_uid == 0)
    return std::nullopt;
  return UserIds{nobody->pw_uid, nobody->pw_gid};
}

int runUnprivileged(const std::function<int()>& body) {
  // Without this flush, output still in the buffers would be written twice, once by each process
  // after the fork.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0)
    return -1;
  if (pid == 0) {
    int status = kCannotDropPrivileges;
    // A caller that is not root already lacks root's rights, so the body runs as the same user; as
    // root, it runs only if the switch succeeded and the effective uid is no longer 0.
    if (::geteuid() != 0) {
      status = body();
    } else if (const auto user = unprivilegedUser()) {
      // Groups first: after setuid the process may no longer change them.
      if (::setgroups(0, nullptr) == 0 && ::setgid(user->gid) == 0 && ::setuid(user->uid) == 0 &&
          ::geteuid() != 0)
        status = body();
    }
    // _exit does not flush stdio buffers, so the child flushes them itself.
    std::fflush(nullptr);
    ::_exit(status);
  }
  int raw = 0;
  // A wait interrupted by a signal is retried; any other failure gives -1.
  while (::waitpid(pid, &raw, 0) < 0)
    if (errno != EINTR)
      return -1;
  // A child ended by a signal is reported as minus that signal, so a body that raises SIGABRT
  // yields -SIGABRT.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
}

} // namespace kxtest
