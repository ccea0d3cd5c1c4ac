#pragma once
// Records and enumerations shared by the bundle's parts. Records that cross
// the stack or the nodes are packed and pinned by static asserts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "masterstack/ecm_api.h"

namespace comm::datalayer {
class IDataLayerFactory2;
}
namespace common::log::diagnosis {
class IRegistration4;
}
namespace common::scheduler {
class IScheduler3;
}
namespace common::systemhandler {
class ISystemState2;
}
struct PersistenceHelperItf;

// Texts the bundle stores: 512 characters including the terminating zero.
inline constexpr size_t CEM_TEXT_SIZE = 512;
inline constexpr uint32_t CEM_MAX_INSTANCES = 10;

enum eCEM_State : int32_t {
  eCEM_State_UNKNOWN = 0,
  eCEM_State_INIT = 1,
  eCEM_State_PREOP = 2,
  eCEM_State_BOOTSTRAP = 3,
  eCEM_State_SAFEOP = 4,
  eCEM_State_OP = 8,
  eCEM_State_AUTO = -1,
  eCEM_State_DISCARD = -2
};

enum eCEM_SyncMode : int32_t {
  eCEM_SyncMode_FREERUN = 0,
  eCEM_SyncMode_DC_ENABLE = 2,
  eCEM_SyncMode_DCM_BUS_SHIFT = 3,
  eCEM_SyncMode_DCM_MASTER_SHIFT = 4,
  eCEM_SyncMode_DCM_LINK_LAYER_REF_CLOCK = 5,
  eCEM_SyncMode_DCM_AUTO = -1
};

enum eCEM_ConfigMode : uint32_t {
  eCEM_ConfigMode_RESET = 0,
  eCEM_ConfigMode_ENI_FILE = 1,
  eCEM_ConfigMode_GEN_PREOP_CONFIG = 2,
  eCEM_ConfigMode_GEN_OP_CONFIG = 3
};

enum eCEM_WkcErrorMode : uint32_t {
  eCEM_WkcErrorMode_IGNORE_INPUTS = 0,
  eCEM_WkcErrorMode_COPY_INPUTS = 1,
  eCEM_WkcErrorMode_CLEAR_INPUTS = 2
};

enum eCEM_AddressType : uint32_t { eCEM_AddressType_POSITION = 0, eCEM_AddressType_STATION = 1 };
enum eCEM_ProcessDataType : uint32_t { eCEM_ProcessDataType_INPUT = 0, eCEM_ProcessDataType_OUTPUT = 1 };
enum eCEM_LinkLayerType : uint32_t { eCEM_LinkLayerType_MAIN = 0, eCEM_LinkLayerType_REDUNDANCY = 1 };
enum eCEM_TraceLogType : uint32_t { eCEM_TraceLogType_MSG = 0, eCEM_TraceLogType_WARNING = 1, eCEM_TraceLogType_ERROR = 2 };
enum eCEM_SystemComponentState : int32_t {
  eCEM_SystemComponentState_NONE = 0,
  eCEM_SystemComponentState_SERVICE = 1,
  eCEM_SystemComponentState_SETUP = 2,
  eCEM_SystemComponentState_OPERATING = 3
};
enum eCEM_StartUpLinkState : uint32_t {
  eCEM_StartUpLinkState_NONE = 0,
  eCEM_StartUpLinkState_QUERY_PENDING = 1,
  eCEM_StartUpLinkState_QUERYING = 2,
  eCEM_StartUpLinkState_LINK_PRESENT = 3,
  eCEM_StartUpLinkState_NO_LINK = 4
};
enum eCEM_LatchState : uint32_t { eCEM_LatchState_NONE = 0 };
// The instance's own status word (bit 29 port error).
union uCEM_MASTER_STATUS {
  uint32_t u32Value;
};
// Frames per cycle and the link layer's timing: 0 reset requested, 1 first
// sample, 2 running.
enum eCEM_FrameStatisticsState : uint32_t {
  eCEM_FrameStatisticsState_RESET = 0,
  eCEM_FrameStatisticsState_FIRST = 1,
  eCEM_FrameStatisticsState_RUNNING = 2
};
enum eCEM_LinkLayerStatisticsState : uint32_t {
  eCEM_LinkLayerStatisticsState_RESET = 0,
  eCEM_LinkLayerStatisticsState_FIRST = 1,
  eCEM_LinkLayerStatisticsState_RUNNING = 2
};
enum eCEM_NicTimeSyncStatus : uint32_t {
  eCEM_NicTimeSyncStatus_UNKNOWN = 0,
  eCEM_NicTimeSyncStatus_PHC_SYNC = 1,
  eCEM_NicTimeSyncStatus_ECM_INITIALIZATION = 2
};

#pragma pack(push, 1)

struct rCEM_BUNDLE_DATA {
  char acBundleName[CEM_TEXT_SIZE];
  char acBundlePath[CEM_TEXT_SIZE];
  void* pvBundleContext;
  comm::datalayer::IDataLayerFactory2* poDataLayerFactory;
  const PersistenceHelperItf* prPersistenceHelper;
  common::log::diagnosis::IRegistration4* poDiagnosisRegistration;
  common::scheduler::IScheduler3* poScheduler;
  common::systemhandler::ISystemState2* poSystemStateHandler;
};

struct rCEM_LINK_LAYER_CONFIG_INFO {
  char acPort[256];
  char acLinkLayerType[256];
  char acLinkLayerArgs[256];
};

struct rCEM_CAPABLE_INTERFACE_INFO {
  char acInterfaceName[255];
  char acLinkLayerType[255];
  char acReserved[255];
  char acDataLayerUri[255];
};

struct rCEM_INSTANCES_INI_INSTANCE_PARAMS {
  char acName[CEM_TEXT_SIZE];
  char acFolderName[CEM_TEXT_SIZE];
  char acPort[256];
  char acLinkLayerType[256];
  char acLinkLayerArgs[256];
};

struct rCEM_EOE_ENDPOINT_CONFIG_INFO {
  uint8_t u8MacAddressReady;   // 0
  uint8_t u8EndpointLoaded;    // 1
  uint8_t u8Enabled;           // 2
  uint8_t au8MacAddress[6];    // 3
  char acIpAddress[64];        // 9
  char acSubnetMask[64];       // 73
};

// Mapping of a process variable, laid out as bytes 144 to 151 of rCEM_VARIABLE_INFO.
union uCEM_VARIABLE_PROTOCOL_INFO {
  struct {
    uint16_t u16Index;
    uint8_t u8SubIndex;
    uint8_t u8Reserved3;
    uint16_t u16PdoIndex;
    uint8_t abyRest[2];
  } rCoe;
  struct {
    uint16_t u16Idn;
    uint8_t abyReserved2[2];
    uint16_t u16TelegramIdn;
    uint8_t abyRest[2];
  } rSoe;
  uint8_t abyData[8];
};
static_assert(sizeof(uCEM_VARIABLE_PROTOCOL_INFO) == 8);

struct rCEM_AOE_NET_ID {
  uint8_t au8NetId[6];
};

struct rCEM_MASTER_TIMEOUTS {
  uint32_t u32MasterStateChangeTimeoutMs;
  uint32_t u32InitCommandRetryTimeoutMs;
  uint32_t u32MailboxCommandTimeoutMs;
  uint32_t u32MailboxPollingCycleMs;
  uint32_t u32Reserved;
  uint16_t u16Value;
  uint32_t u32Value;
};

struct rCEM_TARGET_MODES {
  eCEM_State eService;
  eCEM_State eSetup;
  eCEM_State eOperating;
};

#pragma pack(pop)
// Natural alignment: two bytes of padding behind the name make the 160 bytes.
struct rCEM_MASTER_SYNC_UNIT_CONFIG_INFO {
  uint16_t u16Id;
  char acName[128];
  uint32_t u32InputOffset;
  uint32_t u32InputSize;
  uint32_t u32OutputOffset;
  uint32_t u32OutputSize;
  uint16_t u16InWkcStateBit;
  uint16_t u16OutWkcStateBit;
  int32_t i32InWkcValidBit;
  int32_t i32OutWkcValidBit;
};
#pragma pack(push, 1)

struct rCEM_VARIABLE_INFO {
  char acName[128];           // 0
  uint16_t u16DataType;       // 128
  uint16_t u16StationAddress; // 130
  eCEM_ProcessDataType eDirection; // 132
  uint32_t u32BitOffset;      // 136
  uint32_t u32BitSize;        // 140
  uint16_t u16Index;          // 144
  uint8_t u8SubIndex;         // 146
  uint8_t u8Reserved147;      // 147
  uint16_t u16PdoIndex;       // 148
  uint8_t abyMappingRest[2];  // 150
  uint16_t au16Values[2];     // 152
  uint32_t au32Values[3];     // 156
  char acTypeAddress[128];    // 168
  char acDescription[128];    // 296
  char acDescriptionUrl[128]; // 424
  char acDisplayName[128];    // 552
  char acUnit[128];           // 680
};

struct rCEM_MEMORY_INFO {
  uint32_t u32BitOffset;
  uint32_t u32BitSize;
};

struct rCEM_MIN_ACT_MAX_UNSIGNED {
  uint32_t u32Min;
  uint32_t u32Act;
  uint32_t u32Max;
};

struct rCEM_HANDLE_INFO {
  char acIdent[256];
  void* pvHandle;
};

// The instance's master status record as it lies in the input memory.
struct rCEM_DATA_LAYER_RT_INPUT_MASTER_STATIC {
  uint32_t u32MasterStateCurrent;          // 0
  uint32_t u32MasterStateRequested;        // 4
  uint8_t abyReserved8[28];                // 8
  uint32_t u32SyncMode;                    // 36
  uint32_t u32BaseCycleTimeNs;             // 40
  uint64_t u64BaseCycleStartTimeCalcNs;    // 44
  uint64_t u64BaseCycleStartTimeCurrentNs; // 52
  uint32_t u32DcSyncShiftTimeNs;           // 60
  uint32_t u32Reserved64;                  // 64
  uint32_t u32SendOffsetNs;                // 68
  uint32_t u32Reserved72;                  // 72
  uint8_t abyDcmOnlineInfo[48];            // 76
};

struct rCEM_DATA_LAYER_RT_OUTPUT_MASTER_STATIC {
  uint8_t abyReserved[4];
};

struct rCEM_LINK_LAYER_ONLINE_INFO {
  char acPort[256];
  char acLinkLayerType[256];
  char acLinkLayerArgs[256];
  uint8_t abyZero[256];
  uint8_t au8SrcMac[6];
  uint8_t u8Flag;
  uint32_t u32LinkSpeed;
  uint32_t u32Zero;
  uint32_t u32LinkState;
  uint32_t u32SystemTimeLength;
  uint64_t u64SystemTime;
  uint32_t au32ErrorCounters[2];
};

// One timing statistic: valid when it was updated in the latest bus cycle.
struct rCEM_LINK_LAYER_STATISTIC_ENTRY {
  bool boValid;
  rCEM_MIN_ACT_MAX_UNSIGNED rValues;
};

struct rCEM_LINK_LAYER_STATISTIC_COUNTERS {
  uint32_t u32PhysicalErrorCount;
  uint32_t u32TelegramErrorCount;
  rCEM_LINK_LAYER_STATISTIC_ENTRY arEntries[6];
};

struct rEMLL_ECM_IP_CORE_THREADED_IRQ_INFO {
  uint32_t u32Kind;
  char acName[256];
};

// The scheduler's task properties as the instance keeps them.
struct rCEM_TASK_CONFIG_INFO {
  char acName[256];
  uint32_t u32StackSize;
  uint32_t u32Core;
  uint32_t u32Priority;
  uint32_t u32CycleTimeUs;
  char acType[256];
};

#pragma pack(pop)

// The kinds of callables the scheduler may ask an instance for.
enum eCEM_CallableType : uint32_t {
  eCEM_CallableType_UNDEFINED = 0,
  eCEM_CallableType_CYCLIC = 1,
  eCEM_CallableType_BASE_CYCLE_BEGIN = 2,
  eCEM_CallableType_BASE_CYCLE_END = 3,
  eCEM_CallableType_PROCESS_ALL_RX_FRAMES = 4,
  eCEM_CallableType_SEND_ALL_CYCLIC_FRAMES = 5,
  eCEM_CallableType_PROCESS_ADMIN = 6,
  eCEM_CallableType_EOE_ENDPOINT_PROCESS_ADMIN = 7,
  eCEM_CallableType_EOE_SWITCH_FRAMES = 8,
  eCEM_CallableType_SEND_ALL_ACYCLIC_FRAMES = 9,
  eCEM_CallableType_DEBUG = 10
};

// The default task of an instance.
struct rCEM_TASK_DEFAULT_CONFIG {
  char acName[255] = {};
  char acCore[255] = {};
  char acPriority[255] = {};
  std::vector<std::string> before;
  std::vector<std::string> after;
};

static_assert(sizeof(rCEM_LINK_LAYER_CONFIG_INFO) == 768);
static_assert(sizeof(rCEM_CAPABLE_INTERFACE_INFO) == 1020);
static_assert(sizeof(rCEM_EOE_ENDPOINT_CONFIG_INFO) == 137);
static_assert(sizeof(rECM_MASTER_TIMEOUTS) == 64);
static_assert(sizeof(rCEM_MASTER_SYNC_UNIT_CONFIG_INFO) == 160);
static_assert(offsetof(rCEM_MASTER_SYNC_UNIT_CONFIG_INFO, u32InputOffset) == 132);
static_assert(sizeof(rCEM_VARIABLE_INFO) == 808);
static_assert(offsetof(rCEM_VARIABLE_INFO, acTypeAddress) == 168);
static_assert(offsetof(rCEM_VARIABLE_INFO, acUnit) == 680);
static_assert(sizeof(rCEM_DATA_LAYER_RT_INPUT_MASTER_STATIC) == 124);
static_assert(offsetof(rCEM_DATA_LAYER_RT_INPUT_MASTER_STATIC, u64BaseCycleStartTimeCalcNs) == 44);
static_assert(offsetof(rCEM_DATA_LAYER_RT_INPUT_MASTER_STATIC, u32SendOffsetNs) == 68);
static_assert(offsetof(rCEM_DATA_LAYER_RT_INPUT_MASTER_STATIC, abyDcmOnlineInfo) == 76);
static_assert(sizeof(rEMLL_ECM_IP_CORE_THREADED_IRQ_INFO) == 260);
static_assert(sizeof(rCEM_TASK_CONFIG_INFO) == 528);
