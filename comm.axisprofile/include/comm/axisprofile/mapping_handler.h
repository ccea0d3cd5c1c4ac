/*
 * Keeps a URI and a configuration for each value id, in separate maps for inputs and outputs, and
 * turns them into flat lists of bit offset, bit size and id. The work falls into three stages:
 * configure the values, check the items, then resolve them against a memory map with the
 * initRealTimeMapping methods. The cyclic side needs only the resulting lists and no string
 * lookups. Inputs and outputs take parallel paths that meet in two private templates.
 */
#pragma once
// The value mapping of one profile: which memory-map variable carries each
// input and output value, checked at boot and resolved into bit offsets
// that the cyclic copy uses.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "comm/axisprofile/profile_records.h"
#include "comm/axisprofile/sharing_handler.h"

namespace comm::datalayer {
struct MemoryMap;
}

namespace comm::axisprofile {

class ICategoryAdapter;
class IAxisProfileInternal;

struct InputMappingEntry {
  InputMappingValueID valueId = IN_UNKNOWN;
  std::string uri;
  MappingGroup group = GROUP_UNKNOWN;
  bool required = false;
};
struct OutputMappingEntry {
  OutputMappingValueID valueId = OUT_UNKNOWN;
  std::string uri;
  MappingGroup group = GROUP_UNKNOWN;
  bool required = false;
};
// Offsets count bits and not bytes: a 16-bit value at byte 6 has bitOffset 48 and bitSize 16.
// Mixing the units would address the wrong variable.
struct InputMappingInfoRT {
  uint32_t bitOffset = 0;
  uint32_t bitSize = 0;
  InputMappingValueID valueId = IN_UNKNOWN;
};
struct OutputMappingInfoRT {
  uint32_t bitOffset = 0;
  uint32_t bitSize = 0;
  OutputMappingValueID valueId = OUT_UNKNOWN;
};

// The field of a value id in the profile's images, with its width in bits;
// null for an id without a field. Used inside the library only.
[[gnu::visibility("hidden")]] uint8_t* inputField(AcknowledgeTelegram& at, uint32_t id, uint32_t& bits);
// Const, unlike inputField, because outputs are copied out of the image while inputs are written
// into it. The pointer leads into the telegram passed in, so it is valid no longer than that is;
// test it for null first.
[[gnu::visibility("hidden")]] const uint8_t* outputField(const MasterDataTelegram& mdt, uint32_t id, uint32_t& bits);
[[gnu::visibility("hidden")]] uint32_t inputFieldBits(uint32_t id);
[[gnu::visibility("hidden")]] uint32_t outputFieldBits(uint32_t id);

class AxisProfileMappingHandler : public IAxisProfileMappingHandlerInternal {
 public:
  AxisProfileMappingHandler(ProfileBasicInfo& info, ICategoryAdapter*& adapter);
  ~AxisProfileMappingHandler() override = default;

  void setSharingHandler(IAxisProfileSharingHandler* handler) override { m_sharing = handler; }
  virtual AxisProfileResult configureInputValue(InputMappingValueID id, const char* uri);
  virtual AxisProfileResult configureInputValues(const std::vector<InputMappingEntry>& list);
  virtual std::vector<InputMappingEntry> getConfiguredInputs();
  virtual std::vector<InputMappingEntry> getAvailableInputs();
  virtual void clearInputConfiguration();
  // The URIs are held as strings in m_inputUris, so do not keep the pointer across a new
  // configuration or a clear.
  virtual const char* getConfiguredInputURI(InputMappingValueID id);
  virtual AxisProfileResult configureOutputValue(OutputMappingValueID id, const char* uri);
  virtual AxisProfileResult configureOutputValues(const std::vector<OutputMappingEntry>& list);
  virtual std::vector<OutputMappingEntry> getConfiguredOutputs();
  virtual std::vector<OutputMappingEntry> getAvailableOutputs();
  virtual void clearOutputConfiguration();
  virtual const char* getConfiguredOutputURI(OutputMappingValueID id);
  // memoryBytes: size of the memory the map describes; 0 when unknown.
  virtual AxisProfileResult initRealTimeMappingInput(const comm::datalayer::MemoryMap* map, uint32_t memoryBytes = 0);
  // Pass the real size when it is known, since offsets can be held against it: 100 bytes are 800
  // bits, so a 32-bit value at offset 776 would end at 808, outside the memory.
  virtual AxisProfileResult initRealTimeMappingOutput(const comm::datalayer::MemoryMap* map,
                                                      uint32_t memoryBytes = 0);
  // Hands out the member itself without a lock, so the list must not be rebuilt while a cyclic
  // copy is walking it.
  virtual const std::vector<InputMappingInfoRT>& getInputRealtimeInfo() { return m_inputRt; }
  virtual const std::vector<OutputMappingInfoRT>& getOutputRealtimeInfo() { return m_outputRt; }
  const ProfileAssignedInfo& getProfileAssignedInfo() const override { return m_assigned; }
  virtual AxisProfileResult configureInputCfgInfo(InputMappingValueID id, MappingCfgInfo cfg);
  virtual AxisProfileResult configureOutputCfgInfo(OutputMappingValueID id, MappingCfgInfo cfg);
  // The counter and the URI set belong to the caller and are passed by reference, so they can be
  // carried from one call to the next. The set holds a URI once, however often it is inserted.
  virtual AxisProfileResult checkInputMappingItems(IAxisProfileInternal* profile, uint64_t& counter,
                                                   std::set<std::string>& uris);
  virtual AxisProfileResult checkOutputMappingItems(IAxisProfileInternal* profile, uint64_t& counter,
                                                    std::set<std::string>& uris);

  AxisProfileResult determineInputAssigned();
  AxisProfileResult determineOutputAssigned();

 private:
  AxisProfileCategory category() const;
  AxisProfileResult mappingConfig(uint32_t id);
  // Entry appears in no parameter, so each call must name it, and the `input` flag must be chosen
  // to match; the compiler does not compare the two.
  template <typename Entry>
  [[gnu::visibility("hidden")]] AxisProfileResult checkItems(bool input, IAxisProfileInternal* profile, uint64_t& counter,
                               std::set<std::string>& uris);
  template <typename Rt>
  AxisProfileResult initRealTime(bool input, const comm::datalayer::MemoryMap* map, uint32_t memoryBytes,
                                 std::vector<Rt>& list);

  ProfileTrace& m_trace;
  AxisProfileType m_type;
  // A reference to the owner's pointer, not a copy, so an adapter set or exchanged after
  // construction is seen here. The owner's pointer variable must outlive this handler.
  ICategoryAdapter*& m_adapter;
  std::map<InputMappingValueID, std::string> m_inputUris;
  std::map<InputMappingValueID, MappingCfgInfo> m_inputCfg;
  std::map<OutputMappingValueID, std::string> m_outputUris;
  std::map<OutputMappingValueID, MappingCfgInfo> m_outputCfg;
  std::vector<InputMappingInfoRT> m_inputRt;
  std::vector<OutputMappingInfoRT> m_outputRt;
  ProfileAssignedInfo m_assigned;
  IAxisProfileSharingHandler* m_sharing = nullptr;
};

}  // namespace comm::axisprofile
