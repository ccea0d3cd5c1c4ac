/*
 * Private requests of the master IP core's kernel network driver: an
 * SIOCDEVPRIVATE ioctl on a packet socket with the interface name in the
 * ifreq and its data pointer on the record below. Shared by the AF_XDP
 * link layers and the simulated driver of the tests.
 */
#ifndef ECATLINK_IPCORE_DRIVER_H
#define ECATLINK_IPCORE_DRIVER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ECM_IP_CORE_PRIVATE_IOCTL 0x89F0u /* SIOCDEVPRIVATE */
#define ECM_IP_CORE_ETHERTYPE 0x88A4u

#pragma pack(push, 1)
typedef struct EcmIpCoreDriverRequest {
  uint32_t reserved;     /* 0 */
  uint32_t argument;     /* 4 */
  uint32_t request;      /* 8: bit 31 set for writes */
  uint32_t status;       /* 12: written by the driver, 0 = success */
  uint64_t inputAddress; /* 16: a 4-byte zero when there is no input */
  uint64_t inputSize;    /* 24: then 4 */
  uint64_t outputAddress; /* 32 */
  uint64_t outputSize;    /* 40 */
  uint64_t bytesReturned; /* 48: written by the driver */
} EcmIpCoreDriverRequest;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(EcmIpCoreDriverRequest) == 56, "driver request record");
#else
_Static_assert(sizeof(EcmIpCoreDriverRequest) == 56, "driver request record");
#endif

enum {
  ECM_DRV_GET_IDENTIFICATION = 2,
  ECM_DRV_GET_VERSION = 3,
  ECM_DRV_GET_LABEL = 4,
  ECM_DRV_GET_PROPERTY = 5,
  ECM_DRV_GET_PHASE = 6,
  ECM_DRV_GET_CYCLE_TIME = 7,
  ECM_DRV_GET_PHYSICAL_ERRORS = 10,
  ECM_DRV_GET_TELEGRAM_ERRORS = 11,
  ECM_DRV_GET_SYSTEM_TIME = 13,
  ECM_DRV_GET_SAMPLED_TIME = 14,
  ECM_DRV_GET_STATISTIC_COUNTERS = 30,
  ECM_DRV_READ_REGISTER = 31,
  ECM_DRV_GET_LINK_CODE = 32,
  ECM_DRV_GET_IRQ_COUNT = 34,
  ECM_DRV_GET_IRQ_INFOS = 35
};

#define ECM_DRV_SET_PHASE 0x80000006u
#define ECM_DRV_SET_CYCLE_TIME 0x80000007u
#define ECM_DRV_RESET_PHYSICAL_ERRORS 0x8000000Au
#define ECM_DRV_RESET_TELEGRAM_ERRORS 0x8000000Bu
#define ECM_DRV_SET_SYSTEM_TIME 0x8000000Du
#define ECM_DRV_OPEN_STEP_12 0x80000012u
#define ECM_DRV_OPEN_STEP_13 0x80000013u
#define ECM_DRV_SET_ETHERTYPE 0x80000014u
#define ECM_DRV_SAMPLE_TIME 0x80000018u
#define ECM_DRV_ACK_WATCHDOG 0x8000001Au
#define ECM_DRV_ARM_WATCHDOG 0x8000001Bu
#define ECM_DRV_ENQUEUE_WDG_FRAME 0x8000001Du
#define ECM_DRV_WRITE_REGISTER 0x8000001Fu

#define ECM_DRV_STATISTIC_COUNTERS_ARGUMENT 1024u
#define ECM_DRV_IRQ_ENTRY_SIZE 20u /* u32 class, char[16] name */

#define ECM_REG_CONTROL 0x004u
#define ECM_REG_CONNECTION_STATUS 0x118u

#ifdef __cplusplus
}
#endif

#endif /* ECATLINK_IPCORE_DRIVER_H */
