// Fuzz target of the codec. The first byte chooses what the rest is:
// even: schema bytes, parsed through a decoder and an encoder and, when
// accepted, walked; odd: data bytes against a fixed builder-made schema,
// verified, walked field by field, and re-encoded from what the walk read,
// which must decode again. Every call answers a result; nothing may crash.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "comm/datalayer/genericfb/fb_decoder.h"
#include "comm/datalayer/genericfb/fb_encoder.h"
#include "comm/datalayer/genericfb/fb_schema_builder.h"

namespace comm::datalayer::genericfb {
// The decoder's stack open to the check of its balance.
struct FbDecoderTestAccess {
  static size_t stackDepth(const FbDecoder& decoder) { return decoder.m_structStack.size(); }
};
}  // namespace comm::datalayer::genericfb

namespace {
// Inherits the constructors, so it is built exactly like an FbDecoder and only adds the reading of
// the stack depth, which fuzzData compares with 0 after its walk.
class DecoderProbe : public comm::datalayer::genericfb::FbDecoder {
 public:
  using FbDecoder::FbDecoder;
  size_t stackDepth() const { return comm::datalayer::genericfb::FbDecoderTestAccess::stackDepth(*this); }
};
}  // namespace

using namespace comm::datalayer;
using namespace comm::datalayer::genericfb;
namespace r = ::reflection;

namespace {

// Calls abort() rather than using assert, so it also holds in builds with NDEBUG, and the fuzzer
// records the input as a crash.
void check(bool ok) {
  if (!ok) {
    abort();
  }
}

// Tells whether a result belongs to the codec's accepted set, not whether the call succeeded: two
// OK codes and seven errors pass, and any other value makes check() abort. The cast to unsigned
// lets the codes with the top bit set match their labels.
bool known(DlResult result) {
  switch (static_cast<uint32_t>(result)) {
    case 0:                 // DL_OK
    case 1:                 // DL_OK_NO_CONTENT
    case 0x80010002u:       // DL_UNSUPPORTED
    case 0x80010003u:       // DL_OUT_OF_MEMORY
    case 0x80010005u:       // DL_LIMIT_MAX
    case 0x80010006u:       // DL_TYPE_MISMATCH
    case 0x8001000Bu:       // DL_INVALID_OPERATION_MODE
    case 0x8001000Du:       // DL_INVALID_VALUE
    case 0x80010015u:       // DL_NOT_INITIALIZED
      return true;
    default:
      return false;
  }
}

// The schema the data bytes are read against: tables, vectors of tables,
// strings, scalars of every width, an enumeration and a union.
const Variant& fixedSchema() {
  // Built once, on the first call, and shared by all later inputs of the process.
  static const Variant schema = [] {
    FbSchemaBuilder builder;
    void* node = nullptr;
    builder.addStructure("Node", &node);
    // Each entry yields two fields of Node, the plain one and a vector with a "v" before its name:
    // "i8" gives i8 and vi8. Eleven entries thus make 22 fields.
    const std::pair<const char*, r::BaseType> scalars[] = {
        {"b", r::Bool},    {"i8", r::Byte},    {"u8", r::UByte}, {"i16", r::Short}, {"u16", r::UShort},
        {"i32", r::Int},   {"u32", r::UInt},   {"i64", r::Long}, {"u64", r::ULong}, {"f", r::Float},
        {"d", r::Double}};
    for (const auto& [name, type] : scalars) {
      builder.addStructureField(node, name, type, "", false, false);
      builder.addStructureField(node, std::string("v") + name, type, "", true, true);
    }
    builder.addStructureField(node, "s", r::String, "", false, true);
    builder.addStructureField(node, "vs", r::String, "", true, true);
    // Node refers to itself here, so the nesting depth depends on the data alone. Pick, Leaf and
    // Mode are likewise named before they are added, which works because names need to resolve
    // only by finish().
    builder.addStructureField(node, "child", r::None, "Node", false, true);
    builder.addStructureField(node, "kids", r::None, "Node", true, true);
    builder.addStructureField(node, "pick", r::None, "Pick", false, true);
    builder.addStructureField(node, "mode", r::None, "Mode", false, false);
    void* pick = nullptr;
    builder.addUnion("Pick", &pick);
    builder.addUnionField(pick, "Node", r::None, "Node", false);
    builder.addUnionField(pick, "Leaf", r::None, "Leaf", false);
    void* leaf = nullptr;
    builder.addStructure("Leaf", &leaf);
    builder.addStructureField(leaf, "name", r::String, "", false, false);
    void* mode = nullptr;
    builder.addEnum("Mode", &mode, r::UByte);
    builder.addEnumFieldInternal(mode, "A", 0);
    builder.addEnumFieldInternal(mode, "B", 1);
    Variant out;
    // A schema that cannot be built stops the run at once instead of letting every data input be
    // read against nothing.
    check(builder.finish(out) == DL_OK);
    return out;
  }();
  return schema;
}

// Reads every field of the current table; mirrors what it read into the
// encoder when one is given (and still in step).
void walk(FbDecoder& decoder, const reflection::ObjectT* object, FbEncoder* encoder, bool& inStep, int depth) {
  // A check, not a limit: the root is depth 0 and each child, vector element or union member adds
  // one, so a decoder that let nesting reach 200 would abort here instead of exhausting the stack.
  check(depth < 200);
  for (const auto& field : object->fields) {
    const char* name = field->name.c_str();
    const auto base = baseType(*field->type);
    const auto element = elementType(*field->type);
    if (base == r::Obj) {
      reflection::ObjectT* child = nullptr;
      const flatbuffers::Table* table = nullptr;
      const DlResult entered = decoder.decodeFieldStructureStart(name, 0, &child, &table);
      check(known(entered));
      // What was not entered must not be left, so a refused start skips the matching end. The same
      // rule holds for vectors, elements and unions below.
      if (entered != DL_OK) continue;
      reflection::ObjectT* mirror = nullptr;
      // DL_OK can come with a null table; then nothing is mirrored or walked, but the decoder's
      // level is still closed. If the encoder refuses the start, inStep stays as it is and the
      // child is walked without an encoder.
      const bool mirrored = encoder != nullptr && inStep && table != nullptr &&
                            encoder->encodeFieldStructureStart(name, &mirror) == DL_OK;
      if (table != nullptr && child != nullptr) walk(decoder, child, mirrored ? encoder : nullptr, inStep, depth + 1);
      // inStep is passed by reference through the whole recursion, so one failed end stops the
      // mirroring everywhere, while the reading goes on to the last field.
      if (mirrored && encoder->encodeFieldStructureEnd(mirror) != DL_OK) inStep = false;
      check(decoder.decodeFieldStructureEnd(child) == DL_OK);
    } else if (base == r::Vector && element == r::Obj) {
      reflection::ObjectT* child = nullptr;
      const void* vector = nullptr;
      uint32_t count = 0;
      const DlResult entered = decoder.decodeFieldStructureVectorStart(name, &child, &vector, count);
      check(known(entered));
      if (entered != DL_OK) continue;
      reflection::ObjectT* mirror = nullptr;
      const bool mirrored = encoder != nullptr && inStep && vector != nullptr &&
                            encoder->encodeFieldStructureVectorStart(name, &mirror) == DL_OK;
      // The cap bounds the time spent on one vector. Elements beyond the first 10000 are not
      // visited, and the vector is still closed normally.
      for (uint32_t i = 0; i < count && i < 10000; ++i) {
        // Hides the outer element, the vector's base type; inside the loop the name means the
        // element's table type.
        reflection::ObjectT* element = nullptr;
        const flatbuffers::Table* table = nullptr;
        // The empty name together with an index addresses an element of the vector just entered,
        // not a field.
        const DlResult at = decoder.decodeFieldStructureStart("", i, &element, &table);
        check(known(at));
        if (at != DL_OK) continue;
        reflection::ObjectT* mirrorElement = nullptr;
        // inStep is tested again for each element, since the walk of an earlier one may have
        // cleared it.
        const bool elementMirrored =
            mirrored && inStep && encoder->encodeFieldStructureStart("", &mirrorElement) == DL_OK;
        if (table != nullptr && element != nullptr) {
          walk(decoder, element, elementMirrored ? encoder : nullptr, inStep, depth + 1);
        }
        if (elementMirrored && encoder->encodeFieldStructureEnd(mirrorElement) != DL_OK) inStep = false;
        check(decoder.decodeFieldStructureEnd(element) == DL_OK);
      }
      if (mirrored && encoder->encodeFieldStructureVectorEnd(mirror) != DL_OK) inStep = false;
      check(decoder.decodeFieldStructureVectorEnd(child) == DL_OK);
    } else if (base == r::Union) {
      reflection::ObjectT* member = nullptr;
      const flatbuffers::Table* table = nullptr;
      uint8_t type = 0;
      const DlResult entered = decoder.decodeFieldUnionStart(name, 0, &member, type, &table);
      check(known(entered));
      if (entered != DL_OK) continue;
      reflection::ObjectT* mirror = nullptr;
      bool mirrored = false;
      if (encoder != nullptr && inStep) {
        // In FlatBuffers type 0 is NONE, a union without a member. It is written explicitly rather
        // than left out.
        if (type == 0) {
          inStep = encoder->encodeFieldUnionNone(name) == DL_OK;
        } else {
          mirrored = encoder->encodeFieldUnionStart(name, type, &mirror) == DL_OK;
          // Stricter than for tables: a union start the encoder refuses puts the whole mirror out
          // of step.
          inStep = mirrored;
        }
      }
      if (table != nullptr && member != nullptr) walk(decoder, member, mirrored ? encoder : nullptr, inStep, depth + 1);
      if (mirrored && encoder->encodeFieldUnionEnd(mirror) != DL_OK) inStep = false;
      check(decoder.decodeFieldUnionEnd(member) == DL_OK);
    } else {
      Variant value;
      // Takes scalars, strings and vectors of either. FlatBuffers also lists a hidden type field
      // beside each union, such as pick_type for pick; it is read here but not mirrored.
      const DlResult read = decoder.decodeField(name, value);
      check(known(read));
      // Union type fields are written by the union itself.
      if (read == DL_OK && base != r::UType && encoder != nullptr && inStep &&
          encoder->encodeField(name, value) != DL_OK) {
        inStep = false;
      }
      // The same field is now read as a string, a list of strings, a uint32_t and a list of
      // doubles, whatever its real type. A mismatch has to come back as a known code; the values
      // are dropped and the encoder is not touched.
      std::string text;
      check(known(decoder.decodeField(name, text)));
      std::vector<std::string> texts;
      check(known(decoder.decodeField(name, texts)));
      uint32_t number = 0;
      check(known(decoder.decodeField(name, number)));
      std::vector<double> numbers;
      check(known(decoder.decodeField(name, numbers)));
    }
  }
}

void fuzzSchema(const uint8_t* data, size_t size) {
  Variant schema;
  if (schema.setFlatbuffers(data, size) != DL_OK) return;
  static const Variant value = [] {
    flatbuffers::FlatBufferBuilder builder;
    // StartTable directly followed by EndTable gives a table without fields. EndTable returns a
    // bare number, hence the wrapping into an Offset that Finish accepts.
    builder.Finish(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(builder.StartTable())));
    Variant empty;
    empty.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    return empty;
  }();  // an empty table fits every schema whose root has no required field
  DecoderProbe decoder(schema, value);
  const DlResult init = decoder.initDecoder();
  check(known(init));
  if (init == DL_OK) {
    reflection::ObjectT* root = nullptr;
    if (decoder.decodeFieldStructureStart("", 0, &root, nullptr) == DL_OK && root != nullptr) {
      // Without an encoder the walk only reads, so the flag has no effect here.
      bool inStep = false;
      walk(decoder, root, nullptr, inStep, 0);
    }
  }
  // Tried even when the decoder refused the schema, so both sides meet the same bytes on their
  // own.
  FbEncoder encoder(schema);
  const DlResult ready = encoder.initEncoder();
  check(known(ready));
  if (ready != DL_OK) return;
  reflection::ObjectT* root = nullptr;
  if (encoder.encodeFieldStructureStart("", &root) != DL_OK || root == nullptr) return;
  for (const auto& field : root->fields) {
    Variant value;
    // Each field of the root is offered a number, a string, a table start and an empty union
    // regardless of its type. Most schemas will refuse some of these, so only the kind of answer
    // is checked.
    value.setValue(uint32_t{1});
    check(known(encoder.encodeField(field->name.c_str(), value)));
    std::string text = "x";
    check(known(encoder.encodeField(field->name.c_str(), text)));
    reflection::ObjectT* child = nullptr;
    if (encoder.encodeFieldStructureStart(field->name.c_str(), &child) == DL_OK) {
      // Closed at once, so the next field is written to the root again and not into this child.
      check(known(encoder.encodeFieldStructureEnd(child)));
    }
    check(known(encoder.encodeFieldUnionNone(field->name.c_str())));
  }
  check(known(encoder.encodeFieldStructureEnd(root)));
  Variant out;
  check(known(encoder.finishEncode(out)));
}

void fuzzData(const uint8_t* data, size_t size) {
  const Variant& schema = fixedSchema();
  Variant value;
  if (value.setFlatbuffers(data, size) != DL_OK) return;
  DecoderProbe decoder(schema, value);
  const DlResult init = decoder.initDecoder();
  check(known(init));
  if (init != DL_OK) return;
  reflection::ObjectT* root = nullptr;
  // From here on DL_OK is demanded, not just a known code: once initDecoder has accepted the data,
  // entering its root may not fail.
  check(decoder.decodeFieldStructureStart("", 0, &root, nullptr) == DL_OK);
  FbEncoder encoder(schema);
  check(encoder.initEncoder() == DL_OK);
  reflection::ObjectT* mirrorRoot = nullptr;
  check(encoder.encodeFieldStructureStart("", &mirrorRoot) == DL_OK);
  bool inStep = true;
  walk(decoder, root, &encoder, inStep, 0);
  check(decoder.decodeFieldStructureEnd(root) == DL_OK);
  // Zero means that every start the walk made was matched by an end, including those on paths
  // where the mirroring had stopped.
  check(decoder.stackDepth() == 0);
  // Once out of step, the encoder holds only part of what was read, so nothing can be demanded of
  // its result. A root it refuses to close ends the run in the same way.
  if (!inStep || encoder.encodeFieldStructureEnd(mirrorRoot) != DL_OK) return;
  // What was read and written again is a value of the schema.
  Variant again;
  const DlResult finished = encoder.finishEncode(again);
  check(finished == DL_OK);
  // Only the acceptance of the new bytes against the schema is checked; the values are not
  // compared with those read first.
  FbDecoder second(schema, again);
  check(second.initDecoder() == DL_OK);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Has to come before data[0] is read, because the fuzzer may pass an empty input.
  if (size == 0) {
    return 0;
  }
  // Only the lowest bit counts: a first byte of 2 sends the rest to fuzzSchema, 3 sends it to
  // fuzzData. With an input of one byte the rest has size 0, which both hand to setFlatbuffers.
  if ((data[0] & 1) == 0) {
    fuzzSchema(data + 1, size - 1);
  } else {
    fuzzData(data + 1, size - 1);
  }
  return 0;
}
