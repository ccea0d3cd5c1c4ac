#include "slave.h"

#include "ecat_utils/iECAT_SiiGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "ecat_frame.h"

namespace ecat_segment {

using ecat::rd16;
using ecat::rd32;
using ecat::wr16;
using ecat::wr32;

namespace {

constexpr uint16_t kRegStation = 0x0010;
constexpr uint16_t kRegDlStatus = 0x0110;
constexpr uint16_t kRegAlControl = 0x0120;
constexpr uint16_t kRegAlStatus = 0x0130;
constexpr uint16_t kRegAlStatusCode = 0x0134;
constexpr uint16_t kRegFmmu = 0x0600;
constexpr uint16_t kRegSm = 0x0800;
constexpr uint16_t kRegSystemTime = 0x0910;

uint32_t key(uint16_t index, uint8_t sub) { return (static_cast<uint32_t>(index) << 8) | sub; }

uint64_t systemTimeNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  constexpr int64_t k2000 = 946684800;
  return static_cast<uint64_t>(ts.tv_sec - k2000) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

bool validTransition(uint8_t from, uint8_t to) {
  if (to == from) return true;
  switch (from) {
    case 1: return to == 2 || to == 3;
    case 2: return to == 1 || to == 4;
    case 3: return to == 1;
    case 4: return to == 1 || to == 2 || to == 8;
    case 8: return to == 1 || to == 2 || to == 4;
    default: return false;
  }
}

}  // namespace

Slave::Slave(const SlaveDescription& d, uint32_t cycleTimeUs)
    : desc_(d), mem_(kMemSize, 0), od_(d.objects), cycleS_(cycleTimeUs * 1e-6) {
  wr16(&mem_[kRegAlStatus], 1);
  wr16(&mem_[kRegDlStatus], 0x0235);
  mem_[0x0000] = 0x11;  // ESC type
  mem_[0x0004] = 8;     // FMMUs
  mem_[0x0005] = 8;     // sync managers
  buildSii();
  const auto objectOf = [this](const PdoEntry& e) {
    auto it = od_.find(key(e.index, e.subIndex));
    return it == od_.end() ? nullptr : &it->second;
  };
  for (const auto& e : desc_.outputs) outputObjects_.push_back(objectOf(e));
  for (const auto& e : desc_.inputs) inputObjects_.push_back(objectOf(e));
  // a drive that takes its time comes up in Not Ready to Switch On
  if (desc_.model == DriveModel::Cia402) {
    if (desc_.transitionCycles == 0) powerState_ = Power::SwitchOnDisabled;
    else writeOdInt(0x6041, 0, 0x0210);
  }
}

// The EEPROM image as the controller's EEPROM would hold it: identity,
// mailboxes and protocols in the header words, the name as a string
// category, zeros after the end marker; 2 KiB.
void Slave::buildSii() {
  constexpr uint32_t kBytes = 2048;
  std::vector<uint8_t> image(kBytes, 0);
  ECAT_HANDLE h{};
  bool made = false;
  if (u32ECAT_SiiGenerator_Create(&h) == ECAT_RESULT_OK) {
    rECAT_SII_INFO_STRUCT info{};
    info.u32VendorId = desc_.vendorId;
    info.u32ProductCode = desc_.productCode;
    info.u32RevisionNo = desc_.revision;
    info.u32SerialNo = desc_.serial;
    info.u16StdRecvMbxOffset = desc_.mbxOutStart;
    info.u16StdRecvMbxSize = desc_.mbxOutSize;
    info.u16StdSendMbxOffset = desc_.mbxInStart;
    info.u16StdSendMbxSize = desc_.mbxInSize;
    info.u16MailboxProtocol = static_cast<uint16_t>(desc_.protocols);
    info.u16Size = kBytes / 128 - 1;
    info.u16Version = 1;
    const uint8_t zero = 0;
    uint32_t index = 0, length = 0;
    made = u32ECAT_SiiGenerator_SetInfoStruct(h, &info) == ECAT_RESULT_OK &&
           u32ECAT_SiiGenerator_SetFillPattern(h, &zero, 1) == ECAT_RESULT_OK &&
           (desc_.name.empty() || u32ECAT_SiiGenerator_PushString(h, desc_.name.c_str(), &index) == ECAT_RESULT_OK) &&
           u32ECAT_SiiGenerator_GenerateImageRaw(h, image.data(), kBytes, &length) == ECAT_RESULT_OK;
    u32ECAT_SiiGenerator_Delete(&h);
  }
  if (!made) std::fill(image.begin(), image.end(), 0);  // a blank EEPROM rather than none
  sii_.resize(kBytes / 2);
  for (size_t k = 0; k < sii_.size(); ++k) sii_[k] = rd16(&image[2 * k]);
}

// A slow EEPROM shows the busy bit 15 for eepromBusyReads reads of its
// status after a command and does its work at the end; while busy it
// ignores writes to its control and address registers.
// Read (bit 8) gives 4 words at 0x0508; write (bit 9, with write enable bit
// 0 in the same access) stores the word at 0x0508. An address beyond the
// EEPROM or a write without enable sets error bit 13 (no acknowledge).
void Slave::siiCommand() {
  const uint16_t control = rd16(&mem_[0x0502]);
  const uint32_t address = rd32(&mem_[0x0504]);
  uint16_t status = 0x0040;  // 8-byte reads
  if (control & 0x0100) {
    if (address >= sii_.size()) {
      status |= 0x2000;
    } else {
      for (uint32_t k = 0; k < 4; ++k) wr16(&mem_[0x0508 + 2 * k], address + k < sii_.size() ? sii_[address + k] : 0);
    }
  } else if (control & 0x0200) {
    if (!(control & 0x0001) || address >= sii_.size()) status |= 0x2000;
    else sii_[address] = rd16(&mem_[0x0508]);
  }
  wr16(&mem_[0x0502], status);
}

bool Slave::present() const { return present_; }
void Slave::setPresent(bool p) { present_ = p; }
uint16_t Slave::alStatus() const { return rd16(&mem_[kRegAlStatus]); }
uint16_t Slave::station() const { return rd16(&mem_[kRegStation]); }

Slave::Sm Slave::sm(int n) const {
  const uint8_t* p = &mem_[kRegSm + 8 * n];
  Sm s;
  s.start = rd16(p);
  s.length = rd16(p + 2);
  s.enabled = (p[6] & 1) != 0 && s.length > 0;
  return s;
}

bool Slave::readOd(uint16_t index, uint8_t sub, int64_t& value) const {
  auto it = od_.find(key(index, sub));
  if (it == od_.end() || it->second.value.empty() || it->second.value.size() > 8) return false;
  int64_t v = 0;
  const auto& b = it->second.value;
  for (size_t i = 0; i < b.size(); ++i) v |= static_cast<int64_t>(b[i]) << (8 * i);
  size_t bits = b.size() * 8;
  if (bits < 64 && (v >> (bits - 1)) & 1) v -= (int64_t{1} << bits);  // sign-extend
  value = v;
  return true;
}

void Slave::writeOdInt(uint16_t index, uint8_t sub, int64_t value) {
  auto it = od_.find(key(index, sub));
  if (it == od_.end()) return;
  for (size_t i = 0; i < it->second.value.size(); ++i) it->second.value[i] = static_cast<uint8_t>(value >> (8 * i));
}

// ---- register and memory access ----------------------------------------

void Slave::addErrors(uint16_t reg, uint8_t n) {
  if (reg < 0x0300 || reg > 0x0313) return;
  mem_[reg] = static_cast<uint8_t>(std::min<unsigned>(255u, mem_[reg] + static_cast<unsigned>(n)));
}

void Slave::readMem(uint16_t address, uint8_t* out, uint16_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    uint32_t a = static_cast<uint32_t>(address) + i;
    out[i] = a < mem_.size() ? mem_[a] : 0;
  }
  if (address <= kRegSystemTime + 7 && address + length > kRegSystemTime) {
    uint8_t t[8];
    uint64_t now = systemTimeNs();
    for (int i = 0; i < 8; ++i) t[i] = static_cast<uint8_t>(now >> (8 * i));
    for (uint32_t i = 0; i < length; ++i) {
      uint32_t a = static_cast<uint32_t>(address) + i;
      if (a >= kRegSystemTime && a < kRegSystemTime + 8u) out[i] = t[a - kRegSystemTime];
    }
  }
  if (siiBusyLeft_ > 0 && address <= 0x0503 && address + length > 0x0502 && --siiBusyLeft_ == 0) siiCommand();
}

void Slave::writeMem(uint16_t address, const uint8_t* in, uint16_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    uint32_t a = static_cast<uint32_t>(address) + i;
    if (a >= mem_.size()) break;
    // AL status and the status code are the slave's; a master write does not change them
    if ((a >= kRegAlStatus && a < kRegAlStatus + 2u) || (a >= kRegAlStatusCode && a < kRegAlStatusCode + 2u)) continue;
    if (siiBusyLeft_ > 0 && a >= 0x0502 && a < 0x0508) continue;
    mem_[a] = in[i];
  }
  uint32_t end = static_cast<uint32_t>(address) + length;
  if (desc_.dc && address == kRegSystemTime && (length == 4 || length == 8)) systemTimeWritten(in, length);
  if (address <= kRegAlControl && end > kRegAlControl) alControl(rd16(&mem_[kRegAlControl]));
  if (siiBusyLeft_ == 0 && address <= 0x0503 && end > 0x0502 && (rd16(&mem_[0x0502]) & 0x0700)) {
    if (desc_.eepromBusyReads == 0) {
      siiCommand();
    } else {
      siiBusyLeft_ = desc_.eepromBusyReads;
      wr16(&mem_[0x0502], static_cast<uint16_t>(rd16(&mem_[0x0502]) | 0x8000));
    }
  }
  Sm out = sm(0);
  if (hasMailbox() && out.enabled && address <= out.start + out.length - 1 && end >= out.start + out.length) {
    std::vector<uint8_t> request(mem_.begin() + out.start, mem_.begin() + out.start + out.length);
    mailboxWritten(request);
  }
  Sm pdOut = sm(2);
  if (pdOut.enabled && address < pdOut.start + pdOut.length && end > pdOut.start) outputsWritten_ = true;
}

// The reference clock's time passed on to a DC slave: its own time minus the
// one received goes to the system time difference 0x092C (bit 31: its own
// is behind, bits 30-0 the amount in ns, at most 0x7FFFFFFF).
void Slave::systemTimeWritten(const uint8_t* in, uint16_t length) {
  uint64_t received = 0;
  for (uint16_t i = 0; i < length; ++i) received |= static_cast<uint64_t>(in[i]) << (8 * i);
  const uint64_t local = systemTimeNs();
  // a 32-bit time compares modulo 2^32
  const int64_t diff = length == 4 ? static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(local - received)))
                                   : static_cast<int64_t>(local - received);
  const bool behind = diff < 0;
  const uint64_t amount = behind ? 0 - static_cast<uint64_t>(diff) : static_cast<uint64_t>(diff);
  const uint32_t value = static_cast<uint32_t>(std::min<uint64_t>(amount, 0x7FFFFFFF)) | (behind ? 0x80000000u : 0u);
  wr32(&mem_[0x092C], value);
}

// Reads of the mailbox-in area count only while the mailbox is full.
bool Slave::mailboxReadAllowed(uint16_t address, uint16_t length) {
  Sm in = sm(1);
  if (!hasMailbox() || !in.enabled) return true;
  uint32_t end = static_cast<uint32_t>(address) + length;
  bool touches = address < in.start + in.length && end > in.start;
  if (!touches) return true;
  if (mbxInQueue_.empty()) return false;
  // present the queued answer in the mailbox-in area
  const auto& rsp = mbxInQueue_.front();
  std::memset(&mem_[in.start], 0, in.length);
  std::memcpy(&mem_[in.start], rsp.data(), std::min<size_t>(rsp.size(), in.length));
  if (end >= in.start + in.length) readLastMailboxByte_ = true;
  return true;
}

uint16_t Slave::access(uint8_t cmd, uint16_t ado, uint8_t* data, uint16_t length) {
  uint16_t wkc = 0;
  if (ecat::readsData(cmd)) {
    if (mailboxReadAllowed(ado, length)) {
      uint8_t tmp[ecat::kMaxFrame];
      readMem(ado, tmp, length);
      if (cmd == ecat::BRD || cmd == ecat::BRW) {
        for (uint16_t i = 0; i < length; ++i) data[i] |= tmp[i];  // broadcast reads OR the slaves' data
      } else {
        std::memcpy(data, tmp, length);
      }
      wkc += 1;
      if (readLastMailboxByte_) {
        readLastMailboxByte_ = false;
        mbxInQueue_.pop_front();
      }
    }
  }
  if (ecat::writesData(cmd)) {
    writeMem(ado, data, length);
    wkc += (cmd == ecat::APRW || cmd == ecat::FPRW || cmd == ecat::BRW) ? 2 : 1;
  }
  return wkc;
}

uint16_t Slave::logical(uint8_t cmd, uint32_t address, uint8_t* data, uint16_t length) {
  bool read = false, written = false;
  uint64_t dStart = address, dEnd = static_cast<uint64_t>(address) + length;
  for (int f = 0; f < 8; ++f) {
    const uint8_t* p = &mem_[kRegFmmu + 16 * f];
    if ((p[12] & 1) == 0) continue;
    uint32_t logStart = rd32(p);
    uint16_t len = rd16(p + 4);
    uint16_t phys = rd16(p + 8);
    uint8_t type = p[11];
    uint64_t lo = std::max<uint64_t>(dStart, logStart), hi = std::min<uint64_t>(dEnd, uint64_t{logStart} + len);
    if (lo >= hi) continue;
    uint32_t n = static_cast<uint32_t>(hi - lo);
    uint8_t* frameBytes = data + (lo - dStart);
    uint32_t physAddr = phys + static_cast<uint32_t>(lo - logStart);
    if (physAddr + n > mem_.size()) continue;
    if ((type & 2) && (cmd == ecat::LWR || cmd == ecat::LRW)) {
      writeMem(static_cast<uint16_t>(physAddr), frameBytes, static_cast<uint16_t>(n));
      written = true;
    }
    if ((type & 1) && (cmd == ecat::LRD || cmd == ecat::LRW)) {
      std::memcpy(frameBytes, &mem_[physAddr], n);
      read = true;
    }
  }
  if (cmd == ecat::LWR) return written ? 1 : 0;
  if (cmd == ecat::LRD) return read ? 1 : 0;
  return static_cast<uint16_t>((read ? 1 : 0) + (written ? 2 : 0));
}

void Slave::endOfFrame() {
  if (outputsWritten_) {
    outputsWritten_ = false;
    step();
  }
}

// ---- AL state machine ------------------------------------------------------

void Slave::alControl(uint16_t value) {
  uint8_t requested = value & 0x0F;
  bool ack = (value & 0x10) != 0;
  uint16_t status = alStatus();
  uint8_t current = status & 0x0F;
  if ((status & 0x10) && !ack) return;  // an error waits for its acknowledge
  auto refuse = [&](uint16_t code) {
    wr16(&mem_[kRegAlStatus], static_cast<uint16_t>(current | 0x10));
    wr16(&mem_[kRegAlStatusCode], code);
  };
  if (!validTransition(current, requested)) return refuse(0x0011);
  if (desc_.refuseState != 0 && requested == desc_.refuseState && requested != current) return refuse(desc_.refuseCode);
  if (requested >= 2 && hasMailbox() && (!sm(0).enabled || !sm(1).enabled)) return refuse(0x0016);
  if (requested >= 4) {
    if (desc_.outBytes() > 0 && (!sm(2).enabled || sm(2).length < desc_.outBytes())) return refuse(0x001D);
    if (desc_.inBytes() > 0 && (!sm(3).enabled || sm(3).length < desc_.inBytes())) return refuse(0x001E);
  }
  wr16(&mem_[kRegAlStatus], requested);
  wr16(&mem_[kRegAlStatusCode], 0);
  if (requested < 2) mbxInQueue_.clear();
  if (requested >= 4) publishInputs();
}

// ---- process data ----------------------------------------------------------

void Slave::copyOutputsToOd() {
  Sm s = sm(2);
  uint32_t offset = 0;
  for (size_t i = 0; i < desc_.outputs.size(); ++i) {
    uint32_t bytes = desc_.outputs[i].bits / 8;
    ObjectEntry* object = outputObjects_[i];
    if (object != nullptr && s.start + offset + bytes <= mem_.size()) {
      object->value.assign(mem_.begin() + s.start + offset, mem_.begin() + s.start + offset + bytes);
    }
    offset += bytes;
  }
}

void Slave::publishInputs() {
  Sm s = sm(3);
  if (!s.enabled) return;
  uint32_t offset = 0;
  for (size_t i = 0; i < desc_.inputs.size(); ++i) {
    uint32_t bytes = desc_.inputs[i].bits / 8;
    const ObjectEntry* object = inputObjects_[i];
    if (object != nullptr && s.start + offset + bytes <= mem_.size()) {
      std::memcpy(&mem_[s.start + offset], object->value.data(), std::min<size_t>(bytes, object->value.size()));
    }
    offset += bytes;
  }
}

void Slave::step() {
  uint8_t state = alStatus() & 0x0F;
  if (state == 8) copyOutputsToOd();
  if (desc_.model == DriveModel::Cia402) stepCia402(state == 8);
  if (desc_.model == DriveModel::Sercos) stepSercos(state == 8);
  if (state >= 4) publishInputs();
}

// ---- CiA 402 drive -----------------------------------------------------------

void Slave::setDriveFault(bool active, uint16_t errorCode) {
  driveFault_ = active;
  driveFaultCode_ = errorCode;
}

void Slave::setFollowingLag(int64_t counts) { followingLag_ = counts; }

// A transition takes transitionCycles cycles; meanwhile the drive shows the
// state it comes from and takes no other command.
void Slave::requestPower(Power to) {
  if (transitionPending_) return;
  if (desc_.transitionCycles == 0) return enterPower(to);
  transitionPending_ = true;
  pendingState_ = to;
  transitionLeft_ = desc_.transitionCycles;
}

void Slave::enterPower(Power to) {
  if (to == Power::OperationEnabled && powerState_ != Power::OperationEnabled) {
    ppTarget_ = position_;  // profile position starts without a set-point
    ppAcknowledge_ = false;
  }
  if (powerState_ == Power::Fault && to == Power::SwitchOnDisabled) errorCode_ = 0;
  powerState_ = to;
}

// The ramp of a quick-stop (0x605A) or fault reaction (0x605E) option code:
// 1 and 5 the slow-down ramp (0x6084), 2 and 6 the quick-stop ramp (0x6085),
// 3, 4, 7 and 8 the current or voltage limit; 0 switches off at once.
double Slave::stopDeceleration(int64_t option) const {
  int64_t value = 0;
  switch (option) {
    case 1: case 5: readOd(0x6084, 0, value); break;
    case 2: case 6: readOd(0x6085, 0, value); break;
    case 3: case 4: case 7: case 8: return desc_.maxAccel;
    default: return 0.0;
  }
  return value > 0 ? static_cast<double>(value) : static_cast<double>(desc_.maxAccel);
}

// The velocity after one more cycle of braking at `decel` (0: at once).
double Slave::decelerate(double decel) {
  const double step = decel * cycleS_;
  if (decel <= 0.0 || std::fabs(velocity_) <= step) return 0.0;
  return velocity_ - std::copysign(step, velocity_);
}

// The device state machine's commands and transitions. A fault is taken at
// once from every state; the automatic transitions out of Quick Stop Active
// and Fault Reaction Active follow the stop in stepCia402.
void Slave::stepPower(int64_t cw, bool faultReset) {
  if (driveFault_ && powerState_ != Power::FaultReactionActive && powerState_ != Power::Fault) {
    errorCode_ = driveFaultCode_;
    transitionPending_ = false;
    return enterPower(Power::FaultReactionActive);
  }
  if (transitionPending_) {
    if (transitionLeft_ > 0) --transitionLeft_;
    if (transitionLeft_ > 0) return;
    transitionPending_ = false;
    return enterPower(pendingState_);
  }
  // bit 7 set is the fault reset and no other command
  const bool reset = (cw & 0x80) != 0;
  const bool disableVoltage = !reset && (cw & 0x02) == 0;
  const bool quickStop = !reset && (cw & 0x06) == 0x02;
  const bool shutdown = !reset && (cw & 0x07) == 0x06;
  const bool switchOn = !reset && (cw & 0x0F) == 0x07;
  const bool enableOperation = !reset && (cw & 0x0F) == 0x0F;
  switch (powerState_) {
    case Power::NotReadyToSwitchOn:
      requestPower(Power::SwitchOnDisabled);
      break;
    case Power::SwitchOnDisabled:
      if (shutdown) requestPower(Power::ReadyToSwitchOn);
      break;
    case Power::ReadyToSwitchOn:
      if (disableVoltage || quickStop) requestPower(Power::SwitchOnDisabled);
      else if (switchOn || enableOperation) requestPower(Power::SwitchedOn);
      break;
    case Power::SwitchedOn:
      if (disableVoltage || quickStop) requestPower(Power::SwitchOnDisabled);
      else if (shutdown) requestPower(Power::ReadyToSwitchOn);
      else if (enableOperation) requestPower(Power::OperationEnabled);
      break;
    case Power::OperationEnabled:
      if (disableVoltage) requestPower(Power::SwitchOnDisabled);
      else if (quickStop) requestPower(Power::QuickStopActive);
      else if (shutdown) requestPower(Power::ReadyToSwitchOn);
      else if (switchOn) requestPower(Power::SwitchedOn);
      break;
    case Power::QuickStopActive: {
      int64_t option = 0;
      readOd(0x605A, 0, option);
      if (disableVoltage) requestPower(Power::SwitchOnDisabled);
      else if (enableOperation && option >= 5 && option <= 8) requestPower(Power::OperationEnabled);
      break;
    }
    case Power::FaultReactionActive:
      break;
    case Power::Fault:
      if (faultReset && !driveFault_) requestPower(Power::SwitchOnDisabled);
      break;
  }
}

// Profile position (mode 1): a rising edge of bit 4 takes 0x607A as the new
// set-point (relative to the last one with bit 6) and acknowledges it in
// status bit 12 until bit 4 drops; the drive moves there at the profile
// velocity 0x6081 with acceleration 0x6083 and deceleration 0x6084; bit 8
// halts it on the deceleration ramp.
double Slave::profilePosition(int64_t cw, int64_t target, bool newSetPoint) {
  if (newSetPoint) {
    ppTarget_ = (cw & 0x40) ? ppTarget_ + static_cast<double>(target) : static_cast<double>(target);
    ppAcknowledge_ = true;
  }
  if (!(cw & 0x10)) ppAcknowledge_ = false;
  int64_t vmax = 0, accel = 0, decel = 0;
  readOd(0x6081, 0, vmax);
  readOd(0x6083, 0, accel);
  readOd(0x6084, 0, decel);
  const double a = accel > 0 ? static_cast<double>(accel) : static_cast<double>(desc_.maxAccel);
  const double d = decel > 0 ? static_cast<double>(decel) : static_cast<double>(desc_.maxAccel);
  if (cw & 0x100) return decelerate(d);
  const double dist = ppTarget_ - position_;
  if (std::fabs(dist) <= 1.0 && std::fabs(velocity_) <= d * cycleS_) {
    position_ = ppTarget_;
    return 0.0;
  }
  const double speed = std::min({static_cast<double>(std::max<int64_t>(vmax, 0)), std::sqrt(2.0 * d * std::fabs(dist)),
                                 std::fabs(dist) / cycleS_});
  const double wanted = std::copysign(speed, dist);
  const bool faster = std::fabs(wanted) > std::fabs(velocity_) && (velocity_ == 0.0 || (wanted > 0) == (velocity_ > 0));
  const double limit = (faster ? a : d) * cycleS_;
  return velocity_ + std::clamp(wanted - velocity_, -limit, limit);
}

void Slave::stepCia402(bool op) {
  int64_t cw = 0, mode = 0, target = 0, targetVel = 0;
  readOd(0x6040, 0, cw);
  readOd(0x6060, 0, mode);
  readOd(0x607A, 0, target);
  readOd(0x60FF, 0, targetVel);
  if (!op) cw = 0;  // without OP the drive sees no commands
  bool faultReset = (cw & 0x80) && !(lastControlword_ & 0x80);
  // bit 4 rising: the start of homing, a new set-point in profile position
  bool bit4Edge = (cw & 0x10) && !(lastControlword_ & 0x10);
  lastControlword_ = static_cast<uint16_t>(cw);
  stepPower(cw, faultReset);
  double vNew = 0.0;
  double amax = desc_.maxAccel;
  const bool enabled = powerState_ == Power::OperationEnabled;
  if (enabled && (mode == 8 || mode == 9)) {
    double vWanted;
    if (mode == 8) {
      // an injected lag: the motor stays that far behind its command
      double dist = static_cast<double>(target - followingLag_) - position_;
      vWanted = dist / cycleS_;
      double brake = std::sqrt(2.0 * amax * std::fabs(dist));
      if (std::fabs(vWanted) > brake && std::fabs(dist) > 1.0) vWanted = std::copysign(brake, dist);
    } else {
      vWanted = static_cast<double>(targetVel);
    }
    double dv = std::clamp(vWanted - velocity_, -amax * cycleS_, amax * cycleS_);
    vNew = velocity_ + dv;
  } else if (enabled && mode == 10) {
    vNew = cyclicTorque();
  } else if (enabled && mode == 1) {
    vNew = profilePosition(cw, target, bit4Edge);
  } else if (powerState_ == Power::QuickStopActive || powerState_ == Power::FaultReactionActive) {
    const bool quickStop = powerState_ == Power::QuickStopActive;
    int64_t option = 0;
    readOd(quickStop ? 0x605A : 0x605E, 0, option);
    vNew = decelerate(stopDeceleration(option));
    // standing: a quick stop with options 0 to 4 and every fault reaction end
    if (vNew == 0.0) {
      if (!quickStop) requestPower(Power::Fault);
      else if (option < 5 || option > 8) requestPower(Power::SwitchOnDisabled);
    }
  }
  if (!(enabled && (mode == 8 || mode == 9))) target = static_cast<int64_t>(std::llround(position_));
  velocity_ = vNew;
  position_ += velocity_ * cycleS_;
  applyHardStop();
  stepHoming(mode, cw, bit4Edge);
  int64_t pos = std::llround(position_);
  int64_t fe = (mode == 8 && powerState_ == Power::OperationEnabled) ? target - pos : 0;
  int64_t window = desc_.followingErrorWindow;
  readOd(0x6065, 0, window);
  const bool followingError = static_cast<uint64_t>(fe < 0 ? -fe : fe) > static_cast<uint64_t>(window);
  if (followingError && (followingLag_ != 0 || desc_.followingErrorFault)) {
    errorCode_ = 0x8611;  // following error
    transitionPending_ = false;
    enterPower(Power::FaultReactionActive);
  }
  uint16_t sw = 0;
  switch (powerState_) {
    case Power::NotReadyToSwitchOn: sw = 0x0000; break;
    case Power::SwitchOnDisabled: sw = 0x0040; break;
    case Power::ReadyToSwitchOn: sw = 0x0021; break;
    case Power::SwitchedOn: sw = 0x0023; break;
    case Power::OperationEnabled: sw = 0x0027; break;
    case Power::QuickStopActive: sw = 0x0007; break;
    case Power::FaultReactionActive: sw = 0x000F; break;
    case Power::Fault: sw = 0x0008; break;
  }
  sw |= 0x0010;  // voltage enabled
  sw |= 0x0200;  // remote
  if (mode == 6 && powerState_ == Power::OperationEnabled) {
    // homing mode: bit 10 target reached (or interrupted), 12 homing attained, 13 homing error
    switch (homing_) {
      case Homing::Idle: sw |= 0x0400; break;
      case Homing::Running: break;
      case Homing::Attained: sw |= 0x1400; break;
      case Homing::Error: sw |= 0x2000; break;
    }
  } else if (mode == 1 && powerState_ == Power::OperationEnabled) {
    const bool standing = velocity_ == 0.0;
    if (standing && (std::fabs(ppTarget_ - position_) < 0.5 || (cw & 0x100))) sw |= 0x0400;  // target reached
    if (ppAcknowledge_) sw |= 0x1000;
  } else if (powerState_ == Power::OperationEnabled && (mode == 8 || mode == 9)) {
    sw |= 0x1000;  // cyclic modes: the drive follows the command value
    if (followingError) sw |= 0x2000;
  } else if (powerState_ == Power::OperationEnabled && mode == 10) {
    sw |= 0x1000;
  }
  // The torque objects only change in torque mode and when the drive leaves
  // it; written then only, they cost the other modes' cycles nothing.
  bool torqueChanged = enabled && mode == 10;
  if (!torqueChanged && (torque_ != 0 || torqueLimited_)) {
    torque_ = 0;
    torqueLimited_ = false;
    torqueChanged = true;
  }
  if (desc_.referenceSwitch) {
    const int64_t onAxis = pos - switchShift_;
    writeOdInt(0x60FD, 0, onAxis >= desc_.referenceSwitchFrom && onAxis <= desc_.referenceSwitchTo ? 0x4 : 0);
  }
  if (desc_.touchProbe) stepTouchProbe(pos);
  if (torqueChanged) {
    writeOdInt(0x6077, 0, torque_);
    writeOdInt(0x2911, 0, torqueLimited_ ? 1 : 0);
  }
  writeOdInt(0x6041, 0, sw);
  writeOdInt(0x603F, 0, errorCode_);
  writeOdInt(0x6061, 0, mode);
  writeOdInt(0x6064, 0, pos);
  writeOdInt(0x606C, 0, std::llround(velocity_));
  writeOdInt(0x60F4, 0, fe);
}

// Touch probe: 0x60B8 bit 0 arms unit 1, bit 1 stores every edge instead of
// the first one only, bits 2 and 3 select its trigger (0 the probe input;
// this drive has no encoder zero impulse), bits 4 and 5 sample the positive
// and the negative edge; bits 8 to 13 the same for unit 2, whose input has
// no sensor. Arming clears what the status 0x60B9 stored (bit 0 armed, bits
// 1 and 2 a positive and a negative edge stored; bits 8 to 10 unit 2) and
// the unit's counters; a stored edge puts the position of the edge into
// 0x60BA/0x60BB (unit 2 0x60BC/0x60BD) and counts it in 0x60D5/0x60D6
// (0x60D7/0x60D8): the edges since the unit was armed.
void Slave::stepTouchProbe(int64_t pos) {
  int64_t function = 0, status = 0;
  readOd(0x60B8, 0, function);
  readOd(0x60B9, 0, status);
  const int64_t onAxis = pos - switchShift_;
  const bool input = onAxis >= desc_.touchProbeFrom && onAxis <= desc_.touchProbeTo;
  const bool rising = input && !probeInput_;
  const bool falling = !input && probeInput_;
  // the sensor switches where the drive crossed the border of its range
  const bool forward = onAxis >= probeLastOnAxis_;
  const int64_t border = (rising == forward) ? desc_.touchProbeFrom : desc_.touchProbeTo;
  const int64_t edgeAt = border + switchShift_;
  for (int unit = 0; unit < 2; ++unit) {
    const int shift = 8 * unit;
    const auto bit = [&](int64_t word, int n) { return ((word >> (n + shift)) & 1) != 0; };
    if (!bit(function, 0)) {
      status &= ~(int64_t{0x7} << shift);
      continue;
    }
    if (!bit(status, 0)) {
      status = (status | (int64_t{1} << shift)) & ~(int64_t{0x6} << shift);
      writeOdInt(static_cast<uint16_t>(0x60D5 + 2 * unit), 0, 0);
      writeOdInt(static_cast<uint16_t>(0x60D6 + 2 * unit), 0, 0);
    }
    if (unit == 1 || ((function >> (2 + shift)) & 0x3) != 0) continue;
    const bool continuous = bit(function, 1);
    const uint16_t value = static_cast<uint16_t>(0x60BA + 2 * unit);
    const uint16_t counter = static_cast<uint16_t>(0x60D5 + 2 * unit);
    for (int negative = 0; negative < 2; ++negative) {
      if (!(negative ? falling : rising) || !bit(function, 4 + negative)) continue;
      if (!continuous && bit(status, 1 + negative)) continue;
      int64_t count = 0;
      readOd(static_cast<uint16_t>(counter + negative), 0, count);
      writeOdInt(static_cast<uint16_t>(value + negative), 0, edgeAt);
      writeOdInt(static_cast<uint16_t>(counter + negative), 0, (count + 1) & 0xFFFF);
      status |= int64_t{2 << negative} << shift;
    }
  }
  writeOdInt(0x60B9, 0, status);
  probeInput_ = input;
  probeLastOnAxis_ = onAxis;
}

// Cyclic synchronous torque (mode 10): the motor gives the target torque
// 0x6071, bounded by the max torque 0x6072 (both in thousandths of the rated
// torque); the rated torque accelerates the load at maxAccel. The drive
// keeps the speed between the limits 0x2910:01 and 0x2910:02 and reports
// in 0x2911 that it holds one.
double Slave::cyclicTorque() {
  int64_t target = 0, maxTorque = 0, high = 0, low = 0;
  readOd(0x6071, 0, target);
  readOd(0x6072, 0, maxTorque);
  readOd(0x2910, 1, high);
  readOd(0x2910, 2, low);
  const int64_t limit = maxTorque & 0xFFFF;  // unsigned 16-bit
  torque_ = std::clamp<int64_t>(target, -limit, limit);
  const double upper = static_cast<double>(std::max(high, low));
  const double lower = static_cast<double>(std::min(high, low));
  const double wanted = velocity_ + static_cast<double>(torque_) / 1000.0 * desc_.maxAccel * cycleS_;
  const double v = std::clamp(wanted, lower, upper);
  torqueLimited_ = v != wanted;
  return v;
}

// Homing on the current position (methods 35 and 37): a rising edge of
// control word bit 4 in mode 6 starts it; after homingCycles the actual
// position becomes the home offset 0x607C plus the device-specific reference
// value 0x2034:01. Any other method ends in a homing error. Dropping bit 4
// or leaving mode 6 or operation enabled interrupts a running homing.
void Slave::stepHoming(int64_t mode, int64_t cw, bool start) {
  if (mode != 6 || powerState_ != Power::OperationEnabled) {
    if (homing_ == Homing::Running) homing_ = Homing::Idle;
    return;
  }
  if (start) {
    int64_t method = 0;
    readOd(0x6098, 0, method);
    if (method == 35 || method == 37) {
      homing_ = Homing::Running;
      homingCyclesLeft_ = desc_.homingCycles;
    } else {
      homing_ = Homing::Error;
    }
  } else if (homing_ == Homing::Running && !(cw & 0x10)) {
    homing_ = Homing::Idle;
  }
  if (homing_ != Homing::Running) return;
  if (homingCyclesLeft_ > 0) --homingCyclesLeft_;
  if (homingCyclesLeft_ > 0) return;
  int64_t offset = 0, reference = 0;
  readOd(0x607C, 0, offset);
  readOd(0x2034, 1, reference);
  // the switches stay where they are on the axis
  switchShift_ += static_cast<int64_t>(std::llround(static_cast<double>(offset + reference) - position_));
  position_ = static_cast<double>(offset + reference);
  velocity_ = 0.0;
  homing_ = Homing::Attained;
}

void Slave::holdCurrentCommand() {
  int64_t command = 0;
  readOd(47, 0, command);
  holdCommand_ = true;
  heldCommand_ = command;
}

void Slave::applyHardStop() {
  if (desc_.hardStop && position_ > static_cast<double>(desc_.hardStopPosition)) {
    position_ = static_cast<double>(desc_.hardStopPosition);
    velocity_ = 0.0;
  }
}

// Sercos drive: drive control S-0-0134 (bits 15 drive on, 14 enable, 13 halt
// released), position command S-0-0047 followed into position feedback
// S-0-0051, drive status S-0-0135.
void Slave::stepSercos(bool op) {
  int64_t cw = 0, command = 0;
  readOd(134, 0, cw);
  readOd(47, 0, command);
  if (!op) cw = 0;
  if (holdCommand_ && command != heldCommand_) holdCommand_ = false;
  const bool enabled = (cw & 0xE000) == 0xE000;
  bool follow = enabled && !holdCommand_;
  double amax = desc_.maxAccel;
  double vNew = 0.0;
  if (follow) {
    double dist = static_cast<double>(command) - position_;
    double vWanted = dist / cycleS_;
    double brake = std::sqrt(2.0 * amax * std::fabs(dist));
    if (std::fabs(vWanted) > brake && std::fabs(dist) > 1.0) vWanted = std::copysign(brake, dist);
    vNew = velocity_ + std::clamp(vWanted - velocity_, -amax * cycleS_, amax * cycleS_);
  }
  velocity_ = vNew;
  position_ += velocity_ * cycleS_;
  applyHardStop();
  stepProcedures();
  // bits 15-14: 1 control ready (no OP), 2 ready for power, 3 drive on and
  // enabled; bit 3 follows the command values; bit 6 the real-time status
  // bit S-0-0305 selects (the standstill status S-0-0331)
  uint16_t status = !op ? 0x4000 : ((cw & 0xC000) == 0xC000 ? 0xC000 : 0x8000);
  if (follow) status |= 0x0008;
  int64_t window = 0, realTimeBit = 0;
  readOd(124, 0, window);
  readOd(305, 0, realTimeBit);
  const bool standstill = std::fabs(velocity_) <= static_cast<double>(window);
  if (realTimeBit == 331 && standstill) status |= 0x0040;
  status = static_cast<uint16_t>(status | (cw & 0x0400));  // toggles the handshake bit back
  writeOdInt(135, 0, status);
  writeOdInt(51, 0, std::llround(position_));
  writeOdInt(331, 0, standstill ? 1 : 0);
  // drive on and enabled but halt not released: the drive holds (bit 4)
  writeOdInt(0x8000 | 115, 0, (cw & 0xE000) == 0xC000 ? 0x10 : 0);
}

bool Slave::isProcedure(uint16_t idn) const {
  auto it = desc_.idns.find(idn);
  return it != desc_.idns.end() && (it->second.attribute & (1u << 19));
}

// Writing 3 (set and enabled) starts the procedure: in progress (7) for
// procedureCycles, then executed (3) or error (15); 1 (set, not enabled)
// interrupts a running one (5); 0 cancels.
void Slave::procedureWritten(uint16_t idn, int64_t value) {
  Procedure& p = procedures_[idn];
  if ((value & 3) == 3) {
    p.status = 7;
    p.cyclesLeft = desc_.procedureCycles;
    if (p.cyclesLeft == 0) p.status = executeProcedure(idn) ? 3 : 15;
  } else if ((value & 3) == 1) {
    p.status = p.status == 7 ? 5 : 1;
  } else {
    p.status = 0;
    p.cyclesLeft = 0;
  }
}

void Slave::stepProcedures() {
  for (auto& [idn, p] : procedures_) {
    if (p.status != 7) continue;
    if (p.cyclesLeft > 0) --p.cyclesLeft;
    if (p.cyclesLeft == 0) p.status = executeProcedure(idn) ? 3 : 15;
  }
}

// What the drive does when a procedure ends: homing on the current position
// takes reference distance 1 as the new position; setting the absolute
// position takes reference distance 1 or 2 (S-0-0448 bit 0 or 1) and needs
// that feedback to be absolute (S-0-0277 or S-0-0115: bit 8, or bits 7-6 = 01).
// Both mark the feedback as referenced in S-0-0403.
bool Slave::executeProcedure(uint16_t idn) {
  auto absolute = [](int64_t type) { return (type & 0x100) || ((type >> 6) & 3) == 1; };
  int64_t value = 0;
  switch (idn) {
    case 148:
      holdCurrentCommand();
      readOd(52, 0, value);
      position_ = static_cast<double>(value);
      velocity_ = 0.0;
      writeOdInt(403, 0, 3);
      writeOdInt(51, 0, value);
      return true;
    case 447: {
      int64_t control = 0, type = 0;
      readOd(448, 0, control);
      const bool motor = control & 1;
      if (!motor && !(control & 2)) return false;
      readOd(motor ? 277 : 115, 0, type);
      if (!absolute(type)) return false;
      readOd(motor ? 52 : 54, 0, value);
      holdCurrentCommand();
      position_ = static_cast<double>(value);
      velocity_ = 0.0;
      writeOdInt(403, 0, motor ? 3 : 5);
      writeOdInt(51, 0, value);
      return true;
    }
    default:
      return true;  // clearing errors and the positive stop need nothing more of the model
  }
}

// ---- mailbox ---------------------------------------------------------------

void Slave::mailboxWritten(const std::vector<uint8_t>& request) {
  if ((alStatus() & 0x0F) < 2 || request.size() < 6) return;
  uint16_t len = rd16(request.data());
  uint8_t type = request[5] & 0x0F;
  uint8_t counter = (request[5] >> 4) & 0x07;
  if (len == 0 || len + 6u > request.size()) return mailboxError(counter, kMbxInvalidSize);
  std::vector<uint8_t> payload(request.begin() + 6, request.begin() + 6 + len);
  if (type == 3 && (desc_.protocols & 0x04)) {
    handleCoe(payload, counter);
  } else if (type == 5 && (desc_.protocols & 0x10)) {
    handleSoe(payload, counter);
  } else if (type == 4 && (desc_.protocols & 0x08)) {
    handleFoe(payload, counter);
  } else if (type == 1 && (desc_.protocols & 0x01)) {
    handleAoe(payload, counter);
  } else if (type == 15 && (desc_.protocols & 0x20)) {
    // vendor specific: this slave answers every message with the same bytes
    if (payload.size() < 6) return mailboxError(counter, kMbxSizeTooShort);
    queueMailbox(15, counter, payload);
  } else {
    mailboxError(counter, kMbxUnsupportedProtocol);
  }
}

void Slave::queueMailbox(uint8_t type, uint8_t counter, const std::vector<uint8_t>& payload) {
  if (mbxInQueue_.size() >= 16) return;  // the master reads too slowly; the answer is lost and the request times out
  std::vector<uint8_t> m(6 + payload.size());
  wr16(m.data(), static_cast<uint16_t>(payload.size()));
  wr16(m.data() + 2, 0);
  m[4] = 0;
  m[5] = static_cast<uint8_t>(type | (counter << 4));
  std::copy(payload.begin(), payload.end(), m.begin() + 6);
  mbxInQueue_.push_back(std::move(m));
}

void Slave::mailboxError(uint8_t counter, uint16_t code) {
  std::vector<uint8_t> p(4);
  wr16(p.data(), 1);  // service: mailbox error
  wr16(p.data() + 2, code);
  queueMailbox(0, counter, p);
}

size_t Slave::mbxCapacity() const { return desc_.mbxInSize > 6 ? desc_.mbxInSize - 6u : 0; }

}  // namespace ecat_segment
