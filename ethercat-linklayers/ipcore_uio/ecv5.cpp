// Register driver of the master IP core. Every register access is one
// access of the register's width through the accessors; frame data moves
// with the widest aligned accesses; no access is ever unaligned.
#include "ecatlink/ecv5.h"

#include <string.h>

extern "C" {

ECV5_API uint8_t au8ECV5_UCCH_RxBuf[1552];
ECV5_API uint8_t au8ECV5_UCCH_TxBuf[1536];

// One access of the given width. Relaxed atomics compile to the plain single
// load or store of that width and keep the core's other side (a responder
// thread in the tests) visible to the thread sanitizer.
void ECV5_DMA_Reg(volatile void* destination, const volatile void* source, uint32_t width) {
  switch (width) {
    case 1:
      __atomic_store_n(static_cast<volatile uint8_t*>(destination),
                       __atomic_load_n(static_cast<const volatile uint8_t*>(source), __ATOMIC_RELAXED), __ATOMIC_RELAXED);
      break;
    case 2:
      __atomic_store_n(static_cast<volatile uint16_t*>(destination),
                       __atomic_load_n(static_cast<const volatile uint16_t*>(source), __ATOMIC_RELAXED), __ATOMIC_RELAXED);
      break;
    case 4:
      __atomic_store_n(static_cast<volatile uint32_t*>(destination),
                       __atomic_load_n(static_cast<const volatile uint32_t*>(source), __ATOMIC_RELAXED), __ATOMIC_RELAXED);
      break;
    case 8:
      __atomic_store_n(static_cast<volatile uint64_t*>(destination),
                       __atomic_load_n(static_cast<const volatile uint64_t*>(source), __ATOMIC_RELAXED), __ATOMIC_RELAXED);
      break;
    default:
      break;
  }
}

uint8_t ECV5_CORE_u8Get(const volatile void* address) {
  uint8_t value = 0;
  ECV5_DMA_Reg(&value, address, 1);
  return value;
}
uint16_t ECV5_CORE_u16Get(const volatile void* address) {
  uint16_t value = 0;
  ECV5_DMA_Reg(&value, address, 2);
  return value;
}
uint32_t ECV5_CORE_u32Get(const volatile void* address) {
  uint32_t value = 0;
  ECV5_DMA_Reg(&value, address, 4);
  return value;
}
uint64_t ECV5_CORE_u64Get(const volatile void* address) {
  uint64_t value = 0;
  ECV5_DMA_Reg(&value, address, 8);
  return value;
}
void ECV5_CORE_vSet8(volatile void* address, uint8_t value) { ECV5_DMA_Reg(address, &value, 1); }
void ECV5_CORE_vSet16(volatile void* address, uint16_t value) { ECV5_DMA_Reg(address, &value, 2); }
void ECV5_CORE_vSet32(volatile void* address, uint32_t value) { ECV5_DMA_Reg(address, &value, 4); }
void ECV5_CORE_vSet64(volatile void* address, uint64_t value) { ECV5_DMA_Reg(address, &value, 8); }

void vECV5_FastMemCpy128(volatile void* destination, const volatile void* source, uint32_t count) {
  volatile uint8_t* d = static_cast<volatile uint8_t*>(destination);
  const volatile uint8_t* s = static_cast<const volatile uint8_t*>(source);
  auto aligned = [&](uintptr_t to) {
    return (reinterpret_cast<uintptr_t>(d) % to) == 0 && (reinterpret_cast<uintptr_t>(s) % to) == 0;
  };
  if (aligned(8)) {
    while (count >= 16) {
      ECV5_DMA_Reg(d, s, 8);
      ECV5_DMA_Reg(d + 8, s + 8, 8);
      d += 16;
      s += 16;
      count -= 16;
    }
    if (count >= 8 && aligned(8)) {
      ECV5_DMA_Reg(d, s, 8);
      d += 8;
      s += 8;
      count -= 8;
    }
  }
  if (aligned(4)) {
    while (count >= 4) {
      ECV5_DMA_Reg(d, s, 4);
      d += 4;
      s += 4;
      count -= 4;
    }
  }
  if (aligned(2)) {
    while (count >= 2) {
      ECV5_DMA_Reg(d, s, 2);
      d += 2;
      s += 2;
      count -= 2;
    }
  }
  while (count > 0) {
    ECV5_DMA_Reg(d, s, 1);
    ++d;
    ++s;
    --count;
  }
}

void ECV5_DMA_Var(volatile void* destination, const volatile void* source, uint32_t count) {
  vECV5_FastMemCpy128(destination, source, count);
}

namespace {

inline uint32_t get32(const ECV5_CORE_CTX* c, uint32_t offset) { return ECV5_CORE_u32Get(c->pRegBase + offset); }
inline void set32(const ECV5_CORE_CTX* c, uint32_t offset, uint32_t value) {
  ECV5_CORE_vSet32(c->pRegBase + offset, value);
}
inline void command(const ECV5_CORE_CTX* c, uint32_t word) { set32(c, ECV5_REG_COMMAND, word); }
inline uint8_t* portStatus(const ECV5_CORE_CTX* c) { return c->pPortRegs + ECV5_PORT_STATUS; }

bool valid(const ECV5_CORE_CTX* c) { return c != nullptr && c->pRegBase != nullptr; }

// Width 0, 2, 4, 8 give the codes 0 to 3; other widths are refused.
bool widthCode(uint32_t width, uint16_t* code) {
  static const int8_t codes[9] = {0, -1, 1, -1, 2, -1, -1, -1, 3};
  if (width > 8 || codes[width] < 0) return false;
  *code = static_cast<uint16_t>(codes[width]);
  return true;
}

uint32_t mdioTransfer(ECV5_CORE_CTX* c, uint32_t port, uint32_t op1, uint32_t op2, bool write, uint16_t value,
                      uint16_t* result) {
  if (!valid(c)) return ECV5_E_PARAM;
  if (port != 1 && port != 2) return ECV5_E_PORT;
  if (ECV5_CORE_u16Get(c->pRegBase + ECV5_REG_MDIO_COMMAND) & 1u) return ECV5_E_MDIO_BUSY;
  uint16_t word = static_cast<uint16_t>(1u | (port << 12) | ((op1 & 0xFFu) << 2) | ((op2 & 0xFFu) << 7));
  if (write) {
    ECV5_CORE_vSet16(c->pRegBase + ECV5_REG_MDIO_DATA, value);
    word = static_cast<uint16_t>(word | 2u);
  }
  ECV5_CORE_vSet16(c->pRegBase + ECV5_REG_MDIO_COMMAND, word);
  int polls = 0;
  while ((ECV5_CORE_u16Get(c->pRegBase + ECV5_REG_MDIO_COMMAND) & 1u) != 0) {
    if (++polls >= 100) return ECV5_E_MDIO_BUSY;
  }
  if (!write) *result = static_cast<uint16_t>(get32(c, ECV5_REG_MDIO_COMMAND) >> 16);
  return 0;
}

}  // namespace

uint32_t u32ECV5_NrtSetAddress(ECV5_CORE_CTX* context, uint32_t slot, const uint8_t* address);

uint32_t u32ECV5_InitCore(ECV5_CORE_CTX* context, void* registerBase, const uint8_t* stationAddress) {
  if (context == nullptr || registerBase == nullptr || stationAddress == nullptr) return ECV5_E_PARAM;
  memset(context, 0, sizeof *context);
  context->pRegBase = static_cast<uint8_t*>(registerBase);
  (void)get32(context, ECV5_REG_VERSION);
  command(context, ECV5_CMD_CRST);
  command(context, ECV5_CMD_CACK);
  command(context, ECV5_CMD_ET);
  if ((get32(context, ECV5_REG_VERSION) >> 16) != 0x88A4u) return ECV5_E_CORE_ID;
  uint8_t* base = context->pRegBase;
  uint16_t portOffset = ECV5_CORE_u16Get(base + ECV5_REG_PORT_BLOCK_OFFSET);
  uint16_t nrtOffset = ECV5_CORE_u16Get(base + ECV5_REG_NRT_OFFSET);
  context->pPortRegs = portOffset != 0 ? base + 16u * portOffset : base + ECV5_DEFAULT_PORT_BLOCK;
  context->pStatisticCounters = base + ECV5_STATISTIC_BLOCK;
  context->pNrtRxBuffer = nrtOffset != 0 ? base + 16u * nrtOffset : base + ECV5_DEFAULT_NRT_BUFFER;
  context->pNrtTxBuffer = context->pNrtRxBuffer + 0x800;
  context->pWdgBuffer = base + ECV5_WATCHDOG_BUFFER;
  context->pPort1RxBuffer = base + ECV5_PORT1_RX_BUFFER;
  context->pPort1TxBuffer = base + ECV5_PORT1_TX_BUFFER;
  context->pPort2RxBuffer = base + ECV5_PORT2_RX_BUFFER;
  context->pPort2TxBuffer = base + ECV5_PORT2_TX_BUFFER;
  u32ECV5_NrtSetAddress(context, 0, stationAddress);
  ECV5_CORE_vSet32(portStatus(context), ECV5_CORE_u32Get(portStatus(context)) | 0x33u);
  return 0;
}

uint32_t u32ECV5_InitPort(ECV5_CORE_CTX* context, uint32_t coreNumber, uint32_t port) {
  if (!valid(context)) return ECV5_E_PARAM;
  if (coreNumber != 1) return ECV5_E_CORE_NUMBER;
  if (port != 1 && port != 2) return ECV5_E_PORT;
  uint8_t* rx = port == 1 ? context->pPort1RxBuffer : context->pPort2RxBuffer;
  for (int drained = 0; (ECV5_CORE_u16Get(rx) & 0x8000u) != 0 && drained < 0x10000; ++drained) {
    ECV5_CORE_vSet16(rx, 0x8000);
  }
  return 0;
}

uint32_t u32ECV5_Terminate(ECV5_CORE_CTX* context) {
  if (context == nullptr) return ECV5_E_PARAM;
  memset(context, 0, sizeof *context);
  return 0;
}

uint32_t u32ECV5_NrtInit(ECV5_CORE_CTX* context) {
  if (!valid(context)) return ECV5_E_PARAM;
  ECV5_CORE_vSet32(portStatus(context), 0);
  for (int drained = 0; (ECV5_CORE_u16Get(context->pNrtRxBuffer) & 0x8000u) != 0 && drained < 0x10000; ++drained) {
    ECV5_CORE_vSet32(context->pNrtRxBuffer, 0x8000);
  }
  return 0;
}

uint32_t u32ECV5_NrtSetAddress(ECV5_CORE_CTX* context, uint32_t slot, const uint8_t* address) {
  if (!valid(context) || address == nullptr) return ECV5_E_PARAM;
  if (slot > 2) return ECV5_E_ADDR_SLOT;
  uint32_t bit = 1u << (12 + slot);
  ECV5_CORE_vSet32(portStatus(context), ECV5_CORE_u32Get(portStatus(context)) & ~bit);
  ECV5_DMA_Var(context->pPortRegs + 8u * slot, address, 6);
  ECV5_CORE_vSet32(portStatus(context), ECV5_CORE_u32Get(portStatus(context)) | bit);
  return 0;
}

uint32_t u32ECV5_NrtGetAddress(ECV5_CORE_CTX* context, uint32_t slot, uint8_t* address) {
  if (!valid(context) || address == nullptr) return ECV5_E_PARAM;
  if (slot > 2) return ECV5_E_ADDR_SLOT;
  ECV5_DMA_Var(address, context->pPortRegs + 8u * slot, 6);
  return 0;
}

uint32_t u32ECV5_WdgPutPacket(ECV5_CORE_CTX* context, uint32_t port, const uint8_t* frame, uint32_t length,
                              uint32_t width, uint32_t position, uint64_t, uint8_t extra) {
  if (!valid(context) || frame == nullptr) return ECV5_E_PARAM;
  if (port > 2) return ECV5_E_PORT;
  if (length > ECV5_MAX_FRAME) return ECV5_E_FRAME_LENGTH;
  if (position > ECV5_MAX_FRAME) return ECV5_E_POSITION;
  uint16_t code = 0;
  if (width != 0 && width != 2 && width != 4 && width != 8) return ECV5_E_PARAM;
  widthCode(width, &code);
  uint8_t* buffer = context->pWdgBuffer;
  ECV5_CORE_vSet16(buffer + 6, static_cast<uint16_t>(position));
  ECV5_CORE_vSet16(buffer + 4, static_cast<uint16_t>(extra | (code << 8)));
  ECV5_CORE_vSet16(buffer, static_cast<uint16_t>(length | (port << 12) | 0x8000u));
  ECV5_DMA_Var(buffer + 16, frame, length);
  return 0;
}

uint32_t u32ECV5_RtPutPacket(ECV5_CORE_CTX* context, uint32_t port, const uint8_t* frame, uint32_t length,
                             uint32_t width, uint32_t position, uint64_t sendTime, uint8_t extra) {
  if (!valid(context) || frame == nullptr) return ECV5_E_PARAM;
  if (port != 1 && port != 2) return ECV5_E_PORT;
  uint32_t status = ECV5_CORE_u32Get(portStatus(context));
  if ((status & (1u << (port == 1 ? 20 : 21))) == 0) return ECV5_E_PORT_NO_TX;
  if (length > ECV5_MAX_FRAME) return ECV5_E_FRAME_LENGTH;
  if (position > ECV5_MAX_FRAME) return ECV5_E_POSITION;
  uint16_t code = 0;
  if (!widthCode(width, &code)) return ECV5_E_PARAM;
  uint8_t* buffer = port == 1 ? context->pPort1TxBuffer : context->pPort2TxBuffer;
  ECV5_CORE_vSet16(buffer + 6, static_cast<uint16_t>(position));
  ECV5_CORE_vSet16(buffer + 4, static_cast<uint16_t>(extra | (code << 8)));
  ECV5_CORE_vSet16(buffer, static_cast<uint16_t>(length | ((port & 3u) << 12) | 0x8000u));
  ECV5_CORE_vSet64(buffer + 8, sendTime);
  ECV5_DMA_Var(buffer + 16, frame, length);
  return 0;
}

uint32_t u32ECV5_RtGetPacket(ECV5_CORE_CTX* context, uint32_t port, uint8_t* destination, uint32_t size,
                             uint32_t* length, uint64_t* receiveTime) {
  if (length == nullptr) return ECV5_E_PARAM;
  *length = 0;
  if (!valid(context) || destination == nullptr) return 0;
  if (port != 1 && port != 2) return 0;
  uint8_t* buffer = port == 1 ? context->pPort1RxBuffer : context->pPort2RxBuffer;
  uint16_t status = ECV5_CORE_u16Get(buffer);
  if ((status & 0x8000u) == 0) return 0;
  uint32_t received = status & 0x7FFu;
  // never more than the destination holds: the length comes from the core
  uint32_t copied = received < size ? received : size;
  ECV5_DMA_Var(destination, buffer + 16, copied);
  if (receiveTime != nullptr) *receiveTime = ECV5_CORE_u64Get(buffer + 8);
  ECV5_CORE_vSet16(buffer, status);
  *length = copied;
  return 0;
}

void ECV5_UCCH_vHandler(ECV5_CORE_CTX* context) {
  if (!valid(context)) return;
  uint16_t status = ECV5_CORE_u16Get(context->pNrtRxBuffer);
  uint32_t length = status & 0x7FFu;
  if ((status & 0x8000u) == 0 || length + 22 > sizeof au8ECV5_UCCH_RxBuf) return;
  ECV5_DMA_Var(au8ECV5_UCCH_RxBuf, context->pNrtRxBuffer, length + 22);
  ECV5_CORE_vSet16(context->pNrtRxBuffer, status);
}

void ECV5_ECAT_vHandler(ECV5_CORE_CTX* context) { ECV5_UCCH_vHandler(context); }

uint32_t u32ECV5_GetVersion(ECV5_CORE_CTX* context, uint32_t* version) {
  if (!valid(context) || version == nullptr) return ECV5_E_PARAM;
  *version = get32(context, ECV5_REG_VERSION);
  return 0;
}

uint32_t u32ECV5_GetVersionRegister(ECV5_CORE_CTX* context, uint32_t* version) {
  return u32ECV5_GetVersion(context, version);
}

uint32_t u32ECV5_GetControlRegister(ECV5_CORE_CTX* context, uint32_t* control) {
  if (!valid(context) || control == nullptr) return ECV5_E_PARAM;
  *control = get32(context, ECV5_REG_COMMAND);
  return 0;
}

uint32_t u32ECV5_SetPhase(ECV5_CORE_CTX* context, uint16_t phase) {
  if (!valid(context)) return ECV5_E_PARAM;
  switch (phase) {
    case 0: command(context, 0x43533030u); return 0;
    case 6: command(context, 0x43533036u); return 0;
    case 8: command(context, 0x43533038u); return 0;
    case 10: command(context, 0x43533130u); return 0;
    default: return ECV5_E_PARAM;
  }
}

uint32_t u32ECV5_GetPhase(ECV5_CORE_CTX* context, uint16_t* phase) {
  if (!valid(context) || phase == nullptr) return ECV5_E_PARAM;
  *phase = ECV5_CORE_u16Get(context->pRegBase + ECV5_REG_PHASE);
  return 0;
}

uint32_t u32ECV5_SetCycleTime(ECV5_CORE_CTX* context, uint32_t cycleTime) {
  if (!valid(context)) return ECV5_E_PARAM;
  set32(context, ECV5_REG_CYCLE_TIME, cycleTime);
  return 0;
}

uint32_t u32ECV5_GetCycleTime(ECV5_CORE_CTX* context, uint32_t* cycleTime) {
  if (!valid(context) || cycleTime == nullptr) return ECV5_E_PARAM;
  *cycleTime = get32(context, ECV5_REG_CYCLE_TIME);
  return 0;
}

uint32_t u32ECV5_SetEthercatTime(ECV5_CORE_CTX* context, const uint64_t* time) {
  if (time == nullptr || !valid(context)) return ECV5_E_PARAM;
  ECV5_CORE_vSet64(context->pRegBase + ECV5_REG_ETHERCAT_TIME, *time);
  return 0;
}

uint32_t u32ECV5_GetEthercatTime(ECV5_CORE_CTX* context, uint64_t* time) {
  if (time == nullptr || !valid(context)) return ECV5_E_PARAM;
  *time = ECV5_CORE_u64Get(context->pRegBase + ECV5_REG_ETHERCAT_TIME);
  return 0;
}

uint32_t u32ECV5_SampleEthercatTime(ECV5_CORE_CTX* context) {
  if (!valid(context)) return ECV5_E_PARAM;
  command(context, ECV5_CMD_TIME);
  return 0;
}

uint32_t u32ECV5_GetSampledEthercatTime(ECV5_CORE_CTX* context, uint64_t* time) {
  if (time == nullptr || !valid(context)) return ECV5_E_PARAM;
  *time = ECV5_CORE_u64Get(context->pRegBase + ECV5_REG_SAMPLED_TIME);
  return 0;
}

uint32_t u32ECV5_WdgAcknowledge(ECV5_CORE_CTX* context) {
  if (!valid(context)) return ECV5_E_PARAM;
  command(context, ECV5_CMD_WACK);
  return 0;
}

uint32_t u32ECV5_WdgReset(ECV5_CORE_CTX* context, uint32_t n) {
  if (!valid(context) || n > 9) return ECV5_E_PARAM;
  command(context, ECV5_CMD_WDG0 | n);
  return 0;
}

uint32_t u32ECV5_InterfaceEnable(ECV5_CORE_CTX* context) {
  if (!valid(context)) return ECV5_E_PARAM;
  command(context, ECV5_CMD_IENA);
  return 0;
}

uint32_t u32ECV5_InterfaceDisable(ECV5_CORE_CTX* context) {
  if (!valid(context)) return ECV5_E_PARAM;
  command(context, ECV5_CMD_IDIS);
  return 0;
}

uint32_t u32ECV5_GetConnectionStatus(ECV5_CORE_CTX* context, uint32_t port, uint32_t* code) {
  if (!valid(context) || code == nullptr) return ECV5_E_PARAM;
  if (port != 1 && port != 2) return ECV5_E_PORT;
  uint32_t status = ECV5_CORE_u32Get(portStatus(context));
  *code = (status >> (port == 1 ? 24 : 26)) & 3u;
  return 0;
}

static uint32_t errorCount(ECV5_CORE_CTX* context, uint32_t offset, uint32_t port, uint16_t* count) {
  if (!valid(context) || count == nullptr) return ECV5_E_PARAM;
  uint32_t both = get32(context, offset);
  *count = static_cast<uint16_t>(port == 2 ? both >> 16 : both & 0xFFFFu);
  return 0;
}

static uint32_t clearErrors(ECV5_CORE_CTX* context, uint32_t offset, uint32_t port, uint32_t value) {
  if (!valid(context) || value != 0) return ECV5_E_PARAM;
  if (port != 1 && port != 2) return ECV5_E_PORT;
  set32(context, offset, 0);
  return 0;
}

uint32_t u32ECV5_GetPhysicalErrorCnt(ECV5_CORE_CTX* context, uint32_t port, uint16_t* count) {
  return errorCount(context, ECV5_REG_PHYSICAL_ERRORS, port, count);
}
uint32_t u32ECV5_GetTelegramErrorCnt(ECV5_CORE_CTX* context, uint32_t port, uint16_t* count) {
  return errorCount(context, ECV5_REG_TELEGRAM_ERRORS, port, count);
}
uint32_t u32ECV5_SetPhysicalErrorCnt(ECV5_CORE_CTX* context, uint32_t port, uint32_t value) {
  return clearErrors(context, ECV5_REG_PHYSICAL_ERRORS, port, value);
}
uint32_t u32ECV5_SetTelegramErrorCnt(ECV5_CORE_CTX* context, uint32_t port, uint32_t value) {
  return clearErrors(context, ECV5_REG_TELEGRAM_ERRORS, port, value);
}

uint32_t u32ECV5_GetStatisticCounters(ECV5_CORE_CTX* context, uint8_t* counters) {
  if (!valid(context) || counters == nullptr) return ECV5_E_PARAM;
  ECV5_DMA_Var(counters, context->pStatisticCounters, 256);
  return 0;
}

uint32_t u32ECV5_MDIO_GetRegister(ECV5_CORE_CTX* context, uint32_t port, uint32_t operand1, uint32_t operand2,
                                  uint16_t* value) {
  if (value == nullptr) return ECV5_E_PARAM;
  return mdioTransfer(context, port, operand1, operand2, false, 0, value);
}

uint32_t u32ECV5_MDIO_SetRegister(ECV5_CORE_CTX* context, uint32_t port, uint32_t operand1, uint32_t operand2,
                                  uint16_t value) {
  return mdioTransfer(context, port, operand1, operand2, true, value, nullptr);
}

}  // extern "C"
