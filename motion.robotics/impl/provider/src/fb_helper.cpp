#include "motion/robotics/provider/fb_helper.h"

#include <algorithm>
#include <cmath>

#include "motion/core/unit_helper.h"
#include "motion/robotics/frame.h"
#include "cmdKinMoveToPointData_generated.h"
#include "motion/robotics/point_collection/point_collection_manager.h"
#include "pointCollection_generated.h"

namespace motion::robotics::provider {

namespace core = motion::core;
namespace pc = motion::robotics::point_collection;
namespace fbt = motion::robotics::fbtypes;
using comm::datalayer::DlResult;

namespace {
constexpr std::uint32_t DETAIL_INVALID_POINT = 0x0C560410u;
constexpr std::uint32_t DETAIL_INVALID_UNIT = 0x0C570164u;
constexpr std::uint32_t LAST_MEANING = 54;  // JT_HINT16; UNDEF carries no coordinate

const core::UnitHelperT* unitHelper() {
  return dynamic_cast<const core::UnitHelperT*>(Frame::getInstance().getUnitHelper());
}

// Reads one point; false with a diagnosis when it must be left out.
bool readPoint(const fbt::Point& p, const pc::IUnitCfgHelper& units, std::pair<std::string, pc::PointData>& out,
               std::vector<ConversionDiag>& diags) {
  const std::string name = p.name()->str();
  auto refuse = [&](std::uint32_t detail, const std::string& text) {
    diags.push_back({DIAG_FB_CONVERSION, detail, name, text});
    return false;
  };
  const auto ref = static_cast<std::uint32_t>(p.referenceSystem());
  if (ref > static_cast<std::uint32_t>(pc::ReferenceSystem::MCS)) return refuse(DETAIL_INVALID_POINT, "unknown reference system");
  pc::PointData data;
  data.referenceSystem = static_cast<pc::ReferenceSystem>(ref);
  if (p.userText1() != nullptr) data.userText1 = p.userText1()->str();
  if (p.userText2() != nullptr) data.userText2 = p.userText2()->str();
  if (data.userText1.size() > USER_TEXT_MAX_BYTES || data.userText2.size() > USER_TEXT_MAX_BYTES) {
    return refuse(DETAIL_INVALID_POINT, "user text too long");
  }
  const core::UnitHelperT* h = unitHelper();
  if (p.position() != nullptr && p.position()->entries() != nullptr) {
    for (const fbt::PositionEntry* e : *p.position()->entries()) {
      const auto m = static_cast<std::int32_t>(e->meaning());
      if (m < 0 || static_cast<std::uint32_t>(m) > LAST_MEANING) return refuse(DETAIL_INVALID_POINT, "meaning out of range");
      const auto meaning = static_cast<core::cmd::Meaning>(m);
      if (data.position.count(meaning) != 0) return refuse(DETAIL_INVALID_POINT, "meaning repeated");
      if (!std::isfinite(e->value())) return refuse(DETAIL_INVALID_POINT, "value not finite");
      core::Unit unit = core::UNIT_NONE;
      const bool named = e->unit() != nullptr && e->unit()->size() != 0;
      if (named) {
        if (h == nullptr || h->stringToEnum == nullptr || !h->stringToEnum(e->unit()->c_str(), unit)) {
          return refuse(DETAIL_INVALID_UNIT, "unknown unit '" + e->unit()->str() + "'");
        }
      } else if (!units.getUnit(meaning, unit)) {
        return refuse(DETAIL_INVALID_UNIT, "no unit configured for the meaning");
      }
      std::optional<pc::LengthOrAngle> v = pc::LengthOrAngle::create(e->value(), unit);
      if (!v) return refuse(DETAIL_INVALID_UNIT, "unit is no length or angle");
      data.position.emplace(meaning, *v);
    }
  }
  out = {name, std::move(data)};
  return true;
}
}  // namespace

DlResult FbHelper::fromFlatbuffer(const comm::datalayer::Variant& in, const pc::IUnitCfgHelper& units,
                                  PointList& points, std::vector<ConversionDiag>& diags) {
  const auto* bytes = static_cast<const std::uint8_t*>(in.getData());
  if (bytes == nullptr || in.getSize() == 0) {
    diags.push_back({DIAG_FB_CONVERSION, DETAIL_INVALID_POINT, "", "no data"});
    return comm::datalayer::DL_TYPE_MISMATCH;
  }
  flatbuffers::Verifier verifier(bytes, in.getSize());
  if (!fbt::VerifyPointCollectionBuffer(verifier)) {
    diags.push_back({DIAG_FB_CONVERSION, DETAIL_INVALID_POINT, "", "flatbuffer verification failed"});
    return comm::datalayer::DL_TYPE_MISMATCH;
  }
  const fbt::PointCollection* table = fbt::GetPointCollection(bytes);
  PointList result;
  bool skipped = false;
  if (table->points() != nullptr) {
    for (const fbt::Point* p : *table->points()) {
      std::pair<std::string, pc::PointData> point;
      if (readPoint(*p, units, point, diags)) {
        result.push_back(std::move(point));
      } else {
        skipped = true;
      }
    }
  }
  std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  points = std::move(result);
  return skipped ? comm::datalayer::DL_OK_WITH_ERRORS : comm::datalayer::DL_OK;
}

namespace {
flatbuffers::Offset<fbt::Point> buildPoint(flatbuffers::FlatBufferBuilder& builder, const std::string& name,
                                           const pc::PointData& data, const pc::IUnitCfgHelper& units) {
  const core::UnitHelperT* h = unitHelper();
  std::vector<flatbuffers::Offset<fbt::PositionEntry>> entries;
  for (const auto& [meaning, value] : data.position) {
    core::Unit unit = core::UNIT_NONE;
    double v = 0.0;
    const char* abbreviation = nullptr;
    if (!units.getUnit(meaning, unit) || !value.toUnit(unit, v) || h == nullptr || h->unitToString == nullptr ||
        (abbreviation = h->unitToString(unit)) == nullptr) {
      // Stored in the base unit when the kinematics gives none that fits.
      v = value.getValue();
      abbreviation = value.getType() == core::UNIT_OBJ_ROTATIONAL ? "deg" : "m";
    }
    entries.push_back(fbt::CreatePositionEntryDirect(builder, static_cast<motion::core::fbtypes::Meaning>(meaning), v, abbreviation));
  }
  auto position = fbt::CreatePositionDirect(builder, &entries);
  return fbt::CreatePointDirect(builder, name.c_str(), position, static_cast<fbt::ReferenceSystem>(data.referenceSystem),
                                data.userText1.c_str(), data.userText2.c_str());
}
}  // namespace

DlResult FbHelper::toFlatbuffer(const PointList& points, const pc::IUnitCfgHelper& units,
                                comm::datalayer::Variant& out, std::vector<ConversionDiag>&) {
  PointList sorted = points;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  flatbuffers::FlatBufferBuilder builder;
  std::vector<flatbuffers::Offset<fbt::Point>> offsets;
  for (const auto& [name, data] : sorted) offsets.push_back(buildPoint(builder, name, data, units));
  builder.Finish(fbt::CreatePointCollectionDirect(builder, &offsets));
  return out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
}

DlResult FbHelper::toFlatbuffer(const std::pair<std::string, pc::PointData>& point, const pc::IUnitCfgHelper& units,
                                comm::datalayer::Variant& out, std::vector<ConversionDiag>&) {
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(buildPoint(builder, point.first, point.second, units));
  return out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
}

DlResult FbHelper::fromFlatbuffer(const comm::datalayer::Variant& in, const pc::IUnitCfgHelper& units,
                                  std::pair<std::string, pc::PointData>& point, std::vector<ConversionDiag>& diags) {
  const auto* bytes = static_cast<const std::uint8_t*>(in.getData());
  if (in.getType() != comm::datalayer::VariantType::FLATBUFFERS || bytes == nullptr || in.getSize() == 0) {
    diags.push_back({DIAG_FB_CONVERSION, DETAIL_INVALID_POINT, "", "flatbuffer expected"});
    return comm::datalayer::DL_TYPE_MISMATCH;
  }
  flatbuffers::Verifier verifier(bytes, in.getSize());
  if (!fbt::VerifyPointBuffer(verifier)) {
    diags.push_back({DIAG_FB_CONVERSION, DETAIL_INVALID_POINT, "", "flatbuffer verification failed"});
    return comm::datalayer::DL_TYPE_MISMATCH;
  }
  std::pair<std::string, pc::PointData> read;
  if (!readPoint(*fbt::GetPoint(bytes), units, read, diags)) return comm::datalayer::DL_INVALID_VALUE;
  point = std::move(read);
  return comm::datalayer::DL_OK;
}

DlResult FbHelper::fromFlatbuffer(const comm::datalayer::Variant& in, cmd::CmdKinMoveToPointData& data,
                                  std::vector<ConversionDiag>& diags) {
  const auto* bytes = static_cast<const std::uint8_t*>(in.getData());
  if (in.getType() != comm::datalayer::VariantType::FLATBUFFERS || bytes == nullptr || in.getSize() == 0) {
    diags.push_back({DIAG_FB_CONVERSION, DETAIL_INVALID_POINT, "", "flatbuffer expected"});
    return comm::datalayer::DL_TYPE_MISMATCH;
  }
  flatbuffers::Verifier verifier(bytes, in.getSize());
  if (!fbt::VerifyCmdKinMoveToPointDataBuffer(verifier)) {
    diags.push_back({DIAG_FB_CONVERSION, DETAIL_INVALID_POINT, "", "flatbuffer verification failed"});
    return comm::datalayer::DL_TYPE_MISMATCH;
  }
  const fbt::CmdKinMoveToPointData* t = fbt::GetCmdKinMoveToPointData(bytes);
  if (t->limits() == nullptr) {
    diags.push_back({DIAG_FB_CONVERSION, DETAIL_INVALID_POINT, "", "limits missing"});
    return comm::datalayer::DL_INVALID_VALUE;
  }
  const fbt::DynamicLimits* l = t->limits();
  for (double v : {l->vel(), l->acc(), l->dec(), l->jrkAcc(), l->jrkDec()}) {
    if (!std::isfinite(v)) {
      diags.push_back({DIAG_FB_CONVERSION, DETAIL_INVALID_POINT, "", "limit not finite"});
      return comm::datalayer::DL_INVALID_VALUE;
    }
  }
  if (t->pointName() != nullptr && t->pointName()->size() > pc::POINT_NAME_MAX_BYTES) {
    diags.push_back({DIAG_FB_CONVERSION, DETAIL_INVALID_POINT, "", "point name too long"});
    return comm::datalayer::DL_INVALID_VALUE;
  }
  data.pointName = t->pointName() != nullptr ? t->pointName()->str() : std::string();
  data.limits = core::cmd::DynamicLimitsT{};
  data.limits.vel = l->vel();
  data.limits.acc = l->acc();
  data.limits.dec = l->dec();
  data.limits.jerkAcc = l->jrkAcc();
  data.limits.jerkDec = l->jrkDec();
  data.buffered = t->buffered();
  return comm::datalayer::DL_OK;
}

DlResult ResultHelper::toDlResult(pc::PointCollectionResult r) {
  switch (r) {
    case pc::STS_OK: return comm::datalayer::DL_OK;
    case pc::E_POINT_NOT_FOUND: return comm::datalayer::DL_INVALID_ADDRESS;
    case pc::E_INVALID_POINT_NAME: return comm::datalayer::DL_INVALID_VALUE;
    case pc::E_POINT_ALREADY_EXISTS: return comm::datalayer::DL_ALREADY_EXISTS;
    case pc::E_POINT_LIMIT_REACHED: return comm::datalayer::DL_LIMIT_MAX;
  }
  return comm::datalayer::DL_FAILED;
}

DlResult ResultHelper::toDlResult(std::uint32_t managerResult, bool) {
  switch (managerResult) {
    case pc::IPointCollectionManager::STS_OK: return comm::datalayer::DL_OK;
    case pc::IPointCollectionManager::E_KIN_NOT_FOUND: return comm::datalayer::DL_INVALID_ADDRESS;
    default: return comm::datalayer::DL_INVALID_HANDLE;
  }
}

}  // namespace motion::robotics::provider
