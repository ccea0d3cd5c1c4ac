#include "platform/idm/auth_service.h"

#include <poll.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>

namespace platform::idm {

AuthService::AuthService(std::string socketPath, Judge judge) : m_path(std::move(socketPath)), m_judge(std::move(judge)) {}

AuthService::~AuthService() { stop(); }

bool AuthService::start() {
  if (m_listen >= 0) return true;
  if (m_path.size() >= sizeof(sockaddr_un::sun_path)) return false;
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  unlink(m_path.c_str());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
  // The socket's mode is its own, not the umask's: only this user asks.
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      chmod(m_path.c_str(), 0600) != 0 || listen(fd, 16) != 0 || pipe2(m_wake, O_CLOEXEC) != 0) {
    close(fd);
    return false;
  }
  m_listen = fd;
  m_thread = std::thread([this] { run(); });
  return true;
}

void AuthService::stop() {
  if (m_listen < 0) return;
  const char byte = 0;
  (void)!write(m_wake[1], &byte, 1);
  if (m_thread.joinable()) m_thread.join();
  close(m_listen);
  close(m_wake[0]);
  close(m_wake[1]);
  m_listen = -1;
  unlink(m_path.c_str());
}

std::vector<size_t> AuthService::packetSizes() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_packets;
}

std::string AuthService::lastToken() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_lastToken;
}

void AuthService::serve(int fd, std::vector<char>& pending) {
  // A request may span two packets: its length field tells.
  if (pending.size() < 3 || pending[0] != 'V') {
    if (!pending.empty() && pending[0] != 'V') pending.clear();
    return;
  }
  uint16_t length = 0;
  std::memcpy(&length, &pending[1], sizeof length);
  if (pending.size() < 3u + length) return;
  const std::string token(pending.data() + 3, length);
  pending.erase(pending.begin(), pending.begin() + 3 + length);
  m_requests.fetch_add(1);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lastToken = token;
  }
  switch (m_mode.load()) {
    case Mode::Silent:
      return;
    case Mode::ShortAnswer: {
      const char answer = 'V';
      (void)!send(fd, &answer, 1, MSG_NOSIGNAL);
      return;
    }
    case Mode::Close:
      shutdown(fd, SHUT_RDWR);
      return;
    case Mode::Judge:
      break;
  }
  const char answer[2] = {'V', static_cast<char>(m_judge && m_judge(token) ? 1 : 0)};
  (void)!send(fd, answer, sizeof answer, MSG_NOSIGNAL);
}

void AuthService::run() {
  std::map<int, std::vector<char>> peers;
  std::vector<char> packet(70000);
  while (true) {
    std::vector<pollfd> items{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
    for (const auto& entry : peers) items.push_back({entry.first, POLLIN, 0});
    if (poll(items.data(), items.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (items[0].revents != 0) break;
    if ((items[1].revents & POLLIN) != 0) {
      const int peer = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer >= 0) {
        peers[peer];
        m_connections.fetch_add(1);
      }
    }
    for (size_t i = 2; i < items.size(); ++i) {
      if (items[i].revents == 0) continue;
      const int fd = items[i].fd;
      const ssize_t got = recv(fd, packet.data(), packet.size(), 0);
      if (got <= 0) {
        close(fd);
        peers.erase(fd);
        continue;
      }
      {
        std::lock_guard<std::mutex> guard(m_lock);
        m_packets.push_back(static_cast<size_t>(got));
      }
      std::vector<char>& pending = peers[fd];
      pending.insert(pending.end(), packet.begin(), packet.begin() + got);
      serve(fd, pending);
    }
  }
  for (const auto& entry : peers) close(entry.first);
}

}  // namespace platform::idm
