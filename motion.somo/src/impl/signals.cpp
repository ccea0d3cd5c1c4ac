/*
 * Sets, resets and reads signals from the system-function side, where a signal counts as set while
 * its two counters differ. The constructor opens the two data-layer memories, and set, reset and
 * get then run between beginAccess and endAccess. A successful beginAccess returns with m_mutex
 * locked and both memories in access, so it has to be paired with one endAccess. The mutex covers
 * callers of this object; agreement with the command side comes from the compare-and-swap in
 * SignalWords.
 */
#include "motion/somo/signals.h"

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/memory_itf.h"
#include "motion/somo/debug_trace.h"
#include "motion/somo/rt_signals.h"
#include "signal_words.h"

namespace motion::somo {

namespace dl = comm::datalayer;

// A failed open does not throw: the pointer stays empty and beginAccess later answers SOMO_FAILED.
// The destructor closes through the same factory, so the factory must outlive this object.
Signals::Signals(dl::IDataLayerFactory& factory) : m_factory(factory) {
  std::shared_ptr<dl::IMemoryUser> out;
  std::shared_ptr<dl::IMemoryUser> in;
  dl::DlResult r = factory.openMemory(out, rtDataNodeUri + "signals_out");
  if (static_cast<int32_t>(r) >= 0) {
    m_out = out;
    r = factory.openMemory(in, rtDataNodeUri + "signals_in");
    if (static_cast<int32_t>(r) >= 0) m_in = in;
  }
  if (!m_out || !m_in) SOMO_TRACE_ERR("Failed to open memory to real-time signals");
}

Signals::~Signals() {
  if (m_out) {
    const dl::DlResult r = m_factory.closeMemory(m_out);
    if (static_cast<int32_t>(r) < 0) SOMO_TRACE_ERR("Failed to close  %ssignals_out: Error(%s)", rtDataNodeUri.c_str(), r.toString());
  }
  if (m_in) {
    const dl::DlResult r = m_factory.closeMemory(m_in);
    if (static_cast<int32_t>(r) < 0) SOMO_TRACE_ERR("Failed to close  %ssignals_in: Error(%s)", rtDataNodeUri.c_str(), r.toString());
  }
  m_out.reset();
  m_in.reset();
}

MotionResult Signals::beginAccess(std::uint8_t*& inData, std::uint8_t*& outData, std::uint32_t id) {
  if (!m_out || !m_in) {
    SOMO_TRACE_ERR("%s", "Failed to open rt-dataLayer memory during construction");
    return SOMO_FAILED;
  }
  // The id later indexes the counter words and the mapped bytes without another range check, so it
  // is tested here, before the lock.
  if (!rt_data::RtSignals::getInstance().isValidId(id)) {
    SOMO_TRACE_ERR("wrong id %d", static_cast<int>(id));
    return SOMO_INVALID;
  }
  m_mutex.lock();
  const char* failing = nullptr;
  dl::DlResult r = m_out->beginAccess(outData, 0);
  if (static_cast<int32_t>(r) < 0) {
    m_out->endAccess();
    failing = "signals_out";
  } else {
    r = m_in->beginAccess(inData, 0);
    if (static_cast<int32_t>(r) < 0) {
      m_in->endAccess();
      m_out->endAccess();
      failing = "signals_in";
    }
  }
  if (failing != nullptr) {
    SOMO_TRACE_ERR("Failed to access %s%s: Error(%s)", rtDataNodeUri.c_str(), failing, r.toString());
    m_mutex.unlock();
    return SOMO_FAILED;
  }
  return SOMO_OK;
}

// Both releases run before either result is judged, so a failure of the first cannot leave the
// second memory in access or the mutex locked.
MotionResult Signals::endAccess() {
  const dl::DlResult a = m_in->endAccess();
  const dl::DlResult b = m_out->endAccess();
  m_mutex.unlock();
  return static_cast<int32_t>(a) >= 0 && static_cast<int32_t>(b) >= 0 ? SOMO_OK : SOMO_FAILED;
}

// The counter words are the store; the memories mirror them for the data
// layer. Every call holds both memories in access around the word, so a
// memory that cannot be accessed is answered as a failure; this side writes
// only its own byte of "signals_out".
MotionResult Signals::changeOut(std::uint32_t id, bool set) {
  std::uint8_t* in = nullptr;
  std::uint8_t* out = nullptr;
  const MotionResult r = beginAccess(in, out, id);
  if (r != SOMO_OK) return r;  // nothing changed
  SignalWords& words = SignalWords::get();
  bool bothSides = false;
  // With in 5 and out 5, set makes out 6. With in 6 and out 5, out + 1 would equal in and clear
  // the signal, so out becomes 7 and bothSides is true. Reset copies in to out.
  const std::uint16_t w = set ? words.setOut(id, bothSides) : words.resetOut(id);
  if (bothSides) {
    SOMO_TRACE_WARN("Signal(%d) might be set by both the system function SetSignal as well as the command SetSignal",
                    static_cast<int>(id));
  }
  out[id] = SignalWords::out(w);
  endAccess();
  return SOMO_OK;
}

MotionResult Signals::set(std::uint32_t id) { return changeOut(id, true); }

MotionResult Signals::reset(std::uint32_t id) { return changeOut(id, false); }

MotionResult Signals::get(std::uint32_t id, bool& isSet) {
  std::uint8_t* in = nullptr;
  std::uint8_t* out = nullptr;
  const MotionResult r = beginAccess(in, out, id);
  if (r != SOMO_OK) return r;
  // One load yields both counters from the same moment. isSet is left untouched when the access
  // fails.
  const std::uint16_t w = SignalWords::get().load(id);
  isSet = SignalWords::in(w) != SignalWords::out(w);
  endAccess();
  return SOMO_OK;
}

}  // namespace motion::somo
