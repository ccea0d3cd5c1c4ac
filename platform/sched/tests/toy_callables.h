/*
 * Records what a scheduler does to its callables and lets a test steer the answers. Factory hands
 * its Config list over as a FlatBuffers configuration, then builds a Callable from the first
 * argument string, giving it the script stored under that name. Callable and Factory write into
 * one shared Log, which has its own mutex and must outlive both, since they hold it by reference.
 * A test sets scripts before the callables are created, then reads the log, the counters and the
 * last task properties. Ticks are counted and stay out of the log unless a callable is told
 * otherwise.
 */
#pragma once
// Toy callables and factories for the scheduler's tests: each callable
// writes "<name>:<event>:<phase>" into a shared log and answers what its
// script says (OKAY when there is none).

#include <flatbuffers/flatbuffers.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/scheduler/i_callable_factory.h"
#include "sched_tables_generated.h"

namespace toy {

namespace cs = common::scheduler;
using comm::datalayer::Variant;

class Log {
 public:
  void add(std::string line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(std::move(line));
  }
  // Returns a copy made under the lock, so a caller can walk it while other threads keep adding.
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }
  // Lines that start with the prefix, in order.
  std::vector<std::string> with(const std::string& prefix) const {
    // Goes through lines() and takes no lock itself, since one thread must not lock a std::mutex
    // twice. A line shorter than the prefix does not match; an empty prefix matches every line.
    std::vector<std::string> out;
    for (auto& line : lines())
      if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

inline const char* eventText(int32_t type) {
  // The event's number is the index, so the order of the texts must follow the enum values: 4
  // gives "PROPS", while 9 and -1 give "?".
  static const char* const texts[] = {"TICK", "CONFIG", "RUN", "EXIT", "PROPS", "GET", "OPERATING", "SETUP", "SERVICE"};
  return type >= 0 && type <= 8 ? texts[type] : "?";
}
inline const char* phaseText(int32_t phase) {
  static const char* const texts[] = {"NONE", "BEGIN", "EXECUTE", "END"};
  return phase >= 0 && phase <= 3 ? texts[phase] : "?";
}

using Script = std::function<int32_t(cs::SchedEventType, cs::SchedEventPhase, Variant&)>;

class Callable : public cs::ICallable {
 public:
  Callable(std::string name, Log& log, Script script) : m_name(std::move(name)), m_log(log), m_script(std::move(script)) {}
  cs::SchedEventResponse execute(const cs::SchedEventType& type, const cs::SchedEventPhase& phase, Variant& data) override {
    // m_inside stays raised for the whole call, script included. fetch_add returns the value
    // before the add, so a second thread that enters during the first one's script reads 1 and
    // counts one overlap.
    const int inside = m_inside.fetch_add(1);
    if (inside != 0) m_overlaps.fetch_add(1);
    if (type == cs::SCHED_EVENT_TICK)
      m_ticks.fetch_add(1);
    else
      m_log.add(m_name + ":" + eventText(type) + ":" + phaseText(phase));
    // With m_logTicks on, a tick is both counted and logged, and its line has no phase part.
    if (type == cs::SCHED_EVENT_TICK && m_logTicks) m_log.add(m_name + ":TICK");
    // The type is checked first because GetRoot only views the bytes as a Task. A properties event
    // with other data leaves the last values as they were.
    if (type == cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE && data.getType() == comm::datalayer::VariantType::FLATBUFFERS) {
      auto* task = flatbuffers::GetRoot<cs::fbs::Task>(data.getData());
      m_lastCycle = task->cycleTime();
      m_lastTask = task->name()->str();
    }
    int32_t answer = m_script ? m_script(type, phase, data) : cs::SCHED_EVENT_RESPONSE_OKAY;
    m_inside.fetch_sub(1);
    return static_cast<cs::SchedEventResponse>(answer);
  }
  const std::string& name() const { return m_name; }
  int ticks() const { return m_ticks.load(); }
  int overlaps() const { return m_overlaps.load(); }
  void logTicks(bool on) { m_logTicks = on; }
  // Stays 0 until a properties event has delivered a Task.
  std::atomic<uint32_t> m_lastCycle{0};
  std::string m_lastTask;

 private:
  std::string m_name;
  Log& m_log;
  Script m_script;
  std::atomic<int> m_ticks{0};
  std::atomic<int> m_inside{0};
  std::atomic<int> m_overlaps{0};
  std::atomic<bool> m_logTicks{false};
};

struct Config {
  Config(std::string n, std::vector<std::string> a, std::vector<std::string> b, std::string t = "OrdixAutomation",
         std::string p = "high", std::string tr = "cyclic/ms/2", std::vector<std::string> args = {})
      : name(std::move(n)), after(std::move(a)), before(std::move(b)), task(std::move(t)), priority(std::move(p)),
        trigger(std::move(tr)), arguments(std::move(args)) {}
  std::string name;
  std::vector<std::string> after;
  std::vector<std::string> before;
  std::string task = "OrdixAutomation";
  std::string priority = "high";
  std::string trigger = "cyclic/ms/2";
  std::vector<std::string> arguments;  // empty: {name}
};

inline void writeConfigurations(Variant& out, const std::vector<Config>& configs) {
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<cs::fbs::CallableConfiguration>> list;
  for (const auto& c : configs) {
    // FlatBuffers cannot nest building: strings and vectors must be complete before the table that
    // refers to them is started. With no arguments given, the name becomes the only one, and
    // createCallable() reads the first argument as the callable's name.
    auto args = b.CreateVectorOfStrings(c.arguments.empty() ? std::vector<std::string>{c.name} : c.arguments);
    auto sync = cs::fbs::CreateSyncPoints(b, b.CreateVectorOfStrings(c.after), b.CreateVectorOfStrings(c.before));
    auto task = cs::fbs::CreateTaskDescriptor(b, b.CreateString(c.task), b.CreateString(c.priority), b.CreateString(c.trigger));
    list.push_back(cs::fbs::CreateCallableConfiguration(b, b.CreateString(c.name), sync, args, 0, task));
  }
  b.Finish(cs::fbs::CreateCallableConfigurations(b, b.CreateVector(list)));
  out.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
}

// Creates a callable for the first argument; a script per name.
class Factory : public cs::ICallableFactory2 {
 public:
  Factory(Log& log, std::vector<Config> configs) : m_log(log), m_configs(std::move(configs)) {}
  std::shared_ptr<cs::ICallable> createCallable(const Variant& arguments) override {
    // The first string below is read only when type and count both fit. Refusals here are counted;
    // those by m_refuse are neither counted nor logged.
    if (arguments.getType() != comm::datalayer::VariantType::ARRAY_STRING || arguments.getCount() == 0) {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_refusedArguments;
      return nullptr;
    }
    const std::string name = arguments.getStringTable()[0];
    if (m_refuse) return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    Script script;
    auto it = m_scripts.find(name);
    // The script is copied into the callable, so a later setScript() under this name affects only
    // callables created after it.
    if (it != m_scripts.end()) script = it->second;
    auto callable = std::make_shared<Callable>(name, m_log, script);
    // The factory keeps a reference of its own, so created() still finds the callable after the
    // scheduler has let go of it.
    m_created.push_back(callable);
    m_log.add("create:" + name);
    return callable;
  }
  // Only logs; the entry in m_created stays. For a null pointer or a callable of another class
  // dynamic_cast gives null, and the line says "?".
  cs::SchedStatus destroyCallable(const std::shared_ptr<cs::ICallable>& callable) override {
    auto* toy = dynamic_cast<Callable*>(callable.get());
    m_log.add("destroy:" + (toy != nullptr ? toy->name() : std::string("?")));
    return cs::SCHED_S_OK;
  }
  cs::SchedStatus getCallableArguments(std::vector<std::string>& arguments) override {
    // Appends one name per configuration and does not clear the list first.
    for (auto& c : m_configs) arguments.push_back(c.name);
    return cs::SCHED_S_OK;
  }
  void getFactoryDescription(std::vector<std::string>& description) const override { description = {"@origin toy"}; }
  void getCallableConfigurations(Variant& out) const override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A raw Variant set by the test goes out in place of the configurations, whatever its type.
    // With neither raw nor configs, out is left untouched.
    if (m_rawConfigurations) {
      out = *m_rawConfigurations;
      return;
    }
    if (!m_configs.empty()) writeConfigurations(out, m_configs);
  }

  void setScript(const std::string& name, Script script) { m_scripts[name] = std::move(script); }
  void setConfigs(std::vector<Config> configs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_configs = std::move(configs);
  }
  void setRaw(Variant raw) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rawConfigurations = std::make_unique<Variant>(std::move(raw));
  }
  std::shared_ptr<Callable> created(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // If several callables share a name, the one created first is returned.
    for (auto& c : m_created)
      if (c->name() == name) return c;
    return nullptr;
  }
  std::atomic<bool> m_refuse{false};
  int m_refusedArguments = 0;

 private:
  Log& m_log;
  std::vector<Config> m_configs;
  std::map<std::string, Script> m_scripts;
  std::unique_ptr<Variant> m_rawConfigurations;
  std::vector<std::shared_ptr<Callable>> m_created;
  mutable std::mutex m_mutex;
};

}  // namespace toy
