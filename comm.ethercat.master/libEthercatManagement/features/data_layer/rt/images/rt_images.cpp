/*
 * Builds the shared memory images for process data out of sections and controls access to them.
 * Mapping lays the sections out one after another, describes their variables in a FlatBuffers
 * memory map, creates the memory and opens it a second time as a user. The owner handle serves
 * reads and the filling of the input image, the user handle serves writes to the output image.
 * Accesses pass m_revision, the same number that is stored in the map, so the map must be built
 * before the first access.
 */
#include "features/data_layer/rt/images/rt_images.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "comm/datalayer/idatalayer_factory.h"
#include "features/trace_mgmt/cem_trace.h"
#include "memory_map_generated.h"
#include "misc/cem_tools.h"

namespace comm::ethercat::master {

namespace {
// Rounds up to a multiple of alignment by integer division: 13 with alignment 8 gives 20 / 8 = 2,
// so 16, while 16 stays 16. The alignment must not be zero.
uint64_t alignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }
}  // namespace

uint32_t RtImageBase::u32GetSize(uint64_t* size) {
  if (size == nullptr) return CEM_E_INVALID_ARG;
  *size = m_size;
  return CEM_S_OK;
}

// Adds up the counts of the sections. A null section ends the query with an error, whereas a
// section whose own query fails adds nothing.
uint32_t RtImageBase::u32GetNumVariables(uint32_t* count) {
  if (count == nullptr) return CEM_E_INVALID_ARG;
  if (m_sections == nullptr) return CEM_E_FAILED;
  uint32_t total = 0;
  for (uint32_t i = 0; i < m_numSections; ++i) {
    if (m_sections[i] == nullptr) return CEM_E_NO_MEMORY;
    uint32_t n = 0;
    if (cemSucceeded(m_sections[i]->u32GetNumVariables(&n))) total += n;
  }
  *count = total;
  return CEM_S_OK;
}

// Appends the variables of each section to one array, in section order. On a section's failure
// count tells how many records before it are complete.
uint32_t RtImageBase::u32GetVariableInfos(rCEM_VARIABLE_INFO* infos, uint32_t capacity, uint32_t* count) {
  if (infos == nullptr || count == nullptr) return CEM_E_INVALID_ARG;
  if (m_sections == nullptr) return CEM_E_FAILED;
  // Clears the whole capacity, so entries beyond the returned count read as zero and as empty
  // texts.
  std::memset(infos, 0, sizeof(rCEM_VARIABLE_INFO) * capacity);
  uint32_t written = 0;
  for (uint32_t i = 0; i < m_numSections; ++i) {
    if (m_sections[i] == nullptr) return CEM_E_NO_MEMORY;
    uint64_t offset = 0;
    m_sections[i]->u32GetOffset(&offset);
    uint32_t n = 0;
    const uint32_t r = m_sections[i]->u32GetVariableInfos(infos + written, capacity - written, &n);
    if (cemFailed(r)) {
      *count = written;
      return r;
    }
    // A section numbers its bits from its own start; adding its byte offset times 8 makes them
    // relative to the image. Bit 5 in a section at byte 16 becomes 128 + 5 = 133.
    for (uint32_t k = 0; k < n; ++k) infos[written + k].u32BitOffset += static_cast<uint32_t>(8 * offset);
    written += n;
  }
  *count = written;
  return CEM_S_OK;
}

// Begins an access on the owner handle. After success the caller must call u32ReadRelease; after a
// failure the outputs are untouched and there is no access to end.
uint32_t RtImageBase::u32ReadRequest(uint8_t** buffer, uint64_t* size) {
  if (buffer == nullptr || size == nullptr) return CEM_E_INVALID_ARG;
  if (!m_owner) return CEM_E_FAILED;
  uint8_t* data = nullptr;
  if (static_cast<uint32_t>(m_owner->beginAccess(data, m_revision)) != 0) return CEM_E_NO_MEMORY;
  *buffer = data;
  *size = m_size;
  return CEM_S_OK;
}

uint32_t RtImageBase::u32ReadRelease() {
  if (!m_owner || static_cast<uint32_t>(m_owner->endAccess()) != 0) return CEM_E_FAILED;
  return CEM_S_OK;
}

// Every section receives the start of the whole buffer and its full size, not a pointer to its own
// part.
uint32_t RtImageBase::u32Copy(uint8_t* buffer, uint64_t size) {
  if (buffer == nullptr) return CEM_E_INVALID_ARG;
  if (m_sections == nullptr) return CEM_E_FAILED;
  for (uint32_t i = 0; i < m_numSections; ++i) {
    if (m_sections[i] == nullptr) return CEM_E_NO_MEMORY;
    m_sections[i]->u32Copy(buffer, size);
  }
  return CEM_S_OK;
}

// Deletes the owned memory, closes the user handle and lets the sections release theirs. It also
// succeeds when nothing is mapped, which lets u32MapMemory call it first each time.
uint32_t RtImageBase::u32RemoveMemory() {
  ManagerData* data = md();
  comm::datalayer::IDataLayerFactory2* factory = nullptr;
  const uint32_t r = data != nullptr ? data->u32GetDataLayerFactory(&factory) : CEM_E_NOT_AVAILABLE;
  if (cemFailed(r)) {
    m_size = 0;
    m_revision = 0;
    return r;
  }
  // The members are emptied before the factory calls, so a request made from then on finds no
  // handle and fails instead of opening memory that is being deleted.
  auto owner = std::move(m_owner);
  auto user = std::move(m_user);
  m_owner.reset();
  m_user.reset();
  if (factory != nullptr) {
    if (owner) factory->deleteMemorySync(owner);
    if (user) factory->closeMemory(user);
  }
  for (uint32_t i = 0; m_sections != nullptr && i < m_numSections; ++i)
    if (m_sections[i] != nullptr) m_sections[i]->u32RemoveMemory();
  m_size = 0;
  m_revision = 0;
  return CEM_S_OK;
}

// Describes the variables of all sections as a FlatBuffers memory map and sets m_revision along
// the way. The section offsets must be assigned beforehand, as they go into the bit offsets.
uint32_t RtImageBase::u32CreateMemoryMap(comm::datalayer::Variant* map) {
  if (map == nullptr) return CEM_E_INVALID_ARG;
  InstanceData* inst = id();
  if (inst == nullptr) return CEM_E_NOT_AVAILABLE;
  uint32_t number = 0;
  if (const uint32_t r = inst->u32GetInterfaceNumber(&number); cemFailed(r)) return r;
  uint32_t count = 0;
  if (const uint32_t r = u32GetNumVariables(&count); cemFailed(r)) return r;
  std::vector<rCEM_VARIABLE_INFO> records(count);
  uint32_t written = 0;
  if (count > 0)
    if (const uint32_t r = u32GetVariableInfos(records.data(), count, &written); cemFailed(r)) return r;
  uint32_t checksums[2] = {0, 0};
  // Fetches checksums 1 and 2 into elements 0 and 1; if either is missing, no map is built.
  for (uint32_t kind = 1; kind <= 2; ++kind) {
    ECM_UINT32 length = 0;
    if (const uint32_t r = u32ECM_GetMasterChecksum(number, kind, &checksums[kind - 1], 4, &length); cemFailed(r))
      return r;
  }
  // Ties the revision to the master's configuration through its checksums. Checksums 0x10 and 0x20
  // give 0x1940; a larger sum wraps at 32 bits.
  m_revision = checksums[0] + checksums[1] + 0x1910u;
  // Drops records that were counted but not written; left in, they would appear in the map as
  // variables without a name.
  records.resize(written);
  // Orders the map by name; variables with equal names keep their section order.
  std::stable_sort(records.begin(), records.end(), [](const rCEM_VARIABLE_INFO& a, const rCEM_VARIABLE_INFO& b) {
    return std::strcmp(a.acName, b.acName) < 0;
  });
  flatbuffers::FlatBufferBuilder fbb;
  std::vector<flatbuffers::Offset<comm::datalayer::Variable>> variables;
  const bool writable = m_kind == 1;
  for (const auto& v : records) {
    // The strings are created before the metadata table is begun, because FlatBuffers does not
    // allow building one object while another is open. Shared strings store repeated texts, such
    // as types and units, once.
    auto name = fbb.CreateSharedString(std::string(v.acName, strnlen(v.acName, sizeof v.acName)));
    auto type = fbb.CreateSharedString(CemTools::strEthercatToDataLayerType(v.u16DataType));
    auto description = fbb.CreateSharedString(std::string(v.acDescription, strnlen(v.acDescription, 128)));
    auto url = fbb.CreateSharedString(std::string(v.acDescriptionUrl, strnlen(v.acDescriptionUrl, 128)));
    auto display = fbb.CreateSharedString(std::string(v.acDisplayName, strnlen(v.acDisplayName, 128)));
    auto unit = fbb.CreateSharedString(std::string(v.acUnit, strnlen(v.acUnit, 128)));
    // FlatBuffers normally leaves out fields equal to their default. Forcing them writes the false
    // permissions explicitly; the setting is switched back so that other tables stay compact.
    fbb.ForceDefaults(true);
    auto operations = comm::datalayer::CreateAllowedOperations(fbb, true, writable, false, false, false);
    fbb.ForceDefaults(false);
    comm::datalayer::MetadataBuilder metadata(fbb);
    metadata.add_nodeClass(comm::datalayer::NodeClass_Variable);
    metadata.add_operations(operations);
    metadata.add_description(description);
    metadata.add_descriptionUrl(url);
    metadata.add_displayName(display);
    metadata.add_unit(unit);
    auto meta = metadata.Finish();
    // Begun only after the metadata is finished, again because tables cannot be nested while being
    // built.
    comm::datalayer::VariableBuilder variable(fbb);
    variable.add_name(name);
    variable.add_bitoffset(v.u32BitOffset);
    variable.add_bitsize(v.u32BitSize);
    variable.add_type(type);
    variable.add_metadata(meta);
    variables.push_back(variable.Finish());
  }
  auto vector = fbb.CreateVector(variables);
  comm::datalayer::MemoryMapBuilder builder(fbb);
  builder.add_variables(vector);
  builder.add_revision(m_revision);
  fbb.Finish(builder.Finish());
  return static_cast<int32_t>(map->setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize())) < 0 ? CEM_E_NO_MEMORY : CEM_S_OK;
}

// Rebuilds the image from scratch: removes the old memory, lays out the sections, builds the map,
// creates the memory, attaches the map and opens the user handle. Each step depends on the one
// before, so the first failure ends the mapping.
uint32_t RtImageBase::u32MapMemory() {
  if (const uint32_t r = u32RemoveMemory(); cemFailed(r)) return r;
  if (m_sections == nullptr) return CEM_E_FAILED;
  comm::datalayer::MemoryType type;
  if (m_kind == 0)
    type = comm::datalayer::MemoryType::Input;
  else if (m_kind == 1)
    type = comm::datalayer::MemoryType::Output;
  else
    return CEM_E_FAILED;
  ManagerData* data = md();
  InstanceData* inst = id();
  if (data == nullptr || inst == nullptr) return CEM_E_NOT_AVAILABLE;
  comm::datalayer::IDataLayerFactory2* factory = nullptr;
  if (const uint32_t r = data->u32GetDataLayerFactory(&factory); cemFailed(r)) return r;
  comm::datalayer::IProvider* provider = nullptr;
  if (const uint32_t r = inst->u32GetRtProvider(&provider); cemFailed(r)) return r;
  if (factory == nullptr) return CEM_E_NOT_AVAILABLE;
  uint64_t offset = 0;
  for (uint32_t i = 0; i < m_numSections; ++i) {
    if (m_sections[i] == nullptr) return CEM_E_NO_MEMORY;
    // A section is mapped before its size is read, since the layout of the next one depends on it.
    if (const uint32_t r = m_sections[i]->u32MapMemory(); cemFailed(r)) return r;
    offset = alignUp(offset, m_alignment);
    m_sections[i]->u32SetOffset(offset);
    uint64_t size = 0;
    m_sections[i]->u32GetSize(&size);
    offset += size;
  }
  // The end is aligned as well. With alignment 8, sections of 10 and 5 bytes start at 0 and 16,
  // end at 21 and give an image of 24 bytes.
  m_size = alignUp(offset, m_alignment);
  comm::datalayer::Variant map;
  // Has to follow the layout loop, which assigns the offsets the map records.
  if (const uint32_t r = u32CreateMemoryMap(&map); cemFailed(r)) return r;
  char address[CEM_TEXT_SIZE];
  if (const uint32_t r = u32GetDataLayerUri(address, sizeof address); cemFailed(r)) return r;
  const comm::datalayer::DlResult created = factory->createMemorySync(m_owner, address, provider, m_size, type);
  if (static_cast<uint32_t>(created) != 0) {
    // Without an owner, later read requests fail at their first check.
    m_owner.reset();
    return CEM_E_NO_MEMORY;
  }
  CEM_INST_MSG(m_u32TraceIndex, "Set memory map...");
  uint32_t result = static_cast<uint32_t>(m_owner->setMemoryMap(map)) == 0 ? CEM_S_OK : CEM_E_NO_MEMORY;
  CEM_INST_MSG(m_u32TraceIndex, "0x%08x", result);
  // The created memory stays with m_owner here; the next u32RemoveMemory or u32MapMemory deletes
  // it.
  if (cemFailed(result)) return result;
  if (!m_user) {
    CEM_INST_MSG(m_u32TraceIndex, "Create memory user...");
    result = static_cast<uint32_t>(factory->openMemory(m_user, address)) == 0 ? CEM_S_OK : CEM_E_NO_MEMORY;
    CEM_INST_MSG(m_u32TraceIndex, "0x%08x", result);
  }
  return result;
}

RtImageIn::RtImageIn(ManagerData** managerData, InstanceData** instanceData)
    : RtImageBase(managerData, instanceData, 0),
      m_slaves(managerData, instanceData),
      m_master(managerData, instanceData),
      m_wkc(managerData, instanceData, true),
      m_debug(managerData, instanceData),
      m_list{&m_slaves, &m_master, &m_wkc, &m_debug} {
  // The base class walks the sections through this pointer into the object's own array, so the
  // image must stay where it was constructed.
  m_sections = m_list.data();
  m_numSections = static_cast<uint32_t>(m_list.size());
}

RtImageIn::~RtImageIn() {
  m_owner.reset();
  m_user.reset();
}

// Opens the image through the owner handle, then copies the sections into it before the caller
// sees the buffer. The access stays open until u32WriteRelease.
uint32_t RtImageIn::u32WriteRequest(uint8_t** buffer, uint64_t* size) {
  if (const uint32_t r = u32ReadRequest(buffer, size); cemFailed(r)) return r;
  u32Copy(*buffer, m_size);
  return CEM_S_OK;
}

// The write request began its access on the owner handle, so the read release is the matching end.
uint32_t RtImageIn::u32WriteRelease() { return u32ReadRelease(); }

uint32_t RtImageIn::u32GetDataLayerUri(char* buffer, uint64_t size) {
  if (buffer == nullptr) return CEM_E_INVALID_ARG;
  InstanceData* inst = id();
  if (inst == nullptr) return CEM_E_NOT_AVAILABLE;
  return inst->u32GetDataLayerRtInputUri(buffer, size);
}

uint32_t RtImageIn::u32GetMsuWkcValidSectionOffset(uint64_t* offset) {
  if (offset == nullptr) return CEM_E_INVALID_ARG;
  return m_wkc.u32GetOffset(offset);
}

// Kind 1 makes this an output memory and marks its variables as writable in the map.
RtImageOut::RtImageOut(ManagerData** managerData, InstanceData** instanceData)
    : RtImageBase(managerData, instanceData, 1), m_slaves(managerData, instanceData), m_list{&m_slaves} {
  m_sections = m_list.data();
  m_numSections = 1;
}

RtImageOut::~RtImageOut() {
  m_owner.reset();
  m_user.reset();
}

// Uses the user handle, unlike the input image, and copies nothing: the caller gets the memory as
// it stands and must end the access with u32WriteRelease.
uint32_t RtImageOut::u32WriteRequest(uint8_t** buffer, uint64_t* size) {
  if (buffer == nullptr || size == nullptr) return CEM_E_INVALID_ARG;
  if (!m_user) return CEM_E_FAILED;
  uint8_t* data = nullptr;
  if (static_cast<uint32_t>(m_user->beginAccess(data, m_revision)) != 0) return CEM_E_NO_MEMORY;
  *buffer = data;
  *size = m_size;
  return CEM_S_OK;
}

uint32_t RtImageOut::u32WriteRelease() {
  if (!m_user || static_cast<uint32_t>(m_user->endAccess()) != 0) return CEM_E_FAILED;
  return CEM_S_OK;
}

uint32_t RtImageOut::u32GetDataLayerUri(char* buffer, uint64_t size) {
  if (buffer == nullptr) return CEM_E_INVALID_ARG;
  InstanceData* inst = id();
  if (inst == nullptr) return CEM_E_NOT_AVAILABLE;
  return inst->u32GetDataLayerRtOutputUri(buffer, size);
}

}  // namespace comm::ethercat::master
