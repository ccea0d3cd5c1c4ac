// Mailbox transfers of the master: CoE SDO upload and download (expedited,
// normal, segmented, complete access), carried by FPWR to the slave's
// mailbox-out sync manager and FPRD polls of its mailbox-in sync manager.
#include <algorithm>
#include <cstring>

#include "master.h"

namespace ecm {

using ecat::rd16;
using ecat::rd32;
using ecat::wr16;
using ecat::wr32;

namespace {
constexpr size_t kMaxQueuedTransfers = 32;
rECM_MAILBOX_PROTOCOL_STATISTICS& stats(rECM_MAILBOX_STATISTICS& s, MbxKind k) {
  if (k == MbxKind::FoeWrite || k == MbxKind::FoeRead) return s.arProtocol[3];
  if (k == MbxKind::Aoe) return s.arProtocol[0];
  return s.arProtocol[k == MbxKind::VoeWrite ? 5 : k == MbxKind::SoeRead || k == MbxKind::SoeWrite ? 4 : 1];
}
}  // namespace

uint32_t Master::startTransfer(const std::shared_ptr<MbxTransfer>& t) {
  if (t->slave >= cfg_.slaves.size()) return ECM_E_UNKNOWN_SLAVE;
  const auto& s = cfg_.slaves[t->slave];
  bool soe = t->kind == MbxKind::SoeRead || t->kind == MbxKind::SoeWrite;
  bool foe = t->kind == MbxKind::FoeWrite || t->kind == MbxKind::FoeRead;
  uint32_t protocol = t->kind == MbxKind::Aoe        ? ECM_MBX_PROTOCOL_AOE
                      : t->kind == MbxKind::VoeWrite ? ECM_MBX_PROTOCOL_VOE
                      : foe                       ? ECM_MBX_PROTOCOL_FOE
                      : soe                       ? ECM_MBX_PROTOCOL_SOE
                                                  : ECM_MBX_PROTOCOL_COE;
  if (!s.hasMailbox() || !(s.protocols & protocol)) return ECM_E_MAILBOX;
  if (t->kind == MbxKind::VoeWrite && t->data.size() + 6u > s.mbxOutSize) return ECM_E_INVALID_SIZE;
  if (t->kind == MbxKind::Aoe && t->data.size() + 6u + 32u > s.mbxOutSize) return ECM_E_INVALID_SIZE;
  if (s.mbxOutSize < 16 || s.mbxInSize < 16) return ECM_E_MAILBOX;
  auto& q = rt_[t->slave].mailbox;
  if (q.size() >= kMaxQueuedTransfers) return ECM_E_QUEUE_FULL;
  if (t->deadline == Clock::time_point{}) t->deadline = Clock::now() + std::chrono::milliseconds(mbxTimeoutMs);
  q.push_back(t);
  return ECM_S_OK;
}

void Master::finishTransfer(const std::shared_ptr<MbxTransfer>& t, uint32_t result) {
  if (t->done) return;
  t->done = true;
  t->result = result;
  auto& st = stats(mbxStats, t->kind);
  if (ECM_FAILED(result)) ++st.u32Errors;
  if (result == ECM_E_TIMEOUT) ++st.u32Timeouts;
  if (t->kind == MbxKind::CoeUpload || t->kind == MbxKind::SoeRead || t->kind == MbxKind::FoeRead) {
    ++st.u32RequestsRead;
    st.u32BytesRead += static_cast<uint32_t>(t->data.size());
  } else {
    ++st.u32RequestsWrite;
    st.u32BytesWrite += static_cast<uint32_t>(t->data.size());
  }
  if (t->raiseEvent && !t->cancelled) {
    uint32_t r = result;
    queueEvent(t->event, &r, sizeof r);
  }
  cv.notify_all();
}

void Master::voeReceived(size_t slave, const uint8_t* payload, size_t size) {
  auto& st = mbxStats.arProtocol[5];
  if (voeQueue.size() >= voeQueueSize) {
    ++st.u32Errors;  // queue full: the message is dropped and counted
    trace(eECM_Trace_WARNING, "master %u: VoE read queue full, message of slave %u dropped", number_,
          cfg_.slaves[slave].station);
    return;
  }
  ++st.u32RequestsRead;
  st.u32BytesRead += static_cast<uint32_t>(size);
  voeQueue.push_back(VoeMessage{cfg_.slaves[slave].station, std::vector<uint8_t>(payload, payload + size)});
}

void Master::runMailboxes() {
  for (size_t i = 0; i < rt_.size(); ++i) {
    auto& q = rt_[i].mailbox;
    const auto& s = cfg_.slaves[i];
    // slaves with VoE may send on their own: their mailbox is read whenever no transfer waits on it
    bool busy = !q.empty() && (q.front()->inFlight || q.front()->step == MbxTransfer::Step::WaitResponse);
    if ((s.protocols & ECM_MBX_PROTOCOL_VOE) && s.hasMailbox() && !busy && !rt_[i].voePollInFlight &&
        current_ >= eECM_State_PREOP) {
      rt_[i].voePollInFlight = true;
      AcyclicRequest r;
      r.cmd = ecat::FPRD;
      r.address = s.station | (static_cast<uint32_t>(s.mbxInStart) << 16);
      r.data.assign(s.mbxInSize, 0);
      r.done = [this, i](const ecat::DatagramView* d) {
        rt_[i].voePollInFlight = false;
        if (d == nullptr || d->wkc != 1) return;
        uint16_t len = rd16(d->data);
        if ((d->data[5] & 0x0F) == 15 && len >= 6 && len + 6u <= d->length) voeReceived(i, d->data + 6, len);
      };
      acyclic_.push_back(std::move(r));
    }
    while (!q.empty()) {
      auto t = q.front();
      if (t->done || t->cancelled) {
        if (t->inFlight) break;  // wait for the datagram that carries it to come back
        finishTransfer(t, t->done ? t->result : ECM_E_TIMEOUT);
        q.pop_front();
        continue;
      }
      if (Clock::now() > t->deadline) {
        finishTransfer(t, ECM_E_TIMEOUT);
        if (!t->inFlight) q.pop_front();
        break;
      }
      if (!t->inFlight && current_ >= eECM_State_PREOP) mailboxStep(i, t);
      break;
    }
  }
}

namespace {

std::vector<uint8_t> message(uint16_t mbxSize, uint8_t counter, const std::vector<uint8_t>& coe, uint8_t type = 3) {
  std::vector<uint8_t> m(mbxSize, 0);
  wr16(m.data(), static_cast<uint16_t>(coe.size()));
  m[5] = static_cast<uint8_t>(type | (counter << 4));
  std::memcpy(m.data() + 6, coe.data(), coe.size());
  return m;
}

std::vector<uint8_t> sdo(uint8_t cmd, uint16_t index, uint8_t sub) {
  std::vector<uint8_t> p(10, 0);
  wr16(p.data(), 2u << 12);
  p[2] = cmd;
  wr16(p.data() + 3, index);
  p[5] = sub;
  return p;
}

}  // namespace

// Builds the next request of the transfer and sends it; then polls for the answer.
void Master::mailboxStep(size_t slave, const std::shared_ptr<MbxTransfer>& t) {
  const auto& s = cfg_.slaves[slave];
  auto& rt = rt_[slave];
  if (t->step == MbxTransfer::Step::SendRequest) {
    if (!t->started) {
      t->started = true;
      std::vector<uint8_t> coe;
      uint8_t type = 3;
      if (t->kind == MbxKind::VoeWrite) {
        type = 15;
        coe = t->data;
      } else if (t->kind == MbxKind::Aoe) {
        type = 1;
        coe.assign(32, 0);  // AMS header: target, source, command, flags, length, error, invoke id
        std::memcpy(coe.data(), t->aoeNetId, 6);
        wr16(coe.data() + 6, t->aoePort);
        const uint8_t master[6] = {5, 0, 0, 0, 1, 1};
        std::memcpy(coe.data() + 8, master, 6);
        wr16(coe.data() + 14, 0x8000);
        wr16(coe.data() + 16, t->aoeCommand);
        wr16(coe.data() + 18, 0x0004);
        wr32(coe.data() + 20, static_cast<uint32_t>(t->data.size()));
        wr32(coe.data() + 28, ++aoeInvokeId_);
        t->packet = aoeInvokeId_;
        coe.insert(coe.end(), t->data.begin(), t->data.end());
      } else if (t->kind == MbxKind::CoeInfo) {
        coe.assign(2, 0);
        wr16(coe.data(), 8u << 12);
        coe.insert(coe.end(), t->infoRequest.begin(), t->infoRequest.end());
      } else if (t->kind == MbxKind::FoeWrite || t->kind == MbxKind::FoeRead) {
        type = 4;
        coe.assign(6, 0);
        coe[0] = t->kind == MbxKind::FoeRead ? 1 : 2;
        wr32(coe.data() + 2, t->password);
        coe.insert(coe.end(), t->fileName.begin(), t->fileName.end());
      } else if (t->kind == MbxKind::SoeRead || t->kind == MbxKind::SoeWrite) {
        type = 5;
        coe.assign(4, 0);
        coe[0] = static_cast<uint8_t>((t->kind == MbxKind::SoeRead ? 1 : 3) | (t->driveNo << 5));
        coe[1] = t->elements;
        wr16(coe.data() + 2, t->idn);
        if (t->kind == MbxKind::SoeWrite) coe.insert(coe.end(), t->data.begin(), t->data.end());
      } else if (t->kind == MbxKind::CoeUpload) {
        coe = sdo(static_cast<uint8_t>(0x40 | (t->completeAccess ? 0x10 : 0)), t->index, t->subIndex);
      } else if (t->data.size() <= 4 && !t->data.empty() && !t->completeAccess) {
        coe = sdo(static_cast<uint8_t>(0x23 | ((4 - t->data.size()) << 2)), t->index, t->subIndex);
        std::memcpy(coe.data() + 6, t->data.data(), t->data.size());
        t->offset = t->data.size();
      } else {
        coe = sdo(static_cast<uint8_t>(0x21 | (t->completeAccess ? 0x10 : 0)), t->index, t->subIndex);
        wr32(coe.data() + 6, static_cast<uint32_t>(t->data.size()));
        size_t room = s.mbxOutSize - 6u - 10u;
        size_t n = std::min(room, t->data.size());
        coe.insert(coe.end(), t->data.begin(), t->data.begin() + static_cast<long>(n));
        t->offset = n;
        t->segmented = n < t->data.size();
      }
      rt.mbxCounter = static_cast<uint8_t>(rt.mbxCounter % 7 + 1);
      t->counter = rt.mbxCounter;
      t->request = message(s.mbxOutSize, t->counter, coe, type);
    }
    AcyclicRequest r;
    r.cmd = ecat::FPWR;
    r.address = s.station | (static_cast<uint32_t>(s.mbxOutStart) << 16);
    r.data = t->request;
    t->inFlight = true;
    r.done = [this, t](const ecat::DatagramView* d) {
      t->inFlight = false;
      if (d == nullptr || d->wkc != 1) return;  // mailbox busy or frame lost: again
      if (t->kind == MbxKind::VoeWrite || t->finishOnWrite) return finishTransfer(t, ECM_S_OK);  // no answer follows
      t->step = MbxTransfer::Step::WaitResponse;
    };
    acyclic_.push_back(std::move(r));
    return;
  }
  AcyclicRequest r;
  r.cmd = ecat::FPRD;
  r.address = s.station | (static_cast<uint32_t>(s.mbxInStart) << 16);
  r.data.assign(s.mbxInSize, 0);
  t->inFlight = true;
  r.done = [this, t, slave](const ecat::DatagramView* d) {
    t->inFlight = false;
    if (d == nullptr || d->wkc != 1 || t->done || t->cancelled) return;  // empty mailbox: poll again
    mailboxAnswer(slave, t, d->data, d->length);
  };
  acyclic_.push_back(std::move(r));
}

void Master::mailboxAnswer(size_t slave, const std::shared_ptr<MbxTransfer>& t, const uint8_t* msg, size_t size) {
  const auto& s = cfg_.slaves[slave];
  auto& rt = rt_[slave];
  uint16_t len = rd16(msg);
  uint8_t type = msg[5] & 0x0F;
  if (len + 6u > size || len + 6u > s.mbxInSize) return finishTransfer(t, ECM_E_MAILBOX);
  const uint8_t* p = msg + 6;
  if (type == 0) return finishTransfer(t, ECM_E_MAILBOX);  // mailbox error from the slave
  if (type == 15) {  // a VoE message read while waiting for another answer is kept
    if (len >= 6) voeReceived(slave, p, len);
    return;
  }
  if (t->kind == MbxKind::FoeWrite || t->kind == MbxKind::FoeRead) {
    if (type != 4) return;
    if (len < 6) return finishTransfer(t, ECM_E_MAILBOX);
    uint8_t op = p[0];
    uint32_t value = rd32(p + 2);
    size_t chunk = s.mbxOutSize - 12u;
    auto send = [&](uint8_t opcode, uint32_t v, const uint8_t* d, size_t n, bool last) {
      std::vector<uint8_t> f(6 + n, 0);
      f[0] = opcode;
      wr32(f.data() + 2, v);
      if (n) std::memcpy(f.data() + 6, d, n);
      rt.mbxCounter = static_cast<uint8_t>(rt.mbxCounter % 7 + 1);
      t->counter = rt.mbxCounter;
      t->request = message(s.mbxOutSize, t->counter, f, 4);
      t->step = MbxTransfer::Step::SendRequest;
      t->finishOnWrite = last;
    };
    if (op == 5) {
      t->abortCode = value;
      return finishTransfer(t, ECM_E_MAILBOX);
    }
    if (t->kind == MbxKind::FoeWrite) {
      if (op != 4 || value != t->packet) return finishTransfer(t, ECM_E_MAILBOX);
      if (t->packet > 0 && t->segmented == false) return finishTransfer(t, ECM_S_OK);  // the short packet is acknowledged
      size_t n = std::min(chunk, t->data.size() - t->offset);
      t->segmented = n == chunk;  // a full packet: more follow (an empty one at the end at least)
      ++t->packet;
      send(3, t->packet, t->data.data() + t->offset, n, false);
      t->offset += n;
      return;
    }
    if (op != 3 || value != t->packet + 1) return finishTransfer(t, ECM_E_MAILBOX);
    size_t n = len - 6u;
    if (t->data.size() + n > t->bufferSize) return finishTransfer(t, ECM_E_BUFFER_TOO_SMALL);
    t->data.insert(t->data.end(), p + 6, p + len);
    t->packet = value;
    bool last = n < s.mbxInSize - 12u;
    send(4, value, nullptr, 0, last);
    return;
  }
  if (t->kind == MbxKind::Aoe) {
    if (type != 1) return;
    if (len < 32) return finishTransfer(t, ECM_E_MAILBOX);
    if (rd16(p + 16) != t->aoeCommand || !(rd16(p + 18) & 0x0001) || rd32(p + 28) != t->packet)
      return finishTransfer(t, ECM_E_MAILBOX);
    const uint32_t bodyLength = rd32(p + 20);
    if (bodyLength > len - 32u) return finishTransfer(t, ECM_E_MAILBOX);
    t->abortCode = rd32(p + 24);
    if (t->abortCode != 0) return finishTransfer(t, ECM_E_AOE_ERROR);
    const uint8_t* body = p + 32;
    const bool withData = t->aoeCommand == 2 || t->aoeCommand == 9;
    if (bodyLength < (withData ? 8u : 4u)) return finishTransfer(t, ECM_E_MAILBOX);
    t->aoeResult = rd32(body);
    t->data.clear();
    if (withData) {
      t->aoeLength = rd32(body + 4);
      if (t->aoeLength > bodyLength - 8u) return finishTransfer(t, ECM_E_MAILBOX);
      // never more than the caller's buffer
      t->data.assign(body + 8, body + 8 + std::min<uint32_t>(t->aoeLength, t->bufferSize));
    }
    return finishTransfer(t, t->aoeResult != 0 ? ECM_E_AOE_ERROR : ECM_S_OK);
  }
  if (t->kind == MbxKind::SoeRead || t->kind == MbxKind::SoeWrite) {
    if (type != 5) return;
    if (len < 4) return finishTransfer(t, ECM_E_MAILBOX);
    uint8_t expected = t->kind == MbxKind::SoeRead ? 2 : 4;
    if ((p[0] & 0x07) != expected || rd16(p + 2) != t->idn) return finishTransfer(t, ECM_E_MAILBOX);
    if (p[0] & 0x10) {
      t->abortCode = len >= 6 ? rd16(p + 4) : 0;
      return finishTransfer(t, ECM_E_SOE_ERROR);
    }
    t->elements = p[1];
    if (t->kind == MbxKind::SoeRead) {
      if (t->data.size() + (len - 4u) > t->bufferSize) return finishTransfer(t, ECM_E_BUFFER_TOO_SMALL);
      t->data.insert(t->data.end(), p + 4, p + len);
      if (p[0] & 0x08) return;  // incomplete: more fragments follow
    }
    return finishTransfer(t, ECM_S_OK);
  }
  if (type != 3 || len < 2) return;                        // not ours: keep waiting
  uint8_t service = static_cast<uint8_t>(rd16(p) >> 12);
  if (service == 1) {  // emergency
    queueEvent(eECM_MasterEvent_COE_EMERGENCY, p, len);
    return;
  }
  if (t->kind == MbxKind::CoeInfo) {
    if (service != 8 || len < 6) return finishTransfer(t, ECM_E_MAILBOX);
    uint8_t op = p[2] & 0x7F;
    if (op == 7) {
      t->abortCode = len >= 10 ? rd32(p + 6) : 0;
      return finishTransfer(t, ECM_E_SDO_ABORT);
    }
    if (op != t->infoRequest[0] + 1) return finishTransfer(t, ECM_E_MAILBOX);
    if (t->data.size() + (len - 6u) > 65536) return finishTransfer(t, ECM_E_BUFFER_TOO_SMALL);
    t->data.insert(t->data.end(), p + 6, p + len);
    if (p[2] & 0x80) return;  // more fragments follow
    return finishTransfer(t, ECM_S_OK);
  }
  if (service != 3 || len < 3) return finishTransfer(t, ECM_E_MAILBOX);
  uint8_t cmd = p[2];
  uint8_t scs = cmd >> 5;
  if (scs == 4) {
    t->abortCode = len >= 10 ? rd32(p + 6) : 0;
    return finishTransfer(t, ECM_E_SDO_ABORT);
  }
  auto next = [&](std::vector<uint8_t> coe) {
    rt.mbxCounter = static_cast<uint8_t>(rt.mbxCounter % 7 + 1);
    t->counter = rt.mbxCounter;
    t->request = message(s.mbxOutSize, t->counter, coe);
    t->step = MbxTransfer::Step::SendRequest;
  };
  auto segmentRequest = [&]() {
    std::vector<uint8_t> coe(3, 0);
    wr16(coe.data(), 2u << 12);
    size_t room = s.mbxOutSize - 6u - 3u;
    size_t left = t->data.size() - t->offset;
    size_t n = std::min(room, left);
    bool last = n == left;
    uint8_t c = static_cast<uint8_t>((t->toggle ? 0x10 : 0) | (last ? 1 : 0));
    if (n < 7) c |= static_cast<uint8_t>((7 - n) << 1);
    coe[2] = c;
    coe.insert(coe.end(), t->data.begin() + static_cast<long>(t->offset),
               t->data.begin() + static_cast<long>(t->offset + n));
    if (coe.size() < 10) coe.resize(10, 0);
    t->offset += n;
    t->segmented = !last;
    next(coe);
  };
  if (t->kind == MbxKind::CoeDownload) {
    if (scs == 3 && len >= 10) {  // initiate answered
      if (t->offset < t->data.size()) {
        t->toggle = false;
        return segmentRequest();
      }
      return finishTransfer(t, ECM_S_OK);
    }
    if (scs == 1) {  // segment answered
      if (((cmd & 0x10) != 0) != t->toggle) return finishTransfer(t, ECM_E_MAILBOX);
      t->toggle = !t->toggle;
      if (t->offset < t->data.size()) return segmentRequest();
      return finishTransfer(t, ECM_S_OK);
    }
    return finishTransfer(t, ECM_E_MAILBOX);
  }
  // upload
  if (scs == 2 && len >= 10) {
    if (cmd & 0x02) {  // expedited
      size_t n = (cmd & 0x01) ? 4u - ((cmd >> 2) & 3u) : 4u;
      if (n > t->bufferSize) return finishTransfer(t, ECM_E_BUFFER_TOO_SMALL);
      t->data.assign(p + 6, p + 6 + n);
      return finishTransfer(t, ECM_S_OK);
    }
    t->total = rd32(p + 6);
    if (t->total > t->bufferSize) return finishTransfer(t, ECM_E_BUFFER_TOO_SMALL);
    size_t n = len - 10u;
    if (n > t->total) return finishTransfer(t, ECM_E_MAILBOX);
    t->data.assign(p + 10, p + 10 + n);
    if (t->data.size() == t->total) return finishTransfer(t, ECM_S_OK);
    t->toggle = false;
    std::vector<uint8_t> coe(10, 0);
    wr16(coe.data(), 2u << 12);
    coe[2] = 0x60;
    return next(coe);
  }
  if (scs == 0 && t->total > 0) {
    if (((cmd & 0x10) != 0) != t->toggle) return finishTransfer(t, ECM_E_MAILBOX);
    size_t n = len <= 10 ? 7u - ((cmd >> 1) & 7u) : len - 3u;
    if (n > len - 3u || t->data.size() + n > t->total) return finishTransfer(t, ECM_E_MAILBOX);
    t->data.insert(t->data.end(), p + 3, p + 3 + n);
    if (cmd & 0x01) return finishTransfer(t, t->data.size() == t->total ? ECM_S_OK : ECM_E_MAILBOX);
    t->toggle = !t->toggle;
    std::vector<uint8_t> coe(10, 0);
    wr16(coe.data(), 2u << 12);
    coe[2] = static_cast<uint8_t>(0x60 | (t->toggle ? 0x10 : 0));
    return next(coe);
  }
  finishTransfer(t, ECM_E_MAILBOX);
}

}  // namespace ecm
