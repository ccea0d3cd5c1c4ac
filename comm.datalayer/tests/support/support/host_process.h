#pragma once

// Programs of this tree as child processes of a test: the stand-alone host
// (started, read up to its "ready" line, stopped with SIGTERM) and
// command-line tools run to their end with their output collected.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace comm::datalayer::test {

class HostProcess {
 public:
  // program: path of the executable; args without the program's name;
  // workingFolder empty: the test's own.
  bool start(const std::string& program, const std::vector<std::string>& args, const std::string& workingFolder = "") {
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    m_out = out[0];
    if (spawned != 0) m_pid = -1;
    return spawned == 0;
  }

  // Lines of standard output up to "ready".
  bool waitReady(long timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string buffer;
    while (std::chrono::steady_clock::now() < end) {
      pollfd item{m_out, POLLIN, 0};
      if (poll(&item, 1, 100) <= 0) continue;
      char chunk[512];
      const ssize_t got = read(m_out, chunk, sizeof chunk);
      if (got <= 0) return false;
      buffer.append(chunk, static_cast<size_t>(got));
      size_t newline;
      while ((newline = buffer.find('\n')) != std::string::npos) {
        const std::string line = buffer.substr(0, newline);
        buffer.erase(0, newline + 1);
        if (line == "ready") return true;
        m_lines.push_back(line);
      }
    }
    return false;
  }

  // The text after the prefix in the first line that starts with it.
  std::string value(const std::string& prefix) const {
    for (const std::string& line : m_lines) {
      if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    }
    return "";
  }

  // SIGTERM, then the exit status; -1 when it had to be killed.
  int stop(long timeoutMs = 15000) {
    if (m_pid <= 0) return -1;
    ::kill(m_pid, SIGTERM);
    // A frozen child takes the signal once it runs again.
    ::kill(m_pid, SIGCONT);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(m_pid, SIGKILL);
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return -1;
  }

  // SIGSTOP and SIGCONT: a hung peer, or a cut link, that comes back.
  void freeze() {
    if (m_pid > 0) ::kill(m_pid, SIGSTOP);
  }
  void thaw() {
    if (m_pid > 0) ::kill(m_pid, SIGCONT);
  }

  // SIGKILL: the child ends without any clean-up of its own.
  void kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
  }

  ~HostProcess() {
    stop();
    if (m_out >= 0) close(m_out);
  }

 private:
  pid_t m_pid = -1;
  int m_out = -1;
  std::vector<std::string> m_lines;
};

// What a program run to its end left behind.
// Writes a host configuration naming the bundle folders of `roots`
// (separated by ':') into `dir` and answers its path: tests that need only
// the data layer and the platform services start the host with it rather
// than with the built-in set, which also starts the PLC.
inline std::string writeHostConfig(const std::string& dir, const std::string& roots) {
  std::string list;
  size_t begin = 0;
  while (begin <= roots.size()) {
    size_t end = roots.find(':', begin);
    if (end == std::string::npos) end = roots.size();
    if (end > begin) list += std::string(list.empty() ? "" : ", ") + "\"" + roots.substr(begin, end - begin) + "\"";
    begin = end + 1;
  }
  const std::string path = dir + "/host-config.json";
  std::ofstream(path) << "{\"bundles\": [" << list << "]}\n";
  return path;
}

struct ProgramRun {
  int status = -1;  // exit status; -1 when it did not exit normally in time
  std::string out;
  std::string err;
};

// Runs the program with the arguments (without its name), collects both
// output streams and waits for its end; killed after timeoutMs.
inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                             long timeoutMs = 20000) {
  ProgramRun run;
  int out[2];
  int err[2];
  if (pipe(out) != 0) return run;
  if (pipe(err) != 0) {
    close(out[0]);
    close(out[1]);
    return run;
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
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    close(out[0]);
    close(err[0]);
    return run;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool outOpen = true;
  bool errOpen = true;
  while ((outOpen || errOpen) && std::chrono::steady_clock::now() < end) {
    pollfd items[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
    if (poll(items, 2, 100) <= 0) continue;
    char chunk[4096];
    for (int i = 0; i < 2; ++i) {
      if ((items[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t got = read(items[i].fd, chunk, sizeof chunk);
      if (got <= 0) {
        (i == 0 ? outOpen : errOpen) = false;
      } else {
        (i == 0 ? run.out : run.err).append(chunk, static_cast<size_t>(got));
      }
    }
  }
  close(out[0]);
  close(err[0]);
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  run.status = -1;
  return run;
}

}  // namespace comm::datalayer::test
