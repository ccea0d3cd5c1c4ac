#pragma once
// Enumerations and plain records of an oscilloscope configuration, its
// state and its recorded data. Times are unsigned 64-bit counts of 100-ns
// ticks (10000000 is one second); absolute times count from 1601-01-01 UTC.

#include <cstdint>
#include <string>
#include <vector>

#include "comm/datalayer/variant.h"

namespace comm::osci {

enum BufferTypeEnum : int32_t {
  SINGLE_SHOT = 0,
  CONTINUE = 1,
  REPEAT = 2,
  BULK_READ = 4,
};

enum TriggerTypeEnum : int32_t {
  TRIG_NONE = 0,
  TRIG_RISING_EDGE = 1,
  TRIG_FALLING_EDGE = 2,
  TRIG_LEVEL = 3,
  TRIG_RISING_TO_LEVEL = 4,
  TRIG_FALLING_TO_LEVEL = 5,
  TRIG_RISING_FALLING = 6,
};

enum ChannelTypeEnum : int32_t {
  CHANNEL_RT = 0,
  CHANNEL_NRT = 1,
};

enum ConnectionTypeEnum : int32_t {
  CONNECTION_DEFAULT = 0,
};

enum OsciStateEnum : int32_t {
  OSCI_STATE_UNCONFIGURED = 0,
  OSCI_STATE_CONFIGURED = 1,
  OSCI_STATE_STARTING = 2,
  OSCI_STATE_WAIT_TRIGGER = 3,
  OSCI_STATE_TRIGGERED = 4,
  OSCI_STATE_COMPLETE = 5,
  OSCI_STATE_CONTINUOUS = 6,
  OSCI_STATE_RESERVED = 7,
  OSCI_STATE_UPLOADING = 8,
};

inline bool isBusyState(OsciStateEnum state) {
  return state == OSCI_STATE_STARTING || state == OSCI_STATE_WAIT_TRIGGER || state == OSCI_STATE_TRIGGERED ||
         state == OSCI_STATE_CONTINUOUS || state == OSCI_STATE_UPLOADING;
}

enum OsciCmdTypeEnum : int32_t {
  OSCI_CMD_START = 1,
  OSCI_CMD_STOP = 2,
  OSCI_CMD_TRIGGER = 3,
  OSCI_CMD_RESET = 4,
  OSCI_CMD_DISABLE = 5,
  OSCI_CMD_NO_EVENT = 6,
  OSCI_CMD_RECOVERY = 8,
};

enum OsciOpTypeEnum : int32_t {
  OSCI_OP_CREATE = 1,
  OSCI_OP_WRITE = 2,
  OSCI_OP_READ = 3,
  OSCI_OP_DELETE = 4,
};

inline constexpr const char* SIGNAL_TYPE_DRIVE = "Drive";
inline constexpr const char* SIGNAL_TYPE_CORE = "Ordix CORE";
inline constexpr const char* DEFAULT_DIAGRAM_NAME = "Diagram_0";

// Offset of 1970-01-01 from 1601-01-01 in 100-ns ticks.
inline constexpr uint64_t FILETIME_UNIX_EPOCH = 116444736000000000ULL;

struct ConfigLimitation {
  uint32_t maxBulkReadSignals = 100;
  uint32_t maxChannels = 8;
  uint64_t maxRecordingTime = 0;
  uint32_t minRecordingTime = 0;
  uint64_t maxRecordingInterval = 0;
  uint32_t minRecordingInterval = 0;
};

namespace fbtypes {

struct osciTimeFb {
  uint64_t value = 0;
};

struct osciBufferFb {
  osciTimeFb recordingTime{100000000};
  BufferTypeEnum bufferType = SINGLE_SHOT;
  osciTimeFb recordingInterval{20000};
};

struct osciTriggerFb {
  TriggerTypeEnum triggerType = TRIG_NONE;
  std::string triggerName;
  std::string triggerLevel = "0";
  double preTrigger = 0;
};

struct osciChannelFb {
  std::string name;
  std::string alias;
  std::string source;
  std::string dataType;
  ChannelTypeEnum channelType = CHANNEL_RT;
  std::string unit;
};

struct osciViewChnnFb {
  std::string source;
  std::string color = "#FF0000";
  bool visible = true;
  ConnectionTypeEnum connectionType = CONNECTION_DEFAULT;
};

struct osciDiagramFb {
  std::string name;
  std::vector<osciViewChnnFb> views;
};

struct osciConfigFb {
  std::string name;
  std::vector<osciChannelFb> channels;
  osciBufferFb buffer;
  osciTriggerFb trigger;
  std::vector<osciDiagramFb> diagrams;
  std::string signalType;
};

struct osciDiagnosisFb {
  uint32_t mainCode = 0;
  uint32_t detailCode = 0;
  std::string dynamicDescription;
};

struct osciStateFsmFb {
  OsciStateEnum opstate = OSCI_STATE_UNCONFIGURED;
  osciDiagnosisFb diagnosis;
  float bufferLevel = 0;
};

struct osciInstanceFb {
  std::string name;
  osciConfigFb config;
  osciStateFsmFb state;
};

struct osciRecValFb {
  osciTimeFb timestamp;
  comm::datalayer::Variant recValue;
};

struct osciRecSliceFb {
  std::vector<osciRecValFb> values;
};

struct osciRecChannelFb {
  std::string name;
  std::vector<osciRecSliceFb> slices;
};

struct osciRecAllSignalsFb {
  std::vector<osciRecChannelFb> signals;
};

struct osciRecFb {
  osciTimeFb triggerTime;
  std::vector<std::string> channels;
};

}  // namespace fbtypes
}  // namespace comm::osci
