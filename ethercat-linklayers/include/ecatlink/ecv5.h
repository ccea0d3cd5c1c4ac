/*
 * Register driver of the master IP core, exported by the UIO link layer.
 * The register window is a hardware format: byte offsets from the window's
 * start, exact widths, little-endian. The caller owns the context and the
 * mapping; the driver keeps no other state, takes no locks, allocates
 * nothing.
 */
#ifndef ECATLINK_ECV5_H
#define ECATLINK_ECV5_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ECV5_API __attribute__((visibility("default")))

/* driver results: 0xF in the top four bits on failure */
#define ECV5_E_PARAM 0xF0000002u        /* null pointer or value outside its table */
#define ECV5_E_CORE_ID 0xF0000005u      /* version register does not read 0x88A4 */
#define ECV5_E_CORE_NUMBER 0xF0000006u  /* core number other than 1 */
#define ECV5_E_PORT 0xF0000007u         /* port other than 1 or 2 */
#define ECV5_E_ADDR_SLOT 0xF0000008u    /* address slot above 2 */
#define ECV5_E_FRAME_LENGTH 0xF0000009u /* frame longer than 1518 bytes */
#define ECV5_E_POSITION 0xF000000Bu     /* frame position above 1518 */
#define ECV5_E_PORT_NO_TX 0xF000000Du   /* the port's transmit-available bit is clear */
#define ECV5_E_MDIO_BUSY 0xF000000Fu    /* MDIO busy at the start or after 100 polls */
#define ECV5_FAILED(result) (((result) & 0xF0000000u) == 0xF0000000u)

/* register map */
#define ECV5_REG_VERSION 0x000u
#define ECV5_REG_COMMAND 0x004u
#define ECV5_REG_MDIO_COMMAND 0x008u
#define ECV5_REG_PHASE 0x00Cu
#define ECV5_REG_MDIO_DATA 0x010u
#define ECV5_REG_CYCLE_TIME 0x02Cu
#define ECV5_REG_PHYSICAL_ERRORS 0x0B4u
#define ECV5_REG_TELEGRAM_ERRORS 0x0B8u
#define ECV5_REG_ETHERCAT_TIME 0x0D0u
#define ECV5_REG_SAMPLED_TIME 0x0D8u
#define ECV5_REG_PORT_BLOCK_OFFSET 0x0ECu
#define ECV5_REG_NRT_OFFSET 0x0EEu
#define ECV5_DEFAULT_PORT_BLOCK 0x100u
#define ECV5_DEFAULT_NRT_BUFFER 0x1000u
#define ECV5_STATISTIC_BLOCK 0x400u
#define ECV5_WATCHDOG_BUFFER 0x800u
#define ECV5_PORT1_RX_BUFFER 0x2000u
#define ECV5_PORT1_TX_BUFFER 0x2800u
#define ECV5_PORT2_RX_BUFFER 0x3000u
#define ECV5_PORT2_TX_BUFFER 0x3800u
#define ECV5_PORT_STATUS 0x18u /* in the port block */
/* the smallest window that holds every buffer at its default place */
#define ECV5_WINDOW_MIN_SIZE 0x4000u
#define ECV5_MAX_FRAME 1518u

/* command words, most significant character first */
#define ECV5_CMD_CRST 0x43527374u
#define ECV5_CMD_CACK 0x4341636Bu
#define ECV5_CMD_ET 0x455488A4u
#define ECV5_CMD_TIME 0x54696D65u
#define ECV5_CMD_WACK 0x5741636Bu
#define ECV5_CMD_WDG0 0x57646730u
#define ECV5_CMD_IENA 0x49456E61u
#define ECV5_CMD_IDIS 0x49446973u

/* Ten pointers into the mapped window (80 bytes). */
typedef struct ECV5_CORE_CTX {
  uint8_t* pRegBase;
  uint8_t* pPortRegs;
  uint8_t* pStatisticCounters;
  uint8_t* pNrtRxBuffer;
  uint8_t* pNrtTxBuffer;
  uint8_t* pWdgBuffer;
  uint8_t* pPort1RxBuffer;
  uint8_t* pPort1TxBuffer;
  uint8_t* pPort2RxBuffer;
  uint8_t* pPort2TxBuffer;
} ECV5_CORE_CTX;

#ifdef __cplusplus
static_assert(sizeof(ECV5_CORE_CTX) == 80, "driver context");
#endif

ECV5_API extern uint8_t au8ECV5_UCCH_RxBuf[1552];
ECV5_API extern uint8_t au8ECV5_UCCH_TxBuf[1536];

ECV5_API void ECV5_DMA_Reg(volatile void* destination, const volatile void* source, uint32_t width);
ECV5_API uint8_t ECV5_CORE_u8Get(const volatile void* address);
ECV5_API uint16_t ECV5_CORE_u16Get(const volatile void* address);
ECV5_API uint32_t ECV5_CORE_u32Get(const volatile void* address);
ECV5_API uint64_t ECV5_CORE_u64Get(const volatile void* address);
ECV5_API void ECV5_CORE_vSet8(volatile void* address, uint8_t value);
ECV5_API void ECV5_CORE_vSet16(volatile void* address, uint16_t value);
ECV5_API void ECV5_CORE_vSet32(volatile void* address, uint32_t value);
ECV5_API void ECV5_CORE_vSet64(volatile void* address, uint64_t value);
ECV5_API void ECV5_DMA_Var(volatile void* destination, const volatile void* source, uint32_t count);
ECV5_API void vECV5_FastMemCpy128(volatile void* destination, const volatile void* source, uint32_t count);

ECV5_API uint32_t u32ECV5_InitCore(ECV5_CORE_CTX* context, void* registerBase, const uint8_t* stationAddress);
ECV5_API uint32_t u32ECV5_InitPort(ECV5_CORE_CTX* context, uint32_t coreNumber, uint32_t port);
ECV5_API uint32_t u32ECV5_Terminate(ECV5_CORE_CTX* context);
ECV5_API uint32_t u32ECV5_NrtInit(ECV5_CORE_CTX* context);
ECV5_API uint32_t u32ECV5_NrtSetAddress(ECV5_CORE_CTX* context, uint32_t slot, const uint8_t* address);
ECV5_API uint32_t u32ECV5_NrtGetAddress(ECV5_CORE_CTX* context, uint32_t slot, uint8_t* address);
ECV5_API uint32_t u32ECV5_WdgPutPacket(ECV5_CORE_CTX* context, uint32_t port, const uint8_t* frame, uint32_t length,
                                       uint32_t width, uint32_t position, uint64_t ignored, uint8_t extra);
ECV5_API uint32_t u32ECV5_RtPutPacket(ECV5_CORE_CTX* context, uint32_t port, const uint8_t* frame, uint32_t length,
                                      uint32_t width, uint32_t position, uint64_t sendTime, uint8_t extra);
ECV5_API uint32_t u32ECV5_RtGetPacket(ECV5_CORE_CTX* context, uint32_t port, uint8_t* destination, uint32_t size,
                                      uint32_t* length, uint64_t* receiveTime);
ECV5_API void ECV5_UCCH_vHandler(ECV5_CORE_CTX* context);
ECV5_API void ECV5_ECAT_vHandler(ECV5_CORE_CTX* context);
ECV5_API uint32_t u32ECV5_GetVersion(ECV5_CORE_CTX* context, uint32_t* version);
ECV5_API uint32_t u32ECV5_GetVersionRegister(ECV5_CORE_CTX* context, uint32_t* version);
ECV5_API uint32_t u32ECV5_GetControlRegister(ECV5_CORE_CTX* context, uint32_t* control);
ECV5_API uint32_t u32ECV5_SetPhase(ECV5_CORE_CTX* context, uint16_t phase);
ECV5_API uint32_t u32ECV5_GetPhase(ECV5_CORE_CTX* context, uint16_t* phase);
ECV5_API uint32_t u32ECV5_SetCycleTime(ECV5_CORE_CTX* context, uint32_t cycleTime);
ECV5_API uint32_t u32ECV5_GetCycleTime(ECV5_CORE_CTX* context, uint32_t* cycleTime);
ECV5_API uint32_t u32ECV5_SetEthercatTime(ECV5_CORE_CTX* context, const uint64_t* time);
ECV5_API uint32_t u32ECV5_GetEthercatTime(ECV5_CORE_CTX* context, uint64_t* time);
ECV5_API uint32_t u32ECV5_SampleEthercatTime(ECV5_CORE_CTX* context);
ECV5_API uint32_t u32ECV5_GetSampledEthercatTime(ECV5_CORE_CTX* context, uint64_t* time);
ECV5_API uint32_t u32ECV5_WdgAcknowledge(ECV5_CORE_CTX* context);
ECV5_API uint32_t u32ECV5_WdgReset(ECV5_CORE_CTX* context, uint32_t n);
ECV5_API uint32_t u32ECV5_InterfaceEnable(ECV5_CORE_CTX* context);
ECV5_API uint32_t u32ECV5_InterfaceDisable(ECV5_CORE_CTX* context);
ECV5_API uint32_t u32ECV5_GetConnectionStatus(ECV5_CORE_CTX* context, uint32_t port, uint32_t* code);
ECV5_API uint32_t u32ECV5_GetPhysicalErrorCnt(ECV5_CORE_CTX* context, uint32_t port, uint16_t* count);
ECV5_API uint32_t u32ECV5_GetTelegramErrorCnt(ECV5_CORE_CTX* context, uint32_t port, uint16_t* count);
ECV5_API uint32_t u32ECV5_SetPhysicalErrorCnt(ECV5_CORE_CTX* context, uint32_t port, uint32_t value);
ECV5_API uint32_t u32ECV5_SetTelegramErrorCnt(ECV5_CORE_CTX* context, uint32_t port, uint32_t value);
ECV5_API uint32_t u32ECV5_GetStatisticCounters(ECV5_CORE_CTX* context, uint8_t* counters);
ECV5_API uint32_t u32ECV5_MDIO_GetRegister(ECV5_CORE_CTX* context, uint32_t port, uint32_t operand1,
                                           uint32_t operand2, uint16_t* value);
ECV5_API uint32_t u32ECV5_MDIO_SetRegister(ECV5_CORE_CTX* context, uint32_t port, uint32_t operand1,
                                           uint32_t operand2, uint16_t value);

#ifdef __cplusplus
}
#endif

#endif /* ECATLINK_ECV5_H */
