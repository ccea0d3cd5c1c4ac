#pragma once

// Event-stream client of an application's remote device access proxy: it
// follows the proxy's server-sent events at BasePath + "/events" and hands
// each event on as a Command (data with a non-empty "id") or a State.
//
// The stream is read as it arrives. One event may be at most 65536 bytes
// up to the blank line that ends it; a longer event or line breaks the
// stream, which is then opened again by the reconnection rule (pauses from
// 0.5 s growing by 1.5, varied by up to half either way, at most 60 s,
// given up 15 minutes after the subscription began). A stream the proxy
// ends normally is not opened again.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "orvanet/openapi/http_client.h"
#include "orvanet/services/rdaproxy/client/client.h"

namespace rdaproxysseclient {

using ApiError = orvanet::openapi::Error;
using Event = std::variant<rdaproxyclient::Command, rdaproxyclient::State>;

// A queue without buffer between tasks: a sender waits until a receiver has
// taken its value. Closing wakes both sides.
template <class T>
class Channel {
 public:
  // False when the channel was closed before the value was taken.
  bool send(T value) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return !slot_ || closed_; });
    if (closed_) return false;
    slot_ = std::move(value);
    const uint64_t ticket = ++sent_;
    cv_.notify_all();
    cv_.wait(lock, [this, ticket] { return taken_ >= ticket || closed_; });
    return taken_ >= ticket;
  }
  // False once the channel is closed and nothing waits in it.
  bool receive(T& out) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return slot_.has_value() || closed_; });
    if (!slot_) return false;
    out = std::move(*slot_);
    slot_.reset();
    ++taken_;
    cv_.notify_all();
    return true;
  }
  // As receive, giving up after `timeout`.
  template <class Rep, class Period>
  std::optional<T> receiveFor(std::chrono::duration<Rep, Period> timeout, bool* closed = nullptr) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, timeout, [this] { return slot_.has_value() || closed_; });
    if (closed != nullptr) *closed = closed_ && !slot_;
    if (!slot_) return std::nullopt;
    T out = std::move(*slot_);
    slot_.reset();
    ++taken_;
    cv_.notify_all();
    return out;
  }
  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    cv_.notify_all();
  }
  bool closed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::optional<T> slot_;
  uint64_t sent_ = 0;
  uint64_t taken_ = 0;
  bool closed_ = false;
};

struct SseOptions {
  std::chrono::milliseconds initialInterval{500};
  double multiplier = 1.5;
  double randomization = 0.5;
  std::chrono::milliseconds maxInterval{60000};
  std::chrono::milliseconds maxElapsed{15 * 60 * 1000};
  size_t maxEventBytes = 65536;
};

// One event as the stream delivered it.
struct StreamEvent {
  std::string id, event, data, retry;
};

// Incremental server-sent-events parser with a bound on one event.
class SseParser {
 public:
  explicit SseParser(size_t maxEventBytes) : max_(maxEventBytes) {}
  // Feeds bytes; `emit` gets each complete event. False when an event or a
  // line exceeds the bound (the stream must be dropped).
  template <class Emit>
  bool feed(const char* data, size_t length, Emit&& emit) {
    for (size_t i = 0; i < length; ++i) {
      const char c = data[i];
      if (afterCr_ && c == '\n') {
        afterCr_ = false;
        // The line breaks inside an event count towards its bound.
        if (crEndedLine_ && ++eventBytes_ > max_) return false;
        continue;
      }
      afterCr_ = c == '\r';
      if (c == '\r' || c == '\n') {
        if (line_.empty()) {
          if (!current_.id.empty() || hasData_ || !current_.event.empty() || !current_.retry.empty()) emit(current_);
          current_ = StreamEvent();
          hasData_ = false;
          eventBytes_ = 0;
          crEndedLine_ = false;
        } else {
          if (++eventBytes_ > max_) return false;
          takeLine();
          crEndedLine_ = true;
        }
        line_.clear();
        continue;
      }
      line_.push_back(c);
      if (++eventBytes_ > max_) return false;
    }
    return true;
  }
  const std::string& lastEventId() const { return lastId_; }

 private:
  void takeLine();
  size_t max_;
  std::string line_;
  StreamEvent current_;
  bool hasData_ = false;
  bool afterCr_ = false;
  bool crEndedLine_ = false;
  size_t eventBytes_ = 0;
  std::string lastId_;
};

// The platform's event-stream client for one stream URL: it opens the
// stream, reads it as it arrives and opens it again by the reconnection
// rule, handing each event to the subscribed queue.
class StreamClient {
 public:
  StreamClient(std::string url, std::shared_ptr<orvanet::openapi::StandardHttpClient> http, SseOptions options);
  ~StreamClient();
  StreamClient(const StreamClient&) = delete;
  StreamClient& operator=(const StreamClient&) = delete;

  // Reads into `events` in a task of its own; waits until the stream is open
  // (no error) or the client has given up (the last error).
  ApiError SubscribeChan(std::shared_ptr<Channel<StreamEvent>> events);
  // Ends the subscription of `events`: its reading task ends.
  void Unsubscribe(const std::shared_ptr<Channel<StreamEvent>>& events);

 private:
  void read(std::shared_ptr<Channel<StreamEvent>> events, std::chrono::steady_clock::time_point began);
  ApiError attempt(Channel<StreamEvent>& events, bool& endedNormally);
  std::chrono::milliseconds nextPause(std::chrono::milliseconds current) const;

  const std::string url_;
  const std::shared_ptr<orvanet::openapi::StandardHttpClient> http_;
  const SseOptions options_;
  std::mutex lock_;
  std::condition_variable cv_;
  bool stopping_ = false;
  bool opened_ = false;
  bool gaveUp_ = false;
  ApiError lastError_;
  std::string lastEventId_;
  std::unique_ptr<orvanet::openapi::StreamHandle> handle_;
  std::thread reader_;
};

class SSEClient : public std::enable_shared_from_this<SSEClient> {
 public:
  // The stream at BasePath + "/events", read with the settings of the
  // configuration's HTTP client (its socket), without its read time-out.
  static std::shared_ptr<SSEClient> NewSSEClient(std::shared_ptr<orvanet::openapi::Configuration> cfg);

  // Opens the stream, retrying by the reconnection rule; on success the
  // forwarding task puts each event on `out` and no error is returned.
  ApiError SubscribeEvents(std::shared_ptr<Channel<Event>> out);
  // Puts the stop signal and waits until the forwarding task takes it; `out`
  // is closed after that. Keep taking values from `out` until it closes.
  void Unsubscribe();

 private:
  SSEClient(std::shared_ptr<orvanet::openapi::Configuration> cfg, std::shared_ptr<StreamClient> client);
  static void forward(std::shared_ptr<SSEClient> self, std::shared_ptr<Channel<StreamEvent>> events,
                      std::shared_ptr<Channel<Event>> out);

  std::shared_ptr<orvanet::openapi::Configuration> cfg;
  std::shared_ptr<StreamClient> client;
  std::shared_ptr<Channel<bool>> endSubscription;
  // Present only while a subscription runs.
  std::atomic<std::shared_ptr<Channel<StreamEvent>>> events;
};

}  // namespace rdaproxysseclient
