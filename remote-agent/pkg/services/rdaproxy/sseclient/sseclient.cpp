#include "orvanet/services/rdaproxy/sseclient/sseclient.h"

#include <random>

#include "sseclient_seam.h"

namespace rdaproxysseclient {

using orvanet::openapi::ErrorCode;

namespace {

// As good as none: the longest wait the socket layer takes in milliseconds
// (a 32-bit count) stays above it.
constexpr std::chrono::milliseconds kQuietStreamWait = std::chrono::hours(24 * 20);

}  // namespace

void SseParser::takeLine() {
  if (line_[0] == ':') return;  // a comment
  const size_t colon = line_.find(':');
  const std::string name = line_.substr(0, colon);
  std::string value = colon == std::string::npos ? std::string() : line_.substr(colon + 1);
  if (!value.empty() && value[0] == ' ') value.erase(0, 1);
  if (name == "data") {
    if (hasData_) current_.data.push_back('\n');
    current_.data += value;
    hasData_ = true;
  } else if (name == "id") {
    if (value.find('\0') == std::string::npos) {
      current_.id = value;
      lastId_ = value;
    }
  } else if (name == "event") {
    current_.event = value;
  } else if (name == "retry") {
    current_.retry = value;
  }
}

StreamClient::StreamClient(std::string url, std::shared_ptr<orvanet::openapi::StandardHttpClient> http,
                           SseOptions options)
    : url_(std::move(url)), http_(std::move(http)), options_(options) {}

StreamClient::~StreamClient() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (handle_) handle_->stop();
  if (reader_.joinable()) reader_.join();
}

ApiError StreamClient::SubscribeChan(std::shared_ptr<Channel<StreamEvent>> events) {
  if (reader_.joinable()) return ApiError(ErrorCode::InvalidArgument, "a subscription is running");
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = false;
    opened_ = false;
    gaveUp_ = false;
    lastError_ = ApiError();
    handle_ = std::make_unique<orvanet::openapi::StreamHandle>();
  }
  const auto began = std::chrono::steady_clock::now();
  reader_ = std::thread([this, events, began] { read(events, began); });
  std::unique_lock<std::mutex> guard(lock_);
  cv_.wait(guard, [this] { return opened_ || gaveUp_; });
  if (!opened_) {
    const ApiError error = lastError_;
    guard.unlock();
    reader_.join();
    return error;
  }
  return ApiError();
}

void StreamClient::Unsubscribe(const std::shared_ptr<Channel<StreamEvent>>& events) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (events) events->close();  // a reader waiting to hand on an event gives up
  if (handle_) handle_->stop();
  if (reader_.joinable()) reader_.join();
}

std::chrono::milliseconds StreamClient::nextPause(std::chrono::milliseconds current) const {
  const double next = std::min(static_cast<double>(options_.maxInterval.count()),
                               static_cast<double>(current.count()) * options_.multiplier);
  return std::chrono::milliseconds(static_cast<int64_t>(next));
}

void StreamClient::read(std::shared_ptr<Channel<StreamEvent>> events, std::chrono::steady_clock::time_point began) {
  static thread_local std::mt19937 random{std::random_device{}()};
  std::chrono::milliseconds interval = options_.initialInterval;
  for (;;) {
    bool endedNormally = false;
    const ApiError error = attempt(*events, endedNormally);
    std::unique_lock<std::mutex> guard(lock_);
    if (stopping_ || endedNormally) break;
    std::uniform_real_distribution<double> spread(1.0 - options_.randomization, 1.0 + options_.randomization);
    const auto pause = std::chrono::milliseconds(static_cast<int64_t>(static_cast<double>(interval.count()) * spread(random)));
    if (std::chrono::steady_clock::now() - began + pause > options_.maxElapsed) {
      lastError_ = error;
      gaveUp_ = true;
      cv_.notify_all();
      return;
    }
    if (cv_.wait_for(guard, pause, [this] { return stopping_; })) break;
    interval = nextPause(interval);
  }
  std::lock_guard<std::mutex> guard(lock_);
  gaveUp_ = true;
  cv_.notify_all();
}

ApiError StreamClient::attempt(Channel<StreamEvent>& events, bool& endedNormally) {
  orvanet::openapi::HttpRequest request;
  request.method = "GET";
  std::string error;
  if (!orvanet::openapi::Url::parse(url_, request.url, error)) return ApiError(ErrorCode::RequestBuild, error);
  request.header.add("Cache-Control", "no-cache");
  request.header.add("Accept", "text/event-stream");
  request.header.add("Connection", "keep-alive");
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!lastEventId_.empty()) request.header.add("Last-Event-ID", lastEventId_);
  }
  SseParser parser(options_.maxEventBytes);
  bool broken = false;
  bool stopping = false;
  std::string refusal;
  orvanet::openapi::HttpResponse response;
  const ApiError e = http_->Stream(
      request, response,
      [&](const orvanet::openapi::HttpResponse& r) {
        if (r.StatusCode != 200) {
          refusal = "could not connect to stream: " + r.Status;
          return false;
        }
        std::lock_guard<std::mutex> guard(lock_);
        opened_ = true;
        cv_.notify_all();
        return true;
      },
      [&](const char* data, size_t length) {
        const bool ok = parser.feed(data, length, [&](const StreamEvent& ev) {
          if (stopping) return;
          {
            std::lock_guard<std::mutex> guard(lock_);
            if (!parser.lastEventId().empty()) lastEventId_ = parser.lastEventId();
          }
          // Without buffer: the next event waits until this one is taken.
          if (!events.send(ev)) stopping = true;
        });
        if (!ok) broken = true;
        return ok && !stopping;
      },
      handle_.get());
  if (!refusal.empty()) return ApiError(ErrorCode::Status, refusal);
  if (broken) {
    return ApiError(ErrorCode::BodyTooLarge,
                    "event stream: an event longer than " + std::to_string(options_.maxEventBytes) + " bytes");
  }
  if (e) return e;
  if (stopping) return ApiError(ErrorCode::Cancelled, "unsubscribed");
  endedNormally = response.StatusCode == 200;
  return ApiError();
}

std::shared_ptr<SSEClient> SSEClient::NewSSEClient(std::shared_ptr<orvanet::openapi::Configuration> cfg) {
  SseOptions options;
  if (orvanet_sse_options_seam != nullptr) orvanet_sse_options_seam(&options);
  // The configuration's client, except for its read time-out: a stream may
  // stay quiet for as long as the proxy keeps it open, and a cut would end
  // it for good once the reconnection rule has run out.
  const auto given = std::dynamic_pointer_cast<orvanet::openapi::StandardHttpClient>(cfg->HTTPClient);
  orvanet::openapi::HttpClientOptions settings = given ? given->options() : orvanet::openapi::HttpClientOptions();
  settings.readTimeout = kQuietStreamWait;
  auto http = std::make_shared<orvanet::openapi::StandardHttpClient>(settings);
  auto client = std::make_shared<StreamClient>(cfg->BasePath + "/events", std::move(http), options);
  return std::shared_ptr<SSEClient>(new SSEClient(std::move(cfg), std::move(client)));
}

SSEClient::SSEClient(std::shared_ptr<orvanet::openapi::Configuration> config, std::shared_ptr<StreamClient> stream)
    : cfg(std::move(config)), client(std::move(stream)), endSubscription(std::make_shared<Channel<bool>>()) {}

ApiError SSEClient::SubscribeEvents(std::shared_ptr<Channel<Event>> out) {
  auto queue = std::make_shared<Channel<StreamEvent>>();
  if (ApiError e = client->SubscribeChan(queue)) return e;
  events.store(queue);
  // The task keeps the client alive until it has ended the subscription.
  std::thread(forward, shared_from_this(), queue, std::move(out)).detach();
  return ApiError();
}

void SSEClient::Unsubscribe() { endSubscription->send(true); }

void SSEClient::forward(std::shared_ptr<SSEClient> self, std::shared_ptr<Channel<StreamEvent>> queue,
                        std::shared_ptr<Channel<Event>> out) {
  for (;;) {
    // Whichever comes first: an event or the stop signal.
    std::optional<StreamEvent> ev;
    bool stop = false;
    while (!ev) {
      if (self->endSubscription->receiveFor(std::chrono::milliseconds(0))) {
        stop = true;
        break;
      }
      ev = queue->receiveFor(std::chrono::milliseconds(10));
    }
    if (stop) {
      self->client->Unsubscribe(queue);
      auto mine = queue;
      self->events.compare_exchange_strong(mine, nullptr);
      out->close();
      return;
    }
    rdaproxyclient::OneOfState shape;
    std::string error;
    if (!orvanet::json::unmarshal(ev->data, shape, error)) continue;  // not an event of ours
    if (!shape.Id.empty()) {
      rdaproxyclient::Command command;
      orvanet::json::unmarshal(ev->data, command, error);
      out->send(Event(std::move(command)));
    } else {
      rdaproxyclient::State state;
      orvanet::json::unmarshal(ev->data, state, error);
      out->send(Event(std::move(state)));
    }
  }
}

}  // namespace rdaproxysseclient
