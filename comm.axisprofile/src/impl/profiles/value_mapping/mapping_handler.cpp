/*
 * Keeps the assignment of profile values to variable names, checks it for conflicts and resolves
 * it to bit offsets in the real-time memory. The configure methods fill one URI map for inputs and
 * one for outputs; the check methods then look for duplicates and foreign devices, and the
 * initRealTimeMapping methods look each name up in the memory map. Their result is a list of
 * offset, size and value id, from which the assigned flags are derived. The field functions tie
 * the same ids to members of the telegrams, so ids, widths and members must stay in step.
 */
#include "comm/axisprofile/mapping_handler.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "comm/axisprofile/axis_profile.h"
#include "comm/axisprofile/category_adapter.h"
#include "comm/axisprofile/debug_trace.h"
#include "memory_map_generated.h"

namespace comm::axisprofile {

// Gives the width in bits of the telegram member behind an id. An unknown id gives 0, which
// initRealTime reads as "no width to check against". A width larger than the member would let a
// too wide variable pass that check.
uint32_t inputFieldBits(uint32_t id) {
  switch (id) {
    case IN_STATUSWORD: return 16;
    case IN_POSITION: case IN_DIAGCODE: case IN_VELOCITY: return 32;
    case IN_SWITCH_REF: case IN_SWITCH_POSLIM: case IN_SWITCH_NEGLIM: return 8;
    case IN_PROBE1_POSEDG: case IN_PROBE1_NEGEDG: case IN_PROBE1_POSDIF: return 32;
    case IN_PROBE2_POSEDG: case IN_PROBE2_NEGEDG: case IN_PROBE2_POSDIF: return 32;
    case IN_PROBE1_ACTIVE: case IN_PROBE1_POSLAT: case IN_PROBE1_NEGLAT: case IN_PROBE1_MAKFAL: return 16;
    case IN_PROBE2_ACTIVE: case IN_PROBE2_POSLAT: case IN_PROBE2_NEGLAT: case IN_PROBE2_MAKFAL: return 16;
    case IN_TORQUE_FORCE: case IN_TORQUE_LIMIT_STATUS: return 16;
    case IN_OPMODE_DISPLAY: return 8;
    case IN_SAFETY_SELECTION: case IN_SAFETY_STATUS: return 32;
    // The range test relies on the user inputs having consecutive ids.
    default: return (id >= IN_USER_PDO_INPUT1 && id <= IN_USER_PDO_INPUT6) ? 64 : 0;
  }
}

// Output counterpart of inputFieldBits, with the same meaning of 0. Input and output ids are
// separate number ranges, so an id must go to the function of its own direction.
uint32_t outputFieldBits(uint32_t id) {
  switch (id) {
    case OUT_CONTROLWORD: case OUT_TORQUE_FORCE: return 16;
    case OUT_POSITION: case OUT_VELOCITY: case OUT_TORQUE_HIGH_VEL_LIMIT: case OUT_TORQUE_LOW_VEL_LIMIT: return 32;
    case OUT_OPMODE: return 8;
    default: return (id >= OUT_USER_PDO_OUTPUT1 && id <= OUT_USER_PDO_OUTPUT6) ? 64 : 0;
  }
}

// Returns the address inside the given telegram and, through bits, its width. An unknown id gives
// a null pointer and 0 bits. A new id needs a case both here and in inputFieldBits; with only one
// of them, pointer and width would contradict each other. The pointer is valid only as long as the
// telegram.
uint8_t* inputField(AcknowledgeTelegram& at, uint32_t id, uint32_t& bits) {
  bits = inputFieldBits(id);
  void* p = nullptr;
  switch (id) {
    case IN_STATUSWORD: p = &at.statusWord; break;
    case IN_POSITION: p = &at.position; break;
    case IN_DIAGCODE: p = &at.diagCode; break;
    case IN_VELOCITY: p = &at.velocity; break;
    case IN_SWITCH_REF: p = &at.switchRef; break;
    case IN_SWITCH_POSLIM: p = &at.switchPosLim; break;
    case IN_SWITCH_NEGLIM: p = &at.switchNegLim; break;
    case IN_PROBE1_POSEDG: p = &at.probe1PosEdge; break;
    case IN_PROBE1_NEGEDG: p = &at.probe1NegEdge; break;
    case IN_PROBE1_ACTIVE: p = &at.probe1Active; break;
    case IN_PROBE1_POSLAT: p = &at.probe1PosLatch; break;
    case IN_PROBE1_NEGLAT: p = &at.probe1NegLatch; break;
    case IN_PROBE1_POSDIF: p = &at.probe1PosDiff; break;
    case IN_PROBE1_MAKFAL: p = &at.probe1MarkerFail; break;
    case IN_PROBE2_POSEDG: p = &at.probe2PosEdge; break;
    case IN_PROBE2_NEGEDG: p = &at.probe2NegEdge; break;
    case IN_PROBE2_ACTIVE: p = &at.probe2Active; break;
    case IN_PROBE2_POSLAT: p = &at.probe2PosLatch; break;
    case IN_PROBE2_NEGLAT: p = &at.probe2NegLatch; break;
    case IN_PROBE2_POSDIF: p = &at.probe2PosDiff; break;
    case IN_PROBE2_MAKFAL: p = &at.probe2MarkerFail; break;
    case IN_TORQUE_FORCE: p = &at.torqueForce; break;
    case IN_TORQUE_LIMIT_STATUS: p = &at.torqueLimitStatus; break;
    case IN_OPMODE_DISPLAY: p = &at.opModeDisplay; break;
    case IN_SAFETY_SELECTION: p = &at.safetySelection; break;
    case IN_SAFETY_STATUS: p = &at.safetyStatus; break;
    default:
      // The first user input maps to element 0 and the sixth to element 5, so the range test also
      // guards the array index.
      if (id >= IN_USER_PDO_INPUT1 && id <= IN_USER_PDO_INPUT6) p = &at.userPdoInput[id - IN_USER_PDO_INPUT1];
      break;
  }
  return static_cast<uint8_t*>(p);
}

// Works like inputField, but on a constant telegram, as the outputs are only read through this
// pointer.
const uint8_t* outputField(const MasterDataTelegram& mdt, uint32_t id, uint32_t& bits) {
  bits = outputFieldBits(id);
  const void* p = nullptr;
  switch (id) {
    case OUT_CONTROLWORD: p = &mdt.controlWord; break;
    case OUT_POSITION: p = &mdt.position; break;
    case OUT_VELOCITY: p = &mdt.velocity; break;
    case OUT_TORQUE_FORCE: p = &mdt.torqueForce; break;
    case OUT_TORQUE_HIGH_VEL_LIMIT: p = &mdt.torqueHighVelLimit; break;
    case OUT_TORQUE_LOW_VEL_LIMIT: p = &mdt.torqueLowVelLimit; break;
    case OUT_OPMODE: p = &mdt.opMode; break;
    default:
      if (id >= OUT_USER_PDO_OUTPUT1 && id <= OUT_USER_PDO_OUTPUT6) p = &mdt.userPdoOutput[id - OUT_USER_PDO_OUTPUT1];
      break;
  }
  return static_cast<const uint8_t*>(p);
}

AxisProfileMappingHandler::AxisProfileMappingHandler(ProfileBasicInfo& info, ICategoryAdapter*& adapter)
    : m_trace(info.trace), m_type(info.profileType), m_adapter(adapter) {}

// Asked anew on each use. Without an adapter the category is CATEGORY_NONE, and the lookups in
// CategoryMappingHelper run with that.
AxisProfileCategory AxisProfileMappingHandler::category() const {
  return m_adapter != nullptr ? m_adapter->getProfileCategory() : CATEGORY_NONE;
}

// Common id check for inputs and outputs. Id 0 is reserved for "unknown", which is why the
// assigned flags start at 1; an upper limit is not tested here.
AxisProfileResult AxisProfileMappingHandler::mappingConfig(uint32_t id) {
  if (id == 0) {
    APR_TRACE_ERR("%s", m_trace.createTraceMsg(APR_INVALID_ARGUMENT, "ValueID is 'Unknown'"));
    return APR_INVALID_ARGUMENT;
  }
  return APR_OK;
}

// The trace comes before the id check, so a rejected id still shows up in it. An empty URI is
// accepted and is skipped later by the duplicate check.
AxisProfileResult AxisProfileMappingHandler::configureInputValue(InputMappingValueID id, const char* uri) {
  if (uri == nullptr) {
    APR_TRACE_ERR("%s", m_trace.createTraceMsg(APR_NULL_POINTER, "valueURI"));
    return APR_NULL_POINTER;
  }
  APR_TRACE_MSG("%s; InputConfig: ID=%s -> URI=%s", m_trace.createTraceMsg(APR_OK),
                inputMappingValueIdToString(id).c_str(), uri);
  const AxisProfileResult result = mappingConfig(id);
  if (result != APR_OK) return result;
  // Configuring an id again replaces its URI, so the last call counts.
  m_inputUris[id] = uri;
  return APR_OK;
}

AxisProfileResult AxisProfileMappingHandler::configureOutputValue(OutputMappingValueID id, const char* uri) {
  // Tested first because the trace below prints the URI as a C string.
  if (uri == nullptr) {
    APR_TRACE_ERR("%s", m_trace.createTraceMsg(APR_NULL_POINTER, "valueURI"));
    return APR_NULL_POINTER;
  }
  APR_TRACE_MSG("%s; OutputConfig: ID=%s -> URI=%s", m_trace.createTraceMsg(APR_OK),
                outputMappingValueIdToString(id).c_str(), uri);
  const AxisProfileResult result = mappingConfig(id);
  if (result != APR_OK) return result;
  m_outputUris[id] = uri;
  return APR_OK;
}

// Stores group and required flag separately from the URI, so the two can be set in either order. A
// later call for the same id replaces the entry.
AxisProfileResult AxisProfileMappingHandler::configureInputCfgInfo(InputMappingValueID id, MappingCfgInfo cfg) {
  if (cfg.group == GROUP_UNKNOWN) {
    APR_TRACE_ERR("%s", m_trace.createTraceMsg(APR_INVALID_ARGUMENT, "Mapping Type is 'Unknown'"));
    return APR_INVALID_ARGUMENT;
  }
  const AxisProfileResult result = mappingConfig(id);
  if (result != APR_OK) return result;
  m_inputCfg[id] = cfg;
  return APR_OK;
}

AxisProfileResult AxisProfileMappingHandler::configureOutputCfgInfo(OutputMappingValueID id, MappingCfgInfo cfg) {
  if (cfg.group == GROUP_UNKNOWN) {
    APR_TRACE_ERR("%s", m_trace.createTraceMsg(APR_INVALID_ARGUMENT, "Mapping Type is 'Unknown'"));
    return APR_INVALID_ARGUMENT;
  }
  const AxisProfileResult result = mappingConfig(id);
  if (result != APR_OK) return result;
  m_outputCfg[id] = cfg;
  return APR_OK;
}

// Stops at the first entry that is refused; the ones before it stay configured. The caller gets
// APR_INVALID_ARGUMENT whatever the actual cause was, which is found in the traces.
AxisProfileResult AxisProfileMappingHandler::configureInputValues(const std::vector<InputMappingEntry>& list) {
  for (const InputMappingEntry& entry : list) {
    if (configureInputValue(entry.valueId, entry.uri.c_str()) < 0 ||
        configureInputCfgInfo(entry.valueId, MappingCfgInfo{entry.group, entry.required}) < 0) {
      return APR_INVALID_ARGUMENT;
    }
  }
  return APR_OK;
}

// Behaves like configureInputValues, including the entries that remain after a refusal.
AxisProfileResult AxisProfileMappingHandler::configureOutputValues(const std::vector<OutputMappingEntry>& list) {
  for (const OutputMappingEntry& entry : list) {
    if (configureOutputValue(entry.valueId, entry.uri.c_str()) < 0 ||
        configureOutputCfgInfo(entry.valueId, MappingCfgInfo{entry.group, entry.required}) < 0) {
      return APR_INVALID_ARGUMENT;
    }
  }
  return APR_OK;
}

// Group and required flag are worked out from category and profile type at the time of the call,
// not taken from what configureInputCfgInfo stored. The same id can therefore be reported
// differently once the category changes.
std::vector<InputMappingEntry> AxisProfileMappingHandler::getConfiguredInputs() {
  std::vector<InputMappingEntry> list;
  const AxisProfileCategory c = category();
  for (const auto& [id, uri] : m_inputUris) {
    const auto in = static_cast<InputMappingValueID>(id);
    list.push_back({id, uri, CategoryMappingHelper::getInputMappingGroup(c, m_type, in),
                    CategoryMappingHelper::checkInputMappingItemRequired(c, m_type, in)});
  }
  return list;
}

std::vector<OutputMappingEntry> AxisProfileMappingHandler::getConfiguredOutputs() {
  std::vector<OutputMappingEntry> list;
  const AxisProfileCategory c = category();
  for (const auto& [id, uri] : m_outputUris) {
    const auto out = static_cast<OutputMappingValueID>(id);
    list.push_back({id, uri, CategoryMappingHelper::getOutputMappingGroup(c, m_type, out),
                    CategoryMappingHelper::checkOutputMappingItemRequired(c, m_type, out)});
  }
  return list;
}

// Lists what the category offers, configured or not, which is why the URIs are empty.
std::vector<InputMappingEntry> AxisProfileMappingHandler::getAvailableInputs() {
  std::vector<InputMappingEntry> list;
  std::vector<InputMappingValueID> ids;
  const AxisProfileCategory c = category();
  CategoryMappingHelper::getAvailableInputMappingItems(c, ids);
  for (InputMappingValueID id : ids) {
    list.push_back({id, "", CategoryMappingHelper::getInputMappingGroup(c, m_type, id),
                    CategoryMappingHelper::checkInputMappingItemRequired(c, m_type, id)});
  }
  return list;
}

std::vector<OutputMappingEntry> AxisProfileMappingHandler::getAvailableOutputs() {
  std::vector<OutputMappingEntry> list;
  std::vector<OutputMappingValueID> ids;
  const AxisProfileCategory c = category();
  CategoryMappingHelper::getAvailableOutputMappingItems(c, ids);
  for (OutputMappingValueID id : ids) {
    list.push_back({id, "", CategoryMappingHelper::getOutputMappingGroup(c, m_type, id),
                    CategoryMappingHelper::checkOutputMappingItemRequired(c, m_type, id)});
  }
  return list;
}

// Drops only the configuration. The real-time list and the assigned flags keep their last state
// until initRealTimeMappingInput runs again.
void AxisProfileMappingHandler::clearInputConfiguration() {
  m_inputUris.clear();
  m_inputCfg.clear();
}
void AxisProfileMappingHandler::clearOutputConfiguration() {
  m_outputUris.clear();
  m_outputCfg.clear();
}

// Returns null for an id that is not configured. The pointer refers to the string held in the map,
// so it must not be used after the id is configured again or the configuration is cleared.
const char* AxisProfileMappingHandler::getConfiguredInputURI(InputMappingValueID id) {
  const auto it = m_inputUris.find(id);
  return it != m_inputUris.end() ? it->second.c_str() : nullptr;
}
const char* AxisProfileMappingHandler::getConfiguredOutputURI(OutputMappingValueID id) {
  const auto it = m_outputUris.find(id);
  return it != m_outputUris.end() ? it->second.c_str() : nullptr;
}

// Finds URIs that are used twice by comparing a running count with the size of a set. Both belong
// to the caller and carry over between calls, so passing the same pair for inputs, outputs and
// further profiles finds duplicates across all of them. They must start together, as 0 and empty.
// The flag input must match Entry, as it does in the two wrappers below.
template <typename Entry>
AxisProfileResult AxisProfileMappingHandler::checkItems(bool input, IAxisProfileInternal* profile, uint64_t& counter,
                                                        std::set<std::string>& uris) {
  if (profile == nullptr) return APR_NULL_POINTER;
  std::vector<Entry> configured;
  // Resolved at compile time because the two getters return different vector types; a plain if
  // would not compile for either Entry.
  if constexpr (std::is_same_v<Entry, InputMappingEntry>) {
    configured = getConfiguredInputs();
  } else {
    configured = getConfiguredOutputs();
  }
  std::vector<uint32_t> mandatory;
  if (input) {
    std::vector<InputMappingValueID> ids;
    CategoryMappingHelper::getMandatoryInputMappingItems(category(), ids);
    mandatory.assign(ids.begin(), ids.end());
  } else {
    std::vector<OutputMappingValueID> ids;
    CategoryMappingHelper::getMandatoryOutputMappingItems(category(), ids);
    mandatory.assign(ids.begin(), ids.end());
  }
  const char* kind = input ? "Input" : "Output";
  // The diagnoses name the operation that asked for the check.
  const char* function = input ? "checkInputMappingItems" : "checkOutputMappingItems";
  // A profile without a device name gets an empty string, which switches off the device comparison
  // below.
  const std::string deviceName = profile->getDeviceName() != nullptr ? profile->getDeviceName() : "";
  for (const Entry& entry : configured) {
    // Unassigned items are not counted; otherwise two of them would look like a duplicate.
    if (entry.uri.empty()) continue;
    const std::string idName =
        input ? inputMappingValueIdToString(entry.valueId) : outputMappingValueIdToString(entry.valueId);
    const bool isMandatory = std::find(mandatory.begin(), mandatory.end(), entry.valueId) != mandatory.end();
    const size_t slash = entry.uri.find('/');
    // Only mandatory items must belong to the profile's own device, which is the part of the URI
    // before the first slash. For device "axisA", a mandatory "axisB/pos" is refused, while an
    // optional one or a name without a slash passes.
    if (isMandatory && slash != std::string::npos && !deviceName.empty() && entry.uri.substr(0, slash) != deviceName) {
      APR_DIAGNOSIS_AS(function, 0x090F0001, 0x0C580707, nullptr,
                       "%s variable mapping inconsistence occurred!please check profile : %s, device : %s, mapping "
                       "variable : %s",
                       kind, profile->getProfileName(), deviceName.c_str(), idName.c_str());
      return APR_ITEM_MISSING;
    }
    ++counter;
    uris.insert(entry.uri);
    // The set ignores a repeated name while the counter still grows. After "a/x" and "a/y" both
    // are 2; another "a/x" makes the counter 3 with the set still at 2, and the check fails.
    if (uris.size() < counter) {
      APR_DIAGNOSIS_AS(function, 0x090F0001, 0x0C580707, nullptr,
                       "%s variable mapping inconsistence occurred!please check profile : %s, mapping variable : %s",
                       kind, profile->getProfileName(), idName.c_str());
      return APR_ITEM_MISSING;
    }
  }
  return APR_OK;
}

// Leaves counter and uris updated for the next call, so they should not be reset between inputs
// and outputs that must not share a variable.
AxisProfileResult AxisProfileMappingHandler::checkInputMappingItems(IAxisProfileInternal* profile, uint64_t& counter,
                                                                    std::set<std::string>& uris) {
  return checkItems<InputMappingEntry>(true, profile, counter, uris);
}
AxisProfileResult AxisProfileMappingHandler::checkOutputMappingItems(IAxisProfileInternal* profile,
                                                                     uint64_t& counter, std::set<std::string>& uris) {
  return checkItems<OutputMappingEntry>(false, profile, counter, uris);
}

namespace {
// The variable of the name, by binary search over the sorted vector.
const comm::datalayer::Variable* findVariable(const comm::datalayer::MemoryMap* map, const std::string& name) {
  // The search needs the vector sorted by name in byte order. A map without variables gives null,
  // just like an unknown name.
  const auto* variables = map->variables();
  if (variables == nullptr) return nullptr;
  size_t low = 0;
  size_t high = variables->size();
  // The candidates are the entries from low up to, but not including, high. Each round drops at
  // least the middle one, so the loop ends.
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    const comm::datalayer::Variable* v = variables->Get(static_cast<flatbuffers::uoffset_t>(mid));
    const flatbuffers::String* vname = v != nullptr ? v->name() : nullptr;
    if (vname == nullptr) {
      // An unnamed entry breaks the order; fall back to a straight scan.
      for (const comm::datalayer::Variable* w : *variables) {
        if (w != nullptr && w->name() != nullptr && w->name()->str() == name) return w;
      }
      return nullptr;
    }
    // Compares the common length first and lets the shorter name come first on a tie. Looking for
    // "abc" at an entry "ab" compares 2 equal bytes, gives -1 and continues in the upper half.
    // This must match the order in which the vector is sorted.
    const size_t common = std::min<size_t>(vname->size(), name.size());
    const int cmp = std::memcmp(vname->data(), name.data(), common);
    const int order = cmp != 0 ? cmp : (vname->size() < name.size() ? -1 : (vname->size() > name.size() ? 1 : 0));
    if (order == 0) return v;
    if (order < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return nullptr;
}
}  // namespace

// Turns the configured URIs of one direction into offset entries. A variable that is found but
// does not fit ends the run, as does a required one that is not found; an optional one that is not
// found is left out. The assigned flags are worked out anew only after a complete run.
template <typename Rt>
AxisProfileResult AxisProfileMappingHandler::initRealTime(bool input, const comm::datalayer::MemoryMap* map,
                                                          uint32_t memoryBytes, std::vector<Rt>& list) {
  const uint32_t detail = input ? 0x0C580090 : 0x0C580091;
  // The traces and diagnoses name the operation that asked for the mapping.
  const char* function = input ? "initRealTimeMappingInput" : "initRealTimeMappingOutput";
  const char* profileText = m_trace.createTraceMsg(APR_OK);
  // Returns before the list is cleared, so a null map leaves the previous list in place.
  if (map == nullptr) {
    APR_DIAGNOSIS_AS(function, 0x090F0001, detail, nullptr, "Nullptr to memoryMap! please check profile [%s]", profileText);
    return APR_NULL_POINTER;
  }
  list.clear();
  const AxisProfileCategory c = category();
  // A generic lambda, so that one body can walk both the input and the output URI map.
  auto each = [&](const auto& uris) -> AxisProfileResult {
    for (const auto& [id, uri] : uris) {
      const comm::datalayer::Variable* variable = findVariable(map, uri);
      const std::string idName = input ? inputMappingValueIdToString(id) : outputMappingValueIdToString(id);
      if (variable != nullptr) {
        const uint32_t offset = variable->bitoffset();
        const uint32_t size = variable->bitsize();
        const uint32_t field = input ? inputFieldBits(id) : outputFieldBits(id);
        // A narrower variable is accepted, a wider one is not: 32 bits for IN_STATUSWORD exceed
        // its 16. Ids without a known width skip this test.
        const bool tooWide = field != 0 && size > field;
        // A memoryBytes of 0 means the size is not known and turns the test off. With 10 bytes,
        // offset 64 and size 16 end exactly at bit 80 and fit, while offset 72 ends at 88 and does
        // not. The sum is made in 64 bits, since 4294967288 + 16 would wrap round to 8 in 32 bits
        // and pass.
        const bool outside = memoryBytes != 0 && static_cast<uint64_t>(offset) + size > uint64_t{memoryBytes} * 8;
        if (tooWide || outside) {
          // Copying it would run over the neighbouring fields or past the memory.
          APR_DIAGNOSIS_AS(function, 0x090F0001, detail, nullptr,
                        "Requested variable '%s' (BitOffset=%u, BitSize=%u) does not fit value %s (%u bits) or the "
                        "RT memory! please check profile [%s]",
                        uri.c_str(), offset, size, idName.c_str(), field, m_trace.createTraceMsg(APR_OK));
          // This applies to optional variables too, unlike a name that is not found.
          return APR_RT_VAR_NOT_FOUND;
        }
        list.push_back(Rt{offset, size, id});
        APR_TRACE_AS(function, TRACE_MESSAGE, "%s; %sInfo: ID=%s, URI=%s, BitOffset=%u, BitSize=%u", m_trace.createTraceMsg(APR_OK),
                      input ? "Input" : "Output", idName.c_str(), uri.c_str(), offset, size);
        continue;
      }
      // Whether a missing variable matters is decided by category and profile type, not by the
      // stored configuration info.
      const bool required =
          input ? CategoryMappingHelper::checkInputMappingItemRequired(c, m_type, static_cast<InputMappingValueID>(id))
                : CategoryMappingHelper::checkOutputMappingItemRequired(c, m_type, static_cast<OutputMappingValueID>(id));
      if (required) {
        APR_DIAGNOSIS_AS(function, 0x090F0001, detail, nullptr,
                      "Requested variable '%s' is not found in the RT memory map! please check profile [%s]",
                      uri.c_str(), m_trace.createTraceMsg(APR_OK));
        return APR_RT_VAR_NOT_FOUND;
      }
    }
    return APR_OK;
  };
  AxisProfileResult found = APR_OK;
  // Chooses the map that belongs to Rt; the flag input must name the same direction, as the two
  // callers below ensure.
  if constexpr (std::is_same_v<Rt, InputMappingInfoRT>) {
    found = each(m_inputUris);
  } else {
    found = each(m_outputUris);
  }
  if (found != APR_OK) return found;
  if (input) {
    determineInputAssigned();
  } else {
    determineOutputAssigned();
  }
  return APR_OK;
}

// memoryBytes is the size of the input memory in bytes, whereas the map gives offsets and sizes in
// bits.
AxisProfileResult AxisProfileMappingHandler::initRealTimeMappingInput(const comm::datalayer::MemoryMap* map,
                                                                      uint32_t memoryBytes) {
  return initRealTime(true, map, memoryBytes, m_inputRt);
}
AxisProfileResult AxisProfileMappingHandler::initRealTimeMappingOutput(const comm::datalayer::MemoryMap* map,
                                                                       uint32_t memoryBytes) {
  return initRealTime(false, map, memoryBytes, m_outputRt);
}

// Clears the flags of all valid ids before setting those in the list, so a value that has dropped
// out of the mapping does not stay marked as assigned. An entry outside 1 to IN_COUNT - 1 is
// skipped and turns the result into APR_INVALID_DATA, but the remaining entries are still handled.
AxisProfileResult AxisProfileMappingHandler::determineInputAssigned() {
  AxisProfileResult result = APR_OK;
  for (uint32_t id = 1; id < IN_COUNT; ++id) m_assigned.setInput(id, false);
  for (const InputMappingInfoRT& entry : m_inputRt) {
    if (entry.valueId >= 1 && entry.valueId < IN_COUNT) {
      m_assigned.setInput(entry.valueId, true);
    } else {
      result = APR_INVALID_DATA;
    }
  }
  return result;
}

// Follows the same clear-then-set order for the outputs, with OUT_COUNT as the limit.
AxisProfileResult AxisProfileMappingHandler::determineOutputAssigned() {
  AxisProfileResult result = APR_OK;
  for (uint32_t id = 1; id < OUT_COUNT; ++id) m_assigned.setOutput(id, false);
  for (const OutputMappingInfoRT& entry : m_outputRt) {
    if (entry.valueId >= 1 && entry.valueId < OUT_COUNT) {
      m_assigned.setOutput(entry.valueId, true);
    } else {
      result = APR_INVALID_DATA;
    }
  }
  return result;
}

}  // namespace comm::axisprofile
