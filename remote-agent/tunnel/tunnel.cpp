#include "orvanet/tunnel/tunnel.h"

#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <sstream>
#include <string_view>

#include "local_exchange.h"
#include "orvanet/utils/std_log.h"
#include "ws_channel.h"

namespace orvanet::tunnel {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;
using ms = std::chrono::milliseconds;
using errors::Code;
using errors::Error;

bool iequals(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A target for the log: the path, and of the query only that there is one.
std::string loggableTarget(const std::string& target) {
  const size_t q = target.find('?');
  return q == std::string::npos ? target : target.substr(0, q) + "?...";
}

std::string loggableUrl(const openapi::Url& url) {
  openapi::Url copy = url;
  copy.userinfo.clear();
  if (!copy.query.empty()) copy.query = "...";
  return copy.toString();
}

std::string idText(int16_t id) { return std::to_string(id); }

std::string idBytes(int16_t id) {
  const auto u = static_cast<uint16_t>(id);
  return std::string{static_cast<char>(u >> 8), static_cast<char>(u & 0xff)};
}

// Threads of one client that must all have ended before it stops.
class ThreadGroup {
 public:
  void spawn(std::function<void()> body) {
    std::lock_guard<std::mutex> guard(lock_);
    reap();
    auto done = std::make_shared<std::atomic<bool>>(false);
    threads_.push_back({std::thread([body = std::move(body), done] {
                          body();
                          done->store(true);
                        }),
                        done});
  }
  void joinAll() {
    for (;;) {
      std::list<Entry> taken;
      {
        std::lock_guard<std::mutex> guard(lock_);
        taken.swap(threads_);
      }
      if (taken.empty()) return;
      for (auto& entry : taken) entry.thread.join();
    }
  }

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void reap() {
    for (auto it = threads_.begin(); it != threads_.end();) {
      if (it->done->load()) {
        it->thread.join();
        it = threads_.erase(it);
      } else {
        ++it;
      }
    }
  }
  std::mutex lock_;
  std::list<Entry> threads_;
};

// The watchdog's inputs. Signals never block: they wait in order until the
// watchdog takes them, each one logged; after the watchdog has ended they
// are dropped.
class Watchdog {
 public:
  void pause() { signal({false, ms(0)}); }
  void resume(ms timeout) { signal({true, timeout}); }
  void stop() {
    std::lock_guard<std::mutex> guard(lock_);
    stopped_ = true;
    wake_.notify_all();
  }
  // True at the time-out, false at the stop signal.
  bool waitTimeout(ms timeout, const Logger& log) {
    std::unique_lock<std::mutex> guard(lock_);
    Clock::time_point deadline = Clock::now() + timeout;
    bool running = true;
    for (;;) {
      if (stopped_) break;
      if (!signals_.empty()) {
        const Signal next = signals_.front();
        signals_.pop_front();
        guard.unlock();
        log.Debug(next.resume ? "Ping resumed" : "Ping paused");
        guard.lock();
        running = next.resume;
        if (running) deadline = Clock::now() + next.timeout;
        continue;
      }
      if (!running) {
        wake_.wait(guard);
      } else if (wake_.wait_until(guard, deadline) == std::cv_status::timeout && signals_.empty() && !stopped_ &&
                 Clock::now() >= deadline) {
        ended_ = true;
        return true;
      }
    }
    ended_ = true;
    signals_.clear();
    return false;
  }
  // False when the stop signal came during the sleep.
  bool sleep(ms d) {
    std::unique_lock<std::mutex> guard(lock_);
    return !wake_.wait_for(guard, d, [this] { return stopped_; });
  }

 private:
  struct Signal {
    bool resume;
    ms timeout;
  };
  // A watchdog that is held up keeps the latest signals only.
  static constexpr size_t kMaxWaiting = 4096;

  void signal(Signal s) {
    std::lock_guard<std::mutex> guard(lock_);
    if (ended_) return;
    if (signals_.size() >= kMaxWaiting) signals_.pop_front();
    signals_.push_back(s);
    wake_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Signal> signals_;
  bool stopped_ = false;
  bool ended_ = false;
};

}  // namespace

// A stream message of the tunnel, read from after its 2-byte id.
class MessageReader {
 public:
  // `paused`: the watchdog was paused while the rest was read in.
  MessageReader(std::string_view rest, Watchdog& watchdog, ms timeout, bool paused)
      : rest_(rest), watchdog_(watchdog), timeout_(timeout), paused_(paused) {}
  ~MessageReader() {
    if (paused_) watchdog_.resume(timeout_);
  }
  bool readByte(uint8_t& out, std::string& error) {
    if (rest_.empty()) {
      error = "EOF";
      return false;
    }
    out = static_cast<uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return true;
  }
  // The rest of the message, read with the watchdog paused.
  bool readWholeMessage(std::string& out, std::string&) {
    if (!paused_) watchdog_.pause();
    out.assign(rest_);
    rest_ = {};
    watchdog_.resume(timeout_);
    paused_ = false;
    return true;
  }

 private:
  std::string_view rest_;
  Watchdog& watchdog_;
  ms timeout_;
  bool paused_;
};

class ConnectionService {
 public:
  virtual ~ConnectionService() = default;
  virtual Error Connect() = 0;
  virtual Error Handle(MessageReader& reader) = 0;
  virtual void Close() = 0;
};

struct ClientConnection {
  std::string kind;  // "sse" or "websocket"
  std::shared_ptr<ConnectionService> connection;
};

struct WSTunnelClient::Shared {
  // Settings, fixed for the start.
  std::string header, token, tunnel, server;
  openapi::Url serverUrl;
  std::shared_ptr<const openapi::TlsSettings> tls, localTls;
  ms timeout{30000};
  std::optional<openapi::Url> proxy;
  Logger log;
  Waits waits;
  Limits limits;
  Hooks hooks;
  std::atomic<bool>* connected = nullptr;

  std::mutex exitLock;
  std::condition_variable exitWake;
  bool exit = false;  // under exitLock
  std::atomic<bool> closeTunnel{false};

  std::mutex tableLock;
  std::map<int16_t, ClientConnection> table;  // under tableLock

  std::mutex connLock;
  std::shared_ptr<WSConnection> conn;  // under connLock
  WsChannel* dialing = nullptr;        // under connLock

  std::mutex exchangesLock;
  bool ending = false;  // under exchangesLock
  std::map<uint64_t, std::weak_ptr<LocalExchange>> exchanges;  // under exchangesLock
  uint64_t nextExchange = 0;

  ThreadGroup workers;

  bool exiting() {
    std::lock_guard<std::mutex> guard(exitLock);
    return exit;
  }
  // True when the stop signal fired during the wait.
  bool waitExit(ms d) {
    std::unique_lock<std::mutex> guard(exitLock);
    return exitWake.wait_for(guard, d, [this] { return exit; });
  }
  // Registers an exchange so that the end of the connection cancels it.
  uint64_t track(const std::shared_ptr<LocalExchange>& ex) {
    std::lock_guard<std::mutex> guard(exchangesLock);
    const uint64_t key = nextExchange++;
    exchanges[key] = ex;
    if (ending) ex->cancel();
    return key;
  }
  void untrack(uint64_t key) {
    std::lock_guard<std::mutex> guard(exchangesLock);
    exchanges.erase(key);
  }
  void cancelExchanges(bool endingNow) {
    std::lock_guard<std::mutex> guard(exchangesLock);
    ending = endingNow;
    if (!endingNow) return;
    for (auto& [key, weak] : exchanges) {
      if (auto ex = weak.lock()) ex->cancel();
    }
  }
  std::optional<ClientConnection> lookupEntry(int16_t id) {
    std::lock_guard<std::mutex> guard(tableLock);
    const auto it = table.find(id);
    if (it == table.end()) return std::nullopt;
    return it->second;
  }
  // Every carried connection closed and removed.
  void closeCarried() {
    std::lock_guard<std::mutex> guard(tableLock);
    for (auto& [id, entry] : table) {
      entry.connection->Close();
      log.Info("WS   ws connection successfully closed", {{"id", idText(id)}});
    }
    table.clear();
  }
};

using Shared = WSTunnelClient::Shared;

// One opened tunnel web socket.
class WSConnection : public std::enable_shared_from_this<WSConnection> {
 public:
  WSConnection(std::shared_ptr<Shared> tun, std::unique_ptr<WsChannel> ws, Logger log)
      : Log(std::move(log)), ws(std::move(ws)), tun(std::move(tun)) {}

  Logger Log;
  std::unique_ptr<WsChannel> ws;
  std::shared_ptr<Shared> tun;
  Watchdog watchdog;

  // Replays a request against the local server and answers it under `id`;
  // runs in a thread of its own.
  void finishRequest(int16_t id, http::request<http::string_body> req);

  // ---- writers: one data message each, under the write lock.

  // A made-up answer, in wire form.
  bool writeResponseMessage(int16_t id, const http::response<http::string_body>& answer) {
    std::ostringstream wire;
    wire << answer;
    return writeResponseMessage(id, wire.str());
  }

  // A complete response in wire form.
  bool writeResponseMessage(int16_t id, const std::string& wire) {
    Frame f(*this);
    if (!f.begin()) return false;
    if (!f.put(idBytes(id), "WS   cannot write request Id")) return false;
    if (!f.put(wire, "WS   cannot write response")) return false;
    return f.finish("WS   response message write-close failed");
  }

  // A response of the local server: head, then the body while it arrives.
  bool writeResponseMessage(int16_t id, LocalExchange& ex, Clock::time_point bodyDeadline, const Logger& log) {
    Frame f(*this);
    if (!f.begin()) return false;
    if (!f.put(idBytes(id), "WS   cannot write request Id")) return false;
    if (!f.put(responseHead(ex.response()), "WS   cannot write response")) return false;
    const bool chunked = ex.chunked();
    bool done = false;
    while (!done) {
      std::string piece;
      std::string error;
      if (!ex.readBody(piece, done, bodyDeadline, error)) {
        log.Warn("WS   cannot write response", {{"err", error}});
        break;
      }
      std::string content;
      if (chunked && !piece.empty()) {
        char size[20];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        content = size + piece + "\r\n";
      } else {
        content = std::move(piece);
      }
      if (done && chunked) content += "0\r\n\r\n";
      if (!f.put(content, "WS   cannot write response")) return false;
    }
    return f.finish("WS   response message write-close failed");
  }

  bool writeResponseMessageNoBody(int16_t id, const std::string& head) {
    Frame f(*this);
    if (!f.begin()) return false;
    if (!f.put(idBytes(id), "WS   cannot write request Id")) return false;
    if (!f.put(std::string(1, static_cast<char>(kTypeData)), "WS   cannot write messagetype")) return false;
    // The head comes dumped already; writing it is the next step.
    if (!f.put(head, "WS   cannot write response")) return false;
    if (!f.finish("WS   noBody write-close failed")) return false;
    Log.Info("WS   writeResponseMessageNoBody successfully sent", {{"id", idText(id)}});
    return true;
  }

  bool writeResponseMessageSSE(int16_t id, const std::string& text) {
    Frame f(*this);
    if (!f.begin()) return false;
    if (!f.put(idBytes(id), "WS   cannot write request Id")) return false;
    if (!f.put(std::string(1, static_cast<char>(kTypeData)), "WS   cannot write message type")) return false;
    if (!f.put(text, "WS   cannot write response")) return false;
    if (!f.finish("WS sse   write-close failed", {{"id", idText(id)}})) return false;
    Log.Info("WS   writeResponseMessageSse successfully sent", {{"id", idText(id)}});
    return true;
  }

  bool writeResponseMessageClose(int16_t id) {
    Frame f(*this);
    if (!f.begin()) return false;
    if (!f.put(idBytes(id), "WS   cannot write request Id")) return false;
    if (!f.put(std::string(1, static_cast<char>(kTypeClose)), "WS   cannot write messagetype")) return false;
    // The id is free before the portal can read the close: a request the
    // portal sends with it right after is a request, not a stream message
    // that the closed stream would drop unanswered.
    Log.Info("WS   ResponseMessageClose delete id from connections", {{"id", idText(id)}});
    {
      std::lock_guard<std::mutex> guard(tun->tableLock);  // under the write lock
      tun->table.erase(id);
    }
    if (!f.finish("WS  writeResponseMessageClose write-close failed")) return false;
    Log.Info("WS   ResponseMessageClose successfully sent to device portal", {{"id", idText(id)}});
    return true;
  }

  bool writeResponseWSMessage(int16_t id, uint8_t type, const std::string& payload) {
    Frame f(*this);
    if (!f.begin({{"id", idText(id)}})) return false;
    if (!f.put(idBytes(id), "WS   cannot write request Id")) return false;
    if (!f.put(std::string(1, static_cast<char>(type)), "WS   cannot write messagetype")) return false;
    if (!f.put(payload, "WS   cannot write response")) return false;
    return f.finish("WS   response WS write-close failed");
  }

  void closeNetwork() { ws->closeSocket(); }

 private:
  // The common frame of every writer.
  class Frame {
   public:
    explicit Frame(WSConnection& c) : c_(c), guard_(c.writeLock_), end_(Clock::now() + c.tun->waits.writeDeadline) {}
    bool begin(const Fields& extra = {}) {
      if (!c_.broken_.load()) return true;
      Fields fields = extra;
      fields.emplace_back("err", "tunnel socket closed");
      c_.Log.Warn("WS   NextWriter", fields);
      return false;
    }
    // One step of the message: buffered as a message writer buffers, sent
    // when the buffer is full; a failure is told with the step's text.
    bool put(const std::string& data, const char* failure, const Fields& extra = {}) {
      pending_ += data;
      if (pending_.size() < kWriteBuffer) return true;
      return send(false, failure, extra);
    }
    // The close of the message: what is left goes out as its last frame.
    bool finish(const char* failure, const Fields& extra = {}) { return send(true, failure, extra); }

   private:
    static constexpr size_t kWriteBuffer = 65536;

    bool send(bool fin, const char* failure, const Fields& extra) {
      std::string error;
      auto left = std::chrono::duration_cast<ms>(end_ - Clock::now());
      if (left.count() <= 0) left = ms(1);
      const bool sent = c_.ws->writePiece(pending_.data(), pending_.size(), true, fin, left, error);
      pending_.clear();
      if (sent) return true;
      Fields fields = extra;
      fields.emplace_back("err", error);
      c_.Log.Warn(failure, fields);
      c_.broken_.store(true);
      c_.ws->closeSocket();
      return false;
    }

    WSConnection& c_;
    std::lock_guard<std::mutex> guard_;
    Clock::time_point end_;
    std::string pending_;
  };

  std::mutex writeLock_;
  std::atomic<bool> broken_{false};
};

namespace {

std::string httpDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S %Z", &local);
  return text;
}

}  // namespace

http::response<http::string_body> concoctResponse(const http::request<http::string_body>& request,
                                                  const std::string& message, int code) {
  http::response<http::string_body> answer;
  answer.result(static_cast<unsigned>(code));
  answer.reason(http::obsolete_reason(static_cast<http::status>(code)));
  answer.version(request.version());
  answer.set(http::field::content_type, "text/plain");
  answer.set(http::field::date, httpDate());
  answer.set(http::field::server, "orvanet-tunnel");
  answer.body() = message;
  answer.content_length(message.size());
  return answer;
}

namespace {

// The local URL of a request target: origin form only (a path that begins
// with "//" is a path too, behind the server's own authority), and the
// result must stay on the local server's scheme, host and port.
// `error` tells why not: the parser's own text when the URL does not parse.
bool localUrl(const Shared& tun, const std::string& target, openapi::Url& out, std::string& error) {
  if (target.empty() || target[0] != '/') {
    error = "request target not in origin form on the local server";
    return false;
  }
  if (!openapi::Url::parse(tun.server + target, out, error)) return false;
  if (out.scheme == tun.serverUrl.scheme && out.hostname() == tun.serverUrl.hostname() &&
      out.port() == tun.serverUrl.port() && out.userinfo.empty())
    return true;
  error = "request target not in origin form on the local server";
  return false;
}

// ------------------------------------------------------------ event stream

class SseClientConnection final : public ConnectionService, public std::enable_shared_from_this<SseClientConnection> {
 public:
  SseClientConnection(std::shared_ptr<WSConnection> wsc, int16_t id, std::shared_ptr<LocalExchange> resp,
                      uint64_t tracked)
      : wsc_(std::move(wsc)), id_(id), resp_(std::move(resp)), tracked_(tracked) {}

  Error Connect() override {
    // A head that cannot be written has closed the tunnel socket; the reader
    // then ends at its first write or when the exchange is cancelled.
    (void)wsc_->writeResponseMessageNoBody(id_, responseHead(resp_->response()));
    stopLoop_.store(false);
    auto self = shared_from_this();
    wsc_->tun->workers.spawn([self] { self->reader(); });
    return {};
  }

  Error Handle(MessageReader& reader) override {
    const Logger& log = wsc_->Log;
    uint8_t type = 0;
    std::string error;
    if (!reader.readByte(type, error)) {
      log.Warn("SSEC    cannot read message type", {{"err", error}});
      return Error(Code::Invalid, error);
    }
    if (type == kTypeClose) {
      stopLoop_.store(true);
      log.Info("SSEC    close message received", {{"id", idText(id_)}});
      resp_->cancel();
      std::lock_guard<std::mutex> guard(wsc_->tun->tableLock);
      wsc_->tun->table.erase(id_);
      return {};
    }
    log.Info("SSEC   unsupported messagetype received", {{"id", idText(id_)}, {"messageType", std::to_string(type)}});
    return Error(Code::Invalid, "SSEC   unsupported messagetype " + std::to_string(type) + " received on client " +
                                    idText(id_));
  }

  void Close() override {
    stopLoop_.store(true);
    resp_->cancel();
  }

 private:
  void reader() {
    const Logger& log = wsc_->Log;
    const Limits& limits = wsc_->tun->limits;
    std::string pending;
    std::string line;
    std::string buffered;
    size_t at = 0;
    bool ended = false;
    auto closeStream = [&] {
      wsc_->writeResponseMessageClose(id_);
      log.Info("SSEC    close client", {{"id", idText(id_)}});
    };
    auto readFailed = [&](const std::string& error) {
      if (stopLoop_.load()) {
        log.Info("SSEC    stop loop", {{"id", idText(id_)}});
      } else {
        log.Info("SSEC    loop error during resp.Body read:", {{"id", idText(id_)}, {"err", error}});
        closeStream();
      }
      finish();
    };
    for (;;) {
      // Next line, LF included.
      const size_t lf = buffered.find('\n', at);
      if (lf == std::string::npos) {
        if (buffered.size() - at > limits.eventLineBytes) {
          closeStream();
          return finish();
        }
        if (ended) return readFailed("EOF");
        std::string piece;
        std::string error;
        bool done = false;
        if (!resp_->readBody(piece, done, std::nullopt, error)) return readFailed(error);
        ended = done;
        buffered.erase(0, at);
        at = 0;
        buffered += piece;
        continue;
      }
      line.assign(buffered, at, lf + 1 - at);
      at = lf + 1;
      log.Info("SSEC    line read", {{"line", line}});
      if (line.rfind(":", 0) == 0 || line.rfind("retry:", 0) == 0) continue;
      if (line.rfind("id:", 0) == 0 || line.rfind("event:", 0) == 0 || line.rfind("data:", 0) == 0) {
        if (pending.size() + line.size() > limits.pendingEventBytes) {
          closeStream();
          return finish();
        }
        pending += line;
        continue;
      }
      if (line == "\n") {
        // A failed write has closed the tunnel socket; the stop that follows
        // ends this reader at its next read.
        (void)wsc_->writeResponseMessageSSE(id_, pending);
        pending.clear();
        continue;
      }
      log.Warn("SSEC    loop error", {{"id", idText(id_)}, {"len", std::to_string(line.size())}, {"line", line}});
      return finish();  // the stream stays in the table
    }
  }
  void finish() { wsc_->tun->untrack(tracked_); }

  std::shared_ptr<WSConnection> wsc_;
  int16_t id_;
  std::shared_ptr<LocalExchange> resp_;
  uint64_t tracked_;
  std::atomic<bool> stopLoop_{false};
};

// ------------------------------------------------------------ web socket

class WsClientConnection final : public ConnectionService, public std::enable_shared_from_this<WsClientConnection> {
 public:
  WsClientConnection(std::shared_ptr<WSConnection> wsc, std::string url, int16_t id)
      : wsc_(std::move(wsc)), url_(std::move(url)), id_(id) {}

  Error Connect() override {
    DialOptions options;
    std::string error;
    if (!openapi::Url::parse(url_, options.url, error)) return Error(Code::Invalid, error);
    options.tls = wsc_->tun->localTls.get();
    options.readLimit = wsc_->tun->limits.messageBytes;
    options.timeout = wsc_->tun->waits.localConnect;
    DialFailure failure;
    auto channel = WsChannel::create(options.url.scheme);
    if (!channel) return Error(Code::Invalid, "unsupported scheme");
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (closed_) return Error(Code::Remote, "closed");
      pending_ = channel.get();
    }
    const bool ok = channel->open(options, error, failure);
    std::lock_guard<std::mutex> guard(lock_);
    pending_ = nullptr;
    if (!ok || closed_) {
      utils::logLine("error on dial: url: " + loggableUrl(options.url) + " id: " + idText(id_) + " err " + error);
      return Error(Code::Remote, error.empty() ? "closed" : error);
    }
    // A handshake that succeeded was answered 101.
    utils::logLine("response: response 101 Switching Protocols");
    ws_ = std::move(channel);
    auto self = shared_from_this();
    wsc_->tun->workers.spawn([self] { self->reader(); });
    return {};
  }

  Error Handle(MessageReader& reader) override {
    const Logger& log = wsc_->Log;
    uint8_t type = 0;
    std::string error;
    if (!reader.readByte(type, error)) {
      log.Warn("WSC   cannot read message type", {{"err", error}});
      return Error(Code::Invalid, error);
    }
    std::string payload;
    if (!reader.readWholeMessage(payload, error)) {
      log.Warn("WSC   cannot read request message", {{"id", idText(id_)}, {"err", error}});
      return Error(Code::Invalid, error);
    }
    if (type == kTypeClose) {
      log.Info("WSC   close message received", {{"id", idText(id_)}, {"messageType", std::to_string(type)}});
      Close();
      {
        std::lock_guard<std::mutex> guard(wsc_->tun->tableLock);
        wsc_->tun->table.erase(id_);
        log.Info("WSC   successfully closed", {{"id", idText(id_)}});
      }
      wsc_->tun->closeTunnel.store(true);
      return {};
    }
    // Written as one message of its type; a failure is ignored (a type the
    // socket cannot carry is one).
    WsChannel* ws = channel();
    if (ws != nullptr && (type == 1 || type == 2)) {
      (void)ws->writePiece(payload.data(), payload.size(), type == 2, true, wsc_->tun->waits.writeDeadline, error);
    } else if (ws != nullptr && (type == 9 || type == 10)) {
      (void)ws->control(type, payload, wsc_->tun->waits.writeDeadline);
    }
    return {};
  }

  void Close() override {
    wsc_->Log.Info("WSC   close connection between tunnelclient and server");
    std::lock_guard<std::mutex> guard(lock_);
    closed_ = true;
    if (pending_ != nullptr) pending_->closeSocket();
    std::string error;
    if (ws_ && !ws_->closeNetwork(error)) wsc_->Log.Info("WSC   error on closing websocket 1", {{"error", error}});
    wsc_->Log.Info("WS    close client");
  }

 private:
  WsChannel* channel() {
    std::lock_guard<std::mutex> guard(lock_);
    return ws_.get();
  }
  bool isClosed() {
    std::lock_guard<std::mutex> guard(lock_);
    return closed_;
  }
  void reader() {
    const Logger& log = wsc_->Log;
    WsChannel* ws = channel();
    while (!isClosed()) {
      std::string message;
      std::string error;
      bool text = false;
      if (!ws->readMessage(message, text, wsc_->tun->waits.readRest, error)) {
        log.Info("WSC    read error:", {{"err", error}, {"id", idText(id_)}});
        wsc_->writeResponseMessageClose(id_);
        log.Info("WS    close client");
        log.Info("WSC    channel closed:", {{"id", idText(id_)}});
        return;
      }
      log.Info("WSC    messageType:", {{"type", text ? "1" : "2"}});
      log.Info("WSC    recv length: ", {{"length message", std::to_string(message.size())}});
      log.Debug("WSC    recv message: ", {{"message", message}});
      // A failed write has closed the tunnel socket; the stop that follows
      // closes this socket and so ends the reader.
      (void)wsc_->writeResponseWSMessage(id_, text ? 1 : 2, message);
    }
    log.Info("WSC    closeChannel:", {{"id", idText(id_)}});
    // Closed by the portal between two reads: the portal hears of it as
    // when the closed socket makes the read fail.
    wsc_->writeResponseMessageClose(id_);
  }

  std::shared_ptr<WSConnection> wsc_;
  std::string url_;
  int16_t id_;
  std::mutex lock_;
  bool closed_ = false;                // under lock_
  WsChannel* pending_ = nullptr;       // under lock_: a dial in progress
  std::unique_ptr<WsChannel> ws_;      // under lock_; read only by the reader
};

// "https://host:port" + target with the scheme turned into ws or wss.
std::string wsUrl(const std::string& server, const std::string& target) {
  if (server.rfind("https", 0) == 0) return "wss" + server.substr(5) + target;
  if (server.rfind("http", 0) == 0) return "ws" + server.substr(4) + target;
  return server + target;
}

std::shared_ptr<ConnectionService> NewWsClientConnection(std::shared_ptr<WSConnection> wsc,
                                                         const std::string& requestTarget, int16_t id) {
  std::string url = wsUrl(wsc->tun->server, requestTarget);
  return std::make_shared<WsClientConnection>(std::move(wsc), std::move(url), id);
}

// ------------------------------------------------------------ forwarding

struct ParsedRequest {
  http::request<http::string_body> request;
};

constexpr const char* kHopByHop[] = {"Connection", "Keep-Alive",       "Proxy-Authenticate", "Proxy-Authorization", "Te",
                                     "Trailers",   "Transfer-Encoding", "Upgrade",           "Host"};

}  // namespace

void WSConnection::finishRequest(int16_t id, http::request<http::string_body> req) {
  const std::shared_ptr<WSConnection> c = shared_from_this();
  Shared& tun = *c->tun;
  const std::string target(req.target());
  const Logger log =
      c->Log.With({{"id", idText(id)}, {"verb", std::string(req.method_string())}, {"uri", loggableTarget(target)}});
  if (req.find("X-Host") != req.end()) {
    log.Info("WS   got x-host header but no regexp provided");
    c->writeResponseMessage(id, concoctResponse(req, "X-Host header disallowed by wstunnel cli (no -regexp option)", 403));
    return;
  }
  openapi::Url url;
  std::string urlError;
  if (!localUrl(tun, target, url, urlError)) {
    log.Warn("WS   cannot parse requestURI", {{"err", urlError}});
    c->writeResponseMessage(id, concoctResponse(req, "Cannot parse request URI", 400));
    return;
  }
  const bool hadLength = req.find(http::field::content_length) != req.end();
  for (const char* name : kHopByHop) req.erase(name);
  req.set(http::field::host, tun.serverUrl.host);
  req.version(11);
  if (hadLength || !req.body().empty()) req.content_length(req.body().size());
  log.Info("HTTP issuing request", {{"url", loggableUrl(url)}});
  {
    std::string names;
    for (const auto& field : req) names += (names.empty() ? "" : ",") + std::string(field.name_string());
    log.Debug("dump", {{"method", std::string(req.method_string())}, {"headers", names},
                       {"bodyLength", std::to_string(req.body().size())}});
  }

  auto ex = std::make_shared<LocalExchange>(tun.serverUrl, tun.localTls.get());
  const uint64_t tracked = tun.track(ex);
  std::string error;
  const auto bodyDeadline = Clock::now() + tun.waits.bodyBound;
  if (!ex->begin(req, tun.waits.localConnect, bodyDeadline, error)) {
    tun.untrack(tracked);
    log.Info("HTTP request error", {{"err", error}});
    c->writeResponseMessage(id, concoctResponse(req, error, 502));
    return;
  }
  const auto contentType = ex->response().find(http::field::content_type);
  if (contentType != ex->response().end() && iequals(std::string(contentType->value()), "text/event-stream")) {
    c->Log.Info("WS   sse handshake", {{"id", idText(id)}});
    c->Log.Info("WS   sse add new sse client connection", {{"id", idText(id)}});
    auto sse = std::make_shared<SseClientConnection>(c, id, ex, tracked);
    {
      std::lock_guard<std::mutex> guard(tun.tableLock);
      tun.table[id] = ClientConnection{"sse", sse};
    }
    if (Error e = sse->Connect()) c->Log.Error("WS   sse connection cannot be established", {{"err", e.message()}});
    return;
  }
  log.Info("HTTP responded", {{"status", std::to_string(ex->response().result_int()) + " " +
                                             std::string(ex->response().reason())}});
  c->writeResponseMessage(id, *ex, bodyDeadline, log);
  tun.untrack(tracked);
}

namespace {

bool parseRequest(const std::string& data, size_t offset, size_t limit, http::request<http::string_body>& out,
                  std::string& error) {
  http::request_parser<http::string_body> parser;
  parser.header_limit(65536);
  parser.body_limit(limit);
  parser.eager(true);
  beast::error_code ec;
  size_t at = offset;
  while (at < data.size() && !parser.is_done()) {
    const size_t n = parser.put(boost::asio::buffer(data.data() + at, data.size() - at), ec);
    if (ec == http::error::need_more) {
      ec = {};
      break;
    }
    if (ec) break;
    at += n;
    if (n == 0) break;
  }
  if (!ec && !parser.is_done()) parser.put_eof(ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  out = parser.release();
  return true;
}

// ------------------------------------------------------------ request loop

void pingerLoop(const std::shared_ptr<WSConnection>& c) {
  const ms every = std::max(ms(1), c->tun->timeout / 3);
  while (c->watchdog.sleep(every)) {
    try {
      if (c->ws->ping(every)) c->Log.Debug("Ping sent");
    } catch (const std::exception& e) {
      c->Log.Error("Panic in pinger", {{"err", e.what()}});
    }
  }
}

void watchdogLoop(const std::shared_ptr<WSConnection>& c) {
  if (!c->watchdog.waitTimeout(c->tun->timeout, c->Log)) {
    c->Log.Info("pinger stopped");
    return;
  }
  c->ws->closeFrame(ms(1000));
  c->Log.Info("ping timeout");
  c->watchdog.sleep(c->tun->waits.timeoutClose);
  c->Log.Info("ping timeout, closing WS");
  c->ws->closeSocket();
}

void requestLoop(const std::shared_ptr<WSConnection>& c) {
  Shared& tun = *c->tun;
  c->Log.Info("pinger starting");
  std::thread watchdog([c] { watchdogLoop(c); });
  std::thread pinger([c] { pingerLoop(c); });
  c->ws->onPong([c] {
    c->Log.Debug("Pong received");
    c->watchdog.resume(c->tun->timeout);
  });
  for (;;) {
    std::string data;
    std::string error;
    bool text = false;
    bool done = false;
    if (!c->ws->readStart(data, text, done, error)) {
      c->Log.Warn("WS   read message type", {{"err", error}});
      break;
    }
    if (text) {
      c->Log.Warn("WS   invalid message type", {{"type", "1"}});
      break;
    }
    if (tun.closeTunnel.load()) {
      c->Log.Debug("WS   close tunnel in handle request");
      break;
    }
    auto readRest = [&]() {
      const bool ok = done || c->ws->readRest(data, tun.waits.readRest, error);
      done = true;
      return ok;
    };
    // The id first: a first piece shorter than the id takes the rest with it.
    if (data.size() < 2 && !readRest()) {
      c->Log.Warn("WS   cannot read request ID", {{"err", error}});
      break;
    }
    if (data.size() < 2) {
      c->Log.Warn("WS   cannot read request ID", {{"err", "unexpected EOF"}});
      break;
    }
    const auto id = static_cast<int16_t>((static_cast<uint8_t>(data[0]) << 8) | static_cast<uint8_t>(data[1]));
    if (auto carried = tun.lookupEntry(id)) {
      // A web socket reads its message whole, with the watchdog paused; an
      // event stream only its type.
      const bool paused = !done && carried->kind == "websocket";
      if (paused) c->watchdog.pause();
      if (!readRest()) {
        if (paused) c->watchdog.resume(tun.timeout);
        c->Log.Warn("WS   cannot handle message", {{"id", idText(id)}, {"err", error}});
        continue;
      }
      MessageReader reader(std::string_view(data).substr(2), c->watchdog, tun.timeout, paused);
      if (Error e = carried->connection->Handle(reader)) {
        c->Log.Warn("WS   cannot handle message", {{"id", idText(id)}, {"err", e.message()}});
      }
      continue;
    }
    // The rest of the message is read with the watchdog paused.
    c->watchdog.pause();
    const bool whole = readRest();
    c->watchdog.resume(tun.timeout);
    if (!whole) {
      c->Log.Warn("WS   cannot read request message", {{"id", idText(id)}, {"err", error}});
      break;
    }
    if (data.size() - 2 > 1048576) c->Log.Info("WS   long message", {{"len", std::to_string(data.size() - 2)}});
    // The text carries the portal user's credentials: its length only.
    c->Log.Debug("WS   message", {{"len", std::to_string(data.size() - 2)}});
    http::request<http::string_body> req;
    if (!parseRequest(data, 2, tun.limits.messageBytes, req, error)) {
      c->Log.Warn("WS   cannot read request body", {{"id", idText(id)}, {"err", error}});
      continue;
    }
    const auto connection = req.find(http::field::connection);
    const auto upgrade = req.find(http::field::upgrade);
    if (connection != req.end() && upgrade != req.end() && iequals(std::string(connection->value()), "Upgrade") &&
        iequals(std::string(upgrade->value()), "websocket")) {
      const std::string target(req.target());
      c->Log.Info("WS   request is websocket", {{"id", idText(id)}});
      c->Log.Info("WS   add new client connection", {{"id", idText(id)}, {"requestUri", loggableTarget(target)}});
      // A target that would lead the dial away from the local server is
      // refused as a connection that cannot be made: nothing is sent.
      openapi::Url checked;
      std::string ignored;
      if (!localUrl(tun, target, checked, ignored)) {
        c->Log.Error("WS   client connection cannot be established:",
                     {{"err", "request target not in origin form on the local server"}});
        continue;
      }
      auto carried = NewWsClientConnection(c, target, id);
      {
        std::lock_guard<std::mutex> guard(tun.tableLock);
        tun.table[id] = ClientConnection{"websocket", carried};
      }
      if (Error e = carried->Connect()) {
        c->Log.Error("WS   client connection cannot be established:", {{"err", e.message()}});
        std::lock_guard<std::mutex> guard(tun.tableLock);
        const auto it = tun.table.find(id);
        if (it != tun.table.end() && it->second.connection == carried) tun.table.erase(it);
      }
      continue;
    }
    auto self = c;
    tun.workers.spawn([self, id, req = std::move(req)]() mutable { self->finishRequest(id, std::move(req)); });
  }
  c->watchdog.stop();
  watchdog.join();
  pinger.join();
  c->ws->onPong(nullptr);  // the handler holds the connection
}

}  // namespace

// ------------------------------------------------------------ client

std::chrono::milliseconds CalcWsTimeout(int seconds) {
  const int s = std::clamp(seconds, 3, 600);
  Root().Info("Setting WS keep-alive", {{"timeout", std::to_string(s) + "s"}});
  return std::chrono::seconds(s);
}

WSTunnelClient::WSTunnelClient() = default;
WSTunnelClient::~WSTunnelClient() {
  // Only a running start is stopped: a stopped or never started client goes quietly.
  if (Running()) Stop();
}

Error WSTunnelClient::Start() {
  std::lock_guard<std::mutex> guard(lifecycle_);
  if (Tunnel.empty()) return Error(Code::Invalid, "must specify tunnel server ws://hostname:port using -tunnel option");
  if (Tunnel.rfind("ws://", 0) != 0 && Tunnel.rfind("wss://", 0) != 0) {
    return Error(Code::Invalid, "remote tunnel (-tunnel option) must begin with ws:// or wss://");
  }
  if (Tunnel.back() == '/') Tunnel.pop_back();
  if (!Server.empty()) {
    if (Server.rfind("http://", 0) != 0 && Server.rfind("https://", 0) != 0) {
      return Error(Code::Invalid, "local server (-server option) must begin with http:// or https://");
    }
    if (Server.back() == '/') Server.pop_back();
  }
  if (Token.empty()) return Error(Code::Invalid, "must specify rendez-vous token using -token option");
  if (Server.empty()) return Error(Code::Invalid, "must specify internal server or server or regexp");
  if (shared_) return Error(Code::Invalid, "tunnel client already started");
  auto shared = std::make_shared<Shared>();
  std::string error;
  // A server that does not parse makes no local URL: its requests are
  // answered "Cannot parse request URI" one by one.
  if (!openapi::Url::parse(Server, shared->serverUrl, error)) shared->serverUrl = openapi::Url();
  Log.Info("Dispatching to external server(s)", {{"server", Server}});
  if (Proxy) {
    const size_t colon = Proxy->userinfo.find(':');
    const std::string user = Proxy->userinfo.empty() ? "(none)" : Proxy->userinfo.substr(0, colon);
    Log.Info("Using HTTPS proxy", {{"url", Proxy->host}, {"user", user}});
  }
  shared->header = Header;
  shared->token = Token;
  shared->tunnel = Tunnel;
  shared->server = Server;
  shared->tls = TLSClientConfig;
  shared->localTls = LocalTls;
  shared->timeout = Timeout;
  shared->proxy = Proxy;
  shared->log = Log;
  shared->waits = waits_;
  shared->limits = limits;
  shared->hooks = hooks_;
  shared->connected = &connected_;
  shared_ = shared;
  startedOnce_ = true;
  loop_ = std::thread([this, shared] { run(shared); });
  return {};
}

bool WSTunnelClient::Running() {
  std::lock_guard<std::mutex> guard(lifecycle_);
  return shared_ != nullptr;
}

void WSTunnelClient::Stop() {
  std::lock_guard<std::mutex> guard(lifecycle_);
  if (!shared_) {
    // The stop signal of this start has fired already (or there never was one).
    Log.Error("Panic in Stop", {{"err", startedOnce_ ? "close of closed channel" : "close of nil channel"}});
    return;
  }
  Shared& s = *shared_;
  s.closeTunnel.store(true);
  {
    std::lock_guard<std::mutex> exitGuard(s.exitLock);
    s.exit = true;
  }
  s.exitWake.notify_all();
  std::shared_ptr<WSConnection> conn;
  {
    std::lock_guard<std::mutex> connGuard(s.connLock);
    conn = s.conn;
    if (s.dialing != nullptr) s.dialing->closeSocket();
  }
  if (hooks_.stopping) hooks_.stopping();
  s.closeCarried();
  if (conn) {
    conn->ws->closeFrame(ms(1000));
    std::this_thread::sleep_for(s.waits.stopClose);
    conn->closeNetwork();
  }
  loop_.join();
  shared_.reset();
  Log.Info("WS: client tunnel closed");
}

void WSTunnelClient::run(std::shared_ptr<Shared> shared) {
  Shared& s = *shared;
  const std::string url = s.tunnel + "/v1/openRemoteTunnel";
  while (!s.exiting()) {
    const auto attempt = Clock::now();
    DialOptions options;
    std::string error;
    bool established = false;
    if (!openapi::Url::parse(url, options.url, error)) {
      s.log.Error("Error opening connection", {{"err", error}, {"info", ""}});
    } else {
      options.headers.add(s.header, s.token);
      options.tls = s.tls.get();
      options.proxy = s.proxy;
      options.readLimit = s.limits.messageBytes;
      options.timeout = s.waits.dial;
      s.log.Info("WS   Opening", {{"url", url}, {"token", maskToken(s.token)}});
      auto channel = WsChannel::create(options.url.scheme);
      {
        std::lock_guard<std::mutex> guard(s.connLock);
        s.dialing = channel.get();
      }
      DialFailure failure;
      const bool ok = channel && !s.exiting() && channel->open(options, error, failure);
      {
        std::lock_guard<std::mutex> guard(s.connLock);
        s.dialing = nullptr;
      }
      if (ok && s.hooks.dialed) s.hooks.dialed();
      std::shared_ptr<WSConnection> conn;
      if (ok) {
        static std::atomic<uint64_t> serial{0};
        conn = std::make_shared<WSConnection>(shared, std::move(channel),
                                              s.log.With({{"ws", std::to_string(++serial)}}));
        // A stop between the end of the dial and here found neither the
        // dial nor this connection to close: the connection is given up, or
        // its request loop would wait for the portal for ever.
        bool taken = false;
        {
          std::lock_guard<std::mutex> guard(s.connLock);
          taken = !s.exiting();
          if (taken) s.conn = conn;
        }
        if (!taken) conn.reset();  // closes the socket
      }
      if (!ok) {
        std::string info;
        if (failure.status != 0) {
          info = std::to_string(failure.status) + " " + failure.reason;
          if (!failure.body.empty()) info += " -- " + failure.body;
        }
        s.log.Error("Error opening connection", {{"err", error}, {"info", info}});
      } else if (conn) {
        established = true;
        conn->Log.Info("WS   ready", {{"server", s.server}});
        connected_.store(true);
        requestLoop(conn);
        connected_.store(false);
        // Stopped from outside: that stop has closed the socket and the
        // carried connections; this thread only ends.
        if (s.exiting()) break;
        // The next start dials at once, so the wait between attempts comes
        // here, before the stop of this start and its pause.
        if (!s.exiting()) {
          const auto left = std::chrono::duration_cast<ms>(attempt + s.waits.reconnect - Clock::now());
          if (left.count() > 0) (void)s.waitExit(left);
        }
        // The end of a connection stops this start: carried connections and
        // local exchanges end, the socket is given up.
        s.closeTunnel.store(true);
        s.closeCarried();
        s.cancelExchanges(true);
        conn->ws->closeFrame(ms(1000));
        s.waitExit(s.waits.stopClose);
        conn->closeNetwork();
        {
          std::lock_guard<std::mutex> guard(s.connLock);
          s.conn.reset();  // a stop from now on has no socket to close
        }
        s.workers.joinAll();
        s.cancelExchanges(false);
        // Then a new start: empty table, closeTunnel cleared.
        {
          std::lock_guard<std::mutex> guard(s.tableLock);
          s.table.clear();
        }
        s.closeTunnel.store(false);
        s.log.Info("WS: client tunnel closed");
      }
    }
    if (s.exiting()) break;
    if (established) continue;
    const auto left = std::chrono::duration_cast<ms>(attempt + s.waits.reconnect - Clock::now());
    if (left.count() > 0 && s.waitExit(left)) break;
  }
  s.closeCarried();
  s.cancelExchanges(true);
  s.workers.joinAll();
  std::lock_guard<std::mutex> guard(s.connLock);
  s.conn.reset();  // the connection refers back to the shared state
}

}  // namespace orvanet::tunnel
