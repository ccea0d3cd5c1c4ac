/*
 * Lets tests drive and watch unit registration without the service. FakeRegistration puts a
 * FakeLogger it owns into the caller's slot, so it must outlive the use of that slot, and report()
 * hands a state to the callback kept for the unit. The loggers format and store the calls made on
 * them and can hold one inside while a test does something else. Each class guards its lists with
 * its own mutex and releases it before it waits or calls back.
 */
#pragma once
// A stand-in of the outside trace service: hands out one logger per unit,
// keeps the callbacks, refuses chosen units and records every call.

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/log/trace/i_registration_real_time3.h"

namespace common::log::testing {

using trace::EnablingState;
using trace::EnablingStateCallback;
using trace::ILogRealTime3;
using trace::LogParameters;
using trace::LogParametersExtended;

struct LoggedCall {
  uint32_t code;
  std::string entity, origin, fileName, functionName, text;
  int32_t line;
};

class FakeLogger : public ILogRealTime3 {
 public:
  explicit FakeLogger(std::string unit) : unitName(std::move(unit)) {}

  using ILogRealTime3::logRealTime;
  // Forwards to the list form so a call is stored once; the counter tells which way it came in.
  CommonResult logRealTime(uint32_t code, const LogParameters* parameters, ...) override {
    variadicCalls.fetch_add(1);
    va_list args;
    va_start(args, parameters);
    const CommonResult result = logRealTimeVaList(code, parameters, args);
    va_end(args);
    return result;
  }
  CommonResult logRealTimeVaList(uint32_t code, const LogParameters* parameters,
                                 va_list args) override {
    const auto* p = dynamic_cast<const LogParametersExtended*>(parameters);
    char text[256] = "";
    if (p != nullptr && p->format != nullptr) {
      vsnprintf(text, sizeof(text), p->format, args);
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      calls.push_back({code, p && p->entity ? p->entity : "", p && p->origin ? p->origin : "",
                       p && p->fileName ? p->fileName : "",
                       p && p->functionName ? p->functionName : "", text, p ? p->line : 0});
    }
    // Set after the entry is stored and the lock released, so a test that sees entered finds the
    // call in loggedCalls() even while hold keeps it here. The test must clear hold, or the caller
    // never returns.
    entered.store(true);
    while (hold.load()) {
      std::this_thread::yield();
    }
    return COMMON_RESULT_OK;
  }
  std::vector<LoggedCall> loggedCalls() const {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }

  const std::string unitName;
  std::atomic<bool> hold{false};     // keeps a log call inside the logger
  std::atomic<bool> entered{false};  // a log call has arrived
  std::atomic<size_t> variadicCalls{0};  // calls that came through logRealTime

 private:
  mutable std::mutex mutex;
  std::vector<LoggedCall> calls;
};

class FakeRegistration : public trace::IRegistrationRealTime3 {
 public:
  using IRegistrationRealTime3::registerUnit;
  using IRegistrationRealTime3::unregisterUnit;

  int32_t registerUnit(ILogRealTime3** log, const char* unitName,
                       EnablingStateCallback callback) override {
    return registerUnitWithState(log, unitName, nullptr, std::move(callback));
  }
  int32_t registerUnitWithState(ILogRealTime3** log, const char* unitName, EnablingState* state,
                                EnablingStateCallback callback) override {
    std::lock_guard<std::mutex> lock(mutex);
    const std::string name = unitName != nullptr ? unitName : "";
    // Noted before the refusal, so refused attempts show in events as well; the slot and the
    // callback are then left as they were.
    events.push_back("register " + name);
    slotsSeen.push_back(log != nullptr ? *log : nullptr);
    statesSeen[name] = state;
    if (refused.count(name) != 0) {
      return static_cast<int32_t>(0xF0000004u);
    }
    // Registering a unit again gives the same logger with its earlier calls; only the callback is
    // replaced.
    auto& logger = loggers[name];
    if (!logger) {
      logger = std::make_unique<FakeLogger>(name);
    }
    callbacks[name] = std::move(callback);
    *log = logger.get();
    return 0;
  }
  // Only notes the call: the slot, the logger and the callback stay, so report() still reaches the
  // callback afterwards.
  int32_t unregisterUnit(ILogRealTime3** log) override {
    std::lock_guard<std::mutex> lock(mutex);
    auto* logger = dynamic_cast<FakeLogger*>(log != nullptr ? *log : nullptr);
    events.push_back("unregister " + (logger != nullptr ? logger->unitName : std::string("?")));
    return 0;
  }

  // Calls the kept callback of a unit, as the service does when its state changes.
  void report(const std::string& unit, const EnablingState& state) {
    // Copied under the lock and called outside it: a callback that registers or unregisters takes
    // the same mutex and would block on itself. For an unknown unit the callback is empty and
    // nothing happens.
    EnablingStateCallback callback;
    {
      std::lock_guard<std::mutex> lock(mutex);
      callback = callbacks[unit];
    }
    if (callback) {
      callback(state);
    }
  }
  FakeLogger* logger(const std::string& unit) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = loggers.find(unit);
    return it == loggers.end() ? nullptr : it->second.get();
  }
  std::vector<std::string> takeEvents() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(events, {});
  }

  // Tests touch these without the mutex, so only while no other thread registers.
  std::set<std::string> refused;
  std::vector<ILogRealTime3*> slotsSeen;
  std::map<std::string, EnablingState*> statesSeen;

 private:
  std::mutex mutex;
  std::vector<std::string> events;
  std::map<std::string, std::unique_ptr<FakeLogger>> loggers;
  std::map<std::string, EnablingStateCallback> callbacks;
};

}  // namespace common::log::testing
