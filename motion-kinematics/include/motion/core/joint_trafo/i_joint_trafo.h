#pragma once
// Joint transformation: converts between the joint (axis) positions of a
// kinematics and the Cartesian pose of its flange.
//
// Lifecycle: a prototype per variant lives in the object factory (category
// JOINT_TRANSFORMATION); users make their own instance with createNew, check
// parameter sets with validateCfg, take one over with init, then call
// cmdInit once per command and bwdTrafo/fwdTrafo/getJointsFwd. After init the
// object is only read; per-command data lives in the caller's CmdLocalData.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/diag_collector.h"
#include "motion/core/joint_trafo/jnt_trafo_result.h"
#include "motion/core/kv_pair/key_value_pair.h"
#include "motion/core/obj_factory.h"
#include "motion/core/unit.h"

namespace motion::core::joint_trafo {

// Texts describing a transformation, a required axis or a parameter.
struct BaseDescription {
  std::string name;
  std::string description;
  std::string image;     // picture path, "#id_<name>" anchor into a drawing
  std::string docuLink;  // documentation keyword
};

struct TrafoDescription : BaseDescription {
  std::string version;
  std::string icon;
  kv_pair::KvpValueMap properties;  // holds "TrafoGroup"
};

// Required kind of axis.
enum AxisType : std::uint32_t {
  AXIS_TYPE_ANY = 0,
  AXIS_TYPE_LINEAR = 1,
  AXIS_TYPE_ROTATIONAL = 2,
};

struct RequiredAxis : BaseDescription {
  AxisType axisType{AXIS_TYPE_ANY};
  bool mandatory{false};
  kv_pair::KvpValueMap properties;
};

// Value type of a parameter; equals the alternative index of ParamValue.
enum CfgVarType : std::uint32_t {
  CFG_VAR_DOUBLE = 0,
  CFG_VAR_INT64 = 1,
  CFG_VAR_STRING = 2,
};

struct CfgParamDescription : BaseDescription {
  std::string group;
  UnitObjType unitObjType{UNIT_OBJ_LINEAR};
  UnitValueType unitValueType{UnitValueType::POSITION};
  std::vector<std::string> textList;
  CfgVarType varType{CFG_VAR_DOUBLE};
  bool extraFlag{false};
  std::string subGroup;
  kv_pair::KvpValueMap properties;
};

struct CfgAllParamDescription {
  std::vector<CfgParamDescription> parameters;
  std::vector<RequiredAxis> requiredAxes;
};

// A configured parameter value.
using ParamValue = std::variant<double, std::int64_t, std::string>;

// One configured parameter set of a kinematics. Names compare byte-wise.
struct ParamValues {
  std::map<std::string, std::map<std::string, ParamValue>> params;  // group -> name -> value
  std::map<std::string, std::uint32_t> axisAssignment;              // required axis -> index 0..15
};

enum Capability : std::uint8_t {
  POS_CAP_FWD = 0,
  POS_CAP_BWD = 1,
  ORI_CAP_FWD = 2,
  ORI_CAP_BWD = 3,
  VALUE_4 = 4,  // 0 everywhere; read by nobody
  JOINT_POSES_PER_CHAIN = 5,
  KIN_CHAINS = 6,
};

using CapabilityValue = std::variant<cmd::PosCap, cmd::OriCap, bool, std::uint64_t>;
using CapabilityMap = std::map<Capability, CapabilityValue>;

enum JntTrafoType : std::uint32_t {
  BASE = 0,
  ORIENTATION = 1,
  ADDITIONAL = 2,
};

// Per-command scratch data; owned by the command's job.
struct CmdLocalData {
  std::array<double, cmd::KIN_POSE_ADD_AXES> values{};
};

// Additional information for cmdInit; read by no transformation.
struct CmdInitAddInfo {};

class IJointTrafo : public IAmCreatable {
 public:
  ~IJointTrafo() override = default;
  // A fresh object of the same variant (not a copy); owned by the caller.
  IJointTrafo* createNew() const override = 0;
  // Registration name; valid while the object lives.
  char const* getID() const override = 0;
  virtual std::int32_t getType() const { return 0; }
  virtual JntTrafoResult init(ParamValues const& params) = 0;
  // jointPositions: 16 axis values at command start (null: 0xF0170021).
  virtual JntTrafoResult cmdInit(double const* jointPositions, std::vector<CmdInitAddInfo> const& addInfo,
                                 CmdLocalData& local) = 0;
  // info: null, or 16 AxisInfo values, one per addAxes entry.
  virtual JntTrafoResult bwdTrafo(cmd::KinPose const& cart, cmd::KinPose& joints, CmdLocalData& local,
                                  cmd::AxisInfo const* info) const = 0;
  virtual JntTrafoResult fwdTrafo(cmd::KinPose const& joints, cmd::KinPose& cart, CmdLocalData& local) const = 0;
  virtual CapabilityMap const& getCapabilities() const = 0;
  virtual JntTrafoType getJointTrafoType() const = 0;
  virtual TrafoDescription const& getTrafoDescription() const = 0;
  virtual CfgAllParamDescription const& getParameterDescription() const = 0;
  virtual JntTrafoResult validateCfg(ParamValues const& params, IDiagCollector& diag) const = 0;
  // Writes chains * posesPerChain link poses; 0xF0170022 for a null array or
  // counts other than capabilities 6 and 5.
  virtual JntTrafoResult getJointsFwd(cmd::KinPose const& joints, cmd::PoseT* poses, std::uint64_t chains,
                                      std::uint64_t posesPerChain) const = 0;
};

// Documentation keyword prefix of this library's transformations.
inline constexpr char const* DOCU_LINK = "tkeyword=KinematicsMotionFunctions_";

}  // namespace motion::core::joint_trafo
