#pragma once
// The host program as a child process: both output streams collected,
// standard output split into lines, stopped with SIGTERM.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

class HostChild {
 public:
  ~HostChild() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
    if (m_err >= 0) close(m_err);
  }

  bool start(const std::string& program, const std::vector<std::string>& args) {
    int out[2];
    int err[2];
    if (pipe(out) != 0) return false;
    if (pipe(err) != 0) {
      close(out[0]);
      close(out[1]);
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    m_out = out[0];
    m_err = err[0];
    if (spawned != 0) m_pid = -1;
    return spawned == 0;
  }

  // Output up to the line `until` on standard output, or the end of both.
  bool readUntil(const std::string& until, int timeoutMs = 15000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      if (position(until) >= 0) return true;
      pollfd items[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
      if (poll(items, 2, 50) <= 0) continue;
      bool open = false;
      for (int i = 0; i < 2; ++i) {
        if ((items[i].revents & (POLLIN | POLLHUP)) == 0) continue;
        char chunk[4096];
        const ssize_t got = read(items[i].fd, chunk, sizeof chunk);
        if (got <= 0) continue;
        open = true;
        (i == 0 ? m_outText : m_errText).append(chunk, static_cast<size_t>(got));
      }
      size_t newline;
      while ((newline = m_outText.find('\n')) != std::string::npos) {
        m_lines.push_back(m_outText.substr(0, newline));
        m_outText.erase(0, newline + 1);
      }
      if (!open && (items[0].revents & POLLHUP) != 0 && (items[1].revents & POLLHUP) != 0) break;
    }
    return position(until) >= 0;
  }

  // Exit status after SIGTERM; -1 when it did not end in time.
  int finish(bool terminate, int timeoutMs = 15000) {
    if (m_pid <= 0) return -1;
    if (terminate) kill(m_pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      readUntil("\x01never", 20);
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        readUntil("\x01never", 200);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }

  const std::vector<std::string>& lines() const { return m_lines; }
  const std::string& errors() const { return m_errText; }
  long position(const std::string& line) const {
    const auto found = std::find(m_lines.begin(), m_lines.end(), line);
    return found == m_lines.end() ? -1 : found - m_lines.begin();
  }

 private:
  pid_t m_pid = -1;
  int m_out = -1;
  int m_err = -1;
  std::string m_outText;
  std::string m_errText;
  std::vector<std::string> m_lines;
};

}  // namespace testing_support
