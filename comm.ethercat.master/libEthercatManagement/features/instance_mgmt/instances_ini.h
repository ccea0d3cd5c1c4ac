/*
 * Declares the instance list as a chain of classes, each adding one ability to the one before:
 * storage, parsing, generating, reading out and setting, with InstancesIni as the complete type at
 * the end. All of them work on the handle and the entry array held by the base.
 */
#pragma once
// The instance list file instances.ini: read through the ini handler of the
// utility library, written atomically.

#include <cstdint>
#include <memory>

#include "cem_types.h"
#include "qorm_utils/QORM_Types.h"

namespace comm::ethercat::master {

class InstancesIniBase {
 public:
  InstancesIniBase();
  virtual ~InstancesIniBase();
  // A member-wise copy would leave two objects deleting the same library handle.
  InstancesIniBase(const InstancesIniBase&) = delete;
  InstancesIniBase& operator=(const InstancesIniBase&);
  static constexpr const char* m_acRootSection = "EtherCAT.Master";

 protected:
  // Replaces the entries by a copy of count records (none for 0).
  [[gnu::visibility("hidden")]] uint32_t u32StoreEntries(const rCEM_INSTANCES_INI_INSTANCE_PARAMS* array, uint32_t count);
  QORM_HANDLE m_hHandle = QORM_HANDLE_INVALID;
  // Number of records in m_prEntries and the bound for each index into it. The two must change
  // together; 0 goes with a null array.
  uint32_t m_u32NumEntries = 0;
  std::unique_ptr<rCEM_INSTANCES_INI_INSTANCE_PARAMS[]> m_prEntries;
};

class InstancesIniParser : public InstancesIniBase {
 public:
  virtual uint32_t u32ParseFile(const char* path);
  virtual uint32_t u32Parse();
  virtual uint32_t u32ParseInstance(const char* name, rCEM_INSTANCES_INI_INSTANCE_PARAMS* entry);
};

class InstancesIniGenerator : public InstancesIniParser {
 public:
  virtual uint32_t u32GenerateFile(const char* path, bool enable);
};

class InstancesIniGetter : public InstancesIniGenerator {
 public:
  virtual uint32_t u32GetNumInstances(uint32_t* count);
  virtual uint32_t u32GetInstanceParams(uint32_t index, rCEM_INSTANCES_INI_INSTANCE_PARAMS* entry);
  virtual uint32_t u32GetInstanceParams(rCEM_INSTANCES_INI_INSTANCE_PARAMS* array, uint32_t capacity,
                                        uint32_t* count);
};

class InstancesIniSetter : public InstancesIniGetter {
 public:
  virtual uint32_t u32SetInstanceParams(const rCEM_INSTANCES_INI_INSTANCE_PARAMS* array, uint32_t count);
};

class InstancesIni : public InstancesIniSetter {};

}  // namespace comm::ethercat::master
