#pragma once
// The host program as a child process: both output streams collected,
// standard output split into lines, stopped with SIGTERM.
//
// A reader thread drains both pipes from the start on, so a child that
// writes much while the test does something else never blocks on a full
// pipe. What it reads waits in a bounded buffer; the wait functions
// (`readUntil`, `finish`) move it into the view that `lines()`, `errors()`
// and `position()` show, so that view changes only while the test waits.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {

class HostChild {
 public:
  // Output kept unread per stream; beyond it the oldest is dropped.
  static constexpr size_t kDefaultBufferBytes = 64u << 20;

  HostChild() = default;
  explicit HostChild(size_t bufferBytes) : m_bufferBytes(bufferBytes) {}
  HostChild(const HostChild&) = delete;
  HostChild& operator=(const HostChild&) = delete;

  ~HostChild() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    stopReader();
  }

  bool start(const std::string& program, const std::vector<std::string>& args) {
    stopReader();
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    if (pipe2(err, O_CLOEXEC) != 0) {
      close(out[0]);
      close(out[1]);
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) m_pid = -1;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_ended = false;
    }
    m_stop.store(false);
    m_reader = std::thread([this, outFd = out[0], errFd = err[0]] { drain(outFd, errFd); });
    return spawned == 0;
  }

  // Output up to the line `until` on standard output, or the end of both.
  bool readUntil(const std::string& until, int timeoutMs = 15000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    // Lines already searched need no second look.
    size_t searched = 0;
    const auto arrived = [&] {
      takePending();
      const bool found = std::find(m_lines.begin() + static_cast<long>(searched), m_lines.end(), until) != m_lines.end();
      searched = m_lines.size();
      return found;
    };
    while (true) {
      if (arrived()) return true;
      if (m_ended || !m_reader.joinable()) return false;
      if (m_changed.wait_until(lock, end) == std::cv_status::timeout) return arrived();
    }
  }

  // Exit status after SIGTERM; -1 when it did not end in time.
  int finish(bool terminate, int timeoutMs = 15000) {
    if (m_pid <= 0) return -1;
    if (terminate) kill(m_pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        // The rest of its output; a grandchild may still hold the pipes.
        readUntil("\x01never", 200);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    takePending();
    return -1;
  }

  // Started and not yet ended.
  bool running() const { return m_pid > 0; }
  pid_t pid() const { return m_pid; }
  // Still running now: not ended by itself or by a signal (nothing is
  // reaped, so finish still gets the status).
  bool alive() const {
    if (m_pid <= 0) return false;
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  }
  const std::vector<std::string>& lines() const { return m_lines; }
  const std::string& errors() const { return m_errText; }
  long position(const std::string& line) const {
    const auto found = std::find(m_lines.begin(), m_lines.end(), line);
    return found == m_lines.end() ? -1 : found - m_lines.begin();
  }
  // Lines of standard output dropped because the test left them unread
  // beyond the buffer's bound.
  size_t droppedLines() const { return m_droppedLinesSeen; }

 private:
  void stopReader() {
    if (!m_reader.joinable()) return;
    m_stop.store(true);
    m_reader.join();
  }

  // Reader thread: owns both read ends and closes them when done.
  void drain(int outFd, int errFd) {
    std::string partial;
    bool outOpen = true;
    bool errOpen = true;
    while ((outOpen || errOpen) && !m_stop.load()) {
      pollfd items[2] = {{outOpen ? outFd : -1, POLLIN, 0}, {errOpen ? errFd : -1, POLLIN, 0}};
      if (poll(items, 2, 20) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if ((items[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        char chunk[16384];
        const ssize_t got = read(items[i].fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
          (i == 0 ? outOpen : errOpen) = false;
          continue;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (i == 1) {
          m_pendingErr.append(chunk, static_cast<size_t>(got));
          if (m_pendingErr.size() > m_bufferBytes) m_pendingErr.erase(0, m_pendingErr.size() - m_bufferBytes);
        } else {
          partial.append(chunk, static_cast<size_t>(got));
          size_t from = 0;
          size_t newline;
          while ((newline = partial.find('\n', from)) != std::string::npos) {
            m_pendingBytes += newline - from;
            m_pendingLines.emplace_back(partial, from, newline - from);
            from = newline + 1;
          }
          partial.erase(0, from);
          while (m_pendingBytes > m_bufferBytes && !m_pendingLines.empty()) {
            m_pendingBytes -= m_pendingLines.front().size();
            m_pendingLines.pop_front();
            ++m_droppedLines;
          }
        }
        m_changed.notify_all();
      }
    }
    close(outFd);
    close(errFd);
    std::lock_guard<std::mutex> lock(m_mutex);
    // An unfinished last line stays unseen, as a line is only what ends.
    m_ended = true;
    m_changed.notify_all();
  }

  // Called by the test's thread under m_mutex.
  void takePending() {
    for (std::string& line : m_pendingLines) m_lines.push_back(std::move(line));
    m_pendingLines.clear();
    m_pendingBytes = 0;
    m_errText += m_pendingErr;
    m_pendingErr.clear();
    m_droppedLinesSeen = m_droppedLines;
  }

  size_t m_bufferBytes = kDefaultBufferBytes;
  pid_t m_pid = -1;
  std::thread m_reader;
  std::atomic<bool> m_stop{false};

  // Shared with the reader thread.
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::string> m_pendingLines;
  size_t m_pendingBytes = 0;
  std::string m_pendingErr;
  size_t m_droppedLines = 0;
  bool m_ended = false;

  // The test's view, changed only by the wait functions.
  std::string m_errText;
  std::vector<std::string> m_lines;
  size_t m_droppedLinesSeen = 0;
};

}  // namespace testing_support
