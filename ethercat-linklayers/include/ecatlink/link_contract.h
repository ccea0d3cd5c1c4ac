/*
 * Binary contract between the EtherCAT master stack, the master bundle's
 * link-layer manager and the link-layer libraries.
 *
 * Both sides are built separately, so every record crossing the boundary is
 * a flat, packed record whose layout is fixed byte by byte; the static
 * asserts at the end pin every size and offset. All multi-byte fields are
 * little-endian, pointers are 64 bits wide.
 *
 * This is the one definition: the link layers, the master bundle and the
 * master-stack stand-in all include it.
 */
#ifndef ECATLINK_LINK_CONTRACT_H
#define ECATLINK_LINK_CONTRACT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- integer types ---------------------------------------------------- */
typedef uint32_t EC_T_DWORD;
typedef int32_t EC_T_BOOL; /* 0 false, any other value true */
typedef uint16_t EC_T_WORD;
typedef uint8_t EC_T_BYTE;
typedef uint64_t EC_T_UINT64;

/* ---- result codes (0 is success) -------------------------------------- */
#define EC_E_NOERROR 0x00000000u
/* general failure; also "no frame handed out" from EcLinkRecvFrame */
#define EC_E_FAILED 0x98110000u
/* EcLinkIoctl request that the layer does not handle */
#define EC_E_UNSUPPORTED_REQUEST 0x98110001u
/* link down while polling; statistics asked for while switched off */
#define EC_E_UNAVAILABLE 0x98110007u
/* no free buffer, slot, ring entry or memory */
#define EC_E_NOMEMORY 0x9811000Au
/* null or foreign handle, null pointer, wrong size, value out of range */
#define EC_E_BADPARAM 0x9811000Bu
/* send buffer refused because the link is down */
#define EC_E_LINK_IS_DOWN 0x9811000Eu
/* a wait of the OS layer timed out */
#define EC_E_TIMED_OUT 0x98110010u
/* the operating system refused the operation for lack of rights */
#define EC_E_NO_PERMISSION 0x98110016u
/* no link, so no speed can be given */
#define EC_E_NO_LINK 0x9811002Du

/* ---- link status and mode --------------------------------------------- */
typedef uint32_t EC_T_LINKSTATUS;
#define eLinkStatus_UNDEFINED 0u
#define eLinkStatus_OK 1u
#define eLinkStatus_DISCONNECTED 2u

typedef uint32_t EC_T_LINKMODE;
#define EcLinkMode_INTERRUPT 1u
#define EcLinkMode_POLLING 2u

/* ---- signatures and versions ------------------------------------------ */
#define EMLL_DRV_DESC_SIGNATURE 0x11AADDAAu
#define EMLL_DRV_DESC_VERSION 0x00032000u

#define EMLL_PARAMS_SIGNATURE_MASK 0xFFF00000u
#define EMLL_PARAMS_SIGNATURE_FAMILY 0xBA100000u
#define EMLL_PARAMS_SIGNATURE_ECM_IP_CORE 0xBA112412u
#define EMLL_PARAMS_SIGNATURE_SOCKET_API 0xBA112421u
#define EMLL_PARAMS_SIGNATURE_LINK_DOWN 0xBA112431u

/* first u32 of each layer's instance record */
#define EMLL_INSTANCE_SIGNATURE_IP_CORE_UIO 0xBA112441u
#define EMLL_INSTANCE_SIGNATURE_IP_CORE_XDP 0xBA112451u
#define EMLL_INSTANCE_SIGNATURE_IP_CORE_XDP_VIRTUAL 0xBA112461u
#define EMLL_INSTANCE_SIGNATURE_IP_CORE_XDP_REDIRECT 0xBA112471u
#define EMLL_INSTANCE_SIGNATURE_SOCKET_API 0xBA112421u

/* ---- logging ---------------------------------------------------------- */
typedef struct EC_T_LOG_CONTEXT EC_T_LOG_CONTEXT; /* opaque, the caller's */

/* The link layers pass the finished message as the format, no arguments. */
typedef EC_T_DWORD (*EC_PF_LOGMSGHK)(EC_T_LOG_CONTEXT* context, EC_T_DWORD severity, const char* format, ...);

#define EC_LOG_LEVEL_ERROR 2u
#define EC_LOG_LEVEL_WARNING 3u
#define EC_LOG_LEVEL_VERBOSE 4u
/* messages are formatted into this many bytes, so cut to 255 characters */
#define EC_LOG_MESSAGE_SIZE 256u

#pragma pack(push, 1)
typedef struct EC_T_LOG_PARMS {
  EC_T_DWORD dwLogLevel;          /* 0 */
  EC_PF_LOGMSGHK pfLogMsg;        /* 4, null: nothing is logged */
  EC_T_LOG_CONTEXT* pLogContext;  /* 12 */
  EC_T_BYTE abyReserved[4];       /* 20 */
} EC_T_LOG_PARMS;
#pragma pack(pop)

/* ---- frame descriptor ------------------------------------------------- */
typedef EC_T_DWORD (*EC_PF_TIMESTAMP)(void* context, EC_T_DWORD* timeStamp);

#pragma pack(push, 1)
typedef struct EC_T_LINK_FRAMEDESC {
  void* pvContext;                    /* 0: the layer's buffer slot, opaque */
  EC_T_BYTE* pbyFrame;                /* 8: from the destination address on, no FCS */
  EC_T_DWORD dwSize;                  /* 16: frame size in bytes */
  EC_T_DWORD dwReserved0;             /* 20 */
  EC_T_DWORD* pdwTimeStampBefore;     /* 24: where the time stamp goes before sending */
  EC_T_DWORD* pdwTimeStampAfter;      /* 32: copy of *pdwTimeStampBefore after sending */
  void* pvTimeStampContext;           /* 40 */
  EC_PF_TIMESTAMP pfnTimeStamp;       /* 48: null means none */
  EC_T_DWORD* pdwTimeStampResult;     /* 56: result of pfnTimeStamp */
  EC_T_WORD wFramePosition;           /* 64: at most 1518, handed to the IP core */
  EC_T_WORD wWidthCode;               /* 66: 0, 2, 4 or 8 */
  EC_T_UINT64 qwFrameTime;            /* 68: IP-core time, ns since 2000-01-01 */
  EC_T_DWORD dwExtraByte;             /* 76: low byte handed to the IP core */
  EC_T_UINT64 qwReserved1;            /* 80 */
} EC_T_LINK_FRAMEDESC;
#pragma pack(pop)

/* ---- control requests ------------------------------------------------- */
#pragma pack(push, 1)
typedef struct EC_T_LINK_IOCTLPARMS {
  EC_T_BYTE* pbyInBuf;       /* 0 */
  EC_T_DWORD dwInBufSize;    /* 8 */
  EC_T_BYTE* pbyOutBuf;      /* 12 */
  EC_T_DWORD dwOutBufSize;   /* 20 */
  EC_T_DWORD* pdwNumOutData; /* 24: bytes written */
} EC_T_LINK_IOCTLPARMS;
#pragma pack(pop)

/* input: receive callback and context (16 bytes); replaces both */
#define EC_LINKIOCTL_SET_RECV_CALLBACK 0x10u
/* clears the receive callback and context */
#define EC_LINKIOCTL_CLEAR_RECV_CALLBACK 0x11u
/* output of at least 6 bytes: the MAC address */
#define EC_LINKIOCTL_GET_ETHERNET_ADDRESS 0x23u
/* no data, answered 0 */
#define EC_LINKIOCTL_NOP 0x24u
/* input u64: set the IP-core system time */
#define EC_LINKIOCTL_SET_SYSTEM_TIME 0x30u
/* output u64: read the IP-core system time */
#define EC_LINKIOCTL_GET_SYSTEM_TIME 0x31u
/* input u64 target: wait for the IP-core system time */
#define EC_LINKIOCTL_WAIT_SYSTEM_TIME 0x32u
/* output u32: link speed in Mbit/s (passed on by the stack, no layer handles it) */
#define EC_LINKIOCTL_GET_SPEED 0x3Cu
/* UIO layer: alias of EC_LINKIOCTL_GET_INSTANCE */
#define EC_LINKIOCTL_GET_INSTANCE_ALIAS 0xF00001u
/* UIO layer: alias of EC_LINKIOCTL_GET_IP_CORE_ITF */
#define EC_LINKIOCTL_GET_IP_CORE_ITF_ALIAS 0xF00002u
/* output exactly 8 bytes: the instance handle */
#define EC_LINKIOCTL_GET_INSTANCE 0xF00003u
/* output: the IP-core function table, no instance needed */
#define EC_LINKIOCTL_GET_IP_CORE_ITF 0xF00004u

/* ---- open parameters -------------------------------------------------- */
#define EMLL_MAX_DRIVER_IDENT_LEN 40u
#define EMLL_IP_CORE_PATH_LEN 256u
#define EMLL_SOCKET_IFNAME_LEN 64u

#pragma pack(push, 1)
typedef struct rEMLL_LINK_PARAMS {
  EC_T_DWORD dwSignature;                        /* 0 */
  EC_T_DWORD dwSize;                             /* 4: size of the whole record */
  EC_T_LOG_PARMS LogParms;                       /* 8 */
  char szDriverIdent[EMLL_MAX_DRIVER_IDENT_LEN]; /* 32: link-layer name */
  EC_T_DWORD dwReserved72;                       /* 72: 0, not read */
  EC_T_LINKMODE eLinkMode;                       /* 76 */
  EC_T_BYTE abyCommon[312];                      /* 80: further settings, zero */
} rEMLL_LINK_PARAMS;

typedef struct rEMLL_LINK_PARAMS_ECM_IP_CORE {
  rEMLL_LINK_PARAMS linkParms;             /* 0 */
  char szInterfacePath[EMLL_IP_CORE_PATH_LEN]; /* 392: e.g. "/sys/class/net/<name>" */
  EC_T_DWORD dwPort;                       /* 648: 1 or 2, 0 counts as 1 */
  EC_T_DWORD dwForceLinkDown;              /* 652: nonzero: start forced down */
} rEMLL_LINK_PARAMS_ECM_IP_CORE;

typedef struct rEMLL_LINK_PARAMS_SOCKET_API {
  rEMLL_LINK_PARAMS linkParms;                  /* 0 */
  char szAdapterName[EMLL_SOCKET_IFNAME_LEN];   /* 392: Ethernet interface name */
  EC_T_DWORD dwKeepDestination;                 /* 456: 0 overwrites destinations with broadcast */
  EC_T_DWORD dwReserved460;                     /* 460 */
} rEMLL_LINK_PARAMS_SOCKET_API;

typedef struct rEMLL_LINK_PARAMS_LINK_DOWN {
  rEMLL_LINK_PARAMS linkParms; /* 0 */
} rEMLL_LINK_PARAMS_LINK_DOWN;
#pragma pack(pop)

/* ---- entry points ----------------------------------------------------- */
typedef struct EC_T_LINK_NOTIFYPARMS EC_T_LINK_NOTIFYPARMS; /* no layer reads or writes one */

typedef EC_T_DWORD (*EC_T_RECEIVEFRAMECALLBACK)(void* context, EC_T_LINK_FRAMEDESC* frame, EC_T_BOOL* processed);
typedef EC_T_DWORD (*EC_T_LINK_NOTIFY)(EC_T_DWORD code, EC_T_LINK_NOTIFYPARMS* parms);

typedef EC_T_DWORD (*PF_EcLinkOpen)(void* parameters, EC_T_RECEIVEFRAMECALLBACK receive, EC_T_LINK_NOTIFY notify,
                                    void* context, void** instance);
typedef EC_T_DWORD (*PF_EcLinkClose)(void* instance);
typedef EC_T_DWORD (*PF_EcLinkSendFrame)(void* instance, EC_T_LINK_FRAMEDESC* frame);
typedef EC_T_DWORD (*PF_EcLinkSendAndFreeFrame)(void* instance, EC_T_LINK_FRAMEDESC* frame);
typedef EC_T_DWORD (*PF_EcLinkRecvFrame)(void* instance, EC_T_LINK_FRAMEDESC* frame);
typedef EC_T_DWORD (*PF_EcLinkAllocSendFrame)(void* instance, EC_T_LINK_FRAMEDESC* frame, EC_T_DWORD size);
typedef void (*PF_EcLinkFreeSendFrame)(void* instance, EC_T_LINK_FRAMEDESC* frame);
typedef void (*PF_EcLinkFreeRecvFrame)(void* instance, EC_T_LINK_FRAMEDESC* frame);
typedef EC_T_DWORD (*PF_EcLinkGetEthernetAddress)(void* instance, EC_T_BYTE* mac);
typedef EC_T_LINKSTATUS (*PF_EcLinkGetStatus)(void* instance);
typedef EC_T_DWORD (*PF_EcLinkGetSpeed)(void* instance, EC_T_DWORD* speed);
typedef EC_T_LINKMODE (*PF_EcLinkGetMode)(void* instance);
typedef EC_T_DWORD (*PF_EcLinkIoctl)(void* instance, EC_T_DWORD request, EC_T_LINK_IOCTLPARMS* parms);

#pragma pack(push, 1)
typedef struct rEMLL_LINK_DRV_DESC {
  EC_T_DWORD dwValidationPattern;         /* 0: EMLL_DRV_DESC_SIGNATURE, set by the caller */
  EC_T_DWORD dwInterfaceVersion;          /* 4: EMLL_DRV_DESC_VERSION, set by the caller */
  EC_T_LOG_PARMS LogParms;                /* 8: the caller's log parameters */
  PF_EcLinkOpen pfEcLinkOpen;             /* 32 */
  PF_EcLinkClose pfEcLinkClose;           /* 40 */
  PF_EcLinkSendFrame pfEcLinkSendFrame;   /* 48 */
  PF_EcLinkSendAndFreeFrame pfEcLinkSendAndFreeFrame; /* 56 */
  void* pvReserved64;                     /* 64: left untouched */
  void* pvReserved72;                     /* 72: left untouched */
  PF_EcLinkRecvFrame pfEcLinkRecvFrame;   /* 80 */
  PF_EcLinkAllocSendFrame pfEcLinkAllocSendFrame; /* 88 */
  PF_EcLinkFreeSendFrame pfEcLinkFreeSendFrame;   /* 96 */
  PF_EcLinkFreeRecvFrame pfEcLinkFreeRecvFrame;   /* 104 */
  PF_EcLinkGetEthernetAddress pfEcLinkGetEthernetAddress; /* 112 */
  PF_EcLinkGetStatus pfEcLinkGetStatus;   /* 120 */
  PF_EcLinkGetSpeed pfEcLinkGetSpeed;     /* 128 */
  PF_EcLinkGetMode pfEcLinkGetMode;       /* 136 */
  PF_EcLinkIoctl pfEcLinkIoctl;           /* 144 */
  void* pvReserved152;                    /* 152: left untouched */
} rEMLL_LINK_DRV_DESC;
#pragma pack(pop)

/* The registration function, exported as "emllRegister<name>" for the stack
 * and under the name the bundle looks up (LinkRegisterSocketApi ...); size
 * must be 160. */
typedef EC_T_DWORD (*PF_emllRegister)(rEMLL_LINK_DRV_DESC* descriptor, EC_T_DWORD size);
#define EMLL_REGISTER_SYMBOL_PREFIX "emllRegister"

/* Library file name that the OS layer's loader forms from a link-layer name. */
#define EMLL_LIBRARY_PREFIX "libemll"
#define EMLL_LIBRARY_SUFFIX ".so"

/* ---- IP-core records -------------------------------------------------- */
#pragma pack(push, 1)
typedef struct EC_T_ECM_IP_CORE_INTERFACE_INFO {
  char szInterfacePath[256];  /* 0: at most 255 characters */
  EC_T_DWORD dwFlags;         /* 256: 0 in the AF_XDP layer */
  char szInterfaceLabel[256]; /* 260: the name the master offers */
  EC_T_DWORD dwProperty;      /* 516: from driver request 5 */
  EC_T_BYTE abyMac[6];        /* 520 */
  EC_T_BYTE abyZero[2];       /* 526 */
} EC_T_ECM_IP_CORE_INTERFACE_INFO;

typedef struct EC_T_ECM_IP_CORE_INTERFACE_INFO_EX1 {
  char szInterfacePath[256];  /* 0 */
  EC_T_DWORD dwFlags;         /* 256 */
  char szInterfaceLabel[256]; /* 260 */
  char szReserved[256];       /* 516: empty text */
  char szLinkLayerName[256];  /* 772: e.g. "IpCoreXdp" */
  EC_T_DWORD dwProperty;      /* 1028 */
  EC_T_BYTE abyMac[6];        /* 1032 */
  EC_T_BYTE abyZero[2];       /* 1038 */
  EC_T_DWORD dwUioFlag;       /* 1040: the UIO layer's map-name flag, else 0 */
} EC_T_ECM_IP_CORE_INTERFACE_INFO_EX1;

typedef struct EC_T_ECM_IP_CORE_LINK_LAYER_STATISTICS {
  EC_T_DWORD dwNumFrames;          /* 0: valid frames received */
  EC_T_UINT64 qwFirstFrameTime;    /* 4 */
  EC_T_UINT64 qwLastFrameTime;     /* 12 */
  EC_T_DWORD dwNumTimeWriteFrames; /* 20: frames with BWR 0x0910, 8 data bytes */
  EC_T_UINT64 qwFirstTimeWriteTime; /* 24 */
  EC_T_UINT64 qwLastTimeWriteTime;  /* 32 */
  EC_T_BYTE abyFirstTimeWrite[20];  /* 40: header, 8 data bytes, working counter */
  EC_T_BYTE abyLastTimeWrite[20];   /* 60 */
} EC_T_ECM_IP_CORE_LINK_LAYER_STATISTICS;

typedef struct EC_T_ECM_IP_CORE_STATISTIC_COUNTERS {
  EC_T_BYTE abyData[256]; /* as the IP core delivers them */
} EC_T_ECM_IP_CORE_STATISTIC_COUNTERS;

typedef struct EC_T_ECM_IP_CORE_THREADED_IRQ_INFO {
  EC_T_DWORD dwClass; /* 0 */
  char szName[256];   /* 4 */
} EC_T_ECM_IP_CORE_THREADED_IRQ_INFO;
#pragma pack(pop)

typedef uint32_t EC_T_ECM_IP_CORE_ERROR_CNT_TYPE;
#define eEcmIpCoreErrorCnt_Physical 0u
#define eEcmIpCoreErrorCnt_Telegram 1u

typedef uint32_t EC_T_ECM_IP_CORE_THREADED_IRQ_TYPE; /* classes 0, 1, 2 */

/* ---- IP-core function table: 51 slots, this order ---------------------- */
typedef struct EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF {
  EC_T_DWORD (*GetNumInterfaces)(EC_T_DWORD* count);                                       /* 0 */
  EC_T_DWORD (*GetInterfaceInfo)(EC_T_DWORD index, EC_T_ECM_IP_CORE_INTERFACE_INFO* info); /* 1 */
  EC_T_DWORD (*GetEthernetAddress)(void* instance, EC_T_BYTE* mac);                        /* 2 */
  EC_T_DWORD (*SetEthernetAddress)(void* instance, const EC_T_BYTE* mac);                  /* 3 */
  EC_T_DWORD (*GetPhase)(void* instance, EC_T_WORD* phase);                                /* 4 */
  EC_T_DWORD (*SetPhase)(void* instance, EC_T_WORD phase);                                 /* 5 */
  EC_T_DWORD (*GetCycleTime)(void* instance, EC_T_DWORD* cycleTime);                       /* 6 */
  EC_T_DWORD (*SetCycleTime)(void* instance, EC_T_DWORD cycleTime);                        /* 7 */
  EC_T_DWORD (*GetSystemTime)(void* instance, EC_T_UINT64* time);                          /* 8 */
  EC_T_DWORD (*SetSystemTime)(void* instance, const EC_T_UINT64* time);                    /* 9 */
  EC_T_DWORD (*AllocWdgFrame)(void* instance, EC_T_LINK_FRAMEDESC* frame, EC_T_DWORD size); /* 10 */
  EC_T_DWORD (*EnqueueWdgFrame)(void* instance, EC_T_LINK_FRAMEDESC* frame);                /* 11 */
  void (*FreeWdgFrame)(void* instance, EC_T_LINK_FRAMEDESC* frame);                         /* 12 */
  EC_T_DWORD (*EnqueueAndFreeWdgFrame)(void* instance, EC_T_LINK_FRAMEDESC* frame);         /* 13 */
  EC_T_DWORD (*ResetWatchdog)(void* instance, EC_T_DWORD value);                            /* 14 */
  EC_T_DWORD (*AcknowledgeWatchdog)(void* instance);                                        /* 15 */
  EC_T_DWORD (*GetWatchdogInfo)(void* instance, EC_T_DWORD* info);                          /* 16 */
  EC_T_DWORD (*GetErrorCnt)(void* instance, EC_T_ECM_IP_CORE_ERROR_CNT_TYPE type, EC_T_DWORD* count); /* 17 */
  EC_T_DWORD (*SetErrorCnt)(void* instance, EC_T_ECM_IP_CORE_ERROR_CNT_TYPE type, EC_T_DWORD value);  /* 18 */
  EC_T_DWORD (*GetStatisticCounters)(void* instance, EC_T_ECM_IP_CORE_STATISTIC_COUNTERS* counters);  /* 19 */
  EC_T_DWORD (*ResetStatisticCounters)(void* instance);                                     /* 20 */
  EC_T_DWORD (*GetName)(char* text, EC_T_DWORD size);                                       /* 21 */
  EC_T_DWORD (*GetDescription)(char* text, EC_T_DWORD size);                                /* 22 */
  EC_T_DWORD (*GetAuthor)(char* text, EC_T_DWORD size);                                     /* 23 */
  EC_T_DWORD (*GetCopyright)(char* text, EC_T_DWORD size);                                  /* 24 */
  EC_T_DWORD (*GetCompileDate)(char* text, EC_T_DWORD size);                                /* 25 */
  EC_T_DWORD (*GetCompileTime)(char* text, EC_T_DWORD size);                                /* 26 */
  EC_T_DWORD (*GetVersion)(EC_T_DWORD* major, EC_T_DWORD* minor, EC_T_DWORD* patch, EC_T_DWORD* build); /* 27 */
  EC_T_DWORD (*GetVersionString)(char* text, EC_T_DWORD size);                              /* 28 */
  EC_T_DWORD (*SampleSystemTime)(void* instance);                                           /* 29 */
  EC_T_DWORD (*GetSampledSystemTime)(void* instance, EC_T_UINT64* time);                    /* 30 */
  EC_T_DWORD (*WaitForSystemTime)(void* instance, const EC_T_UINT64* target);               /* 31 */
  EC_T_DWORD (*GetSendThresholdState)(void* instance, EC_T_BOOL* state);                    /* 32 */
  EC_T_DWORD (*SetSendThresholdState)(void* instance, EC_T_BOOL state);                     /* 33 */
  EC_T_DWORD (*GetSendThresholdTime)(void* instance, EC_T_UINT64* time);                    /* 34 */
  EC_T_DWORD (*SetSendThresholdTime)(void* instance, const EC_T_UINT64* time);              /* 35 */
  EC_T_DWORD (*GetForceLinkDownState)(void* instance, EC_T_BOOL* state);                    /* 36 */
  EC_T_DWORD (*SetForceLinkDownState)(void* instance, EC_T_BOOL state);                     /* 37 */
  EC_T_DWORD (*GetInterfaceInfoEx1)(EC_T_DWORD index, EC_T_ECM_IP_CORE_INTERFACE_INFO_EX1* info); /* 38 */
  EC_T_DWORD (*GetIpCoreVersion)(void* instance, EC_T_DWORD* version);                      /* 39 */
  EC_T_DWORD (*GetNumResources)(void* instance, EC_T_DWORD* count);                         /* 40 */
  EC_T_DWORD (*GetResourcePath)(void* instance, EC_T_DWORD index, char* text, EC_T_DWORD size); /* 41 */
  EC_T_DWORD (*GetResourceInfo)(void* instance, EC_T_DWORD index, char* text, EC_T_DWORD size); /* 42 */
  EC_T_DWORD (*GetNumResourceProperties)(void* instance, EC_T_DWORD index, EC_T_DWORD* count);  /* 43 */
  EC_T_DWORD (*GetResourceProperty)(void* instance, EC_T_DWORD index, EC_T_DWORD property, char* name,
                                    EC_T_DWORD nameSize, char* value, EC_T_DWORD valueSize);    /* 44 */
  EC_T_DWORD (*GetLinkLayerStatistics)(void* instance, EC_T_ECM_IP_CORE_LINK_LAYER_STATISTICS* stats); /* 45 */
  EC_T_DWORD (*ResetLinkLayerStatistics)(void* instance);                                   /* 46 */
  EC_T_DWORD (*GetLinkLayerStatisticsState)(void* instance, EC_T_BOOL* state);              /* 47 */
  EC_T_DWORD (*SetLinkLayerStatisticsState)(void* instance, EC_T_BOOL state);               /* 48 */
  EC_T_DWORD (*GetNumThreadedIrqInfos)(void* instance, EC_T_ECM_IP_CORE_THREADED_IRQ_TYPE type, EC_T_DWORD* count); /* 49 */
  EC_T_DWORD (*GetThreadedIrqInfos)(void* instance, EC_T_ECM_IP_CORE_THREADED_IRQ_TYPE type,
                                    EC_T_ECM_IP_CORE_THREADED_IRQ_INFO* entries, EC_T_DWORD capacity,
                                    EC_T_DWORD* count);                                     /* 50 */
} EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF;

/* the master bundle's name for the same table */
typedef EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF rEMLL_ECM_IP_CORE_FUNCTION_ITF;

#define EMLL_IP_CORE_FUNCTION_SLOTS 51u

/* name and version texts every layer reports (slots 21 to 28) */
#define EMLL_VERSION_MAJOR 3u
#define EMLL_VERSION_MINOR 6u
#define EMLL_VERSION_PATCH 2u
#define EMLL_VERSION_BUILD 1191u
#define EMLL_VERSION_STRING "3.6.2"

/* ---- layout checks ---------------------------------------------------- */
#ifdef __cplusplus
#define ECATLINK_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define ECATLINK_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

ECATLINK_STATIC_ASSERT(sizeof(void*) == 8, "the records are laid out for 64-bit pointers");

ECATLINK_STATIC_ASSERT(sizeof(EC_T_LOG_PARMS) == 24, "EC_T_LOG_PARMS");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_LOG_PARMS, pfLogMsg) == 4, "EC_T_LOG_PARMS.pfLogMsg");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_LOG_PARMS, pLogContext) == 12, "EC_T_LOG_PARMS.pLogContext");

ECATLINK_STATIC_ASSERT(sizeof(EC_T_LINK_FRAMEDESC) == 88, "EC_T_LINK_FRAMEDESC");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_LINK_FRAMEDESC, pbyFrame) == 8, "frame pointer");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_LINK_FRAMEDESC, dwSize) == 16, "frame size");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_LINK_FRAMEDESC, pdwTimeStampBefore) == 24, "time stamp before");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_LINK_FRAMEDESC, pdwTimeStampAfter) == 32, "time stamp after");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_LINK_FRAMEDESC, pvTimeStampContext) == 40, "time stamp context");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_LINK_FRAMEDESC, pfnTimeStamp) == 48, "time stamp function");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_LINK_FRAMEDESC, pdwTimeStampResult) == 56, "time stamp result");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_LINK_FRAMEDESC, wFramePosition) == 64, "frame position");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_LINK_FRAMEDESC, wWidthCode) == 66, "width code");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_LINK_FRAMEDESC, qwFrameTime) == 68, "frame time");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_LINK_FRAMEDESC, dwExtraByte) == 76, "extra byte");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_LINK_FRAMEDESC, qwReserved1) == 80, "reserved");

ECATLINK_STATIC_ASSERT(sizeof(EC_T_LINK_IOCTLPARMS) == 32, "EC_T_LINK_IOCTLPARMS");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_LINK_IOCTLPARMS, dwInBufSize) == 8, "input size");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_LINK_IOCTLPARMS, pbyOutBuf) == 12, "output buffer");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_LINK_IOCTLPARMS, dwOutBufSize) == 20, "output size");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_LINK_IOCTLPARMS, pdwNumOutData) == 24, "bytes written");

ECATLINK_STATIC_ASSERT(sizeof(rEMLL_LINK_PARAMS) == 392, "rEMLL_LINK_PARAMS");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_PARAMS, LogParms) == 8, "log parameters");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_PARAMS, szDriverIdent) == 32, "driver ident");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_PARAMS, dwReserved72) == 72, "reserved 72");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_PARAMS, eLinkMode) == 76, "link mode");
ECATLINK_STATIC_ASSERT(sizeof(rEMLL_LINK_PARAMS_ECM_IP_CORE) == 656, "rEMLL_LINK_PARAMS_ECM_IP_CORE");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_PARAMS_ECM_IP_CORE, szInterfacePath) == 392, "interface path");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_PARAMS_ECM_IP_CORE, dwPort) == 648, "port");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_PARAMS_ECM_IP_CORE, dwForceLinkDown) == 652, "force link down");
ECATLINK_STATIC_ASSERT(sizeof(rEMLL_LINK_PARAMS_SOCKET_API) == 464, "rEMLL_LINK_PARAMS_SOCKET_API");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_PARAMS_SOCKET_API, szAdapterName) == 392, "adapter name");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_PARAMS_SOCKET_API, dwKeepDestination) == 456, "keep destination");
ECATLINK_STATIC_ASSERT(sizeof(rEMLL_LINK_PARAMS_LINK_DOWN) == 392, "rEMLL_LINK_PARAMS_LINK_DOWN");

ECATLINK_STATIC_ASSERT(sizeof(rEMLL_LINK_DRV_DESC) == 160, "rEMLL_LINK_DRV_DESC");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_DRV_DESC, LogParms) == 8, "descriptor log parameters");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_DRV_DESC, pfEcLinkOpen) == 32, "EcLinkOpen");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_DRV_DESC, pfEcLinkClose) == 40, "EcLinkClose");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_DRV_DESC, pfEcLinkSendFrame) == 48, "EcLinkSendFrame");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_DRV_DESC, pfEcLinkSendAndFreeFrame) == 56, "EcLinkSendAndFreeFrame");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_DRV_DESC, pvReserved64) == 64, "reserved 64");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_DRV_DESC, pvReserved72) == 72, "reserved 72");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_DRV_DESC, pfEcLinkRecvFrame) == 80, "EcLinkRecvFrame");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_DRV_DESC, pfEcLinkAllocSendFrame) == 88, "EcLinkAllocSendFrame");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_DRV_DESC, pfEcLinkFreeSendFrame) == 96, "EcLinkFreeSendFrame");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_DRV_DESC, pfEcLinkFreeRecvFrame) == 104, "EcLinkFreeRecvFrame");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_DRV_DESC, pfEcLinkGetEthernetAddress) == 112, "EcLinkGetEthernetAddress");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_DRV_DESC, pfEcLinkGetStatus) == 120, "EcLinkGetStatus");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_DRV_DESC, pfEcLinkGetSpeed) == 128, "EcLinkGetSpeed");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_DRV_DESC, pfEcLinkGetMode) == 136, "EcLinkGetMode");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_DRV_DESC, pfEcLinkIoctl) == 144, "EcLinkIoctl");
ECATLINK_STATIC_ASSERT(offsetof(rEMLL_LINK_DRV_DESC, pvReserved152) == 152, "reserved 152");

ECATLINK_STATIC_ASSERT(sizeof(EC_T_ECM_IP_CORE_INTERFACE_INFO) == 528, "EC_T_ECM_IP_CORE_INTERFACE_INFO");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_ECM_IP_CORE_INTERFACE_INFO, dwFlags) == 256, "info flags");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_ECM_IP_CORE_INTERFACE_INFO, szInterfaceLabel) == 260, "info label");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_ECM_IP_CORE_INTERFACE_INFO, dwProperty) == 516, "info property");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_ECM_IP_CORE_INTERFACE_INFO, abyMac) == 520, "info MAC");
ECATLINK_STATIC_ASSERT(sizeof(EC_T_ECM_IP_CORE_INTERFACE_INFO_EX1) == 1044, "EC_T_ECM_IP_CORE_INTERFACE_INFO_EX1");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_ECM_IP_CORE_INTERFACE_INFO_EX1, dwFlags) == 256, "ex1 flags");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_ECM_IP_CORE_INTERFACE_INFO_EX1, szInterfaceLabel) == 260, "ex1 label");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_ECM_IP_CORE_INTERFACE_INFO_EX1, szReserved) == 516, "ex1 reserved text");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_ECM_IP_CORE_INTERFACE_INFO_EX1, szLinkLayerName) == 772, "ex1 name");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_ECM_IP_CORE_INTERFACE_INFO_EX1, dwProperty) == 1028, "ex1 property");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_ECM_IP_CORE_INTERFACE_INFO_EX1, abyMac) == 1032, "ex1 MAC");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_ECM_IP_CORE_INTERFACE_INFO_EX1, dwUioFlag) == 1040, "ex1 UIO flag");

ECATLINK_STATIC_ASSERT(sizeof(EC_T_ECM_IP_CORE_LINK_LAYER_STATISTICS) == 80, "statistics");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_ECM_IP_CORE_LINK_LAYER_STATISTICS, qwFirstFrameTime) == 4, "first frame time");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_ECM_IP_CORE_LINK_LAYER_STATISTICS, qwLastFrameTime) == 12, "last frame time");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_ECM_IP_CORE_LINK_LAYER_STATISTICS, dwNumTimeWriteFrames) == 20, "time writes");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_ECM_IP_CORE_LINK_LAYER_STATISTICS, qwFirstTimeWriteTime) == 24, "first write time");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_ECM_IP_CORE_LINK_LAYER_STATISTICS, qwLastTimeWriteTime) == 32, "last write time");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_ECM_IP_CORE_LINK_LAYER_STATISTICS, abyFirstTimeWrite) == 40, "first write");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_ECM_IP_CORE_LINK_LAYER_STATISTICS, abyLastTimeWrite) == 60, "last write");
ECATLINK_STATIC_ASSERT(sizeof(EC_T_ECM_IP_CORE_STATISTIC_COUNTERS) == 256, "statistic counters");
ECATLINK_STATIC_ASSERT(sizeof(EC_T_ECM_IP_CORE_THREADED_IRQ_INFO) == 260, "threaded irq info");
ECATLINK_STATIC_ASSERT(sizeof(EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF) == 408, "function table");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF, GetErrorCnt) == 17 * 8, "slot 17");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF, GetName) == 21 * 8, "slot 21");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF, GetInterfaceInfoEx1) == 38 * 8, "slot 38");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF, GetLinkLayerStatistics) == 45 * 8, "slot 45");
ECATLINK_STATIC_ASSERT(offsetof(EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF, GetThreadedIrqInfos) == 50 * 8, "slot 50");

#ifdef __cplusplus
}
#endif

#endif /* ECATLINK_LINK_CONTRACT_H */
