#pragma once
// The records every part of a profile shares: the basic information, the
// input and output images of the cyclic process data, the scaling strategy
// configuration, the mapping handler's assignment flags and the booting
// configuration's operation-mode record.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "comm/axisprofile/axisprofile_types.h"
#include "comm/axisprofile/fieldbus_adapter.h"
#include "comm/axisprofile/profile_trace.h"

namespace comm::axisprofile {

struct ProfileBasicInfo {
  AxisProfileType profileType = APR_TYPE_NONE;
  std::string profileName;
  uint32_t deviceAddress = 0;  // 0 until set
  uint8_t driveNumber = 0;     // 0 until set
  std::unique_ptr<IFieldbusAdapter> fieldbusAdapter;
  ProfileTrace trace;
};

#pragma pack(push, 1)
// Input image: the device's values after the inputs of a cycle were copied in.
// The cycle writes it while other threads read it: both go through the
// functions below (a sequence lock), never plain copies from another thread.
struct alignas(4) AcknowledgeTelegram {
  uint16_t statusWord = 0;          // input 1
  int32_t position = 0;             // input 2
  int32_t velocity = 0;             // input 4
  int16_t torqueForce = 0;          // input 22
  uint16_t torqueLimitStatus = 0;   // input 23
  int8_t opModeDisplay = 0;         // input 24
  uint8_t reserved1[3] = {};
  uint32_t diagCode = 0;            // input 3
  uint8_t switchRef = 0;            // input 5
  uint8_t switchPosLim = 0;         // input 6
  uint8_t switchNegLim = 0;         // input 7
  int32_t probe1PosEdge = 0;        // input 8
  int32_t probe1NegEdge = 0;        // input 9
  uint16_t probe1Active = 0;        // input 10
  uint16_t probe1PosLatch = 0;      // input 11
  uint16_t probe1NegLatch = 0;      // input 12
  uint8_t reserved2[2] = {};
  int32_t probe1PosDiff = 0;        // input 13
  uint16_t probe1MarkerFail = 0;    // input 14
  uint8_t reserved3[2] = {};
  int32_t probe2PosEdge = 0;        // input 15
  int32_t probe2NegEdge = 0;        // input 16
  uint16_t probe2Active = 0;        // input 17
  uint16_t probe2PosLatch = 0;      // input 18
  uint16_t probe2NegLatch = 0;      // input 19
  uint8_t reserved4[2] = {};
  int32_t probe2PosDiff = 0;        // input 20
  uint16_t probe2MarkerFail = 0;    // input 21
  uint8_t reserved5[2] = {};
  uint32_t safetySelection = 0;     // input 25
  uint32_t safetyStatus = 0;        // input 26
  uint64_t userPdoInput[6] = {};    // inputs 27..32
  uint8_t reserved6[3] = {};
  // Odd while the image is written.
  uint32_t sequence = 0;
};

// Output image: what the profile copies into the output process data.
struct alignas(4) MasterDataTelegram {
  uint16_t controlWord = 0;         // output 1
  int32_t position = 0;             // output 2
  int32_t velocity = 0;             // output 3
  int16_t torqueForce = 0;          // output 4
  uint8_t reserved1[2] = {};
  int32_t torqueHighVelLimit = 0;   // output 5
  int32_t torqueLowVelLimit = 0;    // output 6
  uint8_t opMode = 0;               // output 7
  uint8_t reserved2[3] = {};
  uint64_t userPdoOutput[6] = {};   // outputs 8..13
  uint8_t reserved3[2] = {};
};
#pragma pack(pop)

static_assert(sizeof(AcknowledgeTelegram) == 136, "packed input image");
static_assert(alignof(AcknowledgeTelegram) == 4 && offsetof(AcknowledgeTelegram, sequence) % 4 == 0,
              "the sequence word is read and written atomically");

// Byte-wise atomic copies: the image's fields are packed, so they cannot be
// atomic one by one; the sequence word makes a whole copy consistent. Loads
// acquire and stores release, so no byte moves across the sequence word.
inline void loadImageBytes(void* dst, const void* src, size_t n) {
  auto* d = static_cast<uint8_t*>(dst);
  auto* s = const_cast<uint8_t*>(static_cast<const uint8_t*>(src));
  for (size_t i = 0; i < n; ++i) d[i] = std::atomic_ref<uint8_t>(s[i]).load(std::memory_order_acquire);
}
inline void storeImageBytes(void* dst, const void* src, size_t n) {
  auto* d = static_cast<uint8_t*>(dst);
  const auto* s = static_cast<const uint8_t*>(src);
  for (size_t i = 0; i < n; ++i) std::atomic_ref<uint8_t>(d[i]).store(s[i], std::memory_order_release);
}

// One writer at a time (the cycle, or a reset while no cycle runs): the
// sequence is odd for as long as the object lives.
class InputImageWriter {
 public:
  explicit InputImageWriter(AcknowledgeTelegram& at) : m_sequence(at.sequence) {
    m_value = m_sequence.load(std::memory_order_relaxed) | 1u;
    m_sequence.store(m_value, std::memory_order_relaxed);
  }
  ~InputImageWriter() { m_sequence.store(m_value + 1, std::memory_order_release); }
  InputImageWriter(const InputImageWriter&) = delete;
  InputImageWriter& operator=(const InputImageWriter&) = delete;

 private:
  std::atomic_ref<uint32_t> m_sequence;
  uint32_t m_value = 0;
};

// Writes the field at `offset` (offsetof) of the image; call within an
// InputImageWriter's life. By offset, since the packed fields are not
// aligned for a reference of their type.
template <typename T>
void writeInputField(AcknowledgeTelegram& at, size_t offset, T value) {
  storeImageBytes(reinterpret_cast<uint8_t*>(&at) + offset, &value, sizeof(T));
}

// A consistent copy of the image from any thread; lock-free, it retries
// while a write is under way. The sequence word of the copy is left 0.
inline AcknowledgeTelegram readInputImage(const AcknowledgeTelegram& at) {
  AcknowledgeTelegram copy;
  std::atomic_ref<uint32_t> sequence(const_cast<uint32_t&>(at.sequence));
  for (;;) {
    const uint32_t before = sequence.load(std::memory_order_acquire);
    if ((before & 1u) == 0) {
      loadImageBytes(&copy, &at, offsetof(AcknowledgeTelegram, sequence));
      if (sequence.load(std::memory_order_relaxed) == before) return copy;
    }
    std::this_thread::yield();
  }
}
static_assert(sizeof(MasterDataTelegram) == 76, "packed output image");
static_assert(alignof(MasterDataTelegram) == 4 && offsetof(MasterDataTelegram, controlWord) == 0,
              "the control word is read and written atomically");

// The control word is set by the cycle and by commands and boot steps on
// other threads; the cycle copies it out with the image's atomic byte copies.
inline std::atomic_ref<uint16_t> controlWordOf(MasterDataTelegram& mdt) {
  return std::atomic_ref<uint16_t>(mdt.controlWord);
}
inline uint16_t loadControlWord(const MasterDataTelegram& mdt) {
  return std::atomic_ref<uint16_t>(const_cast<uint16_t&>(mdt.controlWord)).load(std::memory_order_relaxed);
}
template <typename F>
void updateControlWord(MasterDataTelegram& mdt, F change) {
  std::atomic_ref<uint16_t> word(mdt.controlWord);
  uint16_t old = word.load(std::memory_order_relaxed);
  while (!word.compare_exchange_weak(old, static_cast<uint16_t>(change(old)), std::memory_order_relaxed)) {
  }
}

struct AxisProfileScalingStrategyCfg {
  AxisProfileScalingStrategy strategy = STRATEGY_NONE;
  AxisProfileDeviceScalingType deviceScalingType = SCALING_UNDEFINED;
  uint32_t numerator = 1;
  uint32_t denominator = 1;
  uint32_t encoderResolution = 1;
};

// One flag per mapping value, true when it is in the profile's process-data
// mapping. Index 0 statusword, 1 position, 2 velocity (input 4), 3 diagcode
// (input 3), 4..31 inputs 5..32, 32..44 outputs 1..13.
struct ProfileAssignedInfo {
  std::array<bool, 45> flags{};

  static constexpr size_t inputIndex(uint32_t id) {
    return id == IN_VELOCITY ? 2 : id == IN_DIAGCODE ? 3 : static_cast<size_t>(id - 1);
  }
  static constexpr size_t outputIndex(uint32_t id) { return static_cast<size_t>(31 + id); }
  bool input(uint32_t id) const { return id >= 1 && id < IN_COUNT && flags[inputIndex(id)]; }
  bool output(uint32_t id) const { return id >= 1 && id < OUT_COUNT && flags[outputIndex(id)]; }
  void setInput(uint32_t id, bool on) {
    if (id >= 1 && id < IN_COUNT) flags[inputIndex(id)] = on;
  }
  void setOutput(uint32_t id, bool on) {
    if (id >= 1 && id < OUT_COUNT) flags[outputIndex(id)] = on;
  }
};

// Per axis operation mode: whether the drive is configured for it and, when
// it is not, the reason the booting configuration found.
struct OpModeAvailInfo {
  struct Mode {
    bool available = false;
    const char* hint = nullptr;  // null, or a fixed message
  };
  Mode positioning;
  Mode velocity;
  Mode torqueForce;
};

// The drive's limits as the booting configuration read them (raw units).
struct DeviceCfgData {
  int32_t positivePositionLimit = 0;
  int32_t negativePositionLimit = 0;
  int32_t positiveVelocityLimit = 0;
  int32_t negativeVelocityLimit = 0;
  int32_t accelerationLimit = 0;
  bool positionLimitsActive = false;
  uint16_t feedbackTypes[2] = {0, 0};
};

struct DeviceFirmwareInfo {
  uint16_t deviceSeries = 0;
  std::string firmware;
  std::string firmwareVersion;
};

}  // namespace comm::axisprofile
