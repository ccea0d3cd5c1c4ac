// The upload of a drive's recording into the instance's record: trigger
// time, resolution and value lists turned into timestamped values.

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "comm/osci/osci_cmd.h"
#include "comm/osci/osci_instance.h"

namespace comm::osci {

namespace dl = comm::datalayer;

namespace {
constexpr const char* DRIVE_SOURCE = "src/impl/oscilloscope/drive/command/osci_drive_upload";
constexpr uint64_t TEN_NS_1601_TO_1970 = 1164447360000000000ULL;
constexpr size_t RESERVED_VALUES = 8192;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string> items(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && isSpace(text[at])) ++at;
    const size_t start = at;
    while (at < text.size() && !isSpace(text[at])) ++at;
    if (at > start) out.push_back(text.substr(start, at - start));
  }
  return out;
}

bool allDigits(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Whole-text conversions without exceptions; false for anything else.
bool parseUnsigned(const std::string& text, int base, uint64_t& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtoull(text.c_str(), &end, base);
  return errno == 0 && end == text.c_str() + text.size() && text[0] != '-';
}
bool parseSigned(const std::string& text, int64_t& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && end == text.c_str() + text.size();
}
// The leading number of the text, as a drive's decimal value is read (a
// lone binary-group value counts up to its second "."); nothing read fails.
bool parseDouble(const std::string& text, double& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return errno == 0 && end != text.c_str();
}
}  // namespace

OsciResult OsciDriveCmd::saveDataToRecChannel() {
  if (m_osciInstance == nullptr) return ERR_OSCI_NULLPTR;
  m_osciInstance->rmvRecChannelMap();
  if (m_driveDevicePaths.empty()) return ERR_DRIVE_102;
  const std::string first = firstDrive(m_driveDevicePaths);
  std::string address = first + TRIGGER_TIME + m_dataSuffix;
  std::string text;
  OsciResult result = readDataFromDatalayer(address, text);
  if (result != OSCI_OK) return result;
  const auto parts = items(text);
  if (parts.size() < 2 || !allDigits(parts[0]) || !allDigits(parts[1])) return ERR_DRIVE_110;
  const std::string joined = parts[1] + parts[0];
  if (joined.size() < 18) return ERR_DRIVE_110;
  uint64_t tenNs = 0;
  if (!parseUnsigned(joined.substr(0, 18), 10, tenNs)) return ERR_DRIVE_110;
  const uint64_t triggerTime = (tenNs + TEN_NS_1601_TO_1970) / 10;
  m_osciInstance->setTriggerTime(triggerTime);

  address = first + TIME_RESOLUTION + m_dataSuffix;
  if ((result = readDataFromDatalayer(address, text)) != OSCI_OK) return result;
  uint64_t resolution = 0;
  if (!parseUnsigned(text, 10, resolution) || resolution > UINT32_MAX) return ERR_DRIVE_110;
  address = first + NUM_VALID_MEASURED_VALUE + m_dataSuffix;
  if ((result = readDataFromDatalayer(address, text)) != OSCI_OK) return result;
  int64_t after = 0;
  if (!parseSigned(text, after)) return ERR_DRIVE_110;

  bool failed = false;
  for (const auto& [path, count] : m_driveDevicePaths) {
    for (int k = 0; k < count && k < static_cast<int>(MAX_DRIVE_CHANNELS); ++k) {
      if (convertAndSaveData(triggerTime, static_cast<unsigned>(resolution), path, k,
                             static_cast<unsigned long>(after)) != OSCI_OK)
        failed = true;
    }
  }
  return failed ? ERR_OSCI_FAILED : OSCI_OK;
}

OsciResult OsciDriveCmd::convertAndSaveData(unsigned long triggerTime, unsigned int resolution,
                                            const std::string& devicePath, int index, unsigned long postTriggerValues) {
  if (index < 0 || index >= static_cast<int>(MAX_DRIVE_CHANNELS) || m_osciInstance == nullptr) return ERR_OSCI_FAILED;
  std::string address = devicePath + m_measuredValueParams[static_cast<size_t>(index)] + m_dataSuffix;
  std::string text;
  OsciResult result = readDataFromDatalayer(address, text);
  if (result != OSCI_OK) return result;
  uint64_t n = 1;
  for (const char c : text)
    if (isSpace(c)) ++n;
  const size_t blank = text.find(' ');
  bool binary = false;
  if (blank != std::string::npos) {
    const std::string firstItem = text.substr(0, blank);
    size_t dots = 0;
    for (const char c : firstItem)
      if (c == '.') ++dots;
    if (dots > 1) {
      binary = true;
      std::string plain;
      plain.reserve(text.size());
      for (const char c : text)
        if (c != '.') plain += c;
      text.swap(plain);
    }
  }
  const bool hex = text.find("0x") != std::string::npos;
  const auto list = items(text);
  if (list.empty()) return ERR_DRIVE_110;
  const uint64_t step = static_cast<uint64_t>(resolution) * 10;
  uint64_t p = static_cast<uint64_t>(postTriggerValues) - n;
  std::vector<OsciRecValue> values;
  values.reserve(RESERVED_VALUES);
  for (const auto& item : list) {
    dl::Variant value;
    if (hex || binary) {
      uint64_t number = 0;
      const std::string digits = hex && item.rfind("0x", 0) == 0 ? item.substr(2) : item;
      if (!parseUnsigned(digits, hex ? 16 : 2, number)) return ERR_DRIVE_110;
      value.setValue(static_cast<int64_t>(number));
    } else {
      double number = 0;
      if (!parseDouble(item, number)) return ERR_DRIVE_110;
      value.setValue(number);
    }
    values.emplace_back(static_cast<uint64_t>(triggerTime) + p * step, value);
    ++p;
  }
  OsciRecSlice slice;
  slice.setSliceVal(values);
  slice.setSliceType(values.front().getRecVal().getType());
  address = devicePath + m_signalSelectionParams[static_cast<size_t>(index)] + m_dataSuffix;
  std::string signal;
  if ((result = readDataFromDatalayer(address, signal)) != OSCI_OK) return result;
  OsciRecChannel channel(signal);
  channel.addChnnSlices(slice);
  m_osciInstance->appendDataToRecChannelMap(devicePath + "/" + signal, channel);
  return OSCI_OK;
}

OsciResult OsciDriveCmd::saveRepeatDatatoRecChannel() {
  std::string text;
  if (!entity(text) || m_osciInstance == nullptr) return ERR_OSCI_NULLPTR;
  const OsciResult result = saveDataToRecChannel();
  if (result != OSCI_OK) {
    Dia::sendNewDiag(0x100F0012, 0x0C310928, text, DRIVE_SOURCE, __func__, __LINE__, "%s", "");
    return result;
  }
  m_osciInstance->rmvRecChannelTwinsMap();
  m_osciInstance->cpRecMap2RecTwinsMap();
  return OSCI_OK;
}

}  // namespace comm::osci
