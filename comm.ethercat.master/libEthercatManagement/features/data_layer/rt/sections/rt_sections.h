/*
 * Declares the interface through which an image can handle its sections alike, and the concrete
 * sections behind it. A section is mapped to learn its size and variables, given an offset, and
 * then copied each cycle; removing it drops the mapping results but keeps the offset. The slave
 * sections share one implementation and differ only in direction.
 */
#pragma once
// Sections of the process-data memories: contiguous blocks with their own
// size, variables and, where the data does not come from the stack, a copy
// into the memory's buffer once per cycle (allocation-free).

#include <cstdint>
#include <vector>

#include "features/feature_base.h"

namespace comm::ethercat::master {

class RtSectionBase : public FeatureInstBase {
 public:
  using FeatureInstBase::FeatureInstBase;
  ~RtSectionBase() override { m_size = m_offset = 0; }
  virtual uint32_t u32MapMemory() = 0;
  virtual uint32_t u32RemoveMemory() = 0;
  virtual uint32_t u32GetNumVariables(uint32_t* count) = 0;
  virtual uint32_t u32GetVariableInfos(rCEM_VARIABLE_INFO* infos, uint32_t capacity, uint32_t* count) = 0;
  virtual uint32_t u32GetSize(uint64_t* size);
  virtual uint32_t u32GetOffset(uint64_t* offset);
  virtual uint32_t u32SetOffset(uint64_t offset);
  virtual uint32_t u32Copy(uint8_t* buffer, uint64_t size) = 0;

 protected:
  // In bytes, and 0 while the section is unmapped or has no data.
  uint64_t m_size = 0;
  // Distance in bytes from the start of the image buffer, which u32Copy adds to the buffer
  // pointer.
  uint64_t m_offset = 0;
};

class RtSectionSlavesBase : public RtSectionBase {
 public:
  RtSectionSlavesBase(ManagerData** managerData, InstanceData** instanceData, uint32_t direction)
      : RtSectionBase(managerData, instanceData), m_direction(direction) {}
  uint32_t u32MapMemory() override;
  uint32_t u32RemoveMemory() override;
  uint32_t u32GetNumVariables(uint32_t* count) override;
  uint32_t u32GetVariableInfos(rCEM_VARIABLE_INFO* infos, uint32_t capacity, uint32_t* count) override;
  uint32_t u32Copy(uint8_t* buffer, uint64_t size) override;
  virtual uint32_t u32GenerateVariableDescription(const rECM_SLAVE_CONFIG_INFO* slave, rCEM_VARIABLE_INFO* info);

 private:
  // 0 for inputs and 1 for outputs, as the two derived classes pass it. Mapping converts it to the
  // stack's own direction type.
  uint32_t m_direction;
  std::vector<rCEM_VARIABLE_INFO> m_variables;
  uint32_t m_interfaceNumber = 0;
};

class RtSectionSlavesIn : public RtSectionSlavesBase {
 public:
  RtSectionSlavesIn(ManagerData** m, InstanceData** i) : RtSectionSlavesBase(m, i, 0) {}
};
class RtSectionSlavesOut : public RtSectionSlavesBase {
 public:
  RtSectionSlavesOut(ManagerData** m, InstanceData** i) : RtSectionSlavesBase(m, i, 1) {}
};

class RtSectionMasterStaticIn : public RtSectionBase {
 public:
  using RtSectionBase::RtSectionBase;
  uint32_t u32MapMemory() override;
  uint32_t u32RemoveMemory() override;
  uint32_t u32GetNumVariables(uint32_t* count) override;
  uint32_t u32GetVariableInfos(rCEM_VARIABLE_INFO* infos, uint32_t capacity, uint32_t* count) override;
  uint32_t u32Copy(uint8_t* buffer, uint64_t size) override;

 private:
  uint32_t m_count = 0;
  // Only the first m_count entries are valid; the rest are zero.
  rCEM_VARIABLE_INFO m_variables[128]{};
  uint32_t m_interfaceNumber = 0;
  // Borrowed from the instance data while mapped and not deleted here. u32Copy also writes the
  // clock information into it.
  MasterStaticRecord* m_record = nullptr;
};

class RtSectionMsuWkcValidIn : public RtSectionBase {
 public:
  RtSectionMsuWkcValidIn(ManagerData** m, InstanceData** i, bool validForm)
      : RtSectionBase(m, i), m_validForm(validForm) {}
  uint32_t u32MapMemory() override;
  uint32_t u32RemoveMemory() override;
  uint32_t u32GetNumVariables(uint32_t* count) override;
  uint32_t u32GetVariableInfos(rCEM_VARIABLE_INFO* infos, uint32_t capacity, uint32_t* count) override;
  uint32_t u32Copy(uint8_t* buffer, uint64_t size) override;
  virtual uint32_t u32GetMsuConfigInfo(uint16_t id, rCEM_MASTER_SYNC_UNIT_CONFIG_INFO* info);

 private:
  // Fixed at construction because it decides two things that must agree: whether the variables are
  // named WkcValid or WkcState, and whether u32Copy inverts the bits.
  bool m_validForm;
  std::vector<rCEM_VARIABLE_INFO> m_variables;
  uint32_t m_interfaceNumber = 0;
  // Points to the stack's image, which u32Copy reads anew each cycle; null while unmapped.
  const uint8_t* m_diagnosisImage = nullptr;
};

// Keeps a place in the input image without adding data: mapping leaves both its size and its
// variable count at 0.
class RtSectionMasterDebugIn : public RtSectionBase {
 public:
  using RtSectionBase::RtSectionBase;
  uint32_t u32MapMemory() override;
  uint32_t u32RemoveMemory() override;
  uint32_t u32GetNumVariables(uint32_t* count) override;
  uint32_t u32GetVariableInfos(rCEM_VARIABLE_INFO* infos, uint32_t capacity, uint32_t* count) override;
  uint32_t u32Copy(uint8_t* buffer, uint64_t size) override;

 private:
  uint32_t m_count = 0;
  rCEM_VARIABLE_INFO m_variables[128]{};
  uint32_t m_interfaceNumber = 0;
};

}  // namespace comm::ethercat::master
