#pragma once
// Points between their FlatBuffers tables and the collection's records.
// Values in a table carry their unit; a point whose value cannot be read
// in that unit, or whose data is out of range, is left out and reported.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"
#include "motion/robotics/cmd/move_to_point.h"
#include "motion/robotics/point_collection/point_collection.h"

namespace motion::robotics::provider {

struct ConversionDiag {
  std::uint32_t mainCode;
  std::uint32_t detailCode;
  std::string objectPath;  // the point's name
  std::string text;
};

using PointList = std::vector<std::pair<std::string, point_collection::PointData>>;

inline constexpr std::uint32_t DIAG_FB_CONVERSION = 0x090F0053u;
inline constexpr std::size_t USER_TEXT_MAX_BYTES = 1024;

class FbHelper {
 public:
  // A PointCollection value to points. DL_OK_WITH_ERRORS when single points
  // were left out; DL_TYPE_MISMATCH for a buffer that fails verification.
  static comm::datalayer::DlResult fromFlatbuffer(const comm::datalayer::Variant& in,
                                                  const point_collection::IUnitCfgHelper& units, PointList& points,
                                                  std::vector<ConversionDiag>& diags);
  // Points, sorted by name, into a PointCollection value, each value in the
  // unit the kinematics configures for its meaning.
  static comm::datalayer::DlResult toFlatbuffer(const PointList& points, const point_collection::IUnitCfgHelper& units,
                                                comm::datalayer::Variant& out, std::vector<ConversionDiag>& diags);
  // One point as a Point value and back.
  static comm::datalayer::DlResult toFlatbuffer(const std::pair<std::string, point_collection::PointData>& point,
                                                const point_collection::IUnitCfgHelper& units,
                                                comm::datalayer::Variant& out, std::vector<ConversionDiag>& diags);
  static comm::datalayer::DlResult fromFlatbuffer(const comm::datalayer::Variant& in,
                                                  const point_collection::IUnitCfgHelper& units,
                                                  std::pair<std::string, point_collection::PointData>& point,
                                                  std::vector<ConversionDiag>& diags);
  // A CmdKinMoveToPointData value; its limits table must be present.
  static comm::datalayer::DlResult fromFlatbuffer(const comm::datalayer::Variant& in, cmd::CmdKinMoveToPointData& data,
                                                  std::vector<ConversionDiag>& diags);
};

// The collection's and the manager's results as data-layer results.
struct ResultHelper {
  static comm::datalayer::DlResult toDlResult(point_collection::PointCollectionResult r);
  static comm::datalayer::DlResult toDlResult(std::uint32_t managerResult, bool manager);
};

}  // namespace motion::robotics::provider
