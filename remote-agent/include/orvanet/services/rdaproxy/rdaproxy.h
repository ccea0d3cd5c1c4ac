#pragma once

// A remote device access proxy as the agent's core holds it: its status,
// its commands, and its event stream.

#include <memory>
#include <string>
#include <vector>

#include "orvanet/services/rdaproxy/client/client.h"
#include "orvanet/services/rdaproxy/sseclient/sseclient.h"

namespace rdaproxy {

namespace rp = rdaproxyclient;
namespace sse = rdaproxysseclient;

class StateApi {
 public:
  virtual ~StateApi() = default;
  virtual rp::ApiResult<std::vector<rp::State>> GetStatus(const rp::Context* ctx) = 0;
};

class CommandsApi {
 public:
  virtual ~CommandsApi() = default;
  virtual rp::ApiResult<void> CreateCommand(const rp::Context* ctx, const rp::CreateCommandOpts* opts) = 0;
  virtual rp::ApiResult<rp::Command> GetCommand(const rp::Context* ctx, const std::string& commandId) = 0;
};

class EventsSSE {
 public:
  virtual ~EventsSSE() = default;
  virtual orvanet::openapi::Error SubscribeEvents(std::shared_ptr<sse::Channel<sse::Event>> out) = 0;
  virtual void Unsubscribe() = 0;
};

// The clients behind those interfaces; each client lives as long as its
// interface.
inline std::shared_ptr<StateApi> NewStateApi(std::shared_ptr<rp::APIClient> client) {
  class Service final : public orvanet::openapi::Over<StateApi, rp::APIClient> {
   public:
    using Over::Over;
    rp::ApiResult<std::vector<rp::State>> GetStatus(const rp::Context* ctx) override {
      return client->StateApi.GetStatus(ctx);
    }
  };
  return std::make_shared<Service>(std::move(client));
}

inline std::shared_ptr<CommandsApi> NewCommandsApi(std::shared_ptr<rp::APIClient> client) {
  class Service final : public orvanet::openapi::Over<CommandsApi, rp::APIClient> {
   public:
    using Over::Over;
    rp::ApiResult<void> CreateCommand(const rp::Context* ctx, const rp::CreateCommandOpts* opts) override {
      return client->CommandsApi.CreateCommand(ctx, opts);
    }
    rp::ApiResult<rp::Command> GetCommand(const rp::Context* ctx, const std::string& commandId) override {
      return client->CommandsApi.GetCommand(ctx, commandId);
    }
  };
  return std::make_shared<Service>(std::move(client));
}

inline std::shared_ptr<EventsSSE> NewEventsSSE(std::shared_ptr<sse::SSEClient> client) {
  class Stream final : public orvanet::openapi::Over<EventsSSE, sse::SSEClient> {
   public:
    using Over::Over;
    orvanet::openapi::Error SubscribeEvents(std::shared_ptr<sse::Channel<sse::Event>> out) override {
      return client->SubscribeEvents(std::move(out));
    }
    void Unsubscribe() override { client->Unsubscribe(); }
  };
  return std::make_shared<Stream>(std::move(client));
}

}  // namespace rdaproxy
