/*
 * Builds the inputs that profile tests feed in and opens up the members they check. MapBuilder
 * turns a variable list into a finished FlatBuffer, while WithFakeAdapter builds on Inside and
 * swaps the fieldbus adapter in its constructor. A test then fills the fake's tables through
 * putCoe and putSoe, usually with bytes made by le, and edits process data with setBits and
 * getBits.
 */
#pragma once
// Test support for whole profiles: memory maps built in the test, a
// profile whose fieldbus adapter is the fake one, and dictionary helpers.

#include <flatbuffers/flatbuffers.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "comm/axisprofile/canopen_profile.h"
#include "comm/axisprofile/sercos_profile.h"
#include "fake_profile.h"
#include "memory_map_generated.h"

namespace axprof_test {

struct MapVariable {
  std::string name;
  uint32_t bitOffset;
  uint32_t bitSize;
};

// A memory map with the variables sorted by name, as the owner publishes it.
class MapBuilder {
 public:
  // The list is taken by value, so sorting leaves the caller's copy in its order.
  explicit MapBuilder(std::vector<MapVariable> variables) {
    std::sort(variables.begin(), variables.end(),
              [](const MapVariable& a, const MapVariable& b) { return a.name < b.name; });
    // FlatBuffers forbids nesting, so each variable is written completely before the map that
    // refers to it is started.
    std::vector<flatbuffers::Offset<comm::datalayer::Variable>> list;
    for (const auto& v : variables) {
      list.push_back(comm::datalayer::CreateVariableDirect(m_builder, v.name.c_str(), v.bitOffset, v.bitSize));
    }
    m_builder.Finish(comm::datalayer::CreateMemoryMapDirect(m_builder, &list, 1));
  }
  // The returned pointer looks into m_builder's buffer and is valid only while this MapBuilder
  // lives.
  const comm::datalayer::MemoryMap* map() const {
    return flatbuffers::GetRoot<comm::datalayer::MemoryMap>(m_builder.GetBufferPointer());
  }

 private:
  flatbuffers::FlatBufferBuilder m_builder;
};

// A profile whose images and parts the test looks at.
template <typename Profile>
class Inside : public Profile {
 public:
  using Profile::Profile;
  const comm::axisprofile::AcknowledgeTelegram& acknowledgeTelegram() const { return this->m_at; }
  const comm::axisprofile::MasterDataTelegram& masterDataTelegram() const { return this->m_mdt; }
  comm::axisprofile::AxisProfileSharingHandler* getSharingHandler() const { return this->m_sharingHandler; }
  comm::axisprofile::ICategoryAdapter* getCategoryAdapter() const { return this->m_categoryAdapter; }
  comm::axisprofile::AxisProfileAsyncHandler* getAsyncHandler() const { return this->m_asyncHandler; }
};

// The fake adapter in place of the one the profile made for itself.
template <typename Profile>
class WithFakeAdapter : public Inside<Profile> {
 public:
  explicit WithFakeAdapter(const std::string& name) : Inside<Profile>(name, comm::axisprofile::NETWORK_ETHERCAT) {
    auto fake = std::make_unique<FakeFieldbusAdapter>();
    // The raw pointer is taken before the move, which leaves the local unique_ptr empty.
    m_fake = fake.get();
    this->m_info.fieldbusAdapter = std::move(fake);
  }
  FakeFieldbusAdapter& fake() { return *m_fake; }
  comm::axisprofile::MasterDataTelegram& mdt() { return this->m_mdt; }
  comm::axisprofile::AcknowledgeTelegram& at() { return this->m_at; }

 private:
  // Not owned: the adapter belongs to m_info.fieldbusAdapter, so replacing that one leaves this
  // pointer dangling.
  FakeFieldbusAdapter* m_fake;
};
using TestCanopenProfile = WithFakeAdapter<comm::axisprofile::canopen::CanopenProfile>;
using TestSercosProfile = WithFakeAdapter<comm::axisprofile::sercos::SercosProfile>;

template <typename T>
std::vector<uint8_t> le(T value) {
  // T fixes the length, so pass the object's exact width: on a little-endian host,
  // le<uint16_t>(0x1234) gives {0x34, 0x12}, while a plain int literal gives sizeof(int) bytes.
  std::vector<uint8_t> bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

inline void putCoe(FakeFieldbusAdapter& fake, uint16_t address, uint16_t index, uint8_t sub,
                   std::vector<uint8_t> bytes) {
  fake.coe[address][{index, sub}] = std::move(bytes);
}
inline void putSoe(FakeFieldbusAdapter& fake, uint16_t address, uint16_t idn, std::vector<uint8_t> bytes,
                   uint8_t drive = 0) {
  // The drive sits above the 16-bit idn in the key: drive 1 with idn 0x0064 is stored under
  // 0x10064.
  fake.soe[address][{(static_cast<uint32_t>(drive) << 16) | idn, 0x40}] = std::move(bytes);
}

// Bit helpers over a process-data buffer.
inline void setBits(std::vector<uint8_t>& buffer, uint32_t offset, uint32_t count, uint64_t value) {
  // Bits run from the lowest upwards and may cross bytes. Offset 10, count 3, value 5 sets bits 2
  // and 4 of byte 1 and clears bit 3; neighbouring bits stay. The buffer must already cover offset
  // + count bits.
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t bit = offset + i;
    const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
    if ((value >> i) & 1u) {
      buffer[bit / 8] |= mask;
    } else {
      buffer[bit / 8] &= static_cast<uint8_t>(~mask);
    }
  }
}
inline uint64_t getBits(const std::vector<uint8_t>& buffer, uint32_t offset, uint32_t count) {
  uint64_t value = 0;
  // Mirrors setBits; count must not exceed 64, the width of the result.
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t bit = offset + i;
    if ((buffer[bit / 8] >> (bit % 8)) & 1u) value |= uint64_t{1} << i;
  }
  return value;
}

}  // namespace axprof_test
