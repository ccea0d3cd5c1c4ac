/* C interface of the EtherCAT master stack (libmasterstack).
 *
 * Every function answers a 32-bit result (codes in ecm_results.h); all but
 * u32ECM_SetTraceHook and u32ECM_StopRasServer take the master's interface
 * number (0 to 9) first. Records are little-endian and packed; the sizes and
 * field offsets below are pinned by static asserts. Where callers leave a
 * layout open, the layout is this stack's own and documented here.
 *
 * The stack starts no thread: frames move only inside the cyclic calls
 * (u32ECM_ProcessAllRxFrames, u32ECM_SendAllCyclicFrames,
 * u32ECM_SendAllAcyclicFrames, u32ECM_ProcessAdministration). Blocking
 * calls from other threads wait for those cycles, up to their time-out. */
#ifndef MASTERSTACK_ECM_API_H
#define MASTERSTACK_ECM_API_H

#include <stdarg.h>
#include <stdint.h>

#include "masterstack/ecm_results.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t ECM_UINT8;
typedef uint16_t ECM_UINT16;
typedef uint32_t ECM_UINT32;
typedef uint64_t ECM_UINT64;
typedef int32_t ECM_INT32;
typedef uint32_t ECM_BOOL; /* 0 false, other true */
typedef uint64_t ECM_HANDLE;
#define ECM_INVALID_HANDLE ((ECM_HANDLE)-1)

#define ECM_MAX_MASTERS 10u

/* ---- enumerations ------------------------------------------------------ */
/* In C++ these carry the underlying type of a C enumeration explicitly, so
 * that a caller's value outside the enumerators (which the stack refuses)
 * is still a valid value of the type. */
#ifdef __cplusplus
#define ECM_ENUM_BASE : int
#else
#define ECM_ENUM_BASE
#endif
typedef enum eECM_State ECM_ENUM_BASE {
  eECM_State_UNKNOWN = 0,
  eECM_State_INIT = 1,
  eECM_State_PREOP = 2,
  eECM_State_BOOTSTRAP = 3,
  eECM_State_SAFEOP = 4,
  eECM_State_OP = 8
} eECM_State;

typedef enum eECM_AddressType ECM_ENUM_BASE {
  eECM_AddressType_POSITION = 0, /* auto-increment: 0, 0xFFFF, 0xFFFE ... */
  eECM_AddressType_STATION = 1   /* configured station address; 0 is the master */
} eECM_AddressType;

typedef enum eECM_MasterEventType {
  eECM_MasterEvent_COE_EMERGENCY = 0x80003,
  eECM_MasterEvent_STATE_CHANGED = 0x80005, /* data: u32 previous, u32 new state */
  eECM_MasterEvent_MBX_COE_DOWNLOAD = 0x80006,
  eECM_MasterEvent_MBX_COE_UPLOAD = 0x80007,
  eECM_MasterEvent_MBX_SOE_WRITE = 0x80008,
  eECM_MasterEvent_MBX_SOE_READ = 0x80009,
  eECM_MasterEvent_SLAVE_MISSING = 0x8000A, /* data: u16 station address */
  eECM_MasterEvent_WKC_ERROR = 0x8000B      /* data: u32 frame index, u16 expected, u16 received */
} eECM_MasterEventType;

typedef enum eECM_TraceType {
  eECM_Trace_ERROR = 0,
  eECM_Trace_WARNING = 1,
  eECM_Trace_MESSAGE = 2
} eECM_TraceType;

/* process-data direction of the variable queries */
#define ECM_DIRECTION_INPUT 0u
#define ECM_DIRECTION_OUTPUT 1u
typedef enum eECM_ProcessDataType ECM_ENUM_BASE {
  eECM_ProcessDataType_INPUT = 0,
  eECM_ProcessDataType_OUTPUT = 1
} eECM_ProcessDataType;

/* what the master does with the inputs of a frame whose working counter is wrong */
typedef enum eECM_WkcErrorMode ECM_ENUM_BASE {
  eECM_WkcErrorMode_IGNORE_INPUTS = 0,
  eECM_WkcErrorMode_COPY_INPUTS = 1,
  eECM_WkcErrorMode_CLEAR_INPUTS = 2
} eECM_WkcErrorMode;

/* where the master's bus configuration comes from */
typedef enum eECM_ConfigMode ECM_ENUM_BASE {
  eECM_ConfigMode_RESET = 0,
  eECM_ConfigMode_ENI_FILE = 1,
  eECM_ConfigMode_GEN_PREOP_CONFIG = 2,
  eECM_ConfigMode_GEN_OP_CONFIG = 3
} eECM_ConfigMode;

/* mailbox protocol bits of rECM_SLAVE_CONFIG_INFO.u32MailboxProtocols */
#define ECM_MBX_PROTOCOL_AOE 0x01u
#define ECM_MBX_PROTOCOL_EOE 0x02u
#define ECM_MBX_PROTOCOL_COE 0x04u
#define ECM_MBX_PROTOCOL_FOE 0x08u
#define ECM_MBX_PROTOCOL_SOE 0x10u
#define ECM_MBX_PROTOCOL_VOE 0x20u

/* bits of the master status word */
#define ECM_STATUS_LINK_DOWN 0x00000001u
#define ECM_STATUS_SLAVE_MISSING 0x00000002u
#define ECM_STATUS_WKC_ERROR 0x00000004u
#define ECM_STATUS_STATE_ERROR 0x00000008u /* a slave refused the requested state */
#define ECM_STATUS_NOT_CONFIGURED 0x00000010u

#pragma pack(push, 1)

/* ---- creation and configuration records -------------------------------- */
typedef struct rECM_MASTER_INIT_PARAMS_TYPE02 {
  ECM_UINT32 u32Type; /* 2 */
  ECM_UINT32 au32Values[9];
  ECM_UINT8 abyReserved40[12];
  ECM_UINT32 u32Value52;
  ECM_UINT8 abyReserved56[11];
} rECM_MASTER_INIT_PARAMS_TYPE02;

/* The master's time-outs: 64 bytes. */
typedef struct rECM_MASTER_TIMEOUTS {
  ECM_UINT32 u32MasterStateChangeTimeoutMs;
  ECM_UINT32 u32InitCommandRetryTimeoutMs;
  ECM_UINT32 u32MailboxCommandTimeoutMs;
  ECM_UINT32 u32MailboxPollingCycleMs;
  ECM_UINT32 u32Reserved;
  ECM_UINT16 u16Value;
  ECM_UINT32 u32Value;
  ECM_UINT8 abyReserved[38];
} rECM_MASTER_TIMEOUTS;

typedef union uECM_MASTER_CONFIG_PARAMS {
  struct {
    ECM_UINT32 u32Type; /* 3 */
    ECM_UINT32 eConfigMode;
    ECM_INT32 eSyncMode;
    ECM_UINT32 u32CycleTimeUs;
    ECM_UINT32 eWkcErrorMode;
    ECM_UINT32 bo32AllSlavesMustReachMasterState;
    rECM_MASTER_TIMEOUTS rTimeouts;
  } rType03;
  ECM_UINT8 abyRaw[512];
} uECM_MASTER_CONFIG_PARAMS;

typedef union uECM_DC_CONFIG_PARAMS {
  struct {
    ECM_UINT32 u32Type; /* 1 */
    ECM_UINT32 u32Reserved4;
    ECM_UINT32 u32TimeoutMs;
    ECM_UINT32 u32DeviationLimit;
    ECM_UINT32 u32SettleTimeoutMs;
    ECM_UINT32 u32NumBurstFrames;
    ECM_UINT32 u32NumBurstFramesPerBulk;
    ECM_UINT32 bo32BulkInLinkLayer;
    ECM_UINT32 bo32AcyclicDistributionDisabled;
    ECM_UINT32 u32DcStartTimeGridNs;
  } rType01;
  ECM_UINT8 abyRaw[512];
} uECM_DC_CONFIG_PARAMS;

/* start-time hook of the DC master control: context, interface number,
 * address type, slave address, start time (ns since 2000) out */
typedef ECM_UINT32 (*pfECM_DcStartTimeHook)(void* context, ECM_UINT32 number, eECM_AddressType addressType,
                                            ECM_UINT16 address, ECM_UINT64* startTime);

typedef union uECM_DCM_CONFIG_PARAMS {
  struct {
    ECM_UINT32 eDcmMode; /* 1 bus shift, 4 link-layer reference clock */
  } rCommon;
  struct {
    ECM_UINT32 eDcmMode;
    ECM_INT32 i32CtrlSetValNs;
    ECM_INT32 i32CtrlGainPpt;
    ECM_INT32 i32CtrlDriftErrorGain;
    ECM_INT32 i32MaxValidValue;
    ECM_UINT32 bo32Logging;
    ECM_UINT32 u32InSyncLimtNs;
    ECM_UINT32 u32InSyncSettleTimeMs;
    ECM_UINT32 bo32CtrlOff;
    ECM_UINT32 u32DcmInSyncTimeoutMs;
  } rBusShift;
  struct {
    ECM_UINT32 eDcmMode;
    ECM_INT32 i32CtrlSetValNs;
    ECM_UINT32 bo32Logging;
    void* pvStartTimeHookContext;     /* 12 */
    pfECM_DcStartTimeHook pfStartTimeHook; /* 20 */
  } rLinkLayerRefClock;
  ECM_UINT8 abyRaw[512];
} uECM_DCM_CONFIG_PARAMS;

/* DC master control online information (48 bytes, this stack's layout) */
typedef struct rECM_DCM_ONLINE_INFO {
  ECM_UINT32 eDcmMode;
  ECM_UINT32 bo32InSync;
  ECM_INT32 i32CtrlErrorNs;
  ECM_INT32 i32CtrlErrorMinNs;
  ECM_INT32 i32CtrlErrorMaxNs;
  ECM_UINT32 u32Reserved20;
  ECM_UINT64 u64SystemTimeNs;
  ECM_UINT8 abyReserved32[16];
} rECM_DCM_ONLINE_INFO;

/* link-control parameter block (request code 0xCA000000 + link-layer request) */
typedef struct rECM_LINK_CONTROL_PARAMS {
  ECM_UINT8* pbyInBuf;
  ECM_UINT32 u32InBufSize;
  ECM_UINT8* pbyOutBuf;
  ECM_UINT32 u32OutBufSize;
  ECM_UINT32* pu32NumOutData;
} rECM_LINK_CONTROL_PARAMS;
#define ECM_LINK_CONTROL_MAIN 0xCA000000u
#define ECM_LINK_CONTROL_REDUNDANT 0xCB000000u

/* ---- process-data memory provider (56 bytes) ---------------------------- */
/* request: (context, reserved, reserved, out byte pointer); release: (context, reserved, reserved) */
typedef ECM_UINT32 (*pfECM_ImageRequest)(void* context, ECM_UINT32 reserved0, ECM_UINT32 reserved1,
                                         ECM_UINT8** image);
typedef ECM_UINT32 (*pfECM_ImageRelease)(void* context, ECM_UINT32 reserved0, ECM_UINT32 reserved1);

typedef struct rECM_PROCESS_DATA_MEMORY_PROVIDER_EX1 {
  ECM_UINT32 u32OutputImageSize;
  ECM_UINT32 u32InputImageSize;
  pfECM_ImageRequest pfOutputReadRequest;
  pfECM_ImageRelease pfOutputReadRelease;
  pfECM_ImageRequest pfOutputWriteRequest;
  pfECM_ImageRelease pfOutputWriteRelease;
  pfECM_ImageRequest pfInputWriteRequest;
  pfECM_ImageRelease pfInputWriteRelease;
} rECM_PROCESS_DATA_MEMORY_PROVIDER_EX1;

/* ---- hooks -------------------------------------------------------------- */
typedef struct rECM_EVENT_CALLBACK_PARAMS {
  void* pvData;
  ECM_UINT32 u32DataSize;
  ECM_UINT32 u32Reserved;
} rECM_EVENT_CALLBACK_PARAMS;

typedef ECM_UINT32 (*pfECM_MasterEventHook)(void* context, ECM_UINT32 number, eECM_MasterEventType type,
                                            rECM_EVENT_CALLBACK_PARAMS* params);
typedef void (*pfECM_TraceHook)(void* context, eECM_TraceType type, const char* format, va_list args);

/* ---- slave records ------------------------------------------------------ */
typedef struct rECM_SLAVE_IDENTITY_INFO {
  ECM_UINT32 u32VendorId;
  ECM_UINT32 u32ProductCode;
  ECM_UINT32 u32RevisionNo;
  ECM_UINT32 u32SerialNo;
} rECM_SLAVE_IDENTITY_INFO;

typedef struct rECM_MAILBOX_INFO {
  ECM_UINT16 u16Start; /* physical start address of the sync manager */
  ECM_UINT16 u16Reserved;
  ECM_UINT32 u32Size;  /* mailbox size in bytes */
} rECM_MAILBOX_INFO;

typedef struct rECM_MEMORY_INFO {
  ECM_UINT32 u32Offset; /* byte offset in the process image, 0xFFFFFFFF unused */
  ECM_UINT32 u32Size;
} rECM_MEMORY_INFO;

typedef struct rECM_SLAVE_CONFIG_INFO {
  ECM_UINT16 u16AutoIncAddress;     /* 0 */
  ECM_UINT16 u16StationAddress;     /* 2 */
  ECM_UINT16 u16AliasAddress;       /* 4 */
  ECM_UINT16 u16PhysicsFlags;       /* 6 */
  ECM_UINT32 u32SlaveIndex;         /* 8: position in the configuration */
  ECM_UINT32 u32Flags;              /* 12: bit 0 has mailbox */
  ECM_UINT16 u16Reserved16;         /* 16 */
  ECM_UINT16 u16Reserved18;         /* 18 */
  rECM_SLAVE_IDENTITY_INFO rIdentity; /* 20 */
  char szName[128];                 /* 36 */
  ECM_UINT32 u32MailboxProtocols;   /* 164 */
  rECM_MAILBOX_INFO rMbxOut;        /* 168: master to slave */
  rECM_MAILBOX_INFO rMbxIn;         /* 176: slave to master */
  rECM_MEMORY_INFO arOutputs[4];    /* 184 */
  rECM_MEMORY_INFO arInputs[4];     /* 216 */
  ECM_UINT16 u16Reserved248;        /* 248 */
  ECM_UINT16 u16Reserved250;        /* 250 */
  ECM_UINT8 u8Reserved252;          /* 252 */
  ECM_UINT8 abyReserved253[3];      /* 253 */
  ECM_UINT16 au16Reserved256[4];    /* 256 */
  ECM_UINT16 au16Reserved264[4];    /* 264 */
  ECM_UINT8 abyFlags272[8];         /* 272: [2] DC active, [6] DC flag */
  ECM_UINT32 u32DcCycleTime0;       /* 280 */
  ECM_UINT32 u32DcCycleTime1;       /* 284 */
  ECM_UINT32 u32DcSync0ShiftTime;   /* 288 */
  ECM_UINT16 au16Reserved292[4];    /* 292 */
  ECM_UINT16 au16Reserved300[4];    /* 300 */
} rECM_SLAVE_CONFIG_INFO;

typedef struct rECM_SLAVE_ONLINE_INFO {
  ECM_UINT16 u16AutoIncAddress;     /* 0 */
  ECM_UINT16 u16StationAddress;     /* 2 */
  ECM_UINT16 u16AliasAddress;       /* 4 */
  ECM_UINT16 u16AlStatusCode;       /* 6 */
  ECM_UINT32 u32SlaveIndex;         /* 8 */
  ECM_UINT32 au32Reserved12[4];     /* 12 */
  rECM_SLAVE_IDENTITY_INFO rIdentity; /* 28: as read from the slave's EEPROM */
  ECM_UINT8 u8State;                /* 44: current eECM_State */
  ECM_UINT8 u8RequestedState;       /* 45 */
  ECM_UINT16 u16DlStatus;           /* 46 */
  ECM_UINT16 u16PortDescriptor;     /* 48 */
  ECM_UINT8 u8Present;              /* 50 */
  ECM_UINT8 u8Reserved51;           /* 51 */
  ECM_UINT16 au16Reserved52[6];     /* 52 */
  /* DC, as last read from the slave every 10 ms: values 0 to 2 are its
   * system time (low 32 bits), system time offset (low 32 bits) and
   * propagation delay in ns; flags 0 to 2: DC registers answered, Sync0
   * active, reference clock. All 0 for a slave without DC. */
  ECM_UINT32 u32DcValue0;           /* 64 */
  ECM_UINT32 u32DcValue1;           /* 68 */
  ECM_UINT32 u32DcValue2;           /* 72 */
  ECM_UINT8 abyFlags76[4];          /* 76 */
  ECM_UINT8 abyReserved80[20];      /* 80 */
} rECM_SLAVE_ONLINE_INFO;

/* Our layout (the callers fix only the offsets): the counter word is the
 * number of collections since the last reset; byte 1 and byte 2 are the
 * slave controller's processing-unit and PDI error counters; each port entry
 * holds, byte by byte, the port's invalid-frame, RX-error, forwarded-RX-error
 * and lost-link counters. Collected every statistics period (0: only when
 * forced) with the next cycles. */
typedef struct rECM_SLAVE_STATISTICS {
  ECM_UINT16 u16CounterWord;
  ECM_UINT8 u8CounterByte1;
  ECM_UINT8 u8CounterByte2;
  ECM_UINT32 au32PortEntries[4];
} rECM_SLAVE_STATISTICS;

typedef struct rECM_FRAME_STATISTICS {
  ECM_UINT32 u32CyclicFramesSent;      /* 0 */
  ECM_UINT32 u32CyclicFramesReceived;  /* 1 */
  ECM_UINT32 u32CyclicFramesLost;      /* 2 */
  ECM_UINT32 u32AcyclicFramesSent;     /* 3 */
  ECM_UINT32 u32AcyclicFramesReceived; /* 4 */
  ECM_UINT32 u32AcyclicFramesLost;     /* 5 */
  ECM_UINT32 u32WkcErrors;             /* 6 */
  ECM_UINT32 u32RejectedFrames;        /* 7: short, foreign or unmatched answers */
  ECM_UINT32 u32LateFrames;            /* 8: duplicated or late answers */
  ECM_UINT32 au32Reserved[4];
} rECM_FRAME_STATISTICS;
#define ECM_FRAME_STAT_RESET_ALL 0x1FFFFFFFu /* bit n resets word n */

typedef struct rECM_MAILBOX_PROTOCOL_STATISTICS {
  ECM_UINT32 u32RequestsRead;
  ECM_UINT32 u32RequestsWrite;
  ECM_UINT32 u32BytesRead;
  ECM_UINT32 u32BytesWrite;
  ECM_UINT32 u32Errors;
  ECM_UINT32 u32Timeouts;
  ECM_UINT32 au32Reserved[2];
} rECM_MAILBOX_PROTOCOL_STATISTICS;

/* blocks: 0 AoE, 1 CoE, 2 EoE, 3 FoE, 4 SoE, 5 VoE, 6 RAW, 7 reserved */
typedef struct rECM_MAILBOX_STATISTICS {
  rECM_MAILBOX_PROTOCOL_STATISTICS arProtocol[8];
} rECM_MAILBOX_STATISTICS;

typedef struct rECM_BUS_LOAD_STATISTICS {
  ECM_UINT32 u32TxBytesPerCycleMin, u32TxBytesPerCycleAct, u32TxBytesPerCycleMax;
  ECM_UINT32 u32TxBytesPerSecondMin, u32TxBytesPerSecondAct, u32TxBytesPerSecondMax;
} rECM_BUS_LOAD_STATISTICS;

typedef struct rECM_MSU_INFO {
  ECM_UINT16 u16Id;             /* 0 */
  ECM_UINT16 u16Reserved;       /* 2 */
  ECM_UINT32 u32InputOffset;    /* 4 */
  ECM_UINT32 bo32HasInputs;     /* 8: input size in bytes, 0 none */
  ECM_UINT32 u32OutputOffset;   /* 12 */
  ECM_UINT32 bo32HasOutputs;    /* 16: output size in bytes, 0 none */
  ECM_UINT16 u16InWkcStateBit;  /* 20: bit offset in the diagnosis image */
  ECM_UINT16 u16OutWkcStateBit; /* 22 */
  ECM_UINT8 abyReserved24[64];
} rECM_MSU_INFO;

typedef struct rECM_VARIABLE_INFO {
  char szName[128];             /* 0 */
  ECM_UINT16 u16StationAddress; /* 128 */
  ECM_UINT16 u16DataType;       /* 130: CoE data type */
  ECM_UINT32 u32BitOffset;      /* 132: in the process image */
  ECM_UINT32 u32BitSize;        /* 136 */
  ECM_UINT16 u16Index;          /* 140: object of the mapped entry */
  ECM_UINT8 u8SubIndex;         /* 142 */
  ECM_UINT8 u8Direction;        /* 143 */
  ECM_UINT16 u16PdoIndex;       /* 144: PDO of the mapped entry */
  ECM_UINT16 au16Values[2];     /* 146 */
  ECM_UINT8 abyReserved150[2];  /* 150 */
  ECM_UINT32 au32Values[3];     /* 152 */
} rECM_VARIABLE_INFO;

typedef struct rECM_PROFILE_CHANNEL_INFO {
  ECM_UINT16 u16ProfileNumber;
  ECM_UINT16 u16AdditionalInfo;
  char szDisplayName[80];
} rECM_PROFILE_CHANNEL_INFO;

typedef struct rECM_SOE_ELEMENT_FLAGS {
  ECM_UINT8 u8Flags; /* 0x01 data state, 0x02 name, 0x04 attribute, 0x08 unit, 0x10 min, 0x20 max, 0x40 value, 0x80 default */
} rECM_SOE_ELEMENT_FLAGS;

/* Mapping of a process variable: CoE object index, sub-index and PDO index,
 * or the SoE parameter and telegram IDNs at the same places. */
typedef union uECM_VARIABLE_PROTOCOL_INFO {
  struct {
    ECM_UINT16 u16Index;    /* 0 */
    ECM_UINT8 u8SubIndex;   /* 2 */
    ECM_UINT8 u8Reserved3;  /* 3 */
    ECM_UINT16 u16PdoIndex; /* 4 */
    ECM_UINT8 abyRest[2];   /* 6 */
  } rCoe;
  struct {
    ECM_UINT16 u16Idn;         /* 0 */
    ECM_UINT8 abyReserved2[2]; /* 2 */
    ECM_UINT16 u16TelegramIdn; /* 4 */
    ECM_UINT8 abyRest[2];      /* 6 */
  } rSoe;
  ECM_UINT8 abyData[8];
} uECM_VARIABLE_PROTOCOL_INFO;

typedef struct rECM_AOE_NET_ID {
  ECM_UINT8 abyNetId[6];
} rECM_AOE_NET_ID;

typedef struct rECM_EOE_CONFIG_INFO {
  ECM_UINT8 u8ValidFlags;   /* 0 */
  ECM_UINT32 u32Reserved1;  /* 1 */
  ECM_UINT8 abyMac[6];      /* 5 */
  ECM_UINT8 abyIpAddress[4];  /* 11 */
  ECM_UINT8 abySubnetMask[4]; /* 15 */
  ECM_UINT8 abyGateway[4];    /* 19 */
  ECM_UINT8 abyDnsServer[4];  /* 23 */
  char szDnsName[32];         /* 27 */
} rECM_EOE_CONFIG_INFO;

/* ---- mailbox transfers -------------------------------------------------- */
typedef struct rECM_MBX_DESCRIPTOR {
  ECM_UINT32 u32Kind;
  void* pvBlock;
  ECM_UINT32 u32BlockSize;
} rECM_MBX_DESCRIPTOR;

#define ECM_MBX_COE_DOWNLOAD_REQ 1u
#define ECM_MBX_COE_DOWNLOAD_RSP 2u
#define ECM_MBX_COE_UPLOAD_REQ 3u
#define ECM_MBX_COE_UPLOAD_RSP 4u
#define ECM_MBX_SOE_WRITE_REQ 5u
#define ECM_MBX_SOE_WRITE_RSP 6u
#define ECM_MBX_SOE_READ_REQ 7u
#define ECM_MBX_SOE_READ_RSP 8u
#define ECM_MBX_FOE_WRITE_REQ 9u
#define ECM_MBX_FOE_WRITE_PROGRESS 10u
#define ECM_MBX_FOE_READ_REQ 11u
#define ECM_MBX_FOE_READ_PROGRESS 12u

typedef struct rECM_MBX_COE_DOWNLOAD_REQ {
  ECM_UINT32 u32AddressType;
  ECM_UINT16 u16Address;
  ECM_UINT16 u16Index;
  ECM_UINT8 u8SubIndex;
  ECM_UINT8 abyReserved[3];
  ECM_UINT32 bo32CompleteAccess;
  ECM_UINT32 u32TimeoutMs;
} rECM_MBX_COE_DOWNLOAD_REQ;

typedef struct rECM_MBX_COE_UPLOAD_REQ {
  ECM_UINT32 u32AddressType;
  ECM_UINT16 u16Address;
  ECM_UINT16 u16Index;
  ECM_UINT8 u8SubIndex;
  ECM_UINT8 abyReserved[3];
  ECM_UINT32 bo32CompleteAccess;
  ECM_UINT32 u32BufferSize;
  ECM_UINT32 u32TimeoutMs;
} rECM_MBX_COE_UPLOAD_REQ;

typedef struct rECM_MBX_SOE_READ_REQ {
  ECM_UINT32 u32AddressType;
  ECM_UINT16 u16Address;
  ECM_UINT8 u8DriveNo;
  ECM_UINT8 u8ElementFlags;
  ECM_UINT16 u16Idn;
  ECM_UINT8 abyReserved[2];
  ECM_UINT32 u32BufferSize;
  ECM_UINT32 u32TimeoutMs;
} rECM_MBX_SOE_READ_REQ;

typedef struct rECM_MBX_SOE_WRITE_REQ {
  ECM_UINT32 u32AddressType;
  ECM_UINT16 u16Address;
  ECM_UINT8 u8DriveNo;
  ECM_UINT8 u8ElementFlags;
  ECM_UINT16 u16Idn;
  ECM_UINT8 abyReserved[2];
  ECM_UINT32 u32TimeoutMs;
} rECM_MBX_SOE_WRITE_REQ;

typedef struct rECM_MBX_FOE_REQ {
  ECM_UINT32 u32AddressType;
  ECM_UINT16 u16Address;
  char szFileName[64];
  ECM_UINT32 u32Password;
  ECM_UINT32 u32TimeoutMs;
} rECM_MBX_FOE_REQ;

/* The upload request carries the largest file the caller accepts. */
typedef struct rECM_MBX_FOE_UPLOAD_REQ {
  ECM_UINT32 u32AddressType;
  ECM_UINT16 u16Address;
  char szFileName[64];
  ECM_UINT32 u32Password;
  ECM_UINT32 u32MaxSize;
  ECM_UINT32 u32TimeoutMs;
} rECM_MBX_FOE_UPLOAD_REQ;

typedef struct rECM_MBX_FOE_PROGRESS {
  ECM_UINT32 u32TransferredBytes;
  ECM_UINT32 u32RequestedBytes;
  ECM_UINT32 u32BusyDone;
  ECM_UINT32 u32BusyEntire;
  char acBusyComment[32];
  ECM_UINT32 u32FileSizeBytes;
} rECM_MBX_FOE_PROGRESS;

#pragma pack(pop)

/* ---- creation ----------------------------------------------------------- */
ECM_UINT32 u32ECM_CreateMaster(ECM_UINT32 number, const void* initParams, ECM_UINT32 initParamsSize,
                               const void* linkParams, ECM_UINT32 linkParamsSize);
ECM_UINT32 u32ECM_DeleteMaster(ECM_UINT32 number);
ECM_UINT32 u32ECM_EoeSetDefferedFrameSwitching(ECM_UINT32 number, ECM_BOOL enable);
ECM_UINT32 u32ECM_VoeSetReadQueueSize(ECM_UINT32 number, ECM_UINT32 messages);
ECM_UINT32 u32ECM_StopRasServer(void* handle, ECM_UINT32 timeoutMs);

/* ---- configuration ------------------------------------------------------ */
ECM_UINT32 u32ECM_Configure(ECM_UINT32 number, const uECM_MASTER_CONFIG_PARAMS* params, const char* eniPath,
                            ECM_UINT32 eniPathLength);
ECM_UINT32 u32ECM_ConfigureDc(ECM_UINT32 number, const uECM_DC_CONFIG_PARAMS* params);
ECM_UINT32 u32ECM_ConfigureDcm(ECM_UINT32 number, const uECM_DCM_CONFIG_PARAMS* params, ECM_UINT32 reserved);
ECM_UINT32 u32ECM_SetMasterChecksum(ECM_UINT32 number, ECM_UINT32 index, const void* data, ECM_UINT32 length);
ECM_UINT32 u32ECM_GetMasterChecksum(ECM_UINT32 number, ECM_UINT32 index, void* buffer, ECM_UINT32 size,
                                    ECM_UINT32* length);
ECM_UINT32 u32ECM_SetSlaveToSlaveCopyMode(ECM_UINT32 number, ECM_UINT32 mode);
ECM_UINT32 u32ECM_GetSlaveToSlaveCopyMode(ECM_UINT32 number, ECM_UINT32* mode);
ECM_UINT32 u32ECM_GetSlaveToSlaveConfigured(ECM_UINT32 number, ECM_BOOL* configured);
ECM_UINT32 u32ECM_CoeMasterOdSetValue(ECM_UINT32 number, ECM_UINT16 index, ECM_UINT8 subIndex, const void* data,
                                      ECM_UINT32 length);
ECM_UINT32 u32ECM_CoeMasterOdSetShowInternalObjects(ECM_UINT32 number, ECM_BOOL show);
ECM_UINT32 u32ECM_SetSyncStartOffset(ECM_UINT32 number, ECM_UINT64 offsetNs);
ECM_UINT32 u32ECM_EoeEndpointLoad(ECM_UINT32 number, ECM_UINT32 endpoint, const void* params /* 384 bytes */);
ECM_UINT32 u32ECM_EoeEndpointUnload(ECM_UINT32 number);

/* ---- state -------------------------------------------------------------- */
ECM_UINT32 u32ECM_GetMasterState(ECM_UINT32 number, eECM_State* state);
ECM_UINT32 u32ECM_GetMasterStateEx1(ECM_UINT32 number, eECM_State* current, eECM_State* requested);
ECM_UINT32 u32ECM_SetMasterState(ECM_UINT32 number, eECM_State state, ECM_UINT32 timeoutMs);
ECM_UINT32 u32ECM_GetMasterStatus(ECM_UINT32 number, ECM_UINT32* status);

/* ---- cyclic calls ------------------------------------------------------- */
ECM_UINT32 u32ECM_ProcessAllRxFrames(ECM_UINT32 number, ECM_BOOL* allReceived);
ECM_UINT32 u32ECM_SendAllCyclicFrames(ECM_UINT32 number, ECM_UINT32* framesSent);
ECM_UINT32 u32ECM_SendAllAcyclicFrames(ECM_UINT32 number, ECM_UINT32* framesSent);
ECM_UINT32 u32ECM_ProcessEoeFrameSwitching(ECM_UINT32 number, ECM_UINT32* framesSwitched);
ECM_UINT32 u32ECM_ProcessAdministration(ECM_UINT32 number, void* reserved);
ECM_UINT32 u32ECM_EoeEndpointProcessAdministration(ECM_UINT32 number);
ECM_UINT32 u32ECM_LinkControl(ECM_UINT32 number, ECM_UINT32 code, rECM_LINK_CONTROL_PARAMS* params);

/* ---- process data ------------------------------------------------------- */
ECM_UINT32 u32ECM_RegisterProcessDataMemoryProviderEx1(ECM_UINT32 number, void* context,
                                                       const rECM_PROCESS_DATA_MEMORY_PROVIDER_EX1* provider);
ECM_UINT32 u32ECM_GetProcessDataSize(ECM_UINT32 number, ECM_UINT32* outputSize, ECM_UINT32* inputSize);
ECM_UINT32 u32ECM_GetNumberOfVariables(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                       ECM_UINT32 direction, ECM_UINT32* count);
ECM_UINT32 u32ECM_GetVariableInfos(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                   ECM_UINT32 direction, rECM_VARIABLE_INFO* infos, ECM_UINT32 capacity,
                                   ECM_UINT32* count);
ECM_UINT32 u32ECM_GetDiagnosisImagePtr(ECM_UINT32 number, ECM_UINT8** image);
ECM_UINT32 u32ECM_GetDiagnosisImageSize(ECM_UINT32 number, ECM_UINT32* size);
ECM_UINT32 u32ECM_GetNumMasterSyncUnits(ECM_UINT32 number, ECM_UINT32* count);
ECM_UINT32 u32ECM_GetMasterSyncUnitInfos(ECM_UINT32 number, rECM_MSU_INFO* infos, ECM_UINT32 capacity,
                                         ECM_UINT32* count);
ECM_UINT32 u32ECM_GetMasterSyncUnitInfo(ECM_UINT32 number, ECM_UINT16 id, rECM_MSU_INFO* info);

/* ---- hooks -------------------------------------------------------------- */
ECM_UINT32 u32ECM_RegisterMasterEvents(ECM_UINT32 number, pfECM_MasterEventHook hook, void* context,
                                       ECM_HANDLE* handle);
ECM_UINT32 u32ECM_UnregisterMasterEvents(ECM_UINT32 number, ECM_HANDLE handle);
ECM_UINT32 u32ECM_SetTraceHook(pfECM_TraceHook hook, void* context);

/* ---- mailbox transfers -------------------------------------------------- */
ECM_UINT32 u32ECM_MbxCreate(ECM_UINT32 number, ECM_HANDLE* handle);
ECM_UINT32 u32ECM_MbxSendRequest(ECM_UINT32 number, ECM_HANDLE handle, const rECM_MBX_DESCRIPTOR* request,
                                 const void* data, ECM_UINT32 dataLength);
ECM_UINT32 u32ECM_MbxReceiveResponse(ECM_UINT32 number, ECM_HANDLE handle, rECM_MBX_DESCRIPTOR* response,
                                     void* buffer, ECM_UINT32 bufferSize, ECM_UINT32* receivedLength);
ECM_UINT32 u32ECM_MbxDelete(ECM_UINT32 number, ECM_HANDLE handle);

/* ---- statistics --------------------------------------------------------- */
ECM_UINT32 u32ECM_GetSlaveStatisticsEx1(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                        rECM_SLAVE_STATISTICS* statistics);
ECM_UINT32 u32ECM_ResetSlaveStatistics(ECM_UINT32 number);
ECM_UINT32 u32ECM_GetSlaveStatisticsPeriod(ECM_UINT32 number, ECM_UINT32* periodMs);
ECM_UINT32 u32ECM_SetSlaveStatisticsPeriod(ECM_UINT32 number, ECM_UINT32 periodMs);
ECM_UINT32 u32ECM_ForceSlaveStatisticsCollection(ECM_UINT32 number, ECM_UINT32 nowMs);
ECM_UINT32 u32ECM_GetFrameStatistics(ECM_UINT32 number, rECM_FRAME_STATISTICS* statistics);
ECM_UINT32 u32ECM_ResetFrameStatistics(ECM_UINT32 number, ECM_UINT32 flags);
ECM_UINT32 u32ECM_GetMailboxStatistics(ECM_UINT32 number, rECM_MAILBOX_STATISTICS* statistics);
ECM_UINT32 u32ECM_ResetMailboxStatistics(ECM_UINT32 number, ECM_UINT64 flags);
ECM_UINT32 u32ECM_GetBusLoadStatistics(ECM_UINT32 number, rECM_BUS_LOAD_STATISTICS* statistics);

/* ---- slaves and bus ----------------------------------------------------- */
ECM_UINT32 u32ECM_GetNumConfiguredSlaves(ECM_UINT32 number, ECM_UINT32* count);
ECM_UINT32 u32ECM_GetNumConfiguredMailboxSlaves(ECM_UINT32 number, ECM_UINT32* count);
ECM_UINT32 u32ECM_GetNumConnectedSlaves(ECM_UINT32 number, ECM_UINT32* count);
ECM_UINT32 u32ECM_GetNumConnectedDcSlaves(ECM_UINT32 number, ECM_UINT32* count);
ECM_UINT32 u32ECM_GetTopologyStatus(ECM_UINT32 number, ECM_UINT32* state, ECM_UINT32* detail);
ECM_UINT32 u32ECM_GetSlaveConfigInfo(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                     rECM_SLAVE_CONFIG_INFO* info);
ECM_UINT32 u32ECM_GetSlaveOnlineInfo(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                     rECM_SLAVE_ONLINE_INFO* info);
ECM_UINT32 u32ECM_GetSlaveState(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                ECM_UINT16* current, ECM_UINT16* requested);
ECM_UINT32 u32ECM_SetSlaveState(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                eECM_State state, ECM_UINT32 timeoutMs);
ECM_UINT32 u32ECM_GetSlaveStatus(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                 ECM_UINT32* status);
ECM_UINT32 u32ECM_ReadSlaveEeprom(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                  ECM_UINT16 wordOffset, ECM_UINT16* buffer, ECM_UINT32 wordCount,
                                  ECM_UINT32* wordsRead, ECM_UINT32 timeoutMs);
ECM_UINT32 u32ECM_WriteSlaveEeprom(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                   ECM_UINT16 wordOffset, const ECM_UINT16* words, ECM_UINT32 wordCount,
                                   ECM_UINT32 timeoutMs);
ECM_UINT32 u32ECM_ReadSlaveRegister(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                    ECM_UINT16 registerOffset, void* buffer, ECM_UINT32 size, ECM_UINT32* bytesRead,
                                    ECM_UINT32 timeoutMs);
ECM_UINT32 u32ECM_WriteSlaveRegister(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                     ECM_UINT16 registerOffset, const void* data, ECM_UINT32 size,
                                     ECM_UINT32 timeoutMs);
ECM_UINT32 u32ECM_GetSrcMacAddress(ECM_UINT32 number, ECM_UINT8* mac /* 6 bytes */);
ECM_UINT32 u32ECM_GetSystemTime(ECM_UINT32 number, ECM_UINT64* systemTimeNs);
ECM_UINT32 u32ECM_GetDcmOnlineInfo(ECM_UINT32 number, rECM_DCM_ONLINE_INFO* info);

/* ---- CoE ---------------------------------------------------------------- */
ECM_UINT32 u32ECM_CoeSdoUpload(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                               ECM_UINT16 index, ECM_UINT8 subIndex, ECM_BOOL completeAccess, void* buffer,
                               ECM_UINT32 bufferLength, ECM_UINT32* receivedLength, ECM_UINT32 timeoutMs);
ECM_UINT32 u32ECM_CoeSdoDownload(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                 ECM_UINT16 index, ECM_UINT8 subIndex, ECM_BOOL completeAccess, const void* data,
                                 ECM_UINT32 dataLength, ECM_UINT32 timeoutMs);
ECM_UINT32 u32ECM_CoeGetOdList(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                               ECM_UINT32 listType, ECM_UINT16* entries, ECM_UINT32 maxCount, ECM_UINT32* count,
                               ECM_UINT32 timeoutMs);
ECM_UINT32 u32ECM_CoeGetObjectDescription(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                          ECM_UINT16 index, void* buffer, ECM_UINT32 bufferLength,
                                          ECM_UINT32* length, ECM_UINT32 timeoutMs);
ECM_UINT32 u32ECM_CoeGetEntryDescription(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                         ECM_UINT16 index, ECM_UINT8 subIndex, ECM_UINT8 valueInfo, void* buffer,
                                         ECM_UINT32 bufferLength, ECM_UINT32* length, ECM_UINT32 timeoutMs);
ECM_UINT32 u32ECM_CoeGetProfileChannelInfo(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                           ECM_UINT32 channel, rECM_PROFILE_CHANNEL_INFO* info);

/* ---- SoE, VoE, AoE, EoE ------------------------------------------------- */
ECM_UINT32 u32ECM_SoeRead(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address, ECM_UINT8 driveNo,
                          rECM_SOE_ELEMENT_FLAGS* flags, ECM_UINT16 idn, void* buffer, ECM_UINT32 size,
                          ECM_UINT32* receivedLength, ECM_UINT32 timeoutMs);
ECM_UINT32 u32ECM_SoeWrite(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address, ECM_UINT8 driveNo,
                           rECM_SOE_ELEMENT_FLAGS* flags, ECM_UINT16 idn, const void* data, ECM_UINT32 length,
                           ECM_UINT32 timeoutMs);
ECM_UINT32 u32ECM_VoeWrite(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address, const void* data,
                           ECM_UINT32 length, ECM_UINT32 timeoutMs);
ECM_UINT32 u32ECM_VoeRead(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address, void* buffer,
                          ECM_UINT32 size, ECM_UINT32* receivedLength, ECM_UINT32 timeoutMs);
ECM_UINT32 u32ECM_AoeGetNetId(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                              rECM_AOE_NET_ID* netId);
ECM_UINT32 u32ECM_AoeWriteControl(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                  const rECM_AOE_NET_ID* netId, ECM_UINT16 port, ECM_UINT16 aoeState,
                                  ECM_UINT16 deviceState, const void* data, ECM_UINT32 length,
                                  ECM_UINT32* errorCode, ECM_UINT32* commandResult, ECM_UINT32 timeoutMs);
ECM_UINT32 u32ECM_AoeRead(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                          const rECM_AOE_NET_ID* netId, ECM_UINT16 port, ECM_UINT32 indexGroup,
                          ECM_UINT32 indexOffset, void* buffer, ECM_UINT32 length, ECM_UINT32* receivedLength,
                          ECM_UINT32* errorCode, ECM_UINT32* commandResult, ECM_UINT32 timeoutMs);
ECM_UINT32 u32ECM_AoeWrite(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                           const rECM_AOE_NET_ID* netId, ECM_UINT16 port, ECM_UINT32 indexGroup,
                           ECM_UINT32 indexOffset, const void* data, ECM_UINT32 length, ECM_UINT32* errorCode,
                           ECM_UINT32* commandResult, ECM_UINT32 timeoutMs);
ECM_UINT32 u32ECM_AoeReadWrite(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                               const rECM_AOE_NET_ID* netId, ECM_UINT16 port, ECM_UINT32 indexGroup,
                               ECM_UINT32 indexOffset, void* buffer, ECM_UINT32 readLength, ECM_UINT32 writeLength,
                               ECM_UINT32* receivedLength, ECM_UINT32* errorCode, ECM_UINT32* commandResult,
                               ECM_UINT32 timeoutMs);
ECM_UINT32 u32ECM_EoeGetConfigInfo(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                   rECM_EOE_CONFIG_INFO* info);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <cstddef>
#define ECM_ASSERT_SIZE(t, n) static_assert(sizeof(t) == (n), #t " size")
#define ECM_ASSERT_OFFSET(t, f, n) static_assert(offsetof(t, f) == (n), #t "." #f " offset")
#else
#include <stddef.h>
#define ECM_ASSERT_SIZE(t, n) _Static_assert(sizeof(t) == (n), #t " size")
#define ECM_ASSERT_OFFSET(t, f, n) _Static_assert(offsetof(t, f) == (n), #t "." #f " offset")
#endif
ECM_ASSERT_SIZE(rECM_MASTER_INIT_PARAMS_TYPE02, 67);
ECM_ASSERT_OFFSET(rECM_MASTER_INIT_PARAMS_TYPE02, u32Value52, 52);
ECM_ASSERT_SIZE(uECM_MASTER_CONFIG_PARAMS, 512);
ECM_ASSERT_SIZE(uECM_DC_CONFIG_PARAMS, 512);
ECM_ASSERT_SIZE(uECM_DCM_CONFIG_PARAMS, 512);
ECM_ASSERT_OFFSET(uECM_DC_CONFIG_PARAMS, rType01.u32DcStartTimeGridNs, 36);
ECM_ASSERT_OFFSET(uECM_DCM_CONFIG_PARAMS, rBusShift.u32InSyncLimtNs, 24);
ECM_ASSERT_OFFSET(uECM_DCM_CONFIG_PARAMS, rBusShift.u32InSyncSettleTimeMs, 28);
ECM_ASSERT_OFFSET(uECM_DCM_CONFIG_PARAMS, rBusShift.bo32CtrlOff, 32);
ECM_ASSERT_OFFSET(uECM_DCM_CONFIG_PARAMS, rBusShift.u32DcmInSyncTimeoutMs, 36);
ECM_ASSERT_OFFSET(uECM_DCM_CONFIG_PARAMS, rLinkLayerRefClock.pvStartTimeHookContext, 12);
ECM_ASSERT_OFFSET(uECM_DCM_CONFIG_PARAMS, rLinkLayerRefClock.pfStartTimeHook, 20);
ECM_ASSERT_SIZE(rECM_DCM_ONLINE_INFO, 48);
ECM_ASSERT_SIZE(rECM_PROCESS_DATA_MEMORY_PROVIDER_EX1, 56);
ECM_ASSERT_OFFSET(rECM_PROCESS_DATA_MEMORY_PROVIDER_EX1, pfInputWriteRelease, 48);
ECM_ASSERT_SIZE(rECM_SLAVE_CONFIG_INFO, 308);
ECM_ASSERT_OFFSET(rECM_SLAVE_CONFIG_INFO, rIdentity, 20);
ECM_ASSERT_OFFSET(rECM_SLAVE_CONFIG_INFO, szName, 36);
ECM_ASSERT_OFFSET(rECM_SLAVE_CONFIG_INFO, u32MailboxProtocols, 164);
ECM_ASSERT_OFFSET(rECM_SLAVE_CONFIG_INFO, rMbxOut, 168);
ECM_ASSERT_OFFSET(rECM_SLAVE_CONFIG_INFO, rMbxIn, 176);
ECM_ASSERT_OFFSET(rECM_SLAVE_CONFIG_INFO, arOutputs, 184);
ECM_ASSERT_OFFSET(rECM_SLAVE_CONFIG_INFO, arInputs, 216);
ECM_ASSERT_OFFSET(rECM_SLAVE_CONFIG_INFO, abyFlags272, 272);
ECM_ASSERT_OFFSET(rECM_SLAVE_CONFIG_INFO, u32DcSync0ShiftTime, 288);
ECM_ASSERT_SIZE(rECM_SLAVE_ONLINE_INFO, 100);
ECM_ASSERT_OFFSET(rECM_SLAVE_ONLINE_INFO, rIdentity, 28);
ECM_ASSERT_OFFSET(rECM_SLAVE_ONLINE_INFO, u32DcValue0, 64);
ECM_ASSERT_OFFSET(rECM_SLAVE_ONLINE_INFO, abyFlags76, 76);
ECM_ASSERT_SIZE(rECM_SLAVE_STATISTICS, 20);
ECM_ASSERT_SIZE(rECM_FRAME_STATISTICS, 52);
ECM_ASSERT_SIZE(rECM_MAILBOX_STATISTICS, 256);
ECM_ASSERT_SIZE(rECM_BUS_LOAD_STATISTICS, 24);
ECM_ASSERT_SIZE(rECM_MSU_INFO, 88);
ECM_ASSERT_OFFSET(rECM_MSU_INFO, bo32HasInputs, 8);
ECM_ASSERT_OFFSET(rECM_MSU_INFO, bo32HasOutputs, 16);
ECM_ASSERT_OFFSET(rECM_MSU_INFO, u16InWkcStateBit, 20);
ECM_ASSERT_OFFSET(rECM_MSU_INFO, u16OutWkcStateBit, 22);
ECM_ASSERT_SIZE(rECM_PROFILE_CHANNEL_INFO, 84);
ECM_ASSERT_SIZE(rECM_SOE_ELEMENT_FLAGS, 1);
ECM_ASSERT_SIZE(rECM_AOE_NET_ID, 6);
ECM_ASSERT_SIZE(rECM_EOE_CONFIG_INFO, 59);
ECM_ASSERT_OFFSET(rECM_EOE_CONFIG_INFO, abyMac, 5);
ECM_ASSERT_OFFSET(rECM_EOE_CONFIG_INFO, szDnsName, 27);
ECM_ASSERT_SIZE(rECM_MBX_DESCRIPTOR, 16);
ECM_ASSERT_SIZE(rECM_MBX_COE_DOWNLOAD_REQ, 20);
ECM_ASSERT_SIZE(rECM_MBX_COE_UPLOAD_REQ, 24);
ECM_ASSERT_OFFSET(rECM_MBX_COE_UPLOAD_REQ, u32BufferSize, 16);
ECM_ASSERT_SIZE(rECM_MBX_SOE_READ_REQ, 20);
ECM_ASSERT_SIZE(rECM_MBX_SOE_WRITE_REQ, 16);
ECM_ASSERT_OFFSET(rECM_MBX_SOE_READ_REQ, u16Idn, 8);
ECM_ASSERT_SIZE(rECM_MBX_FOE_REQ, 78);
ECM_ASSERT_SIZE(rECM_MBX_FOE_UPLOAD_REQ, 82);
ECM_ASSERT_SIZE(rECM_MBX_FOE_PROGRESS, 52);
ECM_ASSERT_SIZE(rECM_EVENT_CALLBACK_PARAMS, 16);
ECM_ASSERT_SIZE(rECM_LINK_CONTROL_PARAMS, 32);
#undef ECM_ASSERT_SIZE
#undef ECM_ASSERT_OFFSET

#endif
