#include "orvanet/services/rdaproxy/sseclient/sseclient.h"

#include <random>

namespace rdaproxysseclient {

using orvanet::openapi::ErrorCode;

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

std::shared_ptr<SSEClient> SSEClient::NewSSEClient(std::shared_ptr<orvanet::openapi::Configuration> cfg,
                                                   SseOptions options) {
  return std::shared_ptr<SSEClient>(new SSEClient(std::move(cfg), options));
}

SSEClient::SSEClient(std::shared_ptr<orvanet::openapi::Configuration> config, SseOptions options)
    : cfg(std::move(config)), options_(options) {
  client = std::dynamic_pointer_cast<orvanet::openapi::StandardHttpClient>(cfg->snapshot().client);
  if (!client) client = std::make_shared<orvanet::openapi::StandardHttpClient>();
}

SSEClient::~SSEClient() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    endSubscription = true;
  }
  cv_.notify_all();
  if (handle_) handle_->stop();
  if (out_) out_->close();
  if (forwarder_.joinable()) forwarder_.join();
  if (reader_.joinable()) reader_.join();
}

ApiError SSEClient::SubscribeEvents(std::shared_ptr<Channel<Event>> out) {
  if (reader_.joinable() || forwarder_.joinable()) {
    return ApiError(ErrorCode::InvalidArgument, "a subscription is running");
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    endSubscription = false;
    opened_ = false;
    gaveUp_ = false;
    lastError_ = ApiError();
    events.clear();
    out_ = std::move(out);
    handle_ = std::make_unique<orvanet::openapi::StreamHandle>();
  }
  const auto began = std::chrono::steady_clock::now();
  reader_ = std::thread([this, began] { read(began); });
  std::unique_lock<std::mutex> guard(lock_);
  cv_.wait(guard, [this] { return opened_ || gaveUp_; });
  if (!opened_) {
    const ApiError error = lastError_;
    guard.unlock();
    reader_.join();
    return error;
  }
  guard.unlock();
  forwarder_ = std::thread([this] { forward(); });
  return ApiError();
}

void SSEClient::Unsubscribe() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    endSubscription = true;
  }
  cv_.notify_all();
  if (forwarder_.joinable()) forwarder_.join();
  if (handle_) handle_->stop();
  if (reader_.joinable()) reader_.join();
}

std::chrono::milliseconds SSEClient::nextPause(std::chrono::milliseconds current) {
  const double next = std::min(static_cast<double>(options_.maxInterval.count()),
                               static_cast<double>(current.count()) * options_.multiplier);
  return std::chrono::milliseconds(static_cast<int64_t>(next));
}

void SSEClient::read(std::chrono::steady_clock::time_point began) {
  static thread_local std::mt19937 random{std::random_device{}()};
  std::chrono::milliseconds interval = options_.initialInterval;
  for (;;) {
    bool endedNormally = false;
    const ApiError error = attempt(endedNormally);
    std::unique_lock<std::mutex> guard(lock_);
    if (endSubscription || endedNormally) break;
    std::uniform_real_distribution<double> spread(1.0 - options_.randomization, 1.0 + options_.randomization);
    const auto pause = std::chrono::milliseconds(static_cast<int64_t>(static_cast<double>(interval.count()) * spread(random)));
    if (std::chrono::steady_clock::now() - began + pause > options_.maxElapsed) {
      lastError_ = error;
      gaveUp_ = true;
      cv_.notify_all();
      return;
    }
    if (cv_.wait_for(guard, pause, [this] { return endSubscription; })) break;
    interval = nextPause(interval);
  }
  std::lock_guard<std::mutex> guard(lock_);
  gaveUp_ = true;
  cv_.notify_all();
}

ApiError SSEClient::attempt(bool& endedNormally) {
  const auto snapshot = cfg->snapshot();
  orvanet::openapi::HttpRequest request;
  request.method = "GET";
  std::string error;
  if (!orvanet::openapi::Url::parse(snapshot.basePath + "/events", request.url, error)) {
    return ApiError(ErrorCode::RequestBuild, error);
  }
  request.header.add("Cache-Control", "no-cache");
  request.header.add("Accept", "text/event-stream");
  request.header.add("Connection", "keep-alive");
  request.header.add("User-Agent", snapshot.userAgent);
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!lastEventId_.empty()) request.header.add("Last-Event-ID", lastEventId_);
  }
  SseParser parser(options_.maxEventBytes);
  bool broken = false;
  bool stopping = false;
  std::string refusal;
  orvanet::openapi::HttpResponse response;
  const ApiError e = client->Stream(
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
          std::unique_lock<std::mutex> guard(lock_);
          if (!parser.lastEventId().empty()) lastEventId_ = parser.lastEventId();
          // Without buffer: the next event waits until the last one is taken.
          cv_.wait(guard, [this] { return events.empty() || endSubscription; });
          if (endSubscription) {
            stopping = true;
            return;
          }
          events.push_back(ev);
          cv_.notify_all();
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

void SSEClient::forward() {
  for (;;) {
    StreamEvent ev;
    {
      std::unique_lock<std::mutex> guard(lock_);
      cv_.wait(guard, [this] { return !events.empty() || endSubscription; });
      if (endSubscription) {
        events.clear();
        guard.unlock();
        if (handle_) handle_->stop();
        out_->close();
        return;
      }
      ev = std::move(events.front());
      events.pop_front();
      cv_.notify_all();
    }
    rdaproxyclient::OneOfState shape;
    std::string error;
    if (!orvanet::json::unmarshal(ev.data, shape, error)) continue;  // not an event of ours
    if (!shape.Id.empty()) {
      rdaproxyclient::Command command;
      orvanet::json::unmarshal(ev.data, command, error);
      out_->send(Event(std::move(command)));
    } else {
      rdaproxyclient::State state;
      orvanet::json::unmarshal(ev.data, state, error);
      out_->send(Event(std::move(state)));
    }
  }
}

}  // namespace rdaproxysseclient
