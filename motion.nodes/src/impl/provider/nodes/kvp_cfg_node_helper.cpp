/*
 * Converts a map of configuration values to a FlatBuffers vector of key-value items and back. When
 * writing, createFbsFromKVPMap walks the map and createSingleUnion turns each value into a small
 * table with one field plus a type tag, which are then wrapped in an item with the key. When
 * reading, readFbsToKVPMap walks the items and createSingleVariant uses the tag to decide how that
 * one field is read. Both directions stop at the first item that fails and return its code. The
 * field slot, the defaults and the tags have to stay the same on both sides.
 */
#include "motion/core/provider_new/nodes/kvp_cfg_node_helper.h"

#include "motion/core/debug_trace.h"

namespace motion::core::kv_pair {

namespace dl = comm::datalayer;
namespace fb = fbtypes;

// Traces of this file carry the source file as the system names it.
#define TRACE_AT_SRC(type, ...)                                                  \
  do {                                                                           \
    if (::motion::core::traceEnabled(type)) {                                    \
      ::motion::core::DebugTrace::doTrace((type), "impl/provider/nodes/kvp_cfg_node_helper", __func__, __LINE__, __VA_ARGS__); \
    }                                                                            \
  } while (0)
// The arguments after the type are evaluated only when that trace type is enabled, so they must
// not have side effects the code depends on.
#define TRACE_MSG_AT_SRC(...) TRACE_AT_SRC(::motion::core::TraceType::TRACE_MESSAGE, __VA_ARGS__)
#define TRACE_WARN_AT_SRC(...) TRACE_AT_SRC(::motion::core::TraceType::TRACE_WARNING, __VA_ARGS__)
#define TRACE_ERR_AT_SRC(...) TRACE_AT_SRC(::motion::core::TraceType::TRACE_ERROR, __VA_ARGS__)

namespace {
// A FlatBuffers vtable starts with two 16-bit entries, its own size and the table size, so the
// slot of the first field lies at byte 4.
constexpr flatbuffers::voffset_t FIELD_0 = 4;

// AddElement normally leaves out a value equal to the default T{}. An int64 of 0 therefore gives a
// table without the field, and createSingleVariant gets 0 back because it passes the same default
// to GetField. Changing the default on one side alone would change stored zeros.
template <typename T>
flatbuffers::Offset<void> scalarTable(flatbuffers::FlatBufferBuilder& builder, T value) {
  const auto start = builder.StartTable();
  builder.AddElement<T>(FIELD_0, value, T{});
  return flatbuffers::Offset<void>(builder.EndTable(start));
}

// The field has to be finished before this call, since FlatBuffers does not allow a string or
// vector to be built while a table is open. The callers meet this by creating it in the argument.
flatbuffers::Offset<void> offsetTable(flatbuffers::FlatBufferBuilder& builder, flatbuffers::Offset<void> field) {
  const auto start = builder.StartTable();
  builder.AddOffset(FIELD_0, field);
  return flatbuffers::Offset<void>(builder.EndTable(start));
}

// The cast checks nothing; createSingleVariant looks at the type tag first and tests the result
// for null afterwards.
const flatbuffers::Table* memberTable(const fb::KVPCfgSingleItem* item) {
  return reinterpret_cast<const flatbuffers::Table*>(item->value());
}
}  // namespace

// type and offset are written only on success. For an unsupported index they keep the caller's
// values and nothing is added to the builder.
dl::DlResult createSingleUnion(flatbuffers::FlatBufferBuilder& builder, const KvpValueVariant& value,
                               fb::KVPCfgSingleItemValue& type, flatbuffers::Offset<void>& offset) {
  // A value that holds no alternative reports the index variant_npos.
  ValueTypeEnum index = TYPE_INT64;
  KeyValuePairMap::getType(value, index);
  switch (index) {
    case TYPE_INT64:
      offset = scalarTable<std::int64_t>(builder, std::get<std::int64_t>(value));
      type = fb::KVPCfgSingleItemValue_KVPCfgValueInt64;
      return dl::DL_OK;
    case TYPE_DOUBLE:
      offset = scalarTable<double>(builder, std::get<double>(value));
      type = fb::KVPCfgSingleItemValue_KVPCfgValueDouble;
      return dl::DL_OK;
    case TYPE_BOOL:
      offset = scalarTable<std::uint8_t>(builder, std::get<bool>(value) ? 1 : 0);
      type = fb::KVPCfgSingleItemValue_KVPCfgValueBool;
      return dl::DL_OK;
    case TYPE_STRING: {
      const auto& text = std::get<std::string>(value);
      // The length is passed explicitly, so a string with embedded zero characters is stored
      // whole.
      offset = offsetTable(builder, builder.CreateString(text.data(), text.size()).Union());
      type = fb::KVPCfgSingleItemValue_KVPCfgValueString;
      return dl::DL_OK;
    }
    case TYPE_INT64_LIST:
      offset = offsetTable(builder, builder.CreateVector(std::get<std::vector<std::int64_t>>(value)).Union());
      type = fb::KVPCfgSingleItemValue_KVPCfgValueInt64Array;
      return dl::DL_OK;
    case TYPE_DOUBLE_LIST:
      offset = offsetTable(builder, builder.CreateVector(std::get<std::vector<double>>(value)).Union());
      type = fb::KVPCfgSingleItemValue_KVPCfgValueDoubleArray;
      return dl::DL_OK;
    case TYPE_BOOL_LIST: {
      // std::vector<bool> packs its flags and has no array of bytes to hand over, so they are
      // copied out first: {true, false, true} becomes 1, 0, 1.
      std::vector<std::uint8_t> bytes;
      for (const bool flag : std::get<std::vector<bool>>(value)) {
        bytes.push_back(flag ? 1 : 0);
      }
      offset = offsetTable(builder, builder.CreateVector(bytes).Union());
      type = fb::KVPCfgSingleItemValue_KVPCfgValueBoolArray;
      return dl::DL_OK;
    }
    case TYPE_STRING_LIST: {
      // All strings are finished before the vector is started, because the vector stores just
      // their offsets and cannot be open while they are built.
      std::vector<flatbuffers::Offset<flatbuffers::String>> texts;
      for (const auto& text : std::get<std::vector<std::string>>(value)) {
        texts.push_back(builder.CreateString(text.data(), text.size()));
      }
      offset = offsetTable(builder, builder.CreateVector(texts).Union());
      type = fb::KVPCfgSingleItemValue_KVPCfgValueStringArray;
      return dl::DL_OK;
    }
    default:
      TRACE_ERR_AT_SRC("Key-value-pair-FBS: Type %u unsupported", static_cast<unsigned>(index));
      return dl::DL_UNSUPPORTED;
  }
}

dl::DlResult KVPCfgNodeHelper::createFbsFromKVPMap(flatbuffers::FlatBufferBuilder& builder, const KvpValueMap& map,
                                                   flatbuffers::Offset<KvpItemVector>& out) {
  // An empty map gives a null offset instead of an empty vector. readFbsToKVPMap accepts the
  // matching null pointer as "no items".
  if (map.empty()) {
    out = 0;
    return dl::DL_OK;
  }
  std::vector<flatbuffers::Offset<fb::KVPCfgSingleItem>> items;
  for (const auto& [key, value] : map) {
    const auto keyOffset = builder.CreateString(key.data(), key.size());
    fb::KVPCfgSingleItemValue type = fb::KVPCfgSingleItemValue_NONE;
    flatbuffers::Offset<void> member = 0;
    const dl::DlResult r = createSingleUnion(builder, value, type, member);
    // Negative codes are failures. out is then left untouched, while the strings and tables built
    // so far remain in the builder.
    if (static_cast<int32_t>(r) < 0) {
      return r;
    }
    items.push_back(fb::CreateKVPCfgSingleItem(builder, keyOffset, type, member));
  }
  out = builder.CreateVector(items);
  return dl::DL_OK;
}

dl::DlResult createSingleVariant(const fb::KVPCfgSingleItem* item, KvpValueVariant& value) {
  const auto type = static_cast<unsigned>(item->value_type());
  // Tags 1 to 4 are single values and 6 to 9 are lists; the rest is rejected before the member is
  // touched. This check is also what lets the default branch below treat its case as the string
  // list, as 9 is the only tag that gets there.
  if (type == 0 || type == 5 || type > 9) {
    TRACE_ERR_AT_SRC("Key-value-pair-FBS: Type %u unsupported", type);
    return dl::DL_UNSUPPORTED;
  }
  const flatbuffers::Table* table = memberTable(item);
  if (table == nullptr) {
    return dl::DL_INVALID_HANDLE;
  }
  switch (type) {
    case 1:
      value = table->GetField<std::int64_t>(FIELD_0, 0);
      return dl::DL_OK;
    case 2:
      value = table->GetField<double>(FIELD_0, 0.0);
      return dl::DL_OK;
    case 3:
      value = table->GetField<std::uint8_t>(FIELD_0, 0) != 0;
      return dl::DL_OK;
    case 4: {
      const auto* text = table->GetPointer<const flatbuffers::String*>(FIELD_0);
      // Unlike a list, a string without its field is an error.
      if (text == nullptr) {
        return dl::DL_INVALID_HANDLE;
      }
      value = std::string(text->data(), text->size());
      return dl::DL_OK;
    }
    case 6: {
      // A list without its field is an empty list.
      const auto* list = table->GetPointer<const flatbuffers::Vector<std::int64_t>*>(FIELD_0);
      value = list != nullptr ? std::vector<std::int64_t>(list->begin(), list->end()) : std::vector<std::int64_t>{};
      return dl::DL_OK;
    }
    case 7: {
      const auto* list = table->GetPointer<const flatbuffers::Vector<double>*>(FIELD_0);
      value = list != nullptr ? std::vector<double>(list->begin(), list->end()) : std::vector<double>{};
      return dl::DL_OK;
    }
    case 8: {
      const auto* list = table->GetPointer<const flatbuffers::Vector<std::uint8_t>*>(FIELD_0);
      std::vector<bool> flags;
      if (list != nullptr) {
        for (const auto byte : *list) flags.push_back(byte != 0);
      }
      value = std::move(flags);
      return dl::DL_OK;
    }
    default: {
      const auto* list =
          table->GetPointer<const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>*>(FIELD_0);
      std::vector<std::string> texts;
      if (list != nullptr) {
        for (const auto* text : *list) texts.emplace_back(text->data(), text->size());
      }
      value = std::move(texts);
      return dl::DL_OK;
    }
  }
}

// Clearing comes before the null check, so null items with clear set leave an empty map. Without
// clear the items are merged into what the map already holds. After a failure the items read
// before it stay in the map.
dl::DlResult KVPCfgNodeHelper::readFbsToKVPMap(const KvpItemVector* items, KvpValueMap& map, bool clear) {
  if (clear) {
    map.clear();
  }
  if (items == nullptr) {
    return dl::DL_OK;
  }
  for (const auto* item : *items) {
    if (item == nullptr || item->key() == nullptr) {
      TRACE_ERR_AT_SRC("%s", "Key-value-pair-FBS: key missing in flatbuffer");
      return dl::DL_INVALID_VALUE;
    }
    KvpValueVariant value = std::int64_t{0};
    const dl::DlResult r = createSingleVariant(item, value);
    if (static_cast<int32_t>(r) < 0) {
      return r;
    }
    // A key that is already present is overwritten, so among duplicate keys the last item wins.
    map[std::string(item->key()->data(), item->key()->size())] = std::move(value);
  }
  return dl::DL_OK;
}

}  // namespace motion::core::kv_pair
