/*
 * Publishes three signal functions in the function tables of two interface structures and takes
 * them out again at termination. The tables are kept as raw pointers, so both structures must stay
 * alive until terminate() has cleared the slots. The Signals instance is stored before the slots
 * are filled and dropped after they are emptied. Each entry point takes its own shared reference
 * for the length of the call and answers SOMO_NOT_INITIALISED when there is none.
 */
#include "motion/somo/mov_signals_sys.h"

#include "motion/somo/debug_trace.h"
#include "motion/somo/signal_nodes.h"

namespace motion::somo {

std::atomic<std::shared_ptr<Signals>> MotionSomoSys::g_signals;
std::atomic<MotionSysIfT*> MotionSomoSys::g_motionSysIf{nullptr};
std::atomic<MotionSysIf2T*> MotionSomoSys::g_motionSysIf2{nullptr};
std::unique_ptr<ProviderMgr> MotionSomoSys::g_providerMgr;

namespace {

using SetFn = MotionResult (*)(void*, std::uint32_t);
using GetFn = MotionResult (*)(void*, std::uint32_t, bool&);

// The slot is a plain pointer in a table others read, so the write goes through atomic_ref;
// release order lets a reader that acquires the slot also see the g_signals stored before it.
void store(void*& slot, void* fn) { std::atomic_ref<void*>(slot).store(fn, std::memory_order_release); }

void** group4(MotionSysIf2T& sys2) { return static_cast<void**>(sys2.head[SYS_IF2_SIGNAL_GROUP]); }

// With fill false the same slots receive null. Either table may be null, as in a repeated
// terminate(), whose exchanges find nothing left to clear.
void writeSlots(MotionSysIfT* sys, MotionSysIf2T* sys2, bool fill) {
  void* reset = fill ? reinterpret_cast<void*>(static_cast<SetFn>(&MotionSomoSys::resetSignal)) : nullptr;
  void* set = fill ? reinterpret_cast<void*>(static_cast<SetFn>(&MotionSomoSys::setSignal)) : nullptr;
  void* get = fill ? reinterpret_cast<void*>(static_cast<GetFn>(&MotionSomoSys::getSignal)) : nullptr;
  if (sys != nullptr) {
    store(sys->words[SYS_IF_RESET_SIGNAL], reset);
    store(sys->words[SYS_IF_SET_SIGNAL], set);
    store(sys->words[SYS_IF_GET_SIGNAL], get);
  }
  if (sys2 != nullptr) {
    if (void** g = group4(*sys2)) {
      store(g[0], reset);
      store(g[1], set);
      store(g[2], get);
    }
  }
}
}  // namespace

bool MotionSomoSys::initialize(MotionSysIfT& sys, MotionSysIf2T& sys2, comm::datalayer::IDataLayerFactory& factory) {
  auto signals = std::make_shared<Signals>(factory);
  g_signals.store(signals);  // the previous instance goes with its last caller
  g_motionSysIf.store(&sys);
  g_motionSysIf2.store(&sys2);
  writeSlots(&sys, &sys2, true);
  auto mgr = std::make_unique<ProviderMgr>(sys, factory);
  // Stays valid after the swap, which moves only the ownership into g_providerMgr.
  ProviderMgr* running = mgr.get();
  std::swap(g_providerMgr, mgr);
  // The previous manager goes before the new one offers its nodes.
  mgr.reset();
  if (!running->run()) {
    terminate();
    return false;
  }
  return true;
}

void MotionSomoSys::terminate() {
  std::unique_ptr<ProviderMgr> mgr = std::move(g_providerMgr);
  mgr.reset();
  writeSlots(g_motionSysIf.exchange(nullptr), g_motionSysIf2.exchange(nullptr), false);
  g_signals.store(nullptr);
}

namespace {
// The returned copy keeps the instance alive for the caller even if terminate() clears the global
// meanwhile.
std::shared_ptr<Signals> current(const std::atomic<std::shared_ptr<Signals>>& signals) {
  std::shared_ptr<Signals> s = signals.load();
  if (!s) SOMO_TRACE_ERR("%s", "g_signals is null! MotionSomoSys not initialized?");
  return s;
}
}  // namespace

MotionResult MotionSomoSys::setSignal(void*, std::uint32_t id) {
  auto s = current(g_signals);
  return s ? s->set(id) : SOMO_NOT_INITIALISED;
}

MotionResult MotionSomoSys::resetSignal(void*, std::uint32_t id) {
  auto s = current(g_signals);
  return s ? s->reset(id) : SOMO_NOT_INITIALISED;
}

MotionResult MotionSomoSys::getSignal(void*, std::uint32_t id, bool& isSet) {
  auto s = current(g_signals);
  return s ? s->get(id, isSet) : SOMO_NOT_INITIALISED;
}

}  // namespace motion::somo
