/*
 * Verifies FlatBuffers answers against hand-written shapes and offers small helpers for building
 * requests. A Shape lists fields by number and can point to the shape of a nested table, so
 * verification recurses from the root down. Field reads do no bounds checks of their own, so a
 * reader has to get its root from verifiedRoot() first and go on from there. Requests take the
 * other direction, through rootWithRequest() and then finishInto().
 */
#pragma once
// The master's request and answer tables, handled by field number: a root
// table carries the request as field 0 and the answer as field 1. Shapes
// describe what is verified before any field is read.

#include <flatbuffers/flatbuffers.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "comm/datalayer/variant.h"

namespace comm::axisprofile::fbs {

// Byte position of a field's entry in the vtable. The first 4 bytes hold the sizes of the vtable
// and of the table, so field 0 is at 4, field 1 at 6 and field 10 at 24.
constexpr flatbuffers::voffset_t vt(int field) { return static_cast<flatbuffers::voffset_t>(4 + 2 * field); }

enum class Kind { U8, U16, U32, U64, BYTES, STRING, TABLE, STRUCT, VECTOR };

struct Shape;
// The shapes below fill this by position, so the order of the members matters. An absent field
// passes verification unless required is set.
struct Field {
  int id;
  Kind kind;
  const Shape* table = nullptr;  // for TABLE
  bool required = false;
  uint16_t bytes = 0;  // STRUCT: its size; VECTOR: the size of one element
  uint16_t align = 0;  // STRUCT: its alignment
};
// Field numbers not listed here are not verified, so add a field to its shape before reading it.
struct [[gnu::visibility("hidden")]] Shape {
  std::vector<Field> fields;
};

// Checks one table and, through its TABLE fields, those below it. It stops at the first failure,
// after which the verifier must not be used further, as EndTable() has not been reached to take
// back the nesting level.
[[gnu::visibility("hidden")]] inline bool verifyTable(flatbuffers::Verifier& v, const flatbuffers::Table* t, const Shape& shape) {
  if (t == nullptr || !t->VerifyTableStart(v)) return false;
  for (const Field& f : shape.fields) {
    const auto off = vt(f.id);
    if (f.required && !t->CheckField(off)) return false;
    bool ok = true;
    switch (f.kind) {
      // VerifyField() accepts an absent field, so scalars need no presence test. The last argument
      // is the alignment.
      case Kind::U8: ok = t->VerifyField<uint8_t>(v, off, 1); break;
      case Kind::U16: ok = t->VerifyField<uint16_t>(v, off, 2); break;
      case Kind::U32: ok = t->VerifyField<uint32_t>(v, off, 4); break;
      case Kind::U64: ok = t->VerifyField<uint64_t>(v, off, 8); break;
      case Kind::BYTES:
        // For an absent field GetPointer() gives null, which VerifyVector() and VerifyString()
        // accept.
        ok = t->VerifyOffset(v, off) && v.VerifyVector(t->GetPointer<const flatbuffers::Vector<uint8_t>*>(off));
        break;
      case Kind::STRING:
        ok = t->VerifyOffset(v, off) && v.VerifyString(t->GetPointer<const flatbuffers::String*>(off));
        break;
      case Kind::TABLE:
        ok = t->VerifyOffset(v, off);
        // The recursion rejects a null table, so an absent optional one must be skipped here. A
        // TABLE entry needs its table pointer set, because it is dereferenced without a check.
        if (ok && t->CheckField(off)) ok = verifyTable(v, t->GetPointer<const flatbuffers::Table*>(off), *f.table);
        break;
      case Kind::STRUCT: {
        // Structs are stored inline in the table, so their range is checked from the table start.
        // An offset of 0 means absent.
        const auto at = t->GetOptionalFieldOffset(off);
        ok = at == 0 || v.VerifyFieldStruct(reinterpret_cast<const uint8_t*>(t), at, f.bytes, f.align);
        break;
      }
      case Kind::VECTOR:
        ok = t->VerifyOffset(v, off);
        // Unlike VerifyVector(), this call does not accept null, hence the presence test. Element
        // size times count must fit into the buffer; the elements themselves are not looked at.
        if (ok && t->CheckField(off)) ok = v.VerifyVectorOrString(t->GetPointer<const uint8_t*>(off), f.bytes);
        break;
    }
    if (!ok) return false;
  }
  // Gives back the nesting level taken by VerifyTableStart(), so that sibling tables do not add up
  // towards the depth limit.
  v.EndTable();
  return true;
}

// The root table of a FlatBuffers value that verifies as `shape`; null otherwise.
inline const flatbuffers::Table* verifiedRoot(const comm::datalayer::Variant* value, const Shape& shape) {
  // The returned root points into the variant's own data, so it must not be used after the variant
  // is changed or destroyed.
  if (value == nullptr || value->getType() != comm::datalayer::VariantType::FLATBUFFERS) return nullptr;
  const auto* data = static_cast<const uint8_t*>(value->getData());
  const size_t size = value->getSize();
  // 12 bytes is the smallest finished buffer with a table: 4 for the root offset, 4 for the
  // table's link to its vtable and 4 for an empty vtable.
  if (data == nullptr || size < 12) return nullptr;
  flatbuffers::Verifier v(data, size, 64, 1000000, true);
  // The root offset has to be checked before GetRoot() follows it.
  if (v.VerifyOffset(0) == 0) return nullptr;
  const auto* root = flatbuffers::GetRoot<flatbuffers::Table>(data);
  return verifyTable(v, root, shape) ? root : nullptr;
}

// Gives null for a null parent as well as for an absent field, so one null check by the caller
// covers both.
inline const flatbuffers::Table* subTable(const flatbuffers::Table* t, int field) {
  return t != nullptr ? t->GetPointer<const flatbuffers::Table*>(vt(field)) : nullptr;
}

// Looks for a non-zero vtable entry, which marks a present field, whether or not a shape lists it.
// With a vtable of 8 bytes it looks at positions 4 and 6, which are fields 0 and 1. The table must
// be non-null and verified.
inline bool hasAnyField(const flatbuffers::Table* t) {
  const uint8_t* vtable = t->GetVTable();
  const auto vsize = flatbuffers::ReadScalar<flatbuffers::voffset_t>(vtable);
  for (flatbuffers::voffset_t o = 4; o < vsize; o += 2) {
    if (flatbuffers::ReadScalar<flatbuffers::voffset_t>(vtable + o) != 0) return true;
  }
  return false;
}

inline void finishInto(flatbuffers::FlatBufferBuilder& b, flatbuffers::Offset<flatbuffers::Table> root,
                       comm::datalayer::Variant& value) {
  // The buffer pointer and size may only be fetched once the buffer is finished.
  b.Finish(root);
  value.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
}

// Root table with field 0 referring to `request`.
inline flatbuffers::Offset<flatbuffers::Table> rootWithRequest(flatbuffers::FlatBufferBuilder& b,
                                                               flatbuffers::uoffset_t request) {
  // The request must be a finished table in the same builder, since its offset is relative to that
  // buffer.
  const auto start = b.StartTable();
  b.AddOffset(vt(0), flatbuffers::Offset<void>(request));
  return flatbuffers::Offset<flatbuffers::Table>(b.EndTable(start));
}

// Shapes of the answers read here.
[[gnu::visibility("hidden")]] inline const Shape ADDRESSED_REQUEST{{{0, Kind::U8}, {1, Kind::U16}}};
// Matches the request that buildAddressed() writes with a state.
[[gnu::visibility("hidden")]] inline const Shape SLAVE_STATE_REQUEST{{{0, Kind::U8}, {1, Kind::U16}, {2, Kind::U16}}};
[[gnu::visibility("hidden")]] inline const Shape TWO_STATES{{{0, Kind::U16}, {1, Kind::U16}}};
[[gnu::visibility("hidden")]] inline const Shape ONE_U32{{{0, Kind::U32}}};
// No fields listed: only the table's start and its vtable are verified, so its content must not be
// read.
[[gnu::visibility("hidden")]] inline const Shape ANY_TABLE{{}};
// The master status arrives in field 0, whereas the slave status below has its answer in field 1.
// The nested shape is referred to by address, so it must live as long as this one.
[[gnu::visibility("hidden")]] inline const Shape MASTER_STATUS{{{0, Kind::TABLE, &ONE_U32}}};
[[gnu::visibility("hidden")]] inline const Shape SLAVE_STATUS{{{0, Kind::TABLE, &ADDRESSED_REQUEST}, {1, Kind::TABLE, &ONE_U32}}};
[[gnu::visibility("hidden")]] inline const Shape MASTER_STATE{{{0, Kind::TABLE, &ANY_TABLE}, {1, Kind::TABLE, &TWO_STATES}}};
[[gnu::visibility("hidden")]] inline const Shape SLAVE_STATE{{{0, Kind::TABLE, &SLAVE_STATE_REQUEST}, {1, Kind::TABLE, &TWO_STATES}}};
// Every field of the master's configuration record is verified; fields 9
// (name) and 10 (mailbox protocols) are read.
[[gnu::visibility("hidden")]] inline const Shape SLAVE_CFG_RESPONSE{{{0, Kind::U16},
                                      {1, Kind::U16},
                                      {2, Kind::U16},
                                      {3, Kind::U16},
                                      {4, Kind::U32},
                                      {5, Kind::U32},
                                      {6, Kind::U16},
                                      {7, Kind::U16},
                                      {8, Kind::STRUCT, nullptr, false, 16, 4},
                                      {9, Kind::STRING},
                                      {10, Kind::U32},
                                      {11, Kind::STRUCT, nullptr, false, 8, 4},
                                      {12, Kind::STRUCT, nullptr, false, 8, 4},
                                      {13, Kind::VECTOR, nullptr, false, 8},
                                      {14, Kind::VECTOR, nullptr, false, 8},
                                      {15, Kind::U16},
                                      {16, Kind::U16},
                                      {17, Kind::U8},
                                      {18, Kind::VECTOR, nullptr, false, 1},
                                      {19, Kind::VECTOR, nullptr, false, 2},
                                      {20, Kind::VECTOR, nullptr, false, 2},
                                      {21, Kind::VECTOR, nullptr, false, 4},
                                      {22, Kind::U8},
                                      {23, Kind::U8},
                                      {24, Kind::U8},
                                      {25, Kind::U8},
                                      {26, Kind::U8},
                                      {27, Kind::U8},
                                      {28, Kind::U8},
                                      {29, Kind::U8},
                                      {30, Kind::U32},
                                      {31, Kind::U32},
                                      {32, Kind::U32},
                                      {33, Kind::VECTOR, nullptr, false, 2},
                                      {34, Kind::VECTOR, nullptr, false, 2}}};
// The answer is required, which lets extractSlaveCfgInfo() use it without a null check.
[[gnu::visibility("hidden")]] inline const Shape SLAVE_CFG_INFO{
    {{0, Kind::TABLE, &ADDRESSED_REQUEST}, {1, Kind::TABLE, &SLAVE_CFG_RESPONSE, true}}};
[[gnu::visibility("hidden")]] inline const Shape DC_RESPONSE{{{0, Kind::U8}, {1, Kind::U8}, {2, Kind::U32}, {3, Kind::U32}, {4, Kind::U32}}};
// Here too the answer is required, and extractSlaveDcCfgInfo() relies on that.
[[gnu::visibility("hidden")]] inline const Shape DC_CFG_INFO{{{0, Kind::TABLE, &ADDRESSED_REQUEST}, {1, Kind::TABLE, &DC_RESPONSE, true}}};
[[gnu::visibility("hidden")]] inline const Shape NUM_SLAVES{{{0, Kind::TABLE, &ONE_U32, true}}};
[[gnu::visibility("hidden")]] inline const Shape SDO_REQUEST{{{0, Kind::U8},
                                {1, Kind::U16},
                                {2, Kind::U16},
                                {3, Kind::U8},
                                {4, Kind::U32},
                                {5, Kind::BYTES},
                                {6, Kind::U32}}};
[[gnu::visibility("hidden")]] inline const Shape SDO_RESPONSE{{{0, Kind::BYTES}}};
// Both parts are optional, so a buffer can verify without a response; subTable() then returns null
// and the reader has to test for it.
[[gnu::visibility("hidden")]] inline const Shape SDO{{{0, Kind::TABLE, &SDO_REQUEST}, {1, Kind::TABLE, &SDO_RESPONSE}}};
[[gnu::visibility("hidden")]] inline const Shape PARAMETER_REQUEST{{{0, Kind::U8},
                                      {1, Kind::U16},
                                      {2, Kind::U8},
                                      {3, Kind::U8},
                                      {4, Kind::U16},
                                      {5, Kind::BYTES},
                                      {6, Kind::U32}}};
// Field 1 is a byte vector that may be absent, even in a verified response.
[[gnu::visibility("hidden")]] inline const Shape PARAMETER_RESPONSE{{{0, Kind::U8}, {1, Kind::BYTES}}};
[[gnu::visibility("hidden")]] inline const Shape PARAMETER{{{0, Kind::TABLE, &PARAMETER_REQUEST}, {1, Kind::TABLE, &PARAMETER_RESPONSE}}};

}  // namespace comm::axisprofile::fbs
