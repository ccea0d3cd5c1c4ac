#include "orvanet/server/server.h"

#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <exception>
#include <thread>
#include <vector>

#include "orvanet/fileserver/fileserver.h"
#include "orvanet/utils/os_functions.h"
#include "orvanet/utils/std_log.h"
#include "server_seam.h"

namespace orvanet::server {
namespace {

using errors::Code;
using errors::Error;

using Clock = std::chrono::steady_clock;

// Runs httplib's request handling on a stream given to it.
class boundServer final : public httplib::Server {
 public:
  bool serveOne(httplib::Stream& stream, bool closeConnection, bool& closed) {
    return process_request(stream, closeConnection, closed, nullptr);
  }
  size_t keepAliveMax() const { return keep_alive_max_count_; }
};

// One client connection; owned by the poller or by one worker at a time.
struct Connection {
  int fd = -1;
  std::string peer;  // the key of the per-peer bound
  std::string ip;
  int port = 0;
  std::string buffer;  // bytes read and not yet handled
  enum class Phase { Head, Body, Idle } phase = Phase::Head;
  size_t needed = 0;  // buffer size that completes the body
  Clock::time_point deadline;
  size_t served = 0;
};

int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60000));
}

// Waits without a time limit; false when the socket failed.
bool waitFor(int fd, short events) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, -1);
    if (rc < 0 && errno == EINTR) continue;
    return rc > 0;
  }
}

// The stream of one request handed to its task: the bytes the poller read
// first, then the socket. Reads and writes wait as long as the peer takes.
class RequestStream final : public httplib::Stream {
 public:
  explicit RequestStream(Connection& connection) : m_c(connection) {}

  bool is_readable() const override { return m_pos < m_c.buffer.size() || waitFor(m_c.fd, POLLIN); }
  bool is_writable() const override { return waitFor(m_c.fd, POLLOUT); }
  ssize_t read(char* ptr, size_t size) override {
    if (m_pos >= m_c.buffer.size()) {
      m_c.buffer.clear();
      m_pos = 0;
      char chunk[4096];
      ssize_t got;
      for (;;) {
        got = ::recv(m_c.fd, chunk, sizeof chunk, 0);
        if (got >= 0) break;
        if (errno == EINTR) continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(m_c.fd, POLLIN)) continue;
        break;
      }
      if (got <= 0) {
        m_failed = true;
        return -1;
      }
      m_c.buffer.assign(chunk, static_cast<size_t>(got));
    }
    const size_t n = std::min(size, m_c.buffer.size() - m_pos);
    std::memcpy(ptr, m_c.buffer.data() + m_pos, n);
    m_pos += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    for (;;) {
      const ssize_t sent = ::send(m_c.fd, ptr, size, MSG_NOSIGNAL);
      if (sent >= 0) return sent;
      if (errno == EINTR) continue;
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(m_c.fd, POLLOUT)) return -1;
    }
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = m_c.ip;
    port = m_c.port;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    ip.clear();
    port = 0;
    if (::getsockname(m_c.fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
      ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
      port = ntohs(in->sin_port);
    } else if (addr.ss_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
      ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
      port = ntohs(in6->sin6_port);
    }
    ip = text;
  }
  socket_t socket() const override { return m_c.fd; }

  // The bytes after this request (a pipelined next one) stay for the poller.
  void keepRest() { m_c.buffer.erase(0, m_pos); }
  // A read ran out of time or met the end: where the next request would
  // begin is unknown, so the connection ends after the answer.
  bool failed() const { return m_failed; }

 private:
  Connection& m_c;
  size_t m_pos = 0;
  bool m_failed = false;
};

// A short answer to a connection the server gives up on; the socket is not
// waited for.
void answerAndClose(int fd, const char* status) {
  const std::string text = std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

std::string lowerText(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// What the poller needs of a complete head: whether a body of known length
// follows that it can read itself.
struct HeadInfo {
  bool readBodyHere = false;
  size_t bodyLength = 0;
};

HeadInfo inspectHead(const std::string& head) {
  HeadInfo info;
  bool lengthSeen = false;
  size_t pos = head.find('\n');
  while (pos != std::string::npos && pos + 1 < head.size()) {
    const size_t end = head.find('\n', pos + 1);
    std::string line = head.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
    pos = end;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = lowerText(line.substr(0, colon));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    // The worker reads what needs an answer first or has no length given.
    if (name == "transfer-encoding" || name == "expect") return {};
    if (name == "content-length") {
      if (lengthSeen || value.empty() || value.size() > 9 ||
          value.find_first_not_of("0123456789") != std::string::npos) {
        return {};
      }
      lengthSeen = true;
      info.bodyLength = std::stoul(value);
    }
  }
  info.readBodyHere = lengthSeen && info.bodyLength <= kMaxPolledBodyBytes;
  return info;
}

// The HTTP library answers a Range header it cannot read itself, before
// any handler sees the request. The poller renames the header to this name,
// under which the request reaches the handlers as "range"; a header a
// client sends under this name is dropped.
constexpr const char* kHiddenRange = "X-Orvanet-Range";

// Renames the Range lines of the head `buffer[0, end)`; returns the head's
// new end.
size_t hideRange(std::string& buffer, size_t end) {
  std::string head;
  head.reserve(end + 16);
  size_t pos = 0;
  bool first = true;
  while (pos < end) {
    size_t next = buffer.find('\n', pos);
    next = next == std::string::npos || next >= end ? end : next + 1;
    std::string line = buffer.substr(pos, next - pos);
    pos = next;
    if (!first) {
      const size_t colon = line.find(':');
      const std::string name = colon == std::string::npos ? std::string() : lowerText(line.substr(0, colon));
      if (name == lowerText(kHiddenRange)) continue;
      if (name == "range") line = kHiddenRange + line.substr(colon);
    }
    first = false;
    head += line;
  }
  buffer.replace(0, end, head);
  return head.size();
}

// End of the head in `buffer` (the offset after its empty line), or npos.
size_t headEnd(const std::string& buffer) {
  const size_t crlf = buffer.find("\r\n\r\n");
  const size_t lf = buffer.find("\n\n");
  if (crlf == std::string::npos && lf == std::string::npos) return std::string::npos;
  if (lf == std::string::npos || (crlf != std::string::npos && crlf < lf)) return crlf + 4;
  return lf + 2;
}

// Runs each request on a task of its own: tasks wait for the next request,
// and one more is made whenever all are busy, so a request whose peer is
// slow never holds up another. Tasks beyond `kept` end after a minute idle.
class TaskPool {
 public:
  explicit TaskPool(size_t kept) : m_kept(kept) {}
  ~TaskPool() { shutdown(); }

  void enqueue(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(m_lock);
    reapLocked();
    m_jobs.push_back(std::move(job));
    if (m_idle >= m_jobs.size()) {
      m_wake.notify_one();
      return;
    }
    try {
      m_tasks.reserve(m_tasks.size() + 1);
      auto task = std::make_unique<std::thread>();
      std::thread* self = task.get();
      *task = std::thread([this, self] { run(self); });
      m_tasks.push_back(std::move(task));
    } catch (const std::exception&) {
      // No thread to be had now (EAGAIN, memory): the job stays queued for
      // the next task that frees up or is made.
    }
  }

  // Runs what is queued and waits for every task to end.
  void shutdown() {
    std::vector<std::unique_ptr<std::thread>> tasks;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_stopping = true;
      m_wake.notify_all();
      tasks = std::move(m_tasks);
      m_tasks.clear();
      for (std::thread* done : m_ended) tasks.emplace_back(done);
      m_ended.clear();
    }
    for (auto& task : tasks) {
      if (task->joinable()) task->join();
    }
  }

 private:
  void run(std::thread* self) {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
      if (!m_jobs.empty()) {
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
        continue;
      }
      if (m_stopping) return;
      ++m_idle;
      const bool woken = m_wake.wait_for(lock, std::chrono::minutes(1), [this] { return !m_jobs.empty() || m_stopping; });
      --m_idle;
      if (!woken && !m_stopping && m_tasks.size() > m_kept) {
        // Handed over for joining; the next enqueue or the shutdown does it.
        for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
          if (it->get() == self) {
            m_ended.push_back(it->release());
            m_tasks.erase(it);
            break;
          }
        }
        return;
      }
    }
  }

  void reapLocked() {
    for (std::thread* done : m_ended) {
      if (done->joinable()) done->join();
      delete done;
    }
    m_ended.clear();
  }

  const size_t m_kept;
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;                 // under m_lock
  std::vector<std::unique_ptr<std::thread>> m_tasks;        // under m_lock
  std::vector<std::thread*> m_ended;                        // under m_lock
  size_t m_idle = 0;                                        // under m_lock
  bool m_stopping = false;                                  // under m_lock
};

class serverImpl final : public Server {
 public:
  explicit serverImpl(const ServerLimits& limits) : limits(limits) {}
  ~serverImpl() override { Shutdown(); }

  void Shutdown() override {
    if (stopping.exchange(true)) {
      if (poller.joinable() && poller.get_id() != std::this_thread::get_id()) poller.join();
      return;
    }
    wake();
    if (poller.joinable()) poller.join();
    // Requests already being handled run to their end.
    if (pool) pool->shutdown();
    if (wakeFd >= 0) ::close(wakeFd);
    wakeFd = -1;
  }
  int Port() const override { return port; }

  void start(int fd, std::function<void(const std::string&)> onServeError) {
    listenFd = fd;
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const unsigned cores = std::thread::hardware_concurrency();
    const size_t workers = limits.workers != 0 ? limits.workers : std::max<size_t>(8, cores > 0 ? cores - 1 : 0);
    pool = std::make_unique<TaskPool>(workers);
    poller = std::thread([this, onServeError] {
      const std::string failure = serve();
      if (!stopping.load() && onServeError) onServeError(failure);
    });
  }

  boundServer http;
  int port = 0;

 private:
  void wake() {
    if (wakeFd < 0) return;
    const uint64_t one = 1;
    (void)!::write(wakeFd, &one, sizeof one);
  }

  // Admits a new connection under the bounds.
  bool admit(const std::string& peer) {
    std::lock_guard<std::mutex> lock(countMutex);
    size_t& mine = perPeer[peer];
    if (total >= limits.maxConnections || mine >= limits.maxConnectionsPerPeer) {
      if (mine == 0) perPeer.erase(peer);
      return false;
    }
    ++mine;
    ++total;
    return true;
  }

  void release(Connection& c) {
    if (c.fd >= 0) {
      ::shutdown(c.fd, SHUT_RDWR);
      ::close(c.fd);
      c.fd = -1;
    }
    std::lock_guard<std::mutex> lock(countMutex);
    const auto found = perPeer.find(c.peer);
    if (found != perPeer.end() && --found->second == 0) perPeer.erase(found);
    --total;
  }

  void acceptAll(std::vector<Connection>& open, Clock::time_point& pausedUntil, std::string& failure) {
    for (;;) {
      sockaddr_storage addr{};
      socklen_t len = sizeof addr;
      const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) return;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          // Out of descriptors or memory for now: try again shortly.
          pausedUntil = Clock::now() + std::chrono::milliseconds(100);
          return;
        }
        failure = std::string("accept failed: ") + std::strerror(errno);
        return;
      }
      Connection c;
      c.fd = fd;
      char text[INET6_ADDRSTRLEN] = {};
      if (addr.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        c.port = ntohs(in->sin_port);
        c.ip = text;
        c.peer = c.ip;
      } else if (addr.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        c.port = ntohs(in6->sin6_port);
        c.ip = text;
        c.peer = c.ip;
      } else {
        ucred credentials{};
        socklen_t size = sizeof credentials;
        c.peer = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
                     ? "uid:" + std::to_string(credentials.uid)
                     : std::string("unix");
      }
      if (!admit(c.peer)) {
        answerAndClose(fd, "503 Service Unavailable");
        continue;
      }
      c.deadline = Clock::now() + limits.headerTimeout;
      open.push_back(std::move(c));
    }
  }

  // Moves the connection on when its buffer holds a whole request; false
  // when it has to be dropped.
  bool advance(Connection& c, bool& dispatch) {
    dispatch = false;
    if (c.phase == Connection::Phase::Idle) {
      if (c.buffer.empty()) return true;
      c.phase = Connection::Phase::Head;
      c.deadline = Clock::now() + limits.headerTimeout;
    }
    if (c.phase == Connection::Phase::Head) {
      size_t end = headEnd(c.buffer);
      if (end == std::string::npos) {
        if (c.buffer.size() > kMaxHeadBytes) {
          answerAndClose(c.fd, "431 Request Header Fields Too Large");
          c.fd = -1;
          return false;
        }
        return true;
      }
      if (end > kMaxHeadBytes) {
        answerAndClose(c.fd, "431 Request Header Fields Too Large");
        c.fd = -1;
        return false;
      }
      end = hideRange(c.buffer, end);
      const HeadInfo info = inspectHead(c.buffer.substr(0, end));
      if (!info.readBodyHere || c.buffer.size() >= end + info.bodyLength) {
        dispatch = true;
        return true;
      }
      c.phase = Connection::Phase::Body;
      c.needed = end + info.bodyLength;
      c.deadline = Clock::time_point::max();
      return true;
    }
    dispatch = c.buffer.size() >= c.needed;
    return true;
  }

  void dispatch(Connection c) {
    auto shared = std::make_shared<Connection>(std::move(c));
    pool->enqueue([this, shared] {
      Connection& conn = *shared;
      RequestStream stream(conn);
      const bool last = conn.served + 1 >= http.keepAliveMax() || stopping.load();
      bool closed = false;
      const bool ok = http.serveOne(stream, last, closed);
      ++conn.served;
      if (!ok || closed || last || stream.failed()) {
        release(conn);
        return;
      }
      stream.keepRest();
      conn.phase = Connection::Phase::Idle;
      conn.deadline = Clock::now() + limits.headerTimeout;
      {
        std::lock_guard<std::mutex> lock(returnMutex);
        if (!pollerDone) {
          returned.push_back(std::move(conn));
          wake();
          return;
        }
      }
      release(conn);
    });
  }

  std::string serve() {
    std::vector<Connection> open;
    Clock::time_point pausedUntil{};
    std::string failure;
    while (!stopping.load() && failure.empty()) {
      {
        std::lock_guard<std::mutex> lock(returnMutex);
        for (Connection& c : returned) open.push_back(std::move(c));
        returned.clear();
      }
      // Connections given back may already hold their next request.
      for (size_t i = 0; i < open.size();) {
        bool ready = false;
        if (open[i].phase == Connection::Phase::Idle && !open[i].buffer.empty() && !advance(open[i], ready)) {
          release(open[i]);
          open.erase(open.begin() + static_cast<long>(i));
          continue;
        }
        if (ready) {
          dispatch(std::move(open[i]));
          open.erase(open.begin() + static_cast<long>(i));
          continue;
        }
        ++i;
      }
      std::vector<pollfd> fds;
      fds.reserve(open.size() + 2);
      fds.push_back({wakeFd, POLLIN, 0});
      const bool accepting = Clock::now() >= pausedUntil;
      fds.push_back({accepting ? listenFd : -1, POLLIN, 0});
      Clock::time_point next = accepting ? Clock::now() + std::chrono::seconds(60) : pausedUntil;
      for (const Connection& c : open) {
        fds.push_back({c.fd, POLLIN, 0});
        next = std::min(next, c.deadline);
      }
      const int rc = ::poll(fds.data(), fds.size(), remainingMs(next));
      if (rc < 0 && errno != EINTR) {
        failure = std::string("poll failed: ") + std::strerror(errno);
        break;
      }
      if (fds[0].revents != 0) {
        uint64_t count = 0;
        (void)!::read(wakeFd, &count, sizeof count);
      }
      const auto now = Clock::now();
      std::vector<Connection> kept;
      std::vector<Connection> ready;
      kept.reserve(open.size());
      for (size_t i = 0; i < open.size(); ++i) {
        Connection& c = open[i];
        const short events = rc > 0 ? fds[i + 2].revents : 0;
        if (events != 0) {
          char chunk[16384];
          ssize_t got;
          do {
            got = ::recv(c.fd, chunk, sizeof chunk, 0);
          } while (got < 0 && errno == EINTR);
          if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            release(c);
            continue;
          }
          if (got > 0) {
            c.buffer.append(chunk, static_cast<size_t>(got));
            bool dispatchNow = false;
            if (!advance(c, dispatchNow)) {
              release(c);
              continue;
            }
            if (dispatchNow) {
              ready.push_back(std::move(c));
              continue;
            }
          }
        }
        if (now >= c.deadline) {
          if (c.phase == Connection::Phase::Idle) {
            release(c);
          } else {
            // A head or body that did not come in time.
            answerAndClose(c.fd, "408 Request Timeout");
            c.fd = -1;
            release(c);
          }
          continue;
        }
        kept.push_back(std::move(c));
      }
      open = std::move(kept);
      for (Connection& c : ready) dispatch(std::move(c));
      if (accepting && rc > 0 && fds[1].revents != 0) acceptAll(open, pausedUntil, failure);
    }
    {
      std::lock_guard<std::mutex> lock(returnMutex);
      pollerDone = true;
      for (Connection& c : returned) open.push_back(std::move(c));
      returned.clear();
    }
    for (Connection& c : open) release(c);
    ::close(listenFd);
    listenFd = -1;
    return failure.empty() ? std::string("http: Server closed") : failure;
  }

  const ServerLimits limits;
  int listenFd = -1;
  int wakeFd = -1;
  std::thread poller;
  std::unique_ptr<TaskPool> pool;
  std::atomic<bool> stopping{false};

  std::mutex countMutex;
  std::map<std::string, size_t> perPeer;
  size_t total = 0;

  std::mutex returnMutex;
  std::vector<Connection> returned;
  bool pollerDone = false;
};

struct ParsedUrl {
  std::string scheme;
  std::string host;
  std::string port;
  std::string path;
};

bool parseUrl(const std::string& text, ParsedUrl& url, std::string& error) {
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0) {
    error = "missing protocol scheme";
    return false;
  }
  url.scheme = text.substr(0, colon);
  for (char& c : url.scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      error = "first path segment in URL cannot contain colon";
      return false;
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::string rest = text.substr(colon + 1);
  if (rest.rfind("//", 0) == 0) {
    rest.erase(0, 2);
    const auto slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    url.path = slash == std::string::npos ? "" : rest.substr(slash);
    const auto at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    if (!authority.empty() && authority.front() == '[') {
      const auto close = authority.find(']');
      if (close == std::string::npos) {
        error = "missing ']' in host";
        return false;
      }
      url.host = authority.substr(1, close - 1);
      if (close + 1 < authority.size() && authority[close + 1] == ':') url.port = authority.substr(close + 2);
    } else {
      const auto pc = authority.rfind(':');
      url.host = authority.substr(0, pc);
      if (pc != std::string::npos) url.port = authority.substr(pc + 1);
    }
    for (char c : url.port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) {
        error = "invalid port \":" + url.port + "\" after host";
        return false;
      }
    }
  } else {
    url.path = rest;
  }
  return true;
}

Error listenTcp(const ParsedUrl& url, int& fd, int& port) {
  if (url.port.empty()) return Error(Code::Invalid, "listen tcp " + url.host + ": missing port in address");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* result = nullptr;
  const char* host = url.host.empty() ? nullptr : url.host.c_str();
  if (int rc = getaddrinfo(host, url.port.c_str(), &hints, &result); rc != 0) {
    return Error(Code::Invalid, "listen tcp " + url.host + ":" + url.port + ": " + gai_strerror(rc));
  }
  Error last(Code::Io, "listen tcp: no address");
  // No host means every address: one IPv6 socket that takes IPv4 too, where
  // the machine has IPv6; otherwise the IPv4 wildcard.
  std::vector<addrinfo*> order;
  for (addrinfo* ai = result; ai; ai = ai->ai_next) order.push_back(ai);
  if (host == nullptr) {
    std::stable_partition(order.begin(), order.end(), [](const addrinfo* ai) { return ai->ai_family == AF_INET6; });
  }
  for (addrinfo* ai : order) {
    int s = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (s < 0) continue;
    int yes = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (host == nullptr && ai->ai_family == AF_INET6) {
      int no = 0;
      setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
    }
    if (::bind(s, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(s, SOMAXCONN) == 0) {
      sockaddr_storage bound{};
      socklen_t len = sizeof bound;
      getsockname(s, reinterpret_cast<sockaddr*>(&bound), &len);
      port = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                         : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
      fd = s;
      freeaddrinfo(result);
      return {};
    }
    last = Error(Code::Io, "listen tcp " + url.host + ":" + url.port + ": " + std::strerror(errno), errno);
    ::close(s);
  }
  freeaddrinfo(result);
  return last;
}

Error listenUnix(const std::string& path, int& fd) {
  sockaddr_un addr{};
  if (path.empty() || path.size() >= sizeof addr.sun_path) {
    return Error(Code::Invalid, "listen unix " + path + ": invalid socket path");
  }
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return Error(Code::Io, std::string("socket: ") + std::strerror(errno), errno);
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, SOMAXCONN) != 0) {
    const int err = errno;
    ::close(s);
    return Error(Code::Io, "listen unix " + path + ": " + std::strerror(err), err);
  }
  fd = s;
  return {};
}

}  // namespace

Error initializeServer(const std::string& binding, Handler handler, std::unique_ptr<Server>& out) {
  auto onServeError = [](const std::string& error) {
    utils::logLine(error);
    std::fflush(nullptr);
    std::_Exit(1);
  };
  return seam::initializeServer(binding, std::move(handler), utils::logLine, onServeError, out);
}

namespace seam {

Error initializeServer(const std::string& binding, Handler handler, LogLine log,
                       std::function<void(const std::string&)> onServeError, std::unique_ptr<Server>& out,
                       const ServerLimits& limits) {
  const std::string expanded = utils::Os().ExpandEnv(binding);
  ParsedUrl url;
  std::string parseError;
  if (!parseUrl(expanded, url, parseError)) {
    return Error(Code::Invalid, "Skipping invalid binding " + binding + ": parse \"" + expanded + "\": " + parseError);
  }
  int fd = -1;
  int port = 0;
  if (url.scheme == "http") {
    if (Error e = listenTcp(url, fd, port)) {
      return Error(e.code(), "Can not create listener for binding " + binding + ": " + e.message());
    }
  } else if (url.scheme == "unix") {
    struct stat info {};
    if (::lstat(url.path.c_str(), &info) == 0) {
      if (log) log("Unix domain socket already exists, deleting");
      // Whatever lies at the socket path goes (a file, or a folder when empty).
      if (std::remove(url.path.c_str()) != 0) {
        return Error(Code::Io, "Can not delete existing domain socket at " + url.path + ": remove " + url.path + ": " +
                                   std::strerror(errno));
      }
    }
    if (Error e = listenUnix(url.path, fd)) {
      return Error(e.code(), "Can not create listener for binding " + binding + ": " + e.message());
    }
  } else {
    return Error(Code::Invalid, "Skipping unsupported binding " + binding);
  }

  auto server = std::make_unique<serverImpl>(limits);
  server->port = port;
  auto& http = server->http;
  // Reads are bounded in time by the poller and the request streams,
  // bodies in size here.
  http.set_payload_max_length(kMaxBodyBytes);
  // Announced to the clients with each kept-alive answer: how long the
  // connection waits for the next request.
  http.set_keep_alive_timeout(
      std::max<time_t>(1, static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(limits.headerTimeout).count())));
  auto dispatch = [handler](const httplib::Request& req, httplib::Response& res) {
    // Byte ranges are the handlers' to answer (the file server does): the
    // HTTP layer never sees the Range header, so it neither refuses one nor
    // cuts the answer a second time.
    static const std::string hidden = lowerText(kHiddenRange);
    models::Request request;
    request.method = req.method;
    request.path = req.path;
    request.uri = req.target.empty() ? req.path : req.target;
    for (const auto& [k, v] : req.headers) {
      const std::string name = lowerText(k);
      request.headers.emplace(name == hidden ? "range" : name, v);
    }
    for (const auto& [k, v] : req.params) request.query.emplace(k, v);
    request.body = req.body;
    api::Response answer = handler(request);
    res.status = answer.status;
    std::string type;
    for (const auto& [k, v] : answer.headers) {
      if (k == "Content-Type") {
        type = v;
      } else {
        res.set_header(k, v);
      }
    }
    if (!answer.body.empty() || !type.empty()) res.set_content(answer.body, type.empty() ? "text/plain" : type);
  };
  const std::string all = ".*";
  http.Get(all, dispatch);
  http.Post(all, dispatch);
  http.Put(all, dispatch);
  http.Delete(all, dispatch);
  http.Patch(all, dispatch);
  http.Options(all, dispatch);
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
    const int err = errno;
    ::close(fd);
    return Error(Code::Io, "Can not create listener for binding " + binding + ": " + std::strerror(err), err);
  }
  server->start(fd, onServeError);
  if (log) log("Listening on " + binding);
  out = std::move(server);
  return {};
}

}  // namespace seam

Handler NewRouting(const api::Router& router, std::string staticDir) {
  return [&router, staticDir](const models::Request& request) {
    static const std::string kApi10 = "/remote-agent/api/v1.0/";
    static const std::string kApi1 = "/remote-agent/api/v1/";
    static const std::string kStatic = "/remote-agent";
    for (const std::string* prefix : {&kApi10, &kApi1}) {
      const std::string base = prefix->substr(0, prefix->size() - 1);
      if (request.path.rfind(*prefix, 0) == 0) {
        models::Request inner = request;
        inner.path = request.path.substr(base.size());
        return router.Serve(inner);
      }
    }
    if (request.path.rfind(kStatic, 0) == 0) {
      return fileserver::Serve(staticDir, request.path.substr(kStatic.size()), request.headers);
    }
    api::Response notFound;
    notFound.status = 404;
    notFound.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    notFound.body = "404 page not found\n";
    return notFound;
  };
}

}  // namespace orvanet::server
