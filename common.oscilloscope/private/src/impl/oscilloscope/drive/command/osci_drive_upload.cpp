// The upload of a drive's recording into the instance's record: trigger
// time, resolution and value lists turned into timestamped values.

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "comm/osci/osci_cmd.h"
#include "comm/osci/osci_instance.h"
#include "first_drive.h"

namespace comm::osci {

namespace dl = comm::datalayer;

namespace {
constexpr const char* DRIVE_SOURCE = "src/impl/oscilloscope/drive/command/osci_drive_upload";
// The seconds from 1601 to 1970, 11644473600, in units of 10 ns. Added to a time counted from 1970
// and divided by ten, it gives 100 ns steps since 1601: 0 becomes 116444736000000000.
constexpr uint64_t TEN_NS_1601_TO_1970 = 1164447360000000000ULL;
constexpr size_t RESERVED_VALUES = 8192;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Runs of white space separate like a single one, and blanks at either end give no empty items.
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

}  // namespace

// The trigger time, resolution and count come from the first drive and hold for the values of all
// drives. The map is emptied first because appendDataToRecChannelMap does not replace an existing
// entry.
OsciResult OsciDriveCmd::saveDataToRecChannel() {
  if (m_osciInstance == nullptr) return ERR_OSCI_NULLPTR;
  m_osciInstance->rmvRecChannelMap();
  if (m_driveDevicePaths.empty()) return ERR_DRIVE_102;
  const std::string first = drive::firstDrive(m_driveDevicePaths);
  std::string address = first + TRIGGER_TIME + m_dataSuffix;
  std::string text;
  OsciResult result = readDataFromDatalayer(address, text);
  if (result != OSCI_OK) return result;
  const auto parts = items(text);
  if (parts.size() < 2) return ERR_DRIVE_110;
  // The drive sends the low part first: "234567890 123456789" is read as 123456789234567890. Only
  // 18 digits are used, so the sum with the offset stays far below the 64-bit limit.
  const std::string joined = parts[1] + parts[0];
  if (joined.size() < 18) return ERR_DRIVE_110;
  const uint64_t tenNs = std::strtoull(joined.substr(0, 18).c_str(), nullptr, 10);
  const uint64_t triggerTime = (tenNs + TEN_NS_1601_TO_1970) / 10;
  m_osciInstance->setTriggerTime(triggerTime);

  address = first + TIME_RESOLUTION + m_dataSuffix;
  if ((result = readDataFromDatalayer(address, text)) != OSCI_OK) return result;
  if (text.empty()) return ERR_DRIVE_110;
  const auto resolution = static_cast<uint32_t>(std::strtoull(text.c_str(), nullptr, 10));
  address = first + NUM_VALID_MEASURED_VALUE + m_dataSuffix;
  if ((result = readDataFromDatalayer(address, text)) != OSCI_OK) return result;
  if (text.empty()) return ERR_DRIVE_110;
  // Read as signed, since configTrigger can write a negative count; the cast below keeps the bit
  // pattern for the wrapping arithmetic.
  const int64_t after = std::strtoll(text.c_str(), nullptr, 10);

  bool failed = false;
  for (const auto& [path, count] : m_driveDevicePaths) {
    for (int k = 0; k < count && k < static_cast<int>(MAX_DRIVE_CHANNELS); ++k) {
      // A channel that fails does not keep the others from being saved; the failure is only
      // remembered for the result.
      if (convertAndSaveData(triggerTime, resolution, path, k,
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
  // With one blank between neighbours, the number of values is the number of blanks plus one.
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
    // A decimal number has at most one dot, a bit pattern such as "0000.0000.0000.0001" has three.
    // The dots must go because the conversion to base 2 would stop at the first one.
    if (dots > 1) {
      binary = true;
      std::string plain;
      plain.reserve(text.size());
      for (const char c : text)
        if (c != '.') plain += c;
      text.swap(plain);
    }
  }
  // A single "0x" anywhere makes the whole list hexadecimal, so all its values get the same type.
  const bool hex = text.find("0x") != std::string::npos;
  const auto list = items(text);
  if (list.empty()) return ERR_DRIVE_110;
  const uint64_t step = static_cast<uint64_t>(resolution) * 10;
  // The position of the first value relative to the trigger, in steps. With 300 values after the
  // trigger out of 400 it is -100, held as a wrapped unsigned number. Multiplying and adding wrap
  // the same way, so the first time still comes out 100 steps before the trigger.
  uint64_t p = static_cast<uint64_t>(postTriggerValues) - n;
  std::vector<OsciRecValue> values;
  values.reserve(RESERVED_VALUES);
  for (const auto& item : list) {
    dl::Variant value;
    // Read as far as the item is a number (a leading "0x" included).
    if (hex || binary)
      value.setValue(static_cast<int64_t>(std::strtoull(item.c_str(), nullptr, hex ? 16 : 2)));
    else
      value.setValue(std::strtod(item.c_str(), nullptr));
    OsciRecValue& sample = values.emplace_back();
    sample.setTimeRec(static_cast<uint64_t>(triggerTime) + p * step);
    sample.setRecVal(value);
    ++p;
  }
  OsciRecSlice slice;
  slice.setSliceVal(values);
  // The list is not empty here, so a first value exists.
  slice.setSliceType(values.front().getRecVal().getType());
  address = devicePath + m_signalSelectionParams[static_cast<size_t>(index)] + m_dataSuffix;
  std::string signal;
  if ((result = readDataFromDatalayer(address, signal)) != OSCI_OK) return result;
  OsciRecChannel channel(signal);
  channel.addChnnSlices(slice);
  // The key has the form of a channel source, drive path and signal, by which the instance looks
  // up recordings.
  m_osciInstance->appendDataToRecChannelMap(devicePath + "/" + signal, channel);
  return OSCI_OK;
}

// The twins map is replaced only after a complete upload. Until then readers of the repeat type
// keep the previous round.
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
