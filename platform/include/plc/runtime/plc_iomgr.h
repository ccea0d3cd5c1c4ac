/* I/O manager of the PLC runtime: the connector tree of an application's
 * I/O configuration, driver instances and the per-cycle I/O exchange.
 * Records have the 64-bit layouts drivers read (static asserts below). */
#ifndef PLC_RUNTIME_PLC_IOMGR_H
#define PLC_RUNTIME_PLC_IOMGR_H

#include "plc/runtime/plc_types.h"

PLC_EXTERN_C_BEGIN

typedef struct tagIoConfigParameter {
  RTS_UI32 dwParameterId;
  RTS_UI32 reserved0;
  void* dwValue;          /* strings: NUL-terminated text; numbers: little-endian value of wLen bits */
  RTS_UI16 wType;         /* IEC type class */
  RTS_UI16 wLen;          /* bit length */
  RTS_UI32 dwFlags;       /* 0x2 value held by pointer */
  void* dwDriverSpecific; /* for the driver */
} IoConfigParameter;

typedef struct tagIoConfigConnector {
  RTS_UI16 wType;         /* device type */
  RTS_UI16 wOptions;
  RTS_UI32 dwFlags;       /* diagnosis flags (IoMgrConfigSetDiagnosis) */
  RTS_HANDLE hIoDrv;      /* written by the driver that takes the connector */
  RTS_I32 nCountParameter;
  RTS_UI32 reserved0;
  IoConfigParameter* pParameterList;
  struct tagIoConfigConnector* pFather;
} IoConfigConnector;

typedef struct tagIoConfigChannelMap {
  IoConfigParameter* pParameter;
  RTS_UI8* pbyIecAddress;
  RTS_UI16 wParameterBitOffset;
  RTS_UI16 wIecAddressBitOffset;
  RTS_UI16 wSize;         /* bits */
  RTS_UI16 reserved0;
  void* pDriverSpecific;
} IoConfigChannelMap;

typedef struct tagIoConfigConnectorMap {
  IoConfigConnector* pConnector;
  RTS_UI64 reserved0;
  RTS_UI32 dwNumOfChannels;
  RTS_UI32 reserved1;
  IoConfigChannelMap* pChannelMapList;
} IoConfigConnectorMap;

#define PLC_TASKMAP_INPUT 1
#define PLC_TASKMAP_OUTPUT 2
typedef struct tagIoConfigTaskMap {
  RTS_UI32 dwTaskId;      /* index of the task in its application */
  RTS_UI16 wType;         /* 1 inputs, 2 outputs */
  RTS_UI16 wNumOfConnectorMap;
  IoConfigConnectorMap* pConnectorMapList;
} IoConfigTaskMap;

/* Driver information (filled by the driver's IoDrvCreate). */
typedef struct tagIoDrvInfo {
  RTS_UI16 wId;
  RTS_UI16 wModuleType;
  RTS_UI32 reserved0;
  RTS_HANDLE hSpecific;
  char szDriverName[32];
  char szVendorName[32];
  char szDeviceName[32];
  char szFirmwareVersion[64];
  RTS_UI32 dwVersion;
  RTS_UI32 reserved1;
} IoDrvInfo;

/* The driver interface (interface id 16 of the driver's base object). The
 * runtime passes the driver handle first; the fifth and eleventh slots are
 * empty. */
#define PLC_ITFID_IODRV 16
typedef struct PlcIoDrvItf {
  void* pBase;
  RTS_HANDLE (*IoDrvCreate)(RTS_HANDLE hIoDrv, RTS_UI32 classId, int instanceNumber, RTS_RESULT* pResult);
  RTS_RESULT (*IoDrvDelete)(RTS_HANDLE hIoDrv, RTS_HANDLE hItf);
  RTS_RESULT (*IoDrvGetInfo)(RTS_HANDLE hIoDrv, IoDrvInfo** ppInfo);
  RTS_RESULT (*IoDrvGetModuleDiagnosis)(RTS_HANDLE hIoDrv, IoConfigConnector* pConnector);
  void* reserved0;
  RTS_RESULT (*IoDrvReadInputs)(RTS_HANDLE hIoDrv, IoConfigConnectorMap* pConnectorMapList, int count);
  RTS_RESULT (*IoDrvScanModules)(RTS_HANDLE hIoDrv, IoConfigConnector* pConnector, IoConfigConnector** ppList, int* pCount);
  RTS_RESULT (*IoDrvStartBusCycle)(RTS_HANDLE hIoDrv, IoConfigConnector* pConnector);
  RTS_RESULT (*IoDrvUpdateConfiguration)(RTS_HANDLE hIoDrv, IoConfigConnector* pConnectorList, int count);
  RTS_RESULT (*IoDrvUpdateMapping)(RTS_HANDLE hIoDrv, IoConfigTaskMap* pTaskMapList, int count);
  void* reserved1;
  RTS_RESULT (*IoDrvWriteOutputs)(RTS_HANDLE hIoDrv, IoConfigConnectorMap* pConnectorMapList, int count);
} PlcIoDrvItf;

/* The start of a driver's base object, as the runtime reads it. */
typedef struct PlcIoDrvBase {
  RTS_UI32 dwId;
  RTS_I32 iRefCount;
  RTS_HANDLE hIoDrv;      /* driver handle from IoDrvCreate */
  RTS_I32 (*AddRef)(RTS_HANDLE hBase);
  RTS_I32 (*Release)(RTS_HANDLE hBase);
  void* (*QueryInterface)(RTS_HANDLE hBase, RTS_UI32 itfId, RTS_RESULT* pResult);
} PlcIoDrvBase;

/* Registers a driver instance; the runtime takes its interface 16 and calls
 * IoDrvUpdateConfiguration and IoDrvUpdateMapping at every download and
 * IoDrvReadInputs / IoDrvWriteOutputs around every cycle of a mapped
 * task. */
RTS_HANDLE IoMgrRegisterInstance(PlcIoDrvBase* pBase, RTS_RESULT* pResult);
RTS_RESULT IoMgrUnregisterInstance(PlcIoDrvBase* pBase);
RTS_RESULT IoMgrSetDriverProperties(PlcIoDrvBase* pBase, RTS_UI32 properties);

/* Connector list of the first application with an I/O configuration. */
RTS_RESULT IoMgrConfigGetConnectorList(IoConfigConnector** ppList, int* pCount);
/* First connector of the type in list[0 .. *pCount); *pCount becomes the
 * number of connectors from the found one to the end. */
IoConfigConnector* IoMgrConfigGetFirstConnector(IoConfigConnector* pList, int* pCount, RTS_UI16 type);
/* The next connector of the type after pPrev within *pCount (counted from
 * pPrev); *pCount is updated likewise. */
IoConfigConnector* IoMgrConfigGetNextConnector(IoConfigConnector* pPrev, int* pCount, RTS_UI16 type);
/* Children of pFather among the *pCount connectors that follow it. */
IoConfigConnector* IoMgrConfigGetFirstChild(IoConfigConnector* pFather, int* pCount, RTS_RESULT* pResult);
IoConfigConnector* IoMgrConfigGetNextChild(IoConfigConnector* pPrevChild, int* pCount, RTS_RESULT* pResult);
IoConfigParameter* IoMgrConfigGetParameter(IoConfigConnector* pConnector, RTS_UI32 parameterId);
RTS_UI8 IoMgrConfigGetParameterValueByte(IoConfigParameter* pParameter, RTS_RESULT* pResult);
RTS_UI16 IoMgrConfigGetParameterValueWord(IoConfigParameter* pParameter, RTS_RESULT* pResult);
RTS_UI32 IoMgrConfigGetParameterValueDword(IoConfigParameter* pParameter, RTS_RESULT* pResult);
RTS_RESULT IoMgrConfigSetDiagnosis(IoConfigConnector* pConnector, RTS_UI32 flags);
RTS_RESULT IoMgrConfigResetDiagnosis(IoConfigConnector* pConnector, RTS_UI32 flags);
/* Copies a channel's bits between the device buffer and the PLC variable
 * (little endian, bit offsets of the channel map). */
RTS_RESULT IoMgrCopyInputLE(IoConfigChannelMap* pChannel, const void* pSource);
RTS_RESULT IoMgrCopyOutputLE(IoConfigChannelMap* pChannel, void* pDestination);

PLC_EXTERN_C_END

#if defined(__x86_64__) || defined(__aarch64__)
#ifdef __cplusplus
#define PLC_IOMGR_ASSERT(c, m) static_assert(c, m)
#else
#define PLC_IOMGR_ASSERT(c, m) _Static_assert(c, m)
#endif
PLC_IOMGR_ASSERT(sizeof(IoConfigConnector) == 40 && offsetof(IoConfigConnector, pFather) == 32, "connector layout");
PLC_IOMGR_ASSERT(offsetof(IoConfigParameter, wType) == 16 && offsetof(IoConfigParameter, dwDriverSpecific) == 24, "parameter layout");
PLC_IOMGR_ASSERT(sizeof(IoConfigChannelMap) == 32 && offsetof(IoConfigChannelMap, wSize) == 20, "channel map layout");
PLC_IOMGR_ASSERT(sizeof(IoConfigConnectorMap) == 32 && offsetof(IoConfigConnectorMap, dwNumOfChannels) == 16, "connector map layout");
PLC_IOMGR_ASSERT(sizeof(IoConfigTaskMap) == 16 && offsetof(IoConfigTaskMap, wType) == 4, "task map layout");
PLC_IOMGR_ASSERT(sizeof(IoDrvInfo) == 184 && offsetof(IoDrvInfo, dwVersion) == 176, "driver information layout");
PLC_IOMGR_ASSERT(sizeof(PlcIoDrvItf) == 104, "driver interface layout");
#undef PLC_IOMGR_ASSERT
#endif

#endif
