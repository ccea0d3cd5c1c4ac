// Result codes, handles, trace types and the byte-exact SII records of
// libecat_utils. All multi-byte fields of the SII records are little-endian,
// exactly as they lie in an SII image.
#pragma once

#include <stdarg.h>
#include <stdint.h>

// A result is failed when any of its top four bits is set.
#define ECAT_RESULT_OK             0x00EC0000u  // done
#define ECAT_RESULT_FAILED         0xF0EC0001u  // not found or not possible
#define ECAT_RESULT_NO_ROOM        0xF0EC0005u  // buffer too small, no memory, too long
#define ECAT_RESULT_INVALID_HANDLE 0xF0EC0006u  // zero, all ones or another class
#define ECAT_RESULT_INVALID_ARG    0xF0EC0007u  // null pointer, range, minimum size
#define ECAT_RESULT_NOT_THERE      0xF0ECFFFDu  // a needed object or its data is missing
#define ECAT_RESULT_NOT_SUPPORTED  0xF0ECFFFEu  // operation not supported
#define ECAT_RESULT_OTHER          0xF0ECFFFFu  // any other failure

#define ECAT_FAILED(u32Result) ((u32Result) >= 0x10000000u)

// Helpers of the classes that are not part of the library's interface.
#define ECAT_INTERNAL __attribute__((visibility("hidden")))

// Address of the object it stands for; 0 and all ones never name an object.
typedef uint64_t ECAT_HANDLE;
#define ECAT_HANDLE_INVALID 0xFFFFFFFFFFFFFFFFull

// Type tags of the classes reached through handles.
#define ECAT_TAG_SII_PARSER               0xEC000001u
#define ECAT_TAG_ESI_GENERATOR            0xEC000002u
#define ECAT_TAG_SII_GENERATOR            0xEC000003u
#define ECAT_TAG_COE_ENTRY_DESC_DECODER   0xEC000004u
#define ECAT_TAG_MODULE_IDENT_PARSER      0xEC000005u
#define ECAT_TAG_IDENTIFICATION_CODE_PARSER 0xEC000006u
#define ECAT_TAG_SII_UPDATER              0xEC000007u

// 1 warning, 2 information, every other value an error.
// Fixed at 32 bits in C++, so that any value a caller passes arrives intact.
#ifdef __cplusplus
enum eECAT_TraceType : uint32_t {
#else
typedef enum eECAT_TraceType {
#endif
    eECAT_TraceType_Error = 0,
    eECAT_TraceType_Warning = 1,
    eECAT_TraceType_Info = 2
#ifdef __cplusplus
};
#else
} eECAT_TraceType;
#endif

typedef void (*pfECAT_TraceHook)(volatile void* pvUserData, eECAT_TraceType eType, const char* pcFormat,
                                 va_list args);

// PDO direction of the SII categories TXPDO (50) and RXPDO (51).
// 32 bits wide in C++ too, so that a caller's out-of-range value arrives intact.
#ifdef __cplusplus
enum eECAT_Direction : uint32_t {
#else
typedef enum eECAT_Direction {
#endif
    eECAT_Direction_Tx = 0,
    eECAT_Direction_Rx = 1
#ifdef __cplusplus
};
#else
} eECAT_Direction;
#endif

#pragma pack(push, 1)

typedef struct {
    uint16_t u16PdiControl;
    uint16_t u16PdiConfiguration;
    uint16_t u16SyncImpulseLength;
    uint16_t u16PdiConfiguration2;
    uint16_t u16StationAlias;
    uint8_t au8Reserved1[4];
    uint16_t u16Checksum;  // low byte: CRC-8 (start 0xFF) over bytes 0-13
    uint32_t u32VendorId;
    uint32_t u32ProductCode;
    uint32_t u32RevisionNo;
    uint32_t u32SerialNo;
    uint8_t au8Reserved2[8];
    uint16_t u16BootRecvMbxOffset;
    uint16_t u16BootRecvMbxSize;
    uint16_t u16BootSendMbxOffset;
    uint16_t u16BootSendMbxSize;
    uint16_t u16StdRecvMbxOffset;
    uint16_t u16StdRecvMbxSize;
    uint16_t u16StdSendMbxOffset;
    uint16_t u16StdSendMbxSize;
    uint16_t u16MailboxProtocol;  // bit 0 AoE, 1 EoE, 2 CoE, 3 FoE, 4 SoE, 5 VoE
    uint8_t au8Reserved3[8];
    uint8_t au8DeviceWords[4];  // words 0x21-0x22
    uint8_t au8Reserved4[54];
    uint16_t u16Size;  // image length in bytes = (u16Size + 1) * 128
    uint16_t u16Version;
} rECAT_SII_INFO_STRUCT;

typedef struct {
    uint16_t u16Type;
    uint16_t u16Length;  // data length in 16-bit words
} rECAT_SII_CATEGORY_HEADER;

typedef struct {
    uint8_t u8GroupIdx;
    uint8_t u8ImageIdx;
    uint8_t u8OrderIdx;
    uint8_t u8NameIdx;
    uint8_t u8Reserved1;
    uint8_t u8CoeDetails;
    uint8_t u8FoeDetails;
    uint8_t u8EoeDetails;
    uint8_t u8SoeChannels;
    uint8_t u8Ds402Channels;
    uint8_t u8SysmanClass;
    uint8_t u8Flags;
    int16_t i16CurrentOnEBus;  // mA
    uint8_t u8GroupIdx2;
    uint8_t u8Reserved2;
    uint16_t u16Physics;  // one nibble per port, port 0 in bits 0-3
    uint16_t u16PhysicalMemoryAddress;
    uint8_t au8Reserved3[12];
} rECAT_SII_CATEGORY_GENERAL;

typedef struct {
    uint8_t u8Usage;  // 0/0xFF unused, 1 outputs, 2 inputs, 3 SM status, 4/5 dynamic
} rECAT_SII_CATEGORY_FMMU;

typedef struct {
    uint16_t u16PhysStartAddress;
    uint16_t u16Length;
    uint8_t u8ControlRegister;
    uint8_t u8StatusRegister;
    uint8_t u8EnableSyncManager;
    uint8_t u8SyncManagerType;  // 1 mbx out, 2 mbx in, 3 outputs, 4 inputs
} rECAT_SII_CATEGORY_SM;

typedef struct {
    uint8_t au8Data[4];
} rECAT_SII_CATEGORY_FMMU_EX;

typedef struct {
    uint8_t u8SyncUnit;
} rECAT_SII_CATEGORY_SYNC_UNIT;

typedef struct {
    uint16_t u16Index;
    uint8_t u8NumEntries;
    uint8_t u8SyncManager;
    uint8_t u8Synchronization;
    uint8_t u8NameIdx;
    uint16_t u16Flags;
} rECAT_SII_CATEGORY_PDO;

typedef struct {
    uint16_t u16Index;
    uint8_t u8SubIndex;
    uint8_t u8NameIdx;
    uint8_t u8DataType;
    uint8_t u8BitLength;
    uint16_t u16Flags;
} rECAT_SII_CATEGORY_PDO_ENTRY;

typedef struct {
    uint32_t u32CycleTimeSync0;
    uint32_t u32ShiftTimeSync0;
    uint32_t u32ShiftTimeSync1;
    int16_t i16Sync1CycleFactor;
    uint16_t u16AssignActivate;
    int16_t i16Sync0CycleFactor;
    uint8_t u8NameIdx;
    uint8_t u8DescIdx;
    uint8_t au8Reserved1[4];
} rECAT_SII_CATEGORY_DC;

typedef struct {
    uint16_t u16PreopTimeout;
    uint16_t u16SafeopOpTimeout;
    uint16_t u16BackToInitTimeout;
    uint16_t u16BackToSafeopTimeout;
    uint16_t u16MbxRequestTimeout;
    uint16_t u16MbxResponseTimeout;
    uint16_t au16Reserved[2];
} rECAT_SII_CATEGORY_TIMEOUTS;

#pragma pack(pop)

typedef struct {
    uint8_t* pu8Data;
    uint32_t u32DataLength;
} rECAT_SII_DATA_RAW;

#ifdef __cplusplus
static_assert(sizeof(rECAT_SII_INFO_STRUCT) == 128, "SII info struct layout");
static_assert(sizeof(rECAT_SII_CATEGORY_GENERAL) == 32, "SII General layout");
static_assert(sizeof(rECAT_SII_CATEGORY_SM) == 8, "SII SyncM layout");
static_assert(sizeof(rECAT_SII_CATEGORY_PDO) == 8, "SII PDO layout");
static_assert(sizeof(rECAT_SII_CATEGORY_PDO_ENTRY) == 8, "SII PDO entry layout");
static_assert(sizeof(rECAT_SII_CATEGORY_DC) == 24, "SII DC layout");
static_assert(sizeof(rECAT_SII_CATEGORY_TIMEOUTS) == 16, "SII Timeouts layout");
#endif

// SII category types.
#define ECAT_SII_CAT_NOP       0u
#define ECAT_SII_CAT_STRINGS   10u
#define ECAT_SII_CAT_DATATYPES 20u
#define ECAT_SII_CAT_GENERAL   30u
#define ECAT_SII_CAT_FMMU      40u
#define ECAT_SII_CAT_SYNCM     41u
#define ECAT_SII_CAT_FMMUX     42u
#define ECAT_SII_CAT_SYNCUNIT  43u
#define ECAT_SII_CAT_TXPDO     50u
#define ECAT_SII_CAT_RXPDO     51u
#define ECAT_SII_CAT_DC        60u
#define ECAT_SII_CAT_TIMEOUTS  70u
#define ECAT_SII_CAT_END       0xFFFFu

// Largest image a size code can stand for: (0xFFFF + 1) * 128 bytes.
#define ECAT_SII_MAX_IMAGE_LENGTH 8388608u
