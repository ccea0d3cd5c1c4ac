/*
 * Hands motion callables to the scheduler and describes how they are to be scheduled. Each factory
 * builds its callables once in its constructor, and createCallable() returns a shared pointer to
 * that same object rather than a new one. Static counters limit how many hand-outs are open:
 * createCallable() takes one and destroyCallable() gives it back. Separately,
 * getCallableConfigurations() serialises task, priority, sync points and arguments into a
 * flatbuffer.
 */
#include "motion/core/scheduler/motion_callable_factory.h"

#include <cstring>

#include <flatbuffers/flatbuffers.h>

#include "motion/core/debug_trace.h"
#include "sched_tables_generated.h"

namespace motion::core {

namespace cs = ::common::scheduler;
namespace fbs = ::common::scheduler::fbs;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

const std::vector<std::string> MOTION_CALLABLE_DESCRIPTION = {
    "@author Velorkelvane",
    "@origin Motion",
    "@component Motion execution",
    "@description Implements the execution (determine state + value generation) for Ordix MOTION.",
    "@note These are automatically generated callables. Please do not modify. May be created only once.",
};

const std::vector<std::string> MOTION_HIGH_PRIO_PREP_CALLABLE_DESCRIPTION = {
    "@author Velorkelvane",
    "@origin Motion",
    "@component Motion preparation",
    "@description Implements the high priority motion preparation for non-buffered kinematics commands.",
    "@note This is an automatically generated callable. Please do not modify. May be created only once.",
};

// The counters belong to the classes, not to a factory object, so a second factory in the process
// shares the same limit.
std::atomic<uint8_t> MotionCallableFactory::s_determineStateCallableCount{0};
std::atomic<uint8_t> MotionCallableFactory::s_valueGenerationCallableCount{0};
std::atomic<uint16_t> MotionPrepCallableFactory::s_motionPrepCallableCount{0};

namespace {

constexpr const char* MOTION_TASK = "OrdixAutomation";
constexpr const char* MOTION_PREP_TASK = "motionHighPrep";
// Shared by both factories' tasks, so changing it alters the trigger of the execution and the
// preparation task alike.
constexpr const char* TASK_TRIGGER = "cyclic/ms/2";
constexpr uint8_t MOTION_CALLABLE_KIND = 0;
constexpr uint8_t MOTION_PREP_CALLABLE_KIND = 2;

// Counts one hand-out unless the maximum is reached.
template <typename T>
bool takeOne(std::atomic<T>& count, T maximum) {
  // A failed exchange reloads current, so the limit is checked again before each retry. With a
  // maximum of 1 and two threads that both read 0, one stores 1; the other fails, reads 1 and
  // returns false.
  T current = count.load();
  do {
    if (current >= maximum) {
      return false;
    }
  } while (!count.compare_exchange_weak(current, static_cast<T>(current + 1)));
  return true;
}

// Counterpart of takeOne(). It stops at zero and returns false, since an unsigned 8-bit count
// would otherwise wrap from 0 to 255 and make takeOne() refuse every later request.
template <typename T>
bool giveBack(std::atomic<T>& count) {
  T current = count.load();
  do {
    if (current == 0) {
      return false;
    }
  } while (!count.compare_exchange_weak(current, static_cast<T>(current - 1)));
  return true;
}

// All strings are written first and only their offsets go into the vector, as flatbuffers cannot
// create a string while a vector is under construction. An empty list still yields a vector, of
// length zero.
flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>> strings(
    flatbuffers::FlatBufferBuilder& builder, const std::vector<const char*>& texts) {
  std::vector<flatbuffers::Offset<flatbuffers::String>> offsets;
  offsets.reserve(texts.size());
  for (const char* text : texts) {
    offsets.push_back(builder.CreateString(text));
  }
  return builder.CreateVector(offsets);
}

// Holds plain pointers, so the texts must outlive the call to writeConfigurations(), which copies
// them into the buffer.
struct ConfigEntry {
  const char* name;
  std::vector<const char*> arguments;  // empty: no field
  // Sync points the callable comes after; the list below holds those it comes before. A point
  // named in one entry's before list and another's after list puts the two in order.
  std::vector<const char*> after;
  std::vector<const char*> before;
  uint8_t kind;
};

// Builds one buffer with a configuration per entry, all for the same task. Children are created
// before their parents throughout, because a flatbuffer table can only refer to objects that are
// already finished.
void writeConfigurations(Variant& variant, const std::vector<ConfigEntry>& entries, const char* task,
                         const char* priority) {
  flatbuffers::FlatBufferBuilder builder(1024);
  // Field 3 is written even where it holds its default.
  builder.ForceDefaults(true);
  // Written once; every configuration below stores the same offset, so the entries share a single
  // task table.
  const auto taskTable =
      fbs::CreateTaskDescriptorDirect(builder, task, priority, TASK_TRIGGER);
  std::vector<flatbuffers::Offset<fbs::CallableConfiguration>> configs;
  for (const auto& entry : entries) {
    const auto name = builder.CreateString(entry.name);
    const auto syncPoints = fbs::CreateSyncPoints(builder, strings(builder, entry.after), strings(builder, entry.before));
    // A null offset makes the builder omit the field, even with defaults forced, because that
    // setting affects scalars only. Calling strings() on an empty list would store an empty vector
    // instead.
    const auto arguments =
        entry.arguments.empty() ? flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>>()
                                : strings(builder, entry.arguments);
    configs.push_back(fbs::CreateCallableConfiguration(builder, name, syncPoints, arguments, entry.kind, taskTable));
  }
  builder.Finish(fbs::CreateCallableConfigurations(builder, builder.CreateVector(configs)));
  variant.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
}

}  // namespace

// ---- MotionCallableFactory ----

MotionCallableFactory::MotionCallableFactory()
    : m_determineState(std::make_shared<DetermineStateCallable>()),
      m_valueGeneration(std::make_shared<ValueGenerationCallable>()) {}

MotionCallableFactory::~MotionCallableFactory() = default;

// Only the determine-state callable is asked to stop a thread; value generation is not touched.
void MotionCallableFactory::stopWorkers() { m_determineState->stopThread(); }

// Only the first string selects the callable; further ones are ignored. The name is matched before
// a count is taken, so a wrong argument uses up no hand-out. Every refusal returns null.
std::shared_ptr<cs::ICallable> MotionCallableFactory::createCallable(const Variant& arguments) {
  MOV_TRACE_MSG("create motion execution callables called");
  if (arguments.getType() != VariantType::ARRAY_STRING) {
    MOV_TRACE_MSG("create callable with wrong parameter type!");
    return nullptr;
  }
  const char* const* table = arguments.getStringTable();
  // Must come before table[0] is read, since an empty array has no first element.
  if (arguments.getCount() == 0 || table == nullptr) {
    MOV_TRACE_MSG("create callable with empty string!");
    return nullptr;
  }
  const char* first = table[0];
  if (first != nullptr && std::strcmp(first, motion::common::DETERMINE_STATE_CALLABLE_NAME) == 0) {
    if (!takeOne(s_determineStateCallableCount, m_maxCallables)) {
      MOV_TRACE_ERR("motion %s callable already created", motion::common::DETERMINE_STATE_CALLABLE_NAME);
      return nullptr;
    }
    MOV_TRACE_MSG("create motion %s callable called", motion::common::DETERMINE_STATE_CALLABLE_NAME);
    // The same object is returned after a destroy and a new create, and nothing here resets it, so
    // it keeps the state it was left in.
    return m_determineState;
  }
  if (first != nullptr && std::strcmp(first, motion::common::VALUE_GENERATTION_CALLABLE_NAME) == 0) {
    if (!takeOne(s_valueGenerationCallableCount, m_maxCallables)) {
      MOV_TRACE_ERR("motion %s callable already created", motion::common::VALUE_GENERATTION_CALLABLE_NAME);
      return nullptr;
    }
    MOV_TRACE_MSG("create motion %s callable called", motion::common::VALUE_GENERATTION_CALLABLE_NAME);
    return m_valueGeneration;
  }
  MOV_TRACE_MSG("invalid argument.");
  return nullptr;
}

// Recognises a callable by its address, so one from another factory object is refused although the
// counters are shared. Nothing is freed, as the factory keeps its own reference. Giving back at a
// count of zero still returns SCHED_S_OK and only skips the trace.
cs::SchedStatus MotionCallableFactory::destroyCallable(const std::shared_ptr<cs::ICallable>& callable) {
  MOV_TRACE_MSG("destroy motion execution callables called");
  if (callable != nullptr && callable.get() == m_determineState.get()) {
    if (giveBack(s_determineStateCallableCount)) {
      MOV_TRACE_MSG("destroy motion execution %s callable called", motion::common::DETERMINE_STATE_CALLABLE_NAME);
    }
    return cs::SCHED_S_OK;
  }
  if (callable != nullptr && callable.get() == m_valueGeneration.get()) {
    if (giveBack(s_valueGenerationCallableCount)) {
      MOV_TRACE_MSG("destroy motion execution %s callable called", motion::common::VALUE_GENERATTION_CALLABLE_NAME);
    }
    return cs::SCHED_S_OK;
  }
  MOV_TRACE_ERR("Tried to destroy a not specified motion execution callable!");
  return cs::SCHED_E_INVALID_ARGUMENTS;
}

// Appends to the caller's list without clearing it. These are the names createCallable() compares
// with, so both must change together.
cs::SchedStatus MotionCallableFactory::getCallableArguments(std::vector<std::string>& arguments) {
  arguments.emplace_back(motion::common::DETERMINE_STATE_CALLABLE_NAME);
  arguments.emplace_back(motion::common::VALUE_GENERATTION_CALLABLE_NAME);
  return cs::SCHED_S_OK;
}

void MotionCallableFactory::getFactoryDescription(std::vector<std::string>& description) const {
  description = MOTION_CALLABLE_DESCRIPTION;
}

// The point "motion-determine-state-exit" stands in the first entry's before list and in the
// second's after list, which places value generation behind determine-state. Renaming it in one
// list only would break that link.
void MotionCallableFactory::getCallableConfigurations(Variant& configurations) const {
  writeConfigurations(
      configurations,
      {
          {motion::common::DETERMINE_STATE_CALLABLE_NAME,
           {motion::common::DETERMINE_STATE_CALLABLE_NAME},
           {"motion-entry", "motion-determine-state-entry", "axisprofile-adaption-exit", "fieldbuses-exit"},
           {"motion-determine-state-exit"},
           MOTION_CALLABLE_KIND},
          {motion::common::VALUE_GENERATTION_CALLABLE_NAME,
           {motion::common::VALUE_GENERATTION_CALLABLE_NAME},
           {"motion-value-generation-entry", "axisprofile-adaption-exit", "motion-determine-state-exit"},
           {"motion-exit", "motion-value-generation-exit"},
           MOTION_CALLABLE_KIND},
      },
      MOTION_TASK, "high");
}

// An unknown name is answered with EXIT, so the caller cannot tell it from a callable that really
// is in that state.
SchedState MotionCallableFactory::getCallableState(const std::string& name) const {
  if (name == motion::common::DETERMINE_STATE_CALLABLE_NAME && m_determineState) {
    return m_determineState->getState();
  }
  if (name == motion::common::VALUE_GENERATTION_CALLABLE_NAME && m_valueGeneration) {
    return m_valueGeneration->getState();
  }
  return cs::SCHED_STATE_EXIT;
}

// ---- MotionPrepCallableFactory ----

MotionPrepCallableFactory::MotionPrepCallableFactory() : m_motionPrep(std::make_shared<MotionPrepCallable>()) {}

MotionPrepCallableFactory::~MotionPrepCallableFactory() = default;

// The arguments are not read, since there is just one callable to hand out; only the count can
// make this return null.
std::shared_ptr<cs::ICallable> MotionPrepCallableFactory::createCallable(const Variant&) {
  MOV_TRACE_MSG("create motion high priority preparation callable called");
  if (!takeOne(s_motionPrepCallableCount, m_maxCallables)) {
    MOV_TRACE_ERR("Tried to create more than %d motion high priority preparation callables!",
                  static_cast<int>(m_maxCallables));
    return nullptr;
  }
  return m_motionPrep;
}

cs::SchedStatus MotionPrepCallableFactory::destroyCallable(const std::shared_ptr<cs::ICallable>& callable) {
  MOV_TRACE_MSG("destroy motion high priority preparation callable called");
  if (callable == nullptr) {
    MOV_TRACE_ERR("Tried to destroy a not specified motion high priority preparation callable!");
    return cs::SCHED_E_INVALID_ARGUMENTS;
  }
  // The result is ignored, so a call with the count already at zero also reports SCHED_S_OK.
  giveBack(s_motionPrepCallableCount);
  return cs::SCHED_S_OK;
}

cs::SchedStatus MotionPrepCallableFactory::getCallableArguments(std::vector<std::string>& arguments) {
  arguments.emplace_back("");
  return cs::SCHED_S_OK;
}

void MotionPrepCallableFactory::getFactoryDescription(std::vector<std::string>& description) const {
  description = MOTION_HIGH_PRIO_PREP_CALLABLE_DESCRIPTION;
}

// The empty argument list makes writeConfigurations() leave that field out, unlike the execution
// callables, which pass their own name.
void MotionPrepCallableFactory::getCallableConfigurations(Variant& configurations) const {
  writeConfigurations(configurations,
                      {{motion::common::MOTION_HIGH_PRIO_PREP_CALLABLE_NAME,
                        {},
                        {"motion-high-prio-prep-entry"},
                        {"motion-high-prio-prep-exit"},
                        MOTION_PREP_CALLABLE_KIND}},
                      MOTION_PREP_TASK, "high+4");
}

// The name is ignored because the factory holds a single callable.
SchedState MotionPrepCallableFactory::getCallableState(const std::string&) const {
  return m_motionPrep ? m_motionPrep->getState() : cs::SCHED_STATE_EXIT;
}

}  // namespace motion::core
