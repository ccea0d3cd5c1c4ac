#pragma once
// The records every part of a profile shares: the basic information, the
// input and output images of the cyclic process data, the scaling strategy
// configuration, the mapping handler's assignment flags and the booting
// configuration's operation-mode record.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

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
struct AcknowledgeTelegram {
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
};

// Output image: what the profile copies into the output process data.
struct MasterDataTelegram {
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
};
#pragma pack(pop)

static_assert(sizeof(AcknowledgeTelegram) == 129, "packed input image");
static_assert(sizeof(MasterDataTelegram) == 74, "packed output image");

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
    std::string reason;
  };
  Mode positioning;
  Mode velocity;
  Mode torqueForce;
};

}  // namespace comm::axisprofile
