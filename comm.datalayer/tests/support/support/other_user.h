#pragma once

// Runs a piece of a test as another local user (nobody, 65534) in a forked
// child: the child drops its groups and ids for good before it runs the
// body; the body's return value is the child's exit code. Only plain system
// calls belong in the body (the parent's threads are not in the child).

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

namespace comm::datalayer::test {

constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

// Empty when the tests may act as another user; else why not (for the skip
// message).
inline std::string otherUserUnavailable() {
  if (geteuid() != 0) return "the tests do not run as root: no other user to act as";
  return {};
}

// The child running body, as the other user with drop; -1 when none could
// be made. Its exit code: the body's, 125 when the ids could not be dropped.
inline pid_t spawnAsOtherUser(const std::function<int()>& body, bool drop = true) {
  const pid_t child = fork();
  if (child != 0) return child;
  if (drop && (setgroups(0, nullptr) != 0 || setresgid(kOtherGroup, kOtherGroup, kOtherGroup) != 0 ||
               setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)) {
    _exit(125);
  }
  _exit(body());
}

// The exit code of a child; 126 when it ended otherwise.
inline int waitForChild(pid_t child) {
  if (child < 0) return 126;
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) return 126;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
}

// The body's exit code (see spawnAsOtherUser).
inline int runAsOtherUser(const std::function<int()>& body, bool drop = true) {
  return waitForChild(spawnAsOtherUser(body, drop));
}

}  // namespace comm::datalayer::test
