/*
 * Keeps a list of instance records and moves it between memory and an ini file. Parsing reads the
 * names under Instances in the root section, then one section per name, and stores the result
 * through u32StoreEntries, which the setter uses as well. The getters and the generator work on
 * that stored copy, so a parse or a set has to come first; until then the list is empty. Reading
 * goes through the library handle made in the constructor, while writing assembles the text
 * itself.
 */
#include "features/instance_mgmt/instances_ini.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cem_results.h"
#include "features/paths/path_service.h"
#include "features/trace_mgmt/cem_trace.h"
#include "filesystem_helper/filesystem_helper.h"
#include "misc/cem_tools.h"
#include "qorm_utils/StringHelper.h"
#include "qorm_utils/iQORM_IniFileHandler.h"

namespace comm::ethercat::master {

InstancesIniBase::InstancesIniBase() { u32QORM_IniFileHandler_Create(&m_hHandle); }

InstancesIniBase::~InstancesIniBase() {
  if (m_hHandle != QORM_HANDLE_INVALID) u32QORM_IniFileHandler_Delete(&m_hHandle);
}

// Takes nothing over from the other object: this one drops its handle and entries and starts again
// with a new handle and an empty list. Self-assignment changes nothing.
InstancesIniBase& InstancesIniBase::operator=(const InstancesIniBase& other) {
  if (this != &other) {
    if (m_hHandle != QORM_HANDLE_INVALID) u32QORM_IniFileHandler_Delete(&m_hHandle);
    u32QORM_IniFileHandler_Create(&m_hHandle);
    m_prEntries.reset();
    m_u32NumEntries = 0;
  }
  return *this;
}

uint32_t InstancesIniBase::u32StoreEntries(const rCEM_INSTANCES_INI_INSTANCE_PARAMS* array, uint32_t count) {
  std::unique_ptr<rCEM_INSTANCES_INI_INSTANCE_PARAMS[]> entries;
  if (count > 0) {
    // The new array is filled before the old one is released, so running out of memory leaves the
    // previous entries and their count as they were. A count of 0 stores a null array and does not
    // read the input.
    entries.reset(new (std::nothrow) rCEM_INSTANCES_INI_INSTANCE_PARAMS[count]);
    if (!entries) return CEM_E_NO_MEMORY;
    std::memcpy(entries.get(), array, sizeof(rCEM_INSTANCES_INI_INSTANCE_PARAMS) * count);
  }
  m_prEntries = std::move(entries);
  m_u32NumEntries = count;
  return CEM_S_OK;
}

uint32_t InstancesIniParser::u32ParseFile(const char* path) {
  const uint32_t r = QormTools::u32QormErrorsToCem(u32QORM_IniFileHandler_ParseFile(m_hHandle, path));
  if (cemFailed(r)) return r;
  return u32Parse();
}

uint32_t InstancesIniParser::u32Parse() {
  uint64_t length = 0;
  if (cemFailed(QormTools::u32QormErrorsToCem(
          u32QORM_IniFileHandler_GetValueLength(m_hHandle, m_acRootSection, "Instances", &length))))
    length = 128;
  // The buffer holds at least 128 characters plus the terminator: a reported length of 40 gives
  // 129 bytes, one of 300 gives 301.
  if (length < 128) length = 128;
  std::string value(length + 1, '\0');
  uint32_t r = QormTools::u32QormErrorsToCem(
      u32QORM_IniFileHandler_GetValueString(m_hHandle, m_acRootSection, "Instances", value.data(), length + 1, ""));
  if (cemFailed(r)) return r;
  uint32_t words = 0;
  r = QormTools::u32QormErrorsToCem(StringHelper::u32GetNumWords(value.c_str(), &words));
  if (cemFailed(r)) return r;
  std::vector<rCEM_INSTANCES_INI_INSTANCE_PARAMS> entries(words);
  for (auto& e : entries) std::memset(&e, 0, sizeof e);
  for (uint32_t i = 0; i < words; ++i) {
    char word[256] = {};
    // A word that cannot be fetched leaves its record zeroed but in place, so entry i keeps
    // belonging to word i.
    if (cemFailed(QormTools::u32QormErrorsToCem(StringHelper::u32GetWord(value.c_str(), i, word, sizeof word))))
      continue;
    // The result is not checked, so an instance with an incomplete section stays in the list with
    // the values that could be read.
    u32ParseInstance(word, &entries[i]);
  }
  return u32StoreEntries(entries.data(), words);
}

uint32_t InstancesIniParser::u32ParseInstance(const char* name, rCEM_INSTANCES_INI_INSTANCE_PARAMS* entry) {
  if (name == nullptr || name[0] == '\0' || entry == nullptr) return CEM_E_INVALID_ARG;
  char section[256];
  const int n = std::snprintf(section, sizeof section, "%s.Instances.%s", m_acRootSection, name);
  // snprintf returns the length the full text needs, so a cut section name is noticed here. The
  // prefix "EtherCAT.Master.Instances." takes 26 characters, which leaves room for a name of up to
  // 229.
  if (n < 0 || static_cast<size_t>(n) >= sizeof section) return CEM_E_FAILED;
  vCemCopyCut(entry->acName, sizeof entry->acName, name);
  bool ok = true;
  // The right side of &= is evaluated each time, so all four values are read even after one has
  // failed, and one failure is enough for CEM_E_FAILED.
  ok &= u32QORM_IniFileHandler_GetValueString(m_hHandle, section, "FolderName", entry->acFolderName,
                                              sizeof entry->acFolderName, "") == 0x00200000u;
  ok &= u32QORM_IniFileHandler_GetValueString(m_hHandle, section, "Port", entry->acPort, sizeof entry->acPort, "") ==
        0x00200000u;
  ok &= u32QORM_IniFileHandler_GetValueString(m_hHandle, section, "LinkLayer.Type", entry->acLinkLayerType,
                                              sizeof entry->acLinkLayerType, "") == 0x00200000u;
  ok &= u32QORM_IniFileHandler_GetValueString(m_hHandle, section, "LinkLayer.Args", entry->acLinkLayerArgs,
                                              sizeof entry->acLinkLayerArgs, "") == 0x00200000u;
  // The folder name arrives with configuration archives: one path segment only.
  if (entry->acFolderName[0] != '\0' && !boCemIsSafeFolderName(entry->acFolderName)) {
    CEM_BUNDLE_ERR("Folder name '%s' of instance '%s' refused: not a single path segment", entry->acFolderName, name);
    // Clearing the text drops the folder but keeps the instance; the return value does not change
    // because of it.
    entry->acFolderName[0] = '\0';
  }
  return ok ? CEM_S_OK : CEM_E_FAILED;
}

// Assembles the whole text in memory first, so the file is touched by a single write at the end
// and a refused argument leaves it alone.
uint32_t InstancesIniGenerator::u32GenerateFile(const char* path, bool enable) {
  if (path == nullptr || !enable) return CEM_E_INVALID_ARG;
  std::string text =
      "# \n# EtherCAT master instances \n# Controller runtime \n# \n# https://localhost/controller\n# \n";
  text += "[EtherCAT.Master]\n";
  text += "Instances=";
  for (uint32_t i = 0; i < m_u32NumEntries; ++i) {
    if (i > 0) text += " ";
    text += m_prEntries[i].acName;
  }
  text += "\n";
  for (uint32_t i = 0; i < m_u32NumEntries; ++i) {
    const rCEM_INSTANCES_INI_INSTANCE_PARAMS& e = m_prEntries[i];
    text += "\n[EtherCAT.Master.Instances." + std::string(e.acName) + "]\n";
    text += "FolderName=" + std::string(e.acFolderName) + "\n";
    // Either the port or the pair of link layer type and arguments is written, and a port that is
    // set takes precedence.
    if (e.acPort[0] != '\0') {
      text += "Port=" + std::string(e.acPort) + "\n";
    } else {
      text += "LinkLayer.Type=" + std::string(e.acLinkLayerType) + "\n";
      text += "LinkLayer.Args=" + std::string(e.acLinkLayerArgs) + "\n";
    }
  }
  return boCemWriteFileAtomic(path, text.data(), text.size()) ? CEM_S_OK : CEM_E_FAILED;
}

uint32_t InstancesIniGetter::u32GetNumInstances(uint32_t* count) {
  if (count == nullptr) return CEM_E_INVALID_ARG;
  *count = m_u32NumEntries;
  return CEM_S_OK;
}

uint32_t InstancesIniGetter::u32GetInstanceParams(uint32_t index, rCEM_INSTANCES_INI_INSTANCE_PARAMS* entry) {
  if (entry == nullptr || index >= m_u32NumEntries) return CEM_E_INVALID_ARG;
  *entry = m_prEntries[index];
  return CEM_S_OK;
}

uint32_t InstancesIniGetter::u32GetInstanceParams(rCEM_INSTANCES_INI_INSTANCE_PARAMS* array, uint32_t capacity,
                                                  uint32_t* count) {
  // Copies all records or none: a capacity of 2 for 3 entries is refused without touching the
  // array or *count.
  if (array == nullptr || count == nullptr || capacity < m_u32NumEntries) return CEM_E_INVALID_ARG;
  for (uint32_t i = 0; i < m_u32NumEntries; ++i) array[i] = m_prEntries[i];
  *count = m_u32NumEntries;
  return CEM_S_OK;
}

uint32_t InstancesIniSetter::u32SetInstanceParams(const rCEM_INSTANCES_INI_INSTANCE_PARAMS* array, uint32_t count) {
  if (array == nullptr) return CEM_E_INVALID_ARG;
  return u32StoreEntries(array, count);
}

}  // namespace comm::ethercat::master
