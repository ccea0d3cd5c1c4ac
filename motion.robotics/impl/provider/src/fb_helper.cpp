/*
 * Converts points and move-to-point data between FlatBuffers values and the library's own
 * structures. Reading first verifies the buffer, then a short-lived converter walks the tables,
 * collects diagnoses and keeps the last failure code; writing builds the parts bottom-up and moves
 * the finished buffer into the output value. Units connect the two sides: a missing unit text is
 * filled from the unit configuration on reading, and values are converted to configured units on
 * writing. A second group of functions maps point and manager results to data-layer codes.
 */
#include "motion/robotics/provider/fb_helper.h"

#include <optional>

#include "cmdKinMoveToPointData_generated.h"
#include "fb_meaning.h"
#include "motion/core/diag_collector.h"
#include "motion/core/unit_helper.h"
#include "motion/robotics/frame.h"
#include "pointCollection_generated.h"

namespace motion::robotics::provider {

namespace core = motion::core;
namespace pc = motion::robotics::point_collection;
namespace fbt = motion::robotics::fbtypes;
namespace dl = comm::datalayer;
using comm::datalayer::DlResult;

namespace {
// Main code for the diagnoses that point conversion adds; the next one belongs to command data.
constexpr std::uint32_t MAIN_POINT_CONVERSION = 0x090E0005u;
constexpr std::uint32_t MAIN_INVALID_CMD_DATA = 0x090F2011u;
constexpr std::uint32_t DETAIL_INTERNAL = 0x0C560270u;
constexpr std::uint32_t DETAIL_UNIT = 0x0C560236u;
constexpr std::uint32_t DETAIL_REFERENCE_SYSTEM = 0x0C550410u;
constexpr std::uint32_t DETAIL_LIMITS = 0x0C570101u;
// Just a starting size: the builder grows when a collection needs more.
constexpr std::size_t INITIAL_BUILDER_BYTES = 1024;

// The dynamic_cast gives null both when the frame has no helper and when it is of another type, so
// callers test the result, and the function pointers they use as well.
const core::UnitHelperT* unitHelper() {
  return dynamic_cast<const core::UnitHelperT*>(Frame::getInstance().getUnitHelper());
}

// The value's bytes when it is a FlatBuffers value that verifies as `verify`
// says; no diagnosis either way.
template <typename Verify>
const std::uint8_t* verifiedBytes(const dl::Variant& in, Verify verify) {
  // The type is tested before the data is touched. The returned pointer refers to the value's own
  // bytes and is good only while that value lives unchanged.
  if (in.getType() != dl::VariantType::FLATBUFFERS) return nullptr;
  const auto* bytes = static_cast<const std::uint8_t*>(in.getData());
  if (bytes == nullptr || in.getSize() == 0) return nullptr;
  // Generated accessors follow offsets without bounds checks, so verification has to come before
  // the first access to the root table.
  flatbuffers::Verifier verifier(bytes, in.getSize());
  return verify(verifier) ? bytes : nullptr;
}
}  // namespace

// The state of one conversion of points: the last failure's code, and the
// caller's collector for the diagnoses.
class FbHelper::PointCollectionConverter {
 public:
  // Both arguments are kept as references. The converter is meant to live on the stack of one
  // conversion call and must not outlast them.
  PointCollectionConverter(const pc::IUnitCfgHelper& units, const DiagCollectorPtr& diag)
      : m_units(units), m_diag(diag) {}

  // DL_OK until something fails. After a list was read with points left out it is
  // DL_OK_WITH_ERRORS, not the code of the single failure.
  DlResult getDiagnosis() const { return m_result; }

  // Bad points are skipped, not fatal. With three points of which the second has an unknown unit,
  // the output holds the first and third, and the collector holds the reason for the second.
  [[gnu::visibility("hidden")]] void readPointList(const fbt::PointCollection& table, PointList& out) {
    bool leftOut = false;
    if (table.points() != nullptr) {
      for (const fbt::Point* p : *table.points()) {
        std::pair<std::string, pc::PointData> point;
        if (readPoint(*p, point)) {
          out.push_back(std::move(point));
        } else {
          leftOut = true;
        }
      }
    }
    // Set after the loop so that it replaces whatever code fail stored for a single point.
    if (leftOut) m_result = dl::DL_OK_WITH_ERRORS;
  }

  // Reads every part of the point, so that each bad one is reported.
  [[gnu::visibility("hidden")]] bool readPoint(const fbt::Point& p, std::pair<std::string, pc::PointData>& out) {
    const std::string name = p.name()->str();
    // Set before any part is read, so that the diagnoses added below come after the base path of
    // this point.
    if (m_diag) m_diag->setUriBasePath(name);
    pc::PointData data;
    // A point without a position is accepted and keeps an empty map. A bad position only clears
    // ok, and reading goes on.
    bool ok = p.position() == nullptr || readPosition(*p.position(), data.position);
    // As an unsigned number a negative value becomes very large, so the single comparison with MCS
    // rejects both ends of the range.
    const auto ref = static_cast<unsigned>(p.referenceSystem());
    if (ref <= static_cast<unsigned>(pc::ReferenceSystem::MCS)) {
      data.referenceSystem = static_cast<pc::ReferenceSystem>(ref);
    } else {
      fail(dl::DL_INVALID_VALUE, DETAIL_REFERENCE_SYSTEM, "unknown ReferenceSystem enum value: " + std::to_string(ref));
      ok = false;
    }
    if (p.userText1() != nullptr) data.userText1 = p.userText1()->str();
    if (p.userText2() != nullptr) data.userText2 = p.userText2()->str();
    // The output is written only when every part was good; on failure the caller's pair is
    // unchanged.
    if (ok) out = {name, std::move(data)};
    return ok;
  }

  // Unlike reading, writing stops at the first bad point, and the caller then drops the
  // half-filled builder.
  [[gnu::visibility("hidden")]] bool writePointList(flatbuffers::FlatBufferBuilder& builder, const PointList& points,
                                                    flatbuffers::Offset<fbt::PointCollection>& out) {
    std::vector<flatbuffers::Offset<fbt::Point>> offsets;
    offsets.reserve(points.size());
    for (const auto& point : points) {
      flatbuffers::Offset<fbt::Point> p;
      if (!writePoint(builder, point, p)) return false;
      offsets.push_back(p);
    }
    // The point offsets must all exist by now: FlatBuffers does not allow a nested object to be
    // built while its parent table is open.
    out = fbt::CreatePointCollectionDirect(builder, &offsets);
    return true;
  }

  // Builds entries, then the position, then the point, for the same nesting reason. A point with
  // an empty map gets a position with an empty entry list.
  [[gnu::visibility("hidden")]] bool writePoint(flatbuffers::FlatBufferBuilder& builder,
                                                const std::pair<std::string, pc::PointData>& point,
                                                flatbuffers::Offset<fbt::Point>& out) {
    const pc::PointData& data = point.second;
    std::vector<flatbuffers::Offset<fbt::PositionEntry>> entries;
    entries.reserve(data.position.size());
    for (const auto& [meaning, value] : data.position) {
      flatbuffers::Offset<fbt::PositionEntry> e;
      if (!writeEntry(builder, meaning, value, e)) return false;
      entries.push_back(e);
    }
    const auto ref = static_cast<std::uint32_t>(data.referenceSystem);
    // The same range test as on reading, so that a value outside the enum is reported and not
    // written into the buffer.
    if (ref > static_cast<std::uint32_t>(pc::ReferenceSystem::MCS)) {
      fail(dl::DL_INVALID_VALUE, DETAIL_REFERENCE_SYSTEM, "unknown ReferenceSystem enum value: " + std::to_string(ref));
      return false;
    }
    const auto position = fbt::CreatePositionDirect(builder, &entries);
    // The user texts are written even when empty, so an unset text reads back as an empty string.
    out = fbt::CreatePointDirect(builder, point.first.c_str(), position, static_cast<fbt::ReferenceSystem>(ref),
                                 data.userText1.c_str(), data.userText2.c_str());
    return true;
  }

 private:
  // A failing entry fails the position; the rest is still read. The first
  // entry of a meaning is kept.
  bool readPosition(const fbt::Position& position, std::map<core::cmd::Meaning, pc::LengthOrAngle>& out) {
    bool ok = true;
    // A position without an entry list counts as empty, not as an error.
    if (position.entries() == nullptr) return true;
    for (const fbt::PositionEntry* e : *position.entries()) {
      core::cmd::Meaning meaning = core::cmd::Meaning::UNDEF;
      std::optional<pc::LengthOrAngle> value;
      if (!readEntry(*e, meaning, value)) {
        ok = false;
        continue;
      }
      // emplace does nothing when the key exists. Two entries of one meaning with values 10 and 20
      // leave 10, and no diagnosis is added.
      out.emplace(meaning, *value);
    }
    return ok;
  }

  // Resolves the meaning first, because the default unit is looked up by meaning. The value is set
  // only on the path that returns true.
  [[gnu::visibility("hidden")]] bool readEntry(const fbt::PositionEntry& e, core::cmd::Meaning& meaning,
                                               std::optional<pc::LengthOrAngle>& value) {
    const core::UnitHelperT* h = unitHelper();
    if (h == nullptr || h->stringToEnum == nullptr) return fail(dl::DL_INVALID_HANDLE, DETAIL_INTERNAL, "internal error");
    // False means that no parameter helper was available. The meaning is set to UNDEF, so the next
    // test ends the entry.
    if (!fb_meaning::toCmdMeaning(static_cast<std::int8_t>(e.meaning()), meaning)) {
      fail(dl::DL_INVALID_HANDLE, DETAIL_INTERNAL, "internal error");
      meaning = core::cmd::Meaning::UNDEF;
    }
    // Also catches schema values that the parameter helper does not know. Such an entry could not
    // be given a unit or a map key.
    if (meaning == core::cmd::Meaning::UNDEF) {
      return fail(dl::DL_INVALID_VALUE, DETAIL_INTERNAL, "encountered Meaning undefined");
    }
    // A missing unit and an empty text are treated alike: both take the unit configured for this
    // meaning.
    const char* text = e.unit() != nullptr ? e.unit()->c_str() : "";
    core::Unit unit = core::UNIT_NONE;
    if (text[0] == '\0') {
      if (!m_units.getUnit(meaning, unit)) return fail(dl::DL_SUBMODULE_FAILURE, DETAIL_INTERNAL, "internal error");
    } else if (!h->stringToEnum(text, unit)) {
      return fail(dl::DL_INVALID_VALUE, DETAIL_UNIT, std::string("unknown unit: ") + text);
    }
    // The unit may be known and still not fit a length or an angle; create then gives an empty
    // optional and the entry fails.
    value = pc::LengthOrAngle::create(e.value(), unit);
    if (!value) return fail(dl::DL_INVALID_VALUE, DETAIL_UNIT, std::string("unsupported unit: ") + text);
    return true;
  }

  // Tries up to three units for the value: the one configured for the meaning, the general one for
  // its kind, then a fixed one. The number and the abbreviation written always belong to the same
  // unit.
  [[gnu::visibility("hidden")]] bool writeEntry(flatbuffers::FlatBufferBuilder& builder, core::cmd::Meaning meaning,
                                                const pc::LengthOrAngle& value,
                                                flatbuffers::Offset<fbt::PositionEntry>& out) {
    const core::UnitHelperT* h = unitHelper();
    if (h == nullptr) return fail(dl::DL_INVALID_HANDLE, DETAIL_INTERNAL, "internal error");
    std::optional<std::int8_t> schemaMeaning;
    // Two failures are kept apart: false means that no helper was there, while an empty optional
    // means that the meaning has no schema value.
    if (!fb_meaning::toSchemaMeaning(meaning, schemaMeaning)) {
      return fail(dl::DL_INVALID_HANDLE, DETAIL_INTERNAL, "internal error");
    }
    // Only read and checked points reach here, so this is a fault of ours.
    if (!schemaMeaning) return fail(dl::DL_SUBMODULE_FAILURE, DETAIL_INTERNAL, "internal error");
    core::Unit unit = core::UNIT_NONE;
    double converted = 0.0;
    // The short-circuit matters: toUnit runs only after getUnit has filled the unit. The block is
    // also entered when the unit is known but the value cannot be expressed in it.
    if (!m_units.getUnit(meaning, unit) || !value.toUnit(unit, converted)) {
      // The kind comes from the value, not from the meaning. An angle under a meaning configured
      // in a length unit is therefore tried in the orientation unit, then in degrees.
      const bool angle = value.getType() == core::UNIT_OBJ_ROTATIONAL;
      const bool given = angle ? m_units.getOriUnit(unit) : m_units.getPosUnit(unit);
      if (!given || !value.toUnit(unit, converted)) {
        // The last resort does not depend on the configuration. If even this unit is refused, the
        // entry fails.
        unit = angle ? core::UNIT_DEG : core::UNIT_M;
        if (!value.toUnit(unit, converted)) return fail(dl::DL_SUBMODULE_FAILURE, DETAIL_INTERNAL, "internal error");
      }
    }
    // A null abbreviation leaves the unit field out of the entry.
    const char* abbreviation = h->unitToString != nullptr ? h->unitToString(unit) : nullptr;
    out = fbt::CreatePositionEntryDirect(builder, static_cast<core::fbtypes::Meaning>(*schemaMeaning), converted,
                                         abbreviation);
    return true;
  }

  // Stores the code (a later failure overwrites it) and reports the text.
  bool fail(DlResult code, std::uint32_t detail, const std::string& text) {
    m_result = code;
    // The text goes through "%s" because it can contain a unit text from the client, and a percent
    // sign in it must not act as a format.
    if (m_diag) m_diag->addDiagnosis(MAIN_POINT_CONVERSION, detail, "", "%s", text.c_str());
    // Always false, so that a caller can report and leave in one statement.
    return false;
  }

  const pc::IUnitCfgHelper& m_units;
  // A reference to the caller's pointer, which may hold null; each use tests it first.
  const DiagCollectorPtr& m_diag;
  DlResult m_result = dl::DL_OK;
};

// The counterpart for command data. It needs no unit configuration, since the limits are taken
// over as plain numbers.
class FbHelper::GeneralConverter {
 public:
  explicit GeneralConverter(const DiagCollectorPtr& diag) : m_diag(diag) {}

  DlResult getDiagnosis() const { return m_result; }

  // Fills a local copy and moves it out at the end, so the caller's data stays as it was on
  // failure. A missing point name is no error here and stays at its default.
  bool read(const fbt::CmdKinMoveToPointData& t, cmd::CmdKinMoveToPointData& out) {
    cmd::CmdKinMoveToPointData data;
    if (t.pointName() != nullptr) data.pointName = t.pointName()->str();
    const core::fbtypes::DynamicLimits* l = t.limits();
    // The limits are the one required part. Without them there would be nothing to pass to the
    // motion command.
    if (l == nullptr) {
      m_result = dl::DL_INVALID_VALUE;
      if (m_diag) m_diag->addDiagnosis(MAIN_INVALID_CMD_DATA, DETAIL_LIMITS, "", "Access of dynamic limits failed");
      return false;
    }
    // Value-initialised first, so that a limit not copied below does not hold a random value.
    data.limits = core::cmd::DynamicLimitsT{};
    data.limits.vel = l->vel();
    data.limits.acc = l->acc();
    data.limits.dec = l->dec();
    data.limits.jerkAcc = l->jrkAcc();
    data.limits.jerkDec = l->jrkDec();
    data.buffered = t.buffered();
    out = std::move(data);
    return true;
  }

 private:
  const DiagCollectorPtr& m_diag;
  DlResult m_result = dl::DL_OK;
};

namespace {
// Expects a builder on which Finish was already called. The output is replaced only after the
// bytes were accepted.
DlResult finish(flatbuffers::FlatBufferBuilder& builder, dl::Variant& out) {
  dl::Variant value;
  const DlResult r = value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  // Result codes are tested by sign: a code with the top bit set is negative as int32_t and means
  // failure, anything else is a success.
  if (static_cast<int32_t>(r) < 0) return r;
  out = std::move(value);
  return dl::DL_OK;
}
}  // namespace

DlResult FbHelper::toFlatbuffer(const PointList& points, const pc::IUnitCfgHelper& units, dl::Variant& out,
                                const DiagCollectorPtr& diag) const {
  PointCollectionConverter converter(units, diag);
  flatbuffers::FlatBufferBuilder builder(INITIAL_BUILDER_BYTES);
  flatbuffers::Offset<fbt::PointCollection> root;
  // The converter's code is returned as it is; the details are in the caller's collector.
  if (!converter.writePointList(builder, points, root)) return converter.getDiagnosis();
  builder.Finish(root);
  return finish(builder, out);
}

// The root is a single point, not a collection with one entry, so it has to be read back with the
// matching overload.
DlResult FbHelper::toFlatbuffer(const std::pair<std::string, pc::PointData>& point, const pc::IUnitCfgHelper& units,
                                dl::Variant& out, const DiagCollectorPtr& diag) const {
  PointCollectionConverter converter(units, diag);
  flatbuffers::FlatBufferBuilder builder(INITIAL_BUILDER_BYTES);
  flatbuffers::Offset<fbt::Point> root;
  if (!converter.writePoint(builder, point, root)) return converter.getDiagnosis();
  builder.Finish(root);
  return finish(builder, out);
}

// Once the buffer verifies, the caller's list is replaced even if some points were bad. The result
// then tells a full read from a partial one.
DlResult FbHelper::fromFlatbuffer(const dl::Variant& in, const pc::IUnitCfgHelper& units, PointList& points,
                                  const DiagCollectorPtr& diag) const {
  const std::uint8_t* bytes = verifiedBytes(in, [](flatbuffers::Verifier& v) { return fbt::VerifyPointCollectionBuffer(v); });
  // A wrong value type, an empty value and a buffer that does not verify all end here, without a
  // diagnosis in the collector.
  if (bytes == nullptr) return dl::DL_TYPE_MISMATCH;
  PointCollectionConverter converter(units, diag);
  PointList read;
  converter.readPointList(*fbt::GetPointCollection(bytes), read);
  points = std::move(read);
  return converter.getDiagnosis();
}

// All or nothing, in contrast to the list overload: one bad entry fails the call and leaves the
// caller's point untouched.
DlResult FbHelper::fromFlatbuffer(const dl::Variant& in, const pc::IUnitCfgHelper& units,
                                  std::pair<std::string, pc::PointData>& point, const DiagCollectorPtr& diag) const {
  const std::uint8_t* bytes = verifiedBytes(in, [](flatbuffers::Verifier& v) { return fbt::VerifyPointBuffer(v); });
  if (bytes == nullptr) return dl::DL_TYPE_MISMATCH;
  PointCollectionConverter converter(units, diag);
  std::pair<std::string, pc::PointData> read;
  if (!converter.readPoint(*fbt::GetPoint(bytes), read)) return converter.getDiagnosis();
  point = std::move(read);
  return dl::DL_OK;
}

// Unlike the point overloads this one takes no unit helper, and it also leaves its output
// unchanged on failure.
DlResult FbHelper::fromFlatbuffer(const dl::Variant& in, cmd::CmdKinMoveToPointData& data,
                                  const DiagCollectorPtr& diag) const {
  const std::uint8_t* bytes =
      verifiedBytes(in, [](flatbuffers::Verifier& v) { return fbt::VerifyCmdKinMoveToPointDataBuffer(v); });
  if (bytes == nullptr) return dl::DL_TYPE_MISMATCH;
  GeneralConverter converter(diag);
  if (!converter.read(*fbt::GetCmdKinMoveToPointData(bytes), data)) return converter.getDiagnosis();
  return dl::DL_OK;
}

// The node handlers choose their answer by these codes, so two results mapped to one code can no
// longer be told apart there.
DlResult ResultHelper::toDlResult(pc::PointCollectionResult r) {
  switch (r) {
    case pc::STS_OK: return dl::DL_OK;
    case pc::E_POINT_NOT_FOUND: return dl::DL_INVALID_ADDRESS;
    case pc::E_INVALID_POINT_NAME: return dl::DL_INVALID_VALUE;
    case pc::E_POINT_ALREADY_EXISTS: return dl::DL_ALREADY_EXISTS;
    case pc::E_POINT_LIMIT_REACHED: return dl::DL_TOO_MANY_OPERATIONS;
    // A result not listed above becomes a failure, so a newly added code is not taken for success
    // by accident.
    default: return dl::DL_SUBMODULE_FAILURE;
  }
}

// A missing point configuration and an internal error share one code; an unknown kinematics is
// kept apart as an address error.
DlResult ResultHelper::toDlResult(pc::IPointCollectionManager::Result r) {
  switch (r) {
    case pc::IPointCollectionManager::STS_OK: return dl::DL_OK;
    case pc::IPointCollectionManager::E_POINT_CONFIG_MISSING: return dl::DL_INVALID_HANDLE;
    case pc::IPointCollectionManager::E_KIN_NOT_FOUND: return dl::DL_INVALID_ADDRESS;
    case pc::IPointCollectionManager::E_INTERNAL_ERROR: return dl::DL_INVALID_HANDLE;
    default: return dl::DL_SUBMODULE_FAILURE;
  }
}

}  // namespace motion::robotics::provider
