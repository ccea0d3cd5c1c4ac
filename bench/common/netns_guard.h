#pragma once
// A benchmark ended by a signal (Ctrl-C, a time-out of the runner, a crash)
// runs no destructor and would leave its network namespace behind. The guard
// deletes the namespace from the signal handler (fork and exec only, both
// safe there), stops an optional child process, then lets the signal end the
// program as it would have.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace bench {

class NetnsGuard {
 public:
  // Remembers `name` (and `child`, when > 0) and takes over the ending
  // signals. Call disarm() once the namespace is gone the ordinary way.
  static void arm(const std::string& name, pid_t child = -1) {
    std::strncpy(name_, name.c_str(), sizeof name_ - 1);
    child_ = child;
    struct sigaction action {};
    action.sa_handler = &NetnsGuard::onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int s : kSignals) sigaction(s, &action, nullptr);
  }
  static void setChild(pid_t child) { child_ = child; }
  static void disarm() {
    name_[0] = '\0';
    child_ = -1;
  }

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};
  static void onSignal(int signal) {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (name_[0] != '\0') {
      const pid_t pid = fork();
      if (pid == 0) {
        execlp("ip", "ip", "netns", "del", name_, static_cast<char*>(nullptr));
        _exit(127);
      }
      if (pid > 0) waitpid(pid, nullptr, 0);
    }
    raise(signal);  // the default action again (SA_RESETHAND)
  }
  static inline char name_[256] = {};
  static inline volatile pid_t child_ = -1;
};

}  // namespace bench
