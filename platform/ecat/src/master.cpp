/*
 * Drives an EtherCAT master cycle by cycle. The administration code runs the state machines and
 * monitoring by queueing requests in acyclic_. The send functions pack these and the configured
 * cyclic commands into frames and note each sent frame in pending_ under its datagram index.
 * Reception finds the entry by that index, updates the input image or runs the request's done
 * callback, and those callbacks move the state machines on. mu guards this shared state and is
 * released while event hooks and process data callbacks run. In a cycle the cyclic send comes
 * before the acyclic one, because it resets the byte count that the latter evaluates.
 */
#include "master.h"

#include <algorithm>
#include <atomic>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace ecm {

using ecat::rd16;
using ecat::wr16;

namespace {
// Number of sendAllAcyclicFrames calls after which an unanswered acyclic frame is lost: sent in
// call N, it is given up at the start of call N+4.
constexpr int kAcyclicAnswerCycles = 4;
// Held while the hook runs, so a trace hook must not call trace or setTraceHook itself.
std::mutex g_traceMutex;
pfECM_TraceHook g_traceHook = nullptr;
void* g_traceContext = nullptr;

// Maps a state to its bit in a cyclic command's state mask. Zero means the state is not supported
// here, which setState uses as its validity check.
uint32_t stateBit(eECM_State s) {
  switch (s) {
    case eECM_State_INIT: return kStInit;
    case eECM_State_PREOP: return kStPreop;
    case eECM_State_SAFEOP: return kStSafeop;
    case eECM_State_OP: return kStOp;
    default: return 0;
  }
}

// Gives the mask bit that init commands carry for one transition, with the states as 1, 2, 4 and
// 8. A pair not listed yields 0 and so selects no init command; 1 to 4 is such a pair, because
// climbing goes one state at a time.
uint32_t transitionBit(uint8_t from, uint8_t to) {
  if (from == 1 && to == 2) return kIP;
  if (from == 2 && to == 1) return kPI;
  if (from == 2 && to == 4) return kPS;
  if (from == 4 && to == 2) return kSP;
  if (from == 4 && to == 8) return kSO;
  if (from == 8 && to == 4) return kOS;
  if (from == 4 && to == 1) return kSI;
  if (from == 8 && to == 1) return kOI;
  if (from == 8 && to == 2) return kOP;
  return 0;
}
}  // namespace

// Waits for a trace call in progress, so once this returns the former hook and its context are no
// longer in use.
void setTraceHook(pfECM_TraceHook hook, void* context) {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  g_traceHook = hook;
  g_traceContext = context;
}

// The argument list is valid only during the hook call; a hook that wants to keep the text must
// format it before it returns.
void trace(eECM_TraceType type, const char* format, ...) {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  if (g_traceHook == nullptr) return;
  va_list args;
  va_start(args, format);
  g_traceHook(g_traceContext, type, format, args);
  va_end(args);
}

Master::Master(uint32_t number, std::unique_ptr<Transport> transport)
    : number_(number), transport_(std::move(transport)) {}

Master::~Master() = default;

bool Master::linkUp() { return transport_->linkUp(); }

// Builds the status word afresh from the link and the flags that the cycle functions maintain. It
// takes no lock itself.
uint32_t Master::status() {
  uint32_t s = 0;
  if (!linkUp()) s |= ECM_STATUS_LINK_DOWN;
  if (slaveMissing_) s |= ECM_STATUS_SLAVE_MISSING;
  if (wkcError_) s |= ECM_STATUS_WKC_ERROR;
  if (failed_) s |= ECM_STATUS_STATE_ERROR;
  if (!configured_) s |= ECM_STATUS_NOT_CONFIGURED;
  return s;
}

// Returns the index into cfg_.slaves, which is also the index into rt_, or -1 if nothing matches
// or no configuration is loaded.
int Master::findSlave(eECM_AddressType type, uint16_t address) const {
  if (!configured_) return -1;
  for (size_t i = 0; i < cfg_.slaves.size(); ++i) {
    // Position addresses count downwards from 0 in 16 bits: slave 0 has 0x0000, slave 1 has
    // 0xFFFF, slave 2 has 0xFFFE.
    if (type == eECM_AddressType_POSITION && static_cast<uint16_t>(0x10000 - i) == address) return static_cast<int>(i);
    if (type == eECM_AddressType_STATION && cfg_.slaves[i].station == address) return static_cast<int>(i);
  }
  return -1;
}

// Accepted only in INIT with no transition running, since a running step and the pending frames
// refer to the configuration that is replaced here.
uint32_t Master::configure(const uECM_MASTER_CONFIG_PARAMS* params, const char* path, uint32_t length) {
  if (params == nullptr) return ECM_E_NULL_POINTER;
  if (current_ != eECM_State_INIT || stepActive_) return ECM_E_STATE_REFUSED;
  // The path must have its terminating zero within the given length, so that it can be used as a C
  // string afterwards.
  if (path == nullptr || length == 0 || length > 4096 || std::memchr(path, 0, length) == nullptr) {
    return ECM_E_INVALID_PARAMETER;
  }
  // Loaded into a local object first: if the file is refused, the present configuration stays in
  // force untouched.
  EniConfig cfg;
  std::string error;
  if (!loadEni(path, cfg, error)) {
    trace(eECM_Trace_ERROR, "network information file refused: %s", error.c_str());
    return ECM_E_INVALID_CONFIG;
  }
  // A time-out of 0 means "not given" and keeps the value in use.
  if (params->rType03.rTimeouts.u32MasterStateChangeTimeoutMs != 0)
    stateTimeoutMs = params->rType03.rTimeouts.u32MasterStateChangeTimeoutMs;
  if (params->rType03.rTimeouts.u32MailboxCommandTimeoutMs != 0)
    mbxTimeoutMs = params->rType03.rTimeouts.u32MailboxCommandTimeoutMs;
  // Modes are 0 keep the old inputs, 1 take the data anyway, 2 set the inputs to zero; a larger
  // value falls back to 0. matchFrame applies them.
  wkcErrorMode = params->rType03.eWkcErrorMode <= 2 ? params->rType03.eWkcErrorMode : 0;
  // a new configuration replaces everything of the old one
  for (auto& s : rt_)
    for (auto& t : s.mailbox) finishTransfer(t, ECM_E_NOT_CONFIGURED);
  cfg_ = std::move(cfg);
  slaveStep_.reset();
  rt_.assign(cfg_.slaves.size(), SlaveRt{});
  // Pending cyclic frames hold pointers to commands of the former configuration, so none may
  // survive it.
  pending_.clear();
  acyclic_.clear();
  outImage_.assign(cfg_.outputSize, 0);
  inImage_.assign(cfg_.inputSize, 0);
  size_t cmds = 0;
  for (const auto& f : cfg_.frames) cmds += f.cmds.size();
  // One bit for each cyclic command, rounded up to bytes, plus one spare byte: 9 commands give (9
  // + 7) / 8 + 1 = 3 bytes.
  diagnosis.assign((cmds + 7) / 8 + 1, 0);
  std::vector<uint8_t> crc(4);
  ecat::wr32(crc.data(), cfg_.crc32);
  // The key is the object index shifted left by 8 with the subindex below it: 0x2002 and 2 give
  // 0x200202.
  masterOd[(0x2002u << 8) | 2] = crc;
  configured_ = true;
  failed_ = false;
  wkcError_ = false;
  slaveMissing_ = false;
  trace(eECM_Trace_MESSAGE, "configured %zu slaves, %zu cyclic frames", cfg_.slaves.size(), cfg_.frames.size());
  return ECM_S_OK;
}

// Only records the wish; runStateMachine carries it out over the following processAdministration
// calls. ECM_S_OK therefore does not mean that the state is reached.
uint32_t Master::setState(eECM_State state) {
  if (state == eECM_State_BOOTSTRAP) return ECM_E_STATE_REFUSED;
  if (stateBit(state) == 0) return ECM_E_INVALID_PARAMETER;
  if (!configured_ && state != eECM_State_INIT) return ECM_E_NOT_CONFIGURED;
  requested_ = state;
  // A failed transition blocks the state machine until this flag is cleared, so asking for the
  // same state again starts a new attempt.
  failed_ = false;
  return ECM_S_OK;
}

// ---- events --------------------------------------------------------------

uint32_t Master::addEventHook(pfECM_MasterEventHook hook, void* context, ECM_HANDLE* handle) {
  if (hook == nullptr || handle == nullptr) return ECM_E_NULL_POINTER;
  // At most 8 hooks can be registered at a time.
  if (hooks_.size() >= 8) return ECM_E_QUEUE_FULL;
  ECM_HANDLE h = nextHook_++;
  hooks_[h] = Hook{hook, context};
  *handle = h;
  return ECM_S_OK;
}

// Once this returns, the removed hook is not running on any other thread, so its context may be
// released. The wait gives up the lock meanwhile.
uint32_t Master::removeEventHook(std::unique_lock<std::mutex>& lock, ECM_HANDLE handle) {
  if (hooks_.erase(handle) == 0) return ECM_E_INVALID_HANDLE;
  awaitCallouts(lock);
  return ECM_S_OK;
}

// Called with the lock held, just before it is released for foreign code. The thread is entered
// once per call, as a hook that calls back into the stack can start a nested callout.
void Master::beginCallout() { callouts_.push_back(std::this_thread::get_id()); }

void Master::endCallout() {
  // Removes a single entry, so an outer callout of the same thread stays recorded.
  auto it = std::find(callouts_.begin(), callouts_.end(), std::this_thread::get_id());
  if (it != callouts_.end()) callouts_.erase(it);
  calloutDone_.notify_all();
}

// Waits until no other thread is inside a callout. Entries of the calling thread are ignored,
// otherwise a hook that removes itself would wait for its own end.
void Master::awaitCallouts(std::unique_lock<std::mutex>& lock) {
  const auto self = std::this_thread::get_id();
  calloutDone_.wait(lock, [&] {
    for (const auto& id : callouts_)
      if (id != self) return false;
    return true;
  });
}

// Copies the data, so callers may pass local arrays. Events collect here until fireEvents delivers
// them at the end of a cycle function; beyond 256 waiting events new ones are dropped with a
// warning.
void Master::queueEvent(eECM_MasterEventType type, const void* data, size_t size) {
  if (events_.size() >= 256) {
    trace(eECM_Trace_WARNING, "event queue full, event 0x%x dropped", static_cast<unsigned>(type));
    return;
  }
  Event e{type, {}};
  if (data) e.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  events_.push_back(std::move(e));
}

// Hooks run without the lock, so a hook may call into the stack.
void Master::fireEvents(std::unique_lock<std::mutex>& lock) {
  // Without a hook the events are discarded, so a hook added later does not receive old ones.
  if (events_.empty() || hooks_.empty()) {
    events_.clear();
    return;
  }
  // Events and hooks are taken as a snapshot, because both containers can change while the lock is
  // released. Events queued meanwhile wait for the next call.
  std::vector<Event> events;
  events.swap(events_);
  std::vector<Hook> hooks;
  for (auto& h : hooks_) hooks.push_back(h.second);
  beginCallout();
  lock.unlock();
  for (auto& e : events) {
    for (auto& h : hooks) {
      rECM_EVENT_CALLBACK_PARAMS p{};
      // Points into the local snapshot: a hook must copy the data if it needs it after returning.
      p.pvData = e.data.empty() ? nullptr : e.data.data();
      p.u32DataSize = static_cast<uint32_t>(e.data.size());
      h.hook(h.context, number_, e.type, &p);
    }
  }
  lock.lock();
  endCallout();
}

// ---- process data -----------------------------------------------------------

uint32_t Master::registerProvider(std::unique_lock<std::mutex>& lock, void* context,
                                  const rECM_PROCESS_DATA_MEMORY_PROVIDER_EX1* rec) {
  if (rec == nullptr) return ECM_E_NULL_POINTER;
  rECM_PROCESS_DATA_MEMORY_PROVIDER_EX1 zero{};
  // A null context together with an all-zero record means "unregister". This must be tested before
  // the callback check below, which would refuse such a record.
  if (context == nullptr && std::memcmp(rec, &zero, sizeof zero) == 0) {
    providerSet_ = false;
    providerContext_ = nullptr;
    provider_ = zero;
    awaitCallouts(lock);
    return ECM_S_OK;
  }
  if (rec->pfOutputReadRequest == nullptr || rec->pfOutputReadRelease == nullptr ||
      rec->pfInputWriteRequest == nullptr || rec->pfInputWriteRelease == nullptr) {
    return ECM_E_INVALID_PARAMETER;
  }
  provider_ = *rec;
  providerContext_ = context;
  providerSet_ = true;
  awaitCallouts(lock);  // the former callbacks are not called any more either
  return ECM_S_OK;
}

// Sets or clears the error bit of cyclic command n in the diagnosis image: n = 10 is byte 1, mask
// 0x04. The atomic access also keeps the other seven bits of the byte intact.
void Master::setWkcBit(size_t n, bool error) {
  if (n / 8 >= diagnosis.size()) return;
  // Readers of the image (its pointer is handed out) load its bytes
  // without the master's lock.
  std::atomic_ref<uint8_t> byte(diagnosis[n / 8]);
  const auto mask = static_cast<uint8_t>(1u << (n % 8));
  if (error) byte.fetch_or(mask, std::memory_order_relaxed);
  else byte.fetch_and(static_cast<uint8_t>(~mask), std::memory_order_relaxed);
}

// Books a frame that was not sent or not answered. The caller removes the entry from pending_.
void Master::frameLost(PendingFrame& f) {
  if (f.cyclic) {
    ++frameStats.u32CyclicFramesLost;
    for (size_t n : f.cmdNumbers) setWkcBit(n, true);
    // The flag limits the event to the first error; a cyclic frame with all counters right clears
    // it in matchFrame.
    if (!wkcError_) {
      wkcError_ = true;
      uint32_t data[2] = {static_cast<uint32_t>(f.frameIndex), 0};
      queueEvent(eECM_MasterEvent_WKC_ERROR, data, sizeof data);
    }
  } else {
    ++frameStats.u32AcyclicFramesLost;
    // A null datagram tells the callback that no answer came. Every request has to be finished
    // this way, since flags such as step_.waiting and monitorBusy_ are reset only in the
    // callbacks.
    for (auto& r : f.requests)
      if (r.done) r.done(nullptr);
  }
}

// Closes the previous cycle, fetches the outputs and sends one frame for each configured frame
// that has commands in the current state.
uint32_t Master::sendAllCyclicFrames(uint32_t* frames) {
  std::unique_lock<std::mutex> lock(mu);
  if (frames) *frames = 0;
  // cyclic frames of the last cycle that got no answer are lost
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->second.cyclic) {
      frameLost(it->second);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  txBytesThisCycle_ = 0;
  if (!configured_) {
    fireEvents(lock);
    return ECM_S_OK;
  }
  // If no cyclic command belongs to the current state, the cycle ends here and the provider is not
  // asked for outputs.
  uint32_t bit = stateBit(current_);
  bool any = false;
  for (const auto& f : cfg_.frames)
    for (const auto& c : f.cmds)
      if (c.states & bit) any = true;
  if (!any) {
    fireEvents(lock);
    return ECM_S_OK;
  }
  // outputs: read once per cycle through the provider, without the lock held
  if (providerSet_) {
    // The provider record is copied because registerProvider can replace it while the lock is
    // released.
    auto rec = provider_;
    void* ctx = providerContext_;
    std::vector<uint8_t> stage(outImage_.size());
    beginCallout();
    lock.unlock();
    uint8_t* p = nullptr;
    uint32_t r = rec.pfOutputReadRequest(ctx, 0, 0, &p);
    bool copied = false;
    if (ECM_SUCCEEDED(r)) {
      if (p != nullptr) {
        std::memcpy(stage.data(), p, std::min<size_t>(stage.size(), rec.u32OutputImageSize));
        copied = true;
      }
      // A successful request is paired with a release even if it delivered no pointer.
      rec.pfOutputReadRelease(ctx, 0, 0);
    }
    lock.lock();
    endCallout();
    // A configuration loaded while the lock was released can have changed the image size; the
    // staged outputs are then dropped.
    if (copied && stage.size() == outImage_.size()) {
      std::memcpy(outImage_.data(), stage.data(), std::min<size_t>(stage.size(), rec.u32OutputImageSize));
    }
  }
  uint8_t src[6];
  transport_->mac(src);
  size_t cmdNumber = 0;
  ecat::FrameBuilder fb;
  for (size_t fi = 0; fi < cfg_.frames.size(); ++fi) {
    const auto& f = cfg_.frames[fi];
    PendingFrame pf;
    pf.cyclic = true;
    pf.frameIndex = fi;
    uint8_t idx = frameIdx_++;
    fb.reset(cfg_.destination, src);
    for (const auto& c : f.cmds) {
      // Counted before the state check, so a command keeps its diagnosis bit in every state. If
      // command 0 is skipped, command 1 still uses bit 1.
      size_t n = cmdNumber++;
      if (!(c.states & bit)) continue;
      const uint8_t* data = nullptr;
      // Only logical commands that write take data from the output image; for the others the
      // builder gets a null pointer.
      if (ecat::isLogical(c.cmd) && ecat::writesData(c.cmd)) data = outImage_.data() + c.outputOffs;
      if (fb.add(c.cmd, idx, c.address, data, c.length) == nullptr) break;  // checked at load, cannot happen
      pf.cmds.push_back(&c);
      pf.cmdNumbers.push_back(n);
    }
    if (pf.cmds.empty()) continue;
    size_t size = fb.finish();
    // The index has 8 bits and repeats after 256 frames, so an old entry under the same number has
    // to go first.
    pending_.erase(idx);
    if (transport_->send(fb.bytes(), size)) {
      ++frameStats.u32CyclicFramesSent;
      txBytesThisCycle_ += static_cast<uint32_t>(size);
      pending_[idx] = std::move(pf);
      if (frames) ++*frames;
    } else {
      // A frame that could not be sent never enters pending_, so its loss is booked at once.
      frameLost(pf);
    }
  }
  fireEvents(lock);
  return ECM_S_OK;
}

// Gives up overdue acyclic frames, then sends queued requests in order and closes the byte
// statistics of the cycle.
uint32_t Master::sendAllAcyclicFrames(uint32_t* frames) {
  std::unique_lock<std::mutex> lock(mu);
  if (frames) *frames = 0;
  // an acyclic answer may come a little late (a loaded link, a slow segment); a
  // mailbox answer read from the slave exists only in that frame, so it gets
  // a few cycles before it counts as lost
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (!it->second.cyclic && ++it->second.age >= kAcyclicAnswerCycles) {
      frameLost(it->second);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  uint8_t src[6];
  transport_->mac(src);
  ecat::FrameBuilder fb;
  // At most 4 frames with up to 64 requests each go out per call, which bounds the acyclic load of
  // a cycle. The rest stays queued.
  for (int n = 0; n < 4 && !acyclic_.empty(); ++n) {
    uint8_t idx = frameIdx_++;
    fb.reset(cfg_.destination, src);
    PendingFrame pf;
    while (!acyclic_.empty() && pf.requests.size() < 64) {
      auto& r = acyclic_.front();
      // A null result means that the request no longer fits. It remains at the front of the queue
      // and opens the next frame.
      if (fb.add(r.cmd, idx, r.address, r.data.data(), static_cast<uint16_t>(r.data.size())) == nullptr) break;
      // The request moves along with its data, as matchFrame compares the answer with its command
      // and length.
      pf.requests.push_back(std::move(r));
      acyclic_.pop_front();
    }
    if (pf.requests.empty()) {  // larger than any frame: answer it as lost
      auto r = std::move(acyclic_.front());
      acyclic_.pop_front();
      if (r.done) r.done(nullptr);
      continue;
    }
    size_t size = fb.finish();
    pending_.erase(idx);
    if (transport_->send(fb.bytes(), size)) {
      ++frameStats.u32AcyclicFramesSent;
      txBytesThisCycle_ += static_cast<uint32_t>(size);
      pending_[idx] = std::move(pf);
      if (frames) ++*frames;
    } else {
      frameLost(pf);
    }
  }
  busLoad.u32TxBytesPerCycleAct = txBytesThisCycle_;
  // A minimum of 0 stands for "no value yet".
  if (busLoad.u32TxBytesPerCycleMin == 0 || txBytesThisCycle_ < busLoad.u32TxBytesPerCycleMin)
    busLoad.u32TxBytesPerCycleMin = txBytesThisCycle_;
  if (txBytesThisCycle_ > busLoad.u32TxBytesPerCycleMax) busLoad.u32TxBytesPerCycleMax = txBytesThisCycle_;
  fireEvents(lock);
  return ECM_S_OK;
}

// Assigns a received frame to its pending entry and evaluates it. False means that the frame is
// malformed or does not fit what was sent, and the caller counts it as rejected. Runs with the
// lock held, and so do the done callbacks it calls.
bool Master::matchFrame(uint8_t* frame, size_t size, std::vector<uint8_t>& stage, bool& touched) {
  std::vector<ecat::DatagramView> dg;
  if (ecat::parseFrame(frame, size, dg) != ecat::ParseResult::Ok || dg.empty()) return false;
  auto it = pending_.find(dg[0].idx);
  // An unknown index is an answer that came after its frame was given up. It is counted as late,
  // not as rejected.
  if (it == pending_.end()) {
    ++frameStats.u32LateFrames;
    return true;
  }
  PendingFrame& pf = it->second;
  size_t expected = pf.cyclic ? pf.cmds.size() : pf.requests.size();
  // The entry stays pending after a mismatch, so the proper answer can still arrive.
  if (dg.size() != expected) return false;
  for (size_t i = 0; i < dg.size(); ++i) {
    uint8_t cmd = pf.cyclic ? pf.cmds[i]->cmd : pf.requests[i].cmd;
    size_t len = pf.cyclic ? pf.cmds[i]->length : pf.requests[i].data.size();
    // Command, length and index must agree for every datagram before anything is evaluated. The
    // copies below rely on this length check.
    if (dg[i].cmd != cmd || dg[i].length != len || dg[i].idx != dg[0].idx) return false;
  }
  if (pf.cyclic) {
    ++frameStats.u32CyclicFramesReceived;
    bool wkcOk = true;
    for (size_t i = 0; i < dg.size(); ++i) {
      const auto& c = *pf.cmds[i];
      bool ok = dg[i].wkc == c.cnt;
      setWkcBit(pf.cmdNumbers[i], !ok);
      if (!ok) wkcOk = false;
      // The working counter is checked for every command, but only logical reads deliver input
      // data.
      if (!ecat::isLogical(c.cmd) || !ecat::readsData(c.cmd)) continue;
      // In mode 0 a wrong counter leads to neither branch, and the inputs keep their last values.
      if (ok || wkcErrorMode == 1) {
        std::memcpy(stage.data() + c.inputOffs, dg[i].data, c.length);
        touched = true;
      } else if (wkcErrorMode == 2) {
        std::memset(stage.data() + c.inputOffs, 0, c.length);
        touched = true;
      }
    }
    if (!wkcOk) {
      ++frameStats.u32WkcErrors;
      if (!wkcError_) {
        wkcError_ = true;
        uint32_t data[2] = {static_cast<uint32_t>(pf.frameIndex), 0};
        queueEvent(eECM_MasterEvent_WKC_ERROR, data, sizeof data);
      }
    } else {
      wkcError_ = false;
    }
  } else {
    ++frameStats.u32AcyclicFramesReceived;
    for (size_t i = 0; i < dg.size(); ++i)
      if (pf.requests[i].done) pf.requests[i].done(&dg[i]);
  }
  pending_.erase(it);
  return true;
}

// Takes in the frames the transport has received, then hands changed inputs to the provider.
uint32_t Master::processAllRxFrames(ECM_BOOL* allReceived) {
  std::unique_lock<std::mutex> lock(mu);
  // Starts from the present image, so areas whose command got no valid answer keep their values.
  std::vector<uint8_t> stage = inImage_;
  bool touched = false;
  transport_->receive([&](uint8_t* f, size_t n) {
    if (!matchFrame(f, n, stage, touched)) ++frameStats.u32RejectedFrames;
  });
  // What is still pending as cyclic after reception has not been answered; the next cyclic send
  // books it as lost.
  bool all = true;
  for (auto& p : pending_)
    if (p.second.cyclic) all = false;
  if (allReceived) *allReceived = all ? 1 : 0;
  if (touched) {
    // The image is updated before the lock is released. The provider is served from the local
    // copy, which no other thread can change.
    inImage_ = stage;
    if (providerSet_) {
      auto rec = provider_;
      void* ctx = providerContext_;
      beginCallout();
      lock.unlock();
      uint8_t* p = nullptr;
      uint32_t r = rec.pfInputWriteRequest(ctx, 0, 0, &p);
      if (ECM_SUCCEEDED(r)) {
        if (p != nullptr) std::memcpy(p, stage.data(), std::min<size_t>(stage.size(), rec.u32InputImageSize));
        rec.pfInputWriteRelease(ctx, 0, 0);
      }
      lock.lock();
      endCallout();
    }
  }
  fireEvents(lock);
  return ECM_S_OK;
}

// ---- administration: state machine, monitoring, mailboxes ------------------

void Master::buildStep(uint8_t from, uint8_t to) {
  // The master's transition sets every slave's state: requests of single
  // slaves end here.
  slaveStep_.reset();
  // Whoever waits for a single slave's state gets ECM_E_STATE_REFUSED and is woken by the
  // notification below.
  for (auto& r : rt_)
    if (r.target != 0) {
      r.target = 0;
      r.stateResult = ECM_E_STATE_REFUSED;
    }
  cv.notify_all();
  step_ = Step{};
  step_.from = from;
  step_.to = to;
  uint32_t t = transitionBit(from, to);
  // Order of the step: master commands marked beforeSlave, then the commands of the slaves in
  // configured order, then the remaining master commands.
  for (const auto& c : cfg_.masterInitCmds)
    if ((c.transitions & t) && c.beforeSlave) step_.cmds.push_back(c);
  for (const auto& s : cfg_.slaves)
    for (const auto& c : s.initCmds)
      if (c.transitions & t) step_.cmds.push_back(c);
  for (const auto& c : cfg_.masterInitCmds)
    if ((c.transitions & t) && !c.beforeSlave) step_.cmds.push_back(c);
  // One deadline covers the whole step: init commands, state request and polling.
  step_.deadline = Clock::now() + std::chrono::milliseconds(stateTimeoutMs);
  stepActive_ = true;
}

void Master::stateReached(uint8_t state) {
  // Taken before current_ is overwritten: the event carries the old and the new state.
  uint32_t data[2] = {static_cast<uint32_t>(current_), state};
  current_ = static_cast<eECM_State>(state);
  stepActive_ = false;
  trace(eECM_Trace_MESSAGE, "master %u: state %u reached", number_, state);
  queueEvent(eECM_MasterEvent_STATE_CHANGED, data, sizeof data);
  cv.notify_all();
}

// Ends the step and leaves current_ as it is. The event carries the requested and the current
// state: OP asked for and PREOP kept gives 8 and 2.
void Master::stepFailed(const char* why) {
  trace(eECM_Trace_ERROR, "master %u: transition %u to %u failed: %s", number_, step_.from, step_.to, why);
  stepActive_ = false;
  failed_ = true;
  uint32_t data[2] = {static_cast<uint32_t>(requested_), static_cast<uint32_t>(current_)};
  queueEvent(eECM_MasterEvent_STATE_CHANGED, data, sizeof data);
  // acknowledge the slaves' errors so that they report their state again
  for (size_t i = 0; i < cfg_.slaves.size(); ++i) {
    if (!(rt_[i].alStatus & 0x10)) continue;
    AcyclicRequest r;
    r.cmd = ecat::FPWR;
    r.address = cfg_.slaves[i].station | (0x0120u << 16);
    // Writes the reported state back with the acknowledge bit 0x10: an AL status of 0x14 gives
    // 0x14, that is state 4 with the error acknowledged.
    r.data = {static_cast<uint8_t>((rt_[i].alStatus & 0x0F) | 0x10), 0};
    acyclic_.push_back(std::move(r));
  }
  cv.notify_all();
}

// Advances the master's transition by at most one exchange per call. Requests queued here go out
// with the next acyclic send, and their callbacks prepare the following call.
void Master::runStateMachine() {
  if (!stepActive_) {
    if (failed_ || requested_ == current_) return;
    uint8_t cur = static_cast<uint8_t>(current_), req = static_cast<uint8_t>(requested_);
    uint8_t next;
    // Upwards one state at a time, downwards directly: from 1 to 8 takes the steps 2, 4 and 8,
    // while from 8 to 1 is a single step.
    if (req > cur) next = cur == 1 ? 2 : cur == 2 ? 4 : 8;
    else next = req;
    buildStep(cur, next);
  }
  // With an answer outstanding only the deadline is checked, so no request is queued twice.
  if (step_.waiting) {
    if (Clock::now() > step_.deadline) stepFailed("time-out");
    return;
  }
  if (Clock::now() > step_.deadline) return stepFailed("time-out");
  switch (step_.phase) {
    case Step::Phase::InitCmds: {
      if (step_.next >= step_.cmds.size()) {
        // Goes on with the next phase in the same call, as no answer has to be awaited in between.
        step_.phase = Step::Phase::AlControl;
        return runStateMachine();
      }
      const EniInitCmd& c = step_.cmds[step_.next];
      AcyclicRequest r;
      r.cmd = c.cmd;
      // The lower 16 bits hold the slave address, the upper 16 the register: station 0x03E9 and
      // register 0x0120 give 0x012003E9.
      r.address = c.adp | (static_cast<uint32_t>(c.ado) << 16);
      r.data = c.data;
      bool broadcast = c.cmd == ecat::BRD || c.cmd == ecat::BWR || c.cmd == ecat::BRW;
      r.done = [this, broadcast](const ecat::DatagramView* d) {
        step_.waiting = false;
        const EniInitCmd& cmd = step_.cmds[step_.next];
        // A command to a single slave needs a working counter above 0 to count as executed. For
        // broadcasts it is enough that the frame came back.
        bool ok = d != nullptr && (broadcast || d->wkc > 0);
        if (ok && cmd.validate) {
          for (size_t i = 0; i < cmd.validateData.size(); ++i) {
            // Only the bits in the mask are compared; without a mask the whole byte counts. Mask
            // 0x0F accepts 0x18 where 0x08 is expected.
            uint8_t m = cmd.validateMask.empty() ? 0xFF : cmd.validateMask[i];
            if ((d->data[i] & m) != (cmd.validateData[i] & m)) ok = false;
          }
        }
        if (ok) {
          // After a failure next stays put, so the following call sends the same command again.
          // With retries = 2 the third failure in a row ends the step.
          ++step_.next;
          step_.retries = 0;
        } else if (++step_.retries > cmd.retries) {
          stepFailed(("init command failed: " + cmd.comment).c_str());
        }
      };
      step_.waiting = true;
      acyclic_.push_back(std::move(r));
      return;
    }
    case Step::Phase::AlControl: {
      // Asks every slave for the new state. These writes have no callback; whether they worked
      // shows in the polling that follows.
      for (size_t i = 0; i < cfg_.slaves.size(); ++i) {
        AcyclicRequest r;
        r.cmd = ecat::FPWR;
        r.address = cfg_.slaves[i].station | (0x0120u << 16);
        r.data = {step_.to, 0};
        rt_[i].requested = step_.to;
        acyclic_.push_back(std::move(r));
      }
      step_.phase = Step::Phase::AlPoll;
      return;
    }
    case Step::Phase::AlPoll: {
      if (cfg_.slaves.empty()) return stateReached(step_.to);
      // The callbacks of one polling round share these three values, and the last one to run
      // evaluates the round. They are on the heap because they outlive this call.
      auto remaining = std::make_shared<size_t>(cfg_.slaves.size());
      auto allThere = std::make_shared<bool>(true);
      auto refused = std::make_shared<bool>(false);
      step_.waiting = true;
      for (size_t i = 0; i < cfg_.slaves.size(); ++i) {
        AcyclicRequest r;
        r.cmd = ecat::FPRD;
        r.address = cfg_.slaves[i].station | (0x0130u << 16);
        // Six bytes from register 0x0130: the AL status at offset 0 and the AL status code at
        // offset 4.
        r.data.assign(6, 0);
        r.done = [this, i, remaining, allThere, refused](const ecat::DatagramView* d) {
          if (d == nullptr || d->wkc == 0) {
            *allThere = false;
          } else {
            rt_[i].alStatus = rd16(d->data);
            rt_[i].alStatusCode = rd16(d->data + 4);
            if (rt_[i].alStatus & 0x10) *refused = true;
            if ((rt_[i].alStatus & 0x0F) != step_.to) *allThere = false;
          }
          if (--*remaining == 0) {
            step_.waiting = false;
            // A refusal outweighs everything else. If slaves are merely not there yet, waiting is
            // off again and the next call starts a new round until the deadline.
            if (*refused) stepFailed("a slave refused the state");
            else if (*allThere) stateReached(step_.to);
          }
        };
        acyclic_.push_back(std::move(r));
      }
      return;
    }
  }
}

// Records the wish for one slave; runSlaveState carries it out. stateResult stays ECM_E_PENDING
// until the request ends.
uint32_t Master::requestSlaveState(size_t slave, uint8_t state) {
  if (slave >= rt_.size()) return ECM_E_UNKNOWN_SLAVE;
  if (state != 1 && state != 2 && state != 4 && state != 8) return ECM_E_STATE_REFUSED;
  if (slaveStep_ && slaveStep_->slave == slave) slaveStep_.reset();  // the newer request wins
  rt_[slave].target = state;
  rt_[slave].requested = state;
  rt_[slave].stateResult = ECM_E_PENDING;
  return ECM_S_OK;
}

// Finishes a single slave's request and wakes the waiters. It destroys slaveStep_, so a caller
// must not touch the step afterwards.
void Master::slaveStateEnded(size_t slave, uint32_t result) {
  rt_[slave].target = 0;
  rt_[slave].stateResult = result;
  slaveStep_.reset();
  if (ECM_FAILED(result)) {
    trace(eECM_Trace_ERROR, "master %u: slave %u did not reach its state: 0x%08x", number_,
          static_cast<unsigned>(cfg_.slaves[slave].station), result);
    if (rt_[slave].alStatus & 0x10) {  // acknowledge, so that it reports its state again
      AcyclicRequest r;
      r.cmd = ecat::FPWR;
      r.address = cfg_.slaves[slave].station | (0x0120u << 16);
      r.data = {static_cast<uint8_t>((rt_[slave].alStatus & 0x0F) | 0x10), 0};
      acyclic_.push_back(std::move(r));
    }
  }
  cv.notify_all();
}

// Takes single slaves through their states, one slave at a time and one transition per SlaveStep.
// It works like runStateMachine, but a failure affects only this slave's request.
void Master::runSlaveState() {
  if (stepActive_) return;  // the master's own transition first
  if (!slaveStep_) {
    // The lowest index with an open target comes first. The choice is made anew after each
    // transition, so a lower slave with a new request can go in between.
    for (size_t i = 0; i < rt_.size() && !slaveStep_; ++i) {
      if (rt_[i].target == 0) continue;
      const uint8_t cur = static_cast<uint8_t>(rt_[i].alStatus & 0x0F);
      const uint8_t target = rt_[i].target;
      if (cur == target) {
        slaveStateEnded(i, ECM_S_OK);
        continue;
      }
      uint8_t next = target;
      // Same path as for the master: one state at a time upwards, directly downwards. A status of
      // 0, not read yet, is treated like INIT.
      if (target > cur) next = cur <= 1 ? 2 : cur == 2 ? 4 : 8;
      slaveStep_ = std::make_unique<SlaveStep>();
      slaveStep_->id = ++slaveSteps_;
      slaveStep_->slave = i;
      slaveStep_->to = next;
      const uint32_t t = transitionBit(cur == 0 ? 1 : cur, next);
      for (const auto& c : cfg_.slaves[i].initCmds)
        if (c.transitions & t) slaveStep_->cmds.push_back(c);
      // Each transition gets its own deadline, so a request over three states may take up to three
      // time-outs.
      slaveStep_->deadline = Clock::now() + std::chrono::milliseconds(stateTimeoutMs);
    }
    if (!slaveStep_) return;
  }
  SlaveStep& st = *slaveStep_;
  const size_t i = st.slave;
  if (Clock::now() > st.deadline) return slaveStateEnded(i, ECM_E_TIMEOUT);
  if (st.waiting) return;
  // The callbacks carry this number to recognise their own step. An answer that belongs to a step
  // already ended or replaced is ignored.
  const uint64_t self = st.id;
  switch (st.phase) {
    case SlaveStep::Phase::InitCmds: {
      if (st.next >= st.cmds.size()) {
        st.phase = SlaveStep::Phase::AlControl;
        return runSlaveState();
      }
      const EniInitCmd& c = st.cmds[st.next];
      AcyclicRequest r;
      r.cmd = c.cmd;
      r.address = c.adp | (static_cast<uint32_t>(c.ado) << 16);
      r.data = c.data;
      r.done = [this, self, i](const ecat::DatagramView* d) {
        if (!slaveStep_ || slaveStep_->id != self) return;  // ended or replaced meanwhile
        SlaveStep& step = *slaveStep_;
        step.waiting = false;
        const EniInitCmd& cmd = step.cmds[step.next];
        bool ok = d != nullptr && d->wkc > 0;
        if (ok && cmd.validate) {
          for (size_t k = 0; k < cmd.validateData.size() && k < d->length; ++k) {
            uint8_t m = cmd.validateMask.empty() ? 0xFF : cmd.validateMask[k];
            if ((d->data[k] & m) != (cmd.validateData[k] & m)) ok = false;
          }
        }
        if (ok) {
          ++step.next;
          step.retries = 0;
        } else if (++step.retries > cmd.retries) {
          slaveStateEnded(i, ECM_E_SLAVE_ERROR);
        }
      };
      st.waiting = true;
      acyclic_.push_back(std::move(r));
      return;
    }
    // The write has no callback either; the polling phase shows the outcome.
    case SlaveStep::Phase::AlControl: {
      AcyclicRequest r;
      r.cmd = ecat::FPWR;
      r.address = cfg_.slaves[i].station | (0x0120u << 16);
      r.data = {st.to, 0};
      acyclic_.push_back(std::move(r));
      st.phase = SlaveStep::Phase::AlPoll;
      return;
    }
    case SlaveStep::Phase::AlPoll: {
      AcyclicRequest r;
      r.cmd = ecat::FPRD;
      r.address = cfg_.slaves[i].station | (0x0130u << 16);
      r.data.assign(6, 0);
      r.done = [this, self, i](const ecat::DatagramView* d) {
        if (!slaveStep_ || slaveStep_->id != self) return;
        slaveStep_->waiting = false;
        if (d == nullptr || d->wkc == 0 || d->length < 6) return;  // asked again next cycle
        rt_[i].alStatus = rd16(d->data);
        rt_[i].alStatusCode = rd16(d->data + 4);
        if (rt_[i].alStatus & 0x10) return slaveStateEnded(i, ECM_E_SLAVE_ERROR);
        // Not there yet: waiting is already off, so the next call polls again.
        if ((rt_[i].alStatus & 0x0F) != slaveStep_->to) return;
        if (slaveStep_->to == rt_[i].target) return slaveStateEnded(i, ECM_S_OK);
        slaveStep_.reset();  // the next transition on the way
      };
      st.waiting = true;
      acyclic_.push_back(std::move(r));
      return;
    }
  }
}

// The registers are read in the next processAdministration call, not here.
void Master::collectSlaveStatistics() { statsForced_ = true; }

// Clears the local copies at once; the slaves' own counters follow when the queued writes are
// sent.
void Master::resetSlaveStatistics() {
  for (size_t i = 0; i < rt_.size(); ++i) {
    std::memset(rt_[i].errorRegisters, 0, sizeof rt_[i].errorRegisters);
    rt_[i].collections = 0;
    AcyclicRequest r;  // a write clears the controller's counters
    r.cmd = ecat::FPWR;
    r.address = cfg_.slaves[i].station | (0x0300u << 16);
    r.data.assign(20, 0);
    acyclic_.push_back(std::move(r));
  }
}

// Reads the 20 bytes of error registers from 0x0300 of every slave, on demand or when the period
// has run out. A period of 0 turns the periodic reading off.
void Master::runSlaveStatistics() {
  const auto now = Clock::now();
  const bool periodic = slaveStatsPeriodMs != 0 && now >= statsDue_;
  if (!statsForced_ && !periodic) return;
  statsForced_ = false;
  // A forced reading restarts the period too.
  if (slaveStatsPeriodMs != 0) statsDue_ = now + std::chrono::milliseconds(slaveStatsPeriodMs);
  for (size_t i = 0; i < rt_.size(); ++i) {
    AcyclicRequest r;
    r.cmd = ecat::FPRD;
    r.address = cfg_.slaves[i].station | (0x0300u << 16);
    r.data.assign(20, 0);
    const size_t count = rt_.size();
    r.done = [this, i, count](const ecat::DatagramView* d) {
      // Without a valid answer the last values stay. The comparison of the count keeps the index i
      // valid for rt_.
      if (d == nullptr || d->wkc == 0 || d->length < 20 || rt_.size() != count) return;
      std::memcpy(rt_[i].errorRegisters, d->data, 20);
      // Stops at 0xFFFF instead of wrapping to 0, which would look like "never collected".
      if (rt_[i].collections != 0xFFFF) ++rt_[i].collections;
    };
    acyclic_.push_back(std::move(r));
  }
}

// Reads the DC registers of the DC slaves every 10 ms.
void Master::runDcMonitor() {
  const auto now = Clock::now();
  if (now < dcDue_) return;
  dcDue_ = now + std::chrono::milliseconds(10);
  const size_t count = rt_.size();
  for (size_t i = 0; i < count; ++i) {
    if (!cfg_.slaves[i].dcActive) continue;
    AcyclicRequest times;
    times.cmd = ecat::FPRD;
    times.address = cfg_.slaves[i].station | (0x0910u << 16);
    times.data.assign(0x1C, 0);  // 0x0910..0x092B
    times.done = [this, i, count](const ecat::DatagramView* d) {
      if (rt_.size() != count) return;
      if (d == nullptr || d->wkc == 0 || d->length < 0x1C) {
        // Only the flag is withdrawn; the last times read stay in place.
        rt_[i].dcSeen = false;
        return;
      }
      rt_[i].dcSeen = true;
      rt_[i].dcSystemTime = ecat::rd32(d->data);
      // Offsets count from 0x0910, so 0x10 is register 0x0920 and 0x18 is register 0x0928.
      rt_[i].dcOffset = ecat::rd32(d->data + 0x10);
      rt_[i].dcDelay = ecat::rd32(d->data + 0x18);
    };
    acyclic_.push_back(std::move(times));
    AcyclicRequest activation;
    activation.cmd = ecat::FPRD;
    activation.address = cfg_.slaves[i].station | (0x0980u << 16);
    activation.data.assign(2, 0);
    activation.done = [this, i, count](const ecat::DatagramView* d) {
      if (rt_.size() != count || d == nullptr || d->wkc == 0 || d->length < 2) return;
      // The read starts at 0x0980, so the second byte is register 0x0981.
      rt_[i].dcActivation = d->data[1];
    };
    acyclic_.push_back(std::move(activation));
  }
}

// Counts the slaves that answer and notes who is missing.
void Master::monitor() {
  // Only one counting request is under way at a time; its callback, run for an answer as well as
  // for a loss, allows the next.
  if (monitorBusy_ || !configured_) return;
  monitorBusy_ = true;
  AcyclicRequest r;
  r.cmd = ecat::BRD;
  // A broadcast read needs no slave address. Each slave that carries it out raises the working
  // counter by one, so the counter is the number of slaves.
  r.address = 0x0130u << 16;
  r.data.assign(2, 0);
  r.done = [this](const ecat::DatagramView* d) {
    monitorBusy_ = false;
    uint32_t n = d ? d->wkc : 0;  // a frame that does not come back: nobody answered
    connected_ = n;
    bool missing = n < cfg_.slaves.size();
    // Reports only the change to "missing", not every cycle in which slaves stay away.
    if (missing && !slaveMissing_) {
      uint32_t data[2] = {static_cast<uint32_t>(cfg_.slaves.size()), n};
      queueEvent(eECM_MasterEvent_SLAVE_MISSING, data, sizeof data);
      trace(eECM_Trace_WARNING, "master %u: %u of %zu slaves answer", number_, n, cfg_.slaves.size());
    }
    slaveMissing_ = missing;
  };
  acyclic_.push_back(std::move(r));
}

// Runs the slow work of a cycle. The functions called here expect the lock to be held and wait for
// nothing; they queue requests that the next sendAllAcyclicFrames sends.
uint32_t Master::processAdministration() {
  std::unique_lock<std::mutex> lock(mu);
  if (configured_) {
    // The master's transition comes first: starting one cancels the single-slave requests, and
    // runSlaveState then pauses until it is over.
    runStateMachine();
    runSlaveState();
    runSlaveStatistics();
    runDcMonitor();
    monitor();
    runMailboxes();
  }
  fireEvents(lock);
  return ECM_S_OK;
}

// ---- registry ----------------------------------------------------------------

}  // namespace ecm
