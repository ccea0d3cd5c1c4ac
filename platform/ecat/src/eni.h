// Network information file (the XML subset the master needs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ecm {

// transition bits of init commands
enum Transition : uint32_t {
  kIP = 1u << 0, kPI = 1u << 1, kPS = 1u << 2, kSP = 1u << 3, kSO = 1u << 4, kOS = 1u << 5,
  kSI = 1u << 6, kOI = 1u << 7, kOP = 1u << 8, kIB = 1u << 9, kBI = 1u << 10
};
// state bits of cyclic commands
enum StateBit : uint32_t { kStInit = 1, kStPreop = 2, kStSafeop = 4, kStOp = 8 };

struct EniInitCmd {
  uint32_t transitions = 0;
  bool beforeSlave = false;
  std::string comment;
  uint8_t cmd = 0;
  uint16_t adp = 0, ado = 0;
  std::vector<uint8_t> data;
  uint32_t retries = 0;
  bool validate = false;
  std::vector<uint8_t> validateData, validateMask;
};

struct EniSlave {
  std::string name;
  uint16_t station = 0, autoInc = 0;
  uint32_t vendorId = 0, productCode = 0, revision = 0, serial = 0;
  uint16_t mbxOutStart = 0, mbxOutSize = 0, mbxInStart = 0, mbxInSize = 0;
  uint32_t protocols = 0;
  // EoE IP parameters; bits of eoeValid: 1 MAC, 2 IP address, 4 subnet
  // mask, 8 gateway, 16 DNS server, 32 DNS name.
  uint8_t eoeValid = 0;
  uint8_t eoeMac[6] = {}, eoeIp[4] = {}, eoeMask[4] = {}, eoeGateway[4] = {}, eoeDns[4] = {};
  std::string eoeDnsName;
  bool dcActive = false;  // a DC element: Sync0 cycle and shift in ns
  uint32_t dcCycle0 = 0, dcCycle1 = 0, dcShift0 = 0;
  bool hasAoeNetId = false;
  uint8_t aoeNetId[6] = {};
  uint32_t outBitStart = 0, outBitLength = 0, inBitStart = 0, inBitLength = 0;
  std::vector<EniInitCmd> initCmds;
  bool hasMailbox() const { return mbxOutSize > 0 && mbxInSize > 0; }
};

struct EniCyclicCmd {
  uint32_t states = 0;
  uint8_t cmd = 0;
  uint32_t address = 0;
  uint16_t length = 0;
  uint16_t cnt = 0;
  uint32_t inputOffs = 0, outputOffs = 0;
};

struct EniFrame {
  std::vector<EniCyclicCmd> cmds;
};

struct EniVariable {
  std::string name, dataType;
  uint32_t bitSize = 0, bitOffs = 0;
  uint16_t index = 0;
  uint8_t subIndex = 0;
};

struct EniConfig {
  std::string masterName;
  uint8_t destination[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  uint8_t source[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::vector<EniInitCmd> masterInitCmds;
  std::vector<EniSlave> slaves;
  uint32_t cycleTimeUs = 0;
  std::vector<EniFrame> frames;
  uint32_t inputSize = 0, outputSize = 0;
  std::vector<EniVariable> inputs, outputs;
  uint32_t crc32 = 0;
};

constexpr size_t kMaxEniFile = 16u << 20;
constexpr size_t kMaxEniSlaves = 512;
constexpr size_t kMaxEniFrames = 64;
constexpr uint32_t kMaxImage = 64u << 10;

uint32_t crc32(const uint8_t* data, size_t size);
bool parseEni(const char* text, size_t size, EniConfig& out, std::string& error);
bool loadEni(const std::string& path, EniConfig& out, std::string& error);

}  // namespace ecm
