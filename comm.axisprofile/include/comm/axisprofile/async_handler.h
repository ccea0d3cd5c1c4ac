#pragma once
// Asynchronous parameter access for the step functions of commands, probes
// and booting: one request carried from sending through waiting (with a
// time-out counted in calls) to taking the answer, one step per call.

#include <pthread.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <list>

#include "comm/axisprofile/background_thread.h"
#include "comm/axisprofile/fieldbus_adapter.h"
#include "comm/axisprofile/sharing_handler.h"

namespace comm::axisprofile {

struct ProfileBasicInfo;

class RequestStatemachine {
 public:
  static constexpr uint32_t DEFAULT_TIMEOUT = 2001;
  enum : uint16_t { REQ_IDLE = 0, REQ_SENT = 1, REQ_ANSWERED = 2 };

  virtual ~RequestStatemachine() = default;
  // Ready for the next request: state idle, counter reloaded.
  void makeReady() {
    requestState = REQ_IDLE;
    timeoutCounter = static_cast<int32_t>(timeoutReload);
  }

  uint32_t timeoutReload = DEFAULT_TIMEOUT;  // 0: no time-out
  int32_t timeoutCounter = DEFAULT_TIMEOUT;
  uint16_t requestState = REQ_IDLE;
  ParameterResponseCallbackData response;
};

// One command: owned by the thread that raised it, until it is released.
class AsyncCommandStatemachine {
 public:
  static constexpr uint32_t DEFAULT_TIMEOUT = 4001;
  static constexpr uint16_t STATE_IDLE = 0;
  static constexpr uint16_t STATE_RAISED = 1;
  static constexpr uint16_t STATE_ABORT = 14;
  static constexpr uint64_t NO_OWNER = 0;

  virtual ~AsyncCommandStatemachine() = default;

  // Claims the command for the caller with one compare-and-swap: true when
  // it was free or the caller owns it already.
  // The owner is taken in one step, so that two threads raising an idle
  // command at once cannot both own it; the raised flag follows.
  bool claim(uint64_t caller) {
    uint64_t expected = NO_OWNER;
    if (!owner.compare_exchange_strong(expected, caller, std::memory_order_acq_rel) && expected != caller) return false;
    raised.store(true, std::memory_order_release);
    return true;
  }
  // Back to idle: counters reloaded, request machine cleared, owner freed.
  [[gnu::visibility("hidden")]] void release();
  static uint64_t callerId() { return static_cast<uint64_t>(pthread_self()); }

  uint32_t timeoutReload = DEFAULT_TIMEOUT;
  int32_t timeoutCounter = DEFAULT_TIMEOUT;
  std::atomic<bool> raised{false};
  std::atomic<uint64_t> owner{NO_OWNER};
  std::atomic<uint16_t> commandState{STATE_IDLE};
  RequestStatemachine request;
};

enum AsyncFunId : uint32_t { ASYNC_FUN_CLEAR_DEVICE_ERROR = 0 };
// One registry slot per defined id.
inline constexpr uint32_t ASYNC_FUN_COUNT = 1;

class AxisProfileAsyncHandler : public IAxisProfileSharing {
 public:
  explicit AxisProfileAsyncHandler(ProfileBasicInfo& info);
  ~AxisProfileAsyncHandler() override = default;
  void setSharingHandler(IAxisProfileSharingHandler* handler) override { m_sharing = handler; }
  virtual AxisProfileResult registerAsyncFun(AsyncFunId id, IStateMachineAsync* fn);
  virtual AxisProfileResult asyncFunRequest(AsyncFunId id, cmd::AsyncCmd command);
  virtual cmd::AsyncState asyncFunState(AsyncFunId id);
  virtual void exeAsyncFunNRT();

  AxisProfileResult readParamAsync(ReadParameterRequestData& request, AsyncCommandStatemachine& sm);
  AxisProfileResult writeParamAsync(WriteParameterRequestData& request, AsyncCommandStatemachine& sm);
  AxisProfileResult checkResponseAsync(RequestStatemachine& rsm);
  AxisProfileResult readAndCheckParamAsync(ReadParameterRequestData& request, uint8_t* buffer, size_t size,
                                           AsyncCommandStatemachine& sm);
  AxisProfileResult writeAndCheckParamAsync(WriteParameterRequestData& request, const uint8_t* buffer, size_t size,
                                            AsyncCommandStatemachine& sm);

 protected:
  ProfileBasicInfo& m_info;
  IAxisProfileSharingHandler* m_sharing = nullptr;
  std::array<IStateMachineAsync*, ASYNC_FUN_COUNT> m_functions{};
};

namespace canopen {

struct CanopenParamStruct {
  uint16_t write = 0;  // not 0: write
  uint16_t objectIndex = 0;
  uint8_t subIndex = 0;
  uint8_t* buffer = nullptr;  // the caller's; outlives the entry
  size_t size = 0;
};

class CanopenAsyncHandler : public AxisProfileAsyncHandler {
 public:
  using AxisProfileAsyncHandler::AxisProfileAsyncHandler;
  using AxisProfileAsyncHandler::readAndCheckParamAsync;
  using AxisProfileAsyncHandler::writeAndCheckParamAsync;
  AxisProfileResult readAndCheckParamAsync(uint16_t index, uint8_t subIndex, uint8_t* buffer, size_t size,
                                           AsyncCommandStatemachine& sm);
  AxisProfileResult writeAndCheckParamAsync(uint16_t index, uint8_t subIndex, const uint8_t* buffer, size_t size,
                                            AsyncCommandStatemachine& sm);
  AxisProfileResult accessAndCheckParamListAsync(std::list<CanopenParamStruct>& list, AsyncCommandStatemachine& sm);
};

}  // namespace canopen
}  // namespace comm::axisprofile
