/*
 * Holds a current state and a map of transitions, in which a state and an event lead to a target
 * state. StateMachine builds on this with four states as its own members, and callers reach them
 * by StateIDType through IStateMachine. Each state carries two callback lists: exit callbacks
 * return a bool, entry callbacks return nothing. The profiles do not go through the automaton in
 * the cycle; they take the pointer from getStateMachineStatus and read it with
 * readStateMachineStatus. Map and status pointer hold addresses, so a machine has to stay where it
 * was constructed.
 */
#pragma once
// The component state machine: "Booting", "Configuration", "Running",
// "Error", on a small automaton framework (states, events, a transition map,
// guarded switches with callbacks and a DOT dump).

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "comm/axisprofile/axisprofile_types.h"

namespace comm::axisprofile {

struct StateIDType {
  // The default 0 is also the number of STATE_ERROR, so a default-constructed identifier compares
  // equal to the error state and not to "no state".
  uint32_t id = 0;
  friend bool operator==(const StateIDType& a, const StateIDType& b) { return a.id == b.id; }
};

// These numbers must not be cast to StateMachineState. Configuration is 3 here and 1 in the status
// word, and a cast of STATE_BOOTING (1) would read as SM_CONFIGURATION.
inline constexpr StateIDType STATE_ERROR{0};
[[gnu::visibility("hidden")]] inline constexpr StateIDType STATE_BOOTING{1};
[[gnu::visibility("hidden")]] inline constexpr StateIDType STATE_RUNNING{2};
[[gnu::visibility("hidden")]] inline constexpr StateIDType STATE_CONFIGURATION{3};

// The status word the profiles read; numbered unlike StateIDType.
enum StateMachineState : int32_t { SM_ERROR = -1, SM_BOOTING = 0, SM_CONFIGURATION = 1, SM_RUNNING = 2 };

// The profiles hold the status word by a plain pointer; the word itself is
// the state machine's atomic, so every read goes through an atomic load.
inline StateMachineState readStateMachineStatus(const StateMachineState* status) {
  // The cast works on the enum's fixed int32_t representation. The acquire load pairs with a
  // releasing store of the word, so a reader that sees a new status also sees what was written
  // before it. Reading the pointer directly would lose both guarantees.
  return static_cast<StateMachineState>(__atomic_load_n(reinterpret_cast<const int32_t*>(status), __ATOMIC_ACQUIRE));
}

// Room for 39 characters and the terminating zero.
inline constexpr size_t STATE_NAME_SIZE = 40;

template <typename S>
class AutomationBase;
template <typename S, typename Id>
class AutomationBaseEv;
class StateMachine;

// The automaton reads the names, events, identifiers and callbacks of its
// states and events; nobody else does.
#define APR_AUTOMATON_FRIENDS                \
  template <typename>                        \
  friend class AutomationBase;               \
  template <typename, typename>              \
  friend class AutomationBaseEv;             \
  friend class StateMachine;

template <typename S>
class StateEvent {
 public:
  explicit StateEvent(const char* name);
  virtual ~StateEvent() = default;

 private:
  APR_AUTOMATON_FRIENDS
  [[gnu::visibility("hidden")]] const char* getName() const { return m_name; }

  char m_name[STATE_NAME_SIZE];
};

template <typename S>
class StateBase {
 public:
  StateBase(AutomationBase<S>* owner, const char* name);
  virtual ~StateBase() = default;

 protected:
  APR_AUTOMATON_FRIENDS
  [[gnu::visibility("hidden")]] const char* getName() const { return m_name; }
  [[gnu::visibility("hidden")]] const std::vector<StateEvent<S>*>& getEvents() const { return m_events; }
  [[gnu::visibility("hidden")]] void addEvent(StateEvent<S>* event) { m_events.push_back(event); }

  AutomationBase<S>* m_owner;
  char m_name[STATE_NAME_SIZE];
  // Plain pointers: the vector does not delete the events, and an event must live as long as a
  // state lists it.
  std::vector<StateEvent<S>*> m_events;
};

template <typename S, typename Id>
class StateBaseEv : public StateBase<S> {
 public:
  using ExitCallback = std::function<bool(Id, Id)>;
  using EntryCallback = std::function<void(Id, Id)>;

  StateBaseEv(AutomationBase<S>* owner, const char* name, Id id, bool forcing)
      : StateBase<S>(owner, name), m_id(id), m_forcing(forcing) {}

 protected:
  APR_AUTOMATON_FRIENDS
  Id getId() const { return m_id; }
  const Id& getIdRef() const { return m_id; }
  bool isForcing() const { return m_forcing; }
  std::vector<ExitCallback>& exitCallbacks() { return m_exit; }
  std::vector<EntryCallback>& entryCallbacks() { return m_entry; }

 private:
  Id m_id;
  std::vector<ExitCallback> m_exit;
  std::vector<EntryCallback> m_entry;
  bool m_forcing;
};

class StateBaseGlobal : public StateBaseEv<StateBaseGlobal, StateIDType> {
 public:
  using StateBaseEv::StateBaseEv;
};

template <typename S>
class AutomationBase {
 public:
  using EventMap = std::map<const StateEvent<S>*, S*>;
  using TransitionMap = std::map<const S*, EventMap>;

  virtual ~AutomationBase() = default;
  // Events are recognised by address, since the map is keyed by pointer. A second event object
  // with the same name is a different event.
  virtual void castEvent(const StateEvent<S>* event);
  virtual bool getDot(char* buffer, unsigned size);
  virtual bool isComplete(char* buffer, unsigned size);
  // Creates the inner map for a new source state on first use. Adding the same state and event
  // again replaces the earlier target, so a pair has at most one target.
  virtual void addEdge(S* from, const StateEvent<S>* event, S* to) { m_transitions[from][event] = to; }

 protected:
  // The current state; written by a switch, read by any thread.
  std::atomic<S*> m_current{nullptr};
  TransitionMap m_transitions;
};

template <typename S, typename Id>
class AutomationBaseEv : public AutomationBase<S> {
 public:
  virtual AxisProfileResult reqSwitchToState(Id id);
  virtual const Id& getState() const;
  virtual AxisProfileResult requestSwitchToState(const S* target);
  virtual bool castEventEv(const StateEvent<S>* event, Id target, bool force);

 protected:
  [[gnu::visibility("hidden")]] S* findState(Id id) const;

  std::atomic<uint8_t> m_switching{0};
  std::atomic<const S*> m_pending{nullptr};
};

class IStateMachine {
 public:
  using ExitCallback = std::function<bool(StateIDType, StateIDType)>;
  using EntryCallback = std::function<void(StateIDType, StateIDType)>;

  virtual ~IStateMachine() = default;
  virtual const StateIDType& getState() const = 0;
  virtual AxisProfileResult requestSwitchToState(StateIDType id) = 0;
  // The two overloads differ only in the callback's return type. A lambda returning bool converts
  // to both function types and makes the call ambiguous, so it has to be wrapped in ExitCallback
  // explicitly; a lambda returning nothing fits only EntryCallback.
  virtual bool addCallback(StateIDType id, ExitCallback fn) = 0;
  virtual bool addCallback(StateIDType id, EntryCallback fn) = 0;
  virtual const std::vector<std::string>& getStateNames() const = 0;
  virtual const char* getStateName(StateIDType id) const = 0;
  virtual bool getStateID(const char* name, StateIDType& id) const = 0;
  // The status word; an atomic so the cyclic readers see whole values.
  virtual const StateMachineState* getStateMachineStatus() const = 0;
};

class StateMachine : public AutomationBaseEv<StateBaseGlobal, StateIDType>, public IStateMachine {
 public:
  StateMachine();
  ~StateMachine() override;
  // A copy would carry pointers to the states and the status word of the source object, so copying
  // is ruled out.
  StateMachine(const StateMachine&) = delete;
  StateMachine& operator=(const StateMachine&) = delete;

  using AutomationBaseEv::requestSwitchToState;
  // Declaring this overload would hide the inherited one that takes a state pointer; the using
  // declaration above keeps both callable.
  AxisProfileResult requestSwitchToState(StateIDType id) override;
  bool addCallback(StateIDType id, ExitCallback fn) override;
  bool addCallback(StateIDType id, EntryCallback fn) override;
  const std::vector<std::string>& getStateNames() const override { return m_stateNames; }
  const char* getStateName(StateIDType id) const override;
  bool getStateID(const char* name, StateIDType& id) const override;
  const StateMachineState* getStateMachineStatus() const override { return m_statusPtr; }
  // Both bases declare getState, and this one override serves both. The qualified call is needed,
  // as an unqualified one would call this method again without end.
  const StateIDType& getState() const override { return AutomationBaseEv::getState(); }

 private:
  // Takes two states and no event, and hides the inherited three-argument addEdge inside this
  // class; that one needs a qualified call or a base reference.
  void addEdge(StateBaseGlobal& from, StateBaseGlobal& to);

  StateBaseGlobal m_error;
  StateBaseGlobal m_booting;
  StateBaseGlobal m_running;
  StateBaseGlobal m_configuration;
  std::vector<StateEvent<StateBaseGlobal>*> m_events;
  std::vector<std::string> m_stateNames;
  // Read by the profiles in the cycle: stored and read with atomic accesses
  // (readStateMachineStatus).
  StateMachineState m_status = SM_BOOTING;
  // Points into this same object, so what getStateMachineStatus returns is valid only during the
  // machine's lifetime.
  StateMachineState* m_statusPtr = &m_status;
};

#undef APR_AUTOMATON_FRIENDS

}  // namespace comm::axisprofile
