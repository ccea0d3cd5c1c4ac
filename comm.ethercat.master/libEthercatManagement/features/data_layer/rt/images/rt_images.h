/*
 * Declares a common image base that works on a list of section pointers, plus an input and an
 * output image derived from it. The base takes care of mapping, variable queries, reading and
 * copying, while write access and the data layer URI are left to the derived classes. The input
 * image holds sections for slave data, master status, working-counter states and debug; the output
 * image holds slave data alone.
 */
#pragma once
// The two process-data memories of an instance, each laid out from its
// sections on 16-byte boundaries, with its memory map and revision.

#include <array>
#include <cstdint>
#include <memory>

#include "comm/datalayer/memory_itf.h"
#include "comm/datalayer/variant.h"
#include "features/data_layer/rt/sections/rt_sections.h"

namespace comm::ethercat::master {

class RtImageBase : public FeatureInstBase {
 public:
  RtImageBase(ManagerData** managerData, InstanceData** instanceData, uint32_t kind)
      : FeatureInstBase(managerData, instanceData), m_kind(kind) {}
  ~RtImageBase() override = default;

  virtual uint32_t u32MapMemory();
  virtual uint32_t u32RemoveMemory();
  virtual uint32_t u32GetNumVariables(uint32_t* count);
  virtual uint32_t u32GetVariableInfos(rCEM_VARIABLE_INFO* infos, uint32_t capacity, uint32_t* count);
  virtual uint32_t u32GetSize(uint64_t* size);
  virtual uint32_t u32ReadRequest(uint8_t** buffer, uint64_t* size);
  virtual uint32_t u32ReadRelease();
  virtual uint32_t u32WriteRequest(uint8_t** buffer, uint64_t* size) = 0;
  virtual uint32_t u32WriteRelease() = 0;
  virtual uint32_t u32Copy(uint8_t* buffer, uint64_t size);
  virtual uint32_t u32GetDataLayerUri(char* buffer, uint64_t size) = 0;
  virtual uint32_t u32CreateMemoryMap(comm::datalayer::Variant* map);


 protected:
  // Friendship is not inherited: this opens the members here, but not the private sections and
  // lists of RtImageIn and RtImageOut.
  friend struct CemTestAccess;
  uint32_t m_kind;
  // Not freed by the defaulted destructor, so the base does not own the array. Sections held as
  // members of a derived image are already destroyed when the base destructor runs and must not be
  // reached from there.
  RtSectionBase** m_sections = nullptr;
  uint32_t m_numSections = 0;
  uint64_t m_size = 0;
  // A 20-byte section at offset 0 thus puts the next one at 32.
  uint64_t m_alignment = 16;  // every section starts and the image ends on it
  std::shared_ptr<comm::datalayer::IMemoryOwner> m_owner;
  std::shared_ptr<comm::datalayer::IMemoryUser> m_user;
  uint32_t m_revision = 0;
};

class RtImageIn : public RtImageBase {
 public:
  RtImageIn(ManagerData** managerData, InstanceData** instanceData);
  ~RtImageIn() override;
  uint32_t u32WriteRequest(uint8_t** buffer, uint64_t* size) override;
  uint32_t u32WriteRelease() override;
  uint32_t u32GetDataLayerUri(char* buffer, uint64_t size) override;
  virtual uint32_t u32GetMsuWkcValidSectionOffset(uint64_t* offset);

 private:
  RtSectionSlavesIn m_slaves;
  RtSectionMasterStaticIn m_master;
  RtSectionMsuWkcValidIn m_wkc;
  RtSectionMasterDebugIn m_debug;
  std::array<RtSectionBase*, 4> m_list;
};

class RtImageOut : public RtImageBase {
 public:
  RtImageOut(ManagerData** managerData, InstanceData** instanceData);
  ~RtImageOut() override;
  uint32_t u32WriteRequest(uint8_t** buffer, uint64_t* size) override;
  uint32_t u32WriteRelease() override;
  uint32_t u32GetDataLayerUri(char* buffer, uint64_t size) override;

 private:
  RtSectionSlavesOut m_slaves;
  std::array<RtSectionBase*, 1> m_list;
};

}  // namespace comm::ethercat::master
