/*
 * Runs a small HTTP endpoint on a thread of its own, so that a test can see what the export sends
 * and choose what it gets back. The thread takes one connection at a time, reads one request from
 * it, stores it, acts by the mode set at that moment and closes the connection. The answer, the
 * mode and the stored requests are shared with the test under one mutex.
 */
#pragma once
// A stand-in for an InfluxDB server in tests: 127.0.0.1 on a free port,
// takes version 2 write requests, records header and body, and answers
// with the bytes it is given (status, Content-Length or chunked framing,
// garbage), or stalls, or closes early.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace osci_test {

class InfluxReceiver {
 public:
  enum class Mode { Answer, Stall, CloseAtOnce };
  struct Request {
    std::string header;
    std::string body;
  };

  InfluxReceiver() {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    // The address was bound with port 0, which lets the system pick a free one; only this call
    // tells which.
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    listen(m_listen, 8);
    // Started last, when the socket is listening and the port is known.
    m_thread = std::thread([this] { serve(); });
  }
  ~InfluxReceiver() {
    // The loops look at this flag at least about every 20 ms. The join comes before the close, so
    // the thread isn't still polling the descriptor.
    m_stop.store(true);
    m_thread.join();
    close(m_listen);
  }
  int port() const { return m_port; }
  // Applies to requests stored from now on; one already stored works on its own copy.
  void answer(std::string bytes, Mode mode = Mode::Answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answer = std::move(bytes);
    m_mode = mode;
  }
  std::vector<Request> requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
  }
  size_t connections() const { return m_connections.load(); }
  // Counts all requests since construction, not new ones: after two, waiting for 1 returns at
  // once. False means the time ran out.
  bool waitForRequests(size_t count, int timeoutMs = 5000) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_requests.size() >= count; });
  }

 private:
  void serve() {
    while (!m_stop.load()) {
      pollfd item{m_listen, POLLIN, 0};
      if (poll(&item, 1, 20) <= 0) continue;
      const int fd = accept(m_listen, nullptr, nullptr);
      if (fd < 0) continue;
      // Counted before reading, so a connection that sends no full header still counts here but
      // not in requests().
      m_connections.fetch_add(1);
      handle(fd);
      close(fd);
    }
  }
  // Reads until the header and the body of its Content-Length are in.
  bool readRequest(int fd, Request& request) {
    std::string data;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    size_t headerEnd = std::string::npos;
    size_t length = 0;
    while (std::chrono::steady_clock::now() < end && !m_stop.load()) {
      // The 4 is the blank line that ends the header: with it found at 100 and a length of 50,
      // reading stops at 154 bytes.
      if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + length) break;
      pollfd item{fd, POLLIN, 0};
      if (poll(&item, 1, 20) <= 0) continue;
      char chunk[65536];
      const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) return false;
      data.append(chunk, static_cast<size_t>(got));
      if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
        const size_t at = data.find("Content-Length: ");
        // 16 is the length of the searched text, and stoul stops at the line end. Without this
        // field the length stays 0 and the body empty.
        if (at != std::string::npos && at < headerEnd) length = std::stoul(data.substr(at + 16));
      }
    }
    if (headerEnd == std::string::npos) return false;
    request.header = data.substr(0, headerEnd + 4);
    request.body = data.substr(headerEnd + 4, length);
    return true;
  }
  void handle(int fd) {
    Request request;
    if (!readRequest(fd, request)) return;
    std::string answer;
    Mode mode;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Stored before any answer, so a test can wait for the request in the stalling and closing
      // modes too.
      m_requests.push_back(request);
      answer = m_answer;
      mode = m_mode;
      m_changed.notify_all();
    }
    if (mode == Mode::CloseAtOnce) return;
    if (mode == Mode::Stall) {
      // Keeps the connection open and silent until the client gives up.
      while (!m_stop.load()) {
        pollfd item{fd, POLLIN, 0};
        if (poll(&item, 1, 20) > 0) {
          char c;
          if (recv(fd, &c, 1, 0) <= 0) return;
        }
      }
      return;
    }
    // With this flag a client that has already gone causes an error return, not a signal that
    // would end the test process.
    send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
  }

  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<size_t> m_connections{0};
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::string m_answer = "HTTP/1.1 204 No Content\r\n\r\n";
  Mode m_mode = Mode::Answer;
  std::vector<Request> m_requests;
  std::thread m_thread;
};

}  // namespace osci_test
