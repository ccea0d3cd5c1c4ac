#pragma once

// Stand-in of the device's authentication service: a UNIX sequenced-packet
// socket that answers token-validation requests ('V', 16-bit length in host
// order, the token bytes, split into packets of at most 2048 bytes) with
// 'V' and 1 (valid) or 'V' and 0 (invalid). Validity is decided by the
// token issuer given to it.
//
// One thread serves all connections; the counters and modes may be read
// and changed from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::idm {

class AuthService {
 public:
  enum class Mode { Judge, Silent, ShortAnswer, Close };
  using Judge = std::function<bool(const std::string& token)>;

  AuthService(std::string socketPath, Judge judge);
  ~AuthService();
  AuthService(const AuthService&) = delete;
  AuthService& operator=(const AuthService&) = delete;

  // false when the socket cannot be bound.
  bool start();
  void stop();

  void setMode(Mode mode) { m_mode.store(mode); }
  uint64_t requests() const { return m_requests.load(); }
  uint64_t connections() const { return m_connections.load(); }
  // Sizes of the packets received, in order.
  std::vector<size_t> packetSizes() const;
  std::string lastToken() const;
  const std::string& path() const { return m_path; }

 private:
  void run();
  void serve(int fd, std::vector<char>& pending);

  std::string m_path;
  Judge m_judge;
  int m_listen = -1;
  int m_wake[2] = {-1, -1};
  std::thread m_thread;
  std::atomic<Mode> m_mode{Mode::Judge};
  std::atomic<uint64_t> m_requests{0};
  std::atomic<uint64_t> m_connections{0};
  mutable std::mutex m_lock;
  std::vector<size_t> m_packets;
  std::string m_lastToken;
};

}  // namespace platform::idm
