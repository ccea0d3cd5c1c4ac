#pragma once
// Points and move-to-point data between their FlatBuffers tables and the
// library's records. Values in a table carry their unit; a point with a bad
// entry is left out of a list and every bad entry is reported to the
// caller's diagnosis collector, named by the point.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"
#include "motion/robotics/cmd/move_to_point.h"
#include "motion/robotics/point_collection/point_collection.h"
#include "motion/robotics/point_collection/point_collection_manager.h"

namespace motion::core {
class IDiagCollector;
}

namespace motion::robotics::provider {

using PointList = std::vector<std::pair<std::string, point_collection::PointData>>;
using DiagCollectorPtr = std::unique_ptr<motion::core::IDiagCollector>;

class IFbHelper {
 public:
  virtual ~IFbHelper() = default;
  // Points, sorted by name, into a PointCollection value, each value in the
  // unit the kinematics configures for its meaning.
  virtual comm::datalayer::DlResult toFlatbuffer(const PointList& points, const point_collection::IUnitCfgHelper& units,
                                                 comm::datalayer::Variant& out, const DiagCollectorPtr& diag) const = 0;
  virtual comm::datalayer::DlResult toFlatbuffer(const std::pair<std::string, point_collection::PointData>& point,
                                                 const point_collection::IUnitCfgHelper& units,
                                                 comm::datalayer::Variant& out, const DiagCollectorPtr& diag) const = 0;
  // A PointCollection value to points. DL_OK_WITH_ERRORS when single points
  // were left out; DL_TYPE_MISMATCH for a buffer that fails verification.
  virtual comm::datalayer::DlResult fromFlatbuffer(const comm::datalayer::Variant& in,
                                                   const point_collection::IUnitCfgHelper& units, PointList& points,
                                                   const DiagCollectorPtr& diag) const = 0;
  virtual comm::datalayer::DlResult fromFlatbuffer(const comm::datalayer::Variant& in,
                                                   const point_collection::IUnitCfgHelper& units,
                                                   std::pair<std::string, point_collection::PointData>& point,
                                                   const DiagCollectorPtr& diag) const = 0;
  // A CmdKinMoveToPointData value; its limits table must be present.
  virtual comm::datalayer::DlResult fromFlatbuffer(const comm::datalayer::Variant& in,
                                                   cmd::CmdKinMoveToPointData& data,
                                                   const DiagCollectorPtr& diag) const = 0;
};

// Stateless: one instance may serve several threads at once.
class FbHelper : public IFbHelper {
 public:
  comm::datalayer::DlResult toFlatbuffer(const PointList& points, const point_collection::IUnitCfgHelper& units,
                                         comm::datalayer::Variant& out, const DiagCollectorPtr& diag) const override;
  comm::datalayer::DlResult toFlatbuffer(const std::pair<std::string, point_collection::PointData>& point,
                                         const point_collection::IUnitCfgHelper& units, comm::datalayer::Variant& out,
                                         const DiagCollectorPtr& diag) const override;
  comm::datalayer::DlResult fromFlatbuffer(const comm::datalayer::Variant& in,
                                           const point_collection::IUnitCfgHelper& units, PointList& points,
                                           const DiagCollectorPtr& diag) const override;
  comm::datalayer::DlResult fromFlatbuffer(const comm::datalayer::Variant& in,
                                           const point_collection::IUnitCfgHelper& units,
                                           std::pair<std::string, point_collection::PointData>& point,
                                           const DiagCollectorPtr& diag) const override;
  comm::datalayer::DlResult fromFlatbuffer(const comm::datalayer::Variant& in, cmd::CmdKinMoveToPointData& data,
                                           const DiagCollectorPtr& diag) const override;

 private:
  class PointCollectionConverter;
  class GeneralConverter;
};

// The collection's and the manager's results as data-layer results.
struct ResultHelper {
  static comm::datalayer::DlResult toDlResult(point_collection::PointCollectionResult r);
  static comm::datalayer::DlResult toDlResult(point_collection::IPointCollectionManager::Result r);
};

}  // namespace motion::robotics::provider
