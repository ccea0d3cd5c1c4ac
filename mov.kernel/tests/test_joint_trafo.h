/*
 * Provides a configurable transformation and a name-to-object map for code that looks up objects
 * and sets up transformations. The transformation computes nothing: its calculation methods report
 * success and leave their output arguments as they were. What a test can steer are the
 * descriptions and the results of init() and validateCfg(), and it can read back the parameters
 * last passed to init(). The lookup works directly on a public map that the test fills, and the
 * interface's own add and remove calls do not change it.
 */
#pragma once
// A joint transformation whose type, required axes, orientation capability,
// init and validation answers a test chooses, and a plain object lookup.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "motion/core/i_obj.h"
#include "motion/core/joint_trafo/i_joint_trafo.h"
#include "motion/core/obj_manager/i_object_manager.h"

namespace kernel_test {

namespace jt = motion::core::joint_trafo;
namespace cmd = motion::core::cmd;
using motion::core::IDiagCollector;
using motion::core::IObj;
using motion::core::ObjectType;

// A transformation whose type, required axes, orientation capability and
// init answer each test chooses.
class TestTrafo : public jt::IJointTrafo {
 public:
  TestTrafo(std::string id, jt::JntTrafoType type, std::vector<jt::RequiredAxis> axes,
            std::optional<jt::CapabilityValue> ori, jt::JntTrafoResult initResult = jt::JNT_TRAFO_OK)
      : m_id(std::move(id)), m_type(type), m_initResult(initResult) {
    m_params.requiredAxes = std::move(axes);
    // Without a value the capability is absent from the map, which differs from an entry that
    // holds a negative answer.
    if (ori) {
      m_caps[jt::ORI_CAP_FWD] = *ori;
    }
  }
  // The copy takes over the whole present setup, including lastInit and the validation answers.
  // Later changes to the original do not reach it, so configure the prototype first. The caller
  // owns the returned object.
  TestTrafo* createNew() const override { return new TestTrafo(*this); }
  const char* getID() const override { return m_id.c_str(); }
  jt::JntTrafoResult init(const jt::ParamValues& params) override {
    // Recorded before the result is returned, so a test sees the parameters of a failing init()
    // too.
    lastInit = params;
    return m_initResult;
  }
  jt::JntTrafoResult cmdInit(const double*, const std::vector<jt::CmdInitAddInfo>&, jt::CmdLocalData&) override {
    return jt::JNT_TRAFO_OK;
  }
  jt::JntTrafoResult bwdTrafo(const cmd::KinPose&, cmd::KinPose&, jt::CmdLocalData&,
                              const cmd::AxisInfo*) const override {
    return jt::JNT_TRAFO_OK;
  }
  jt::JntTrafoResult fwdTrafo(const cmd::KinPose&, cmd::KinPose&, jt::CmdLocalData&) const override {
    return jt::JNT_TRAFO_OK;
  }
  const jt::CapabilityMap& getCapabilities() const override { return m_caps; }
  jt::JntTrafoType getJointTrafoType() const override { return m_type; }
  const jt::TrafoDescription& getTrafoDescription() const override { return m_description; }
  const jt::CfgAllParamDescription& getParameterDescription() const override { return m_params; }
  jt::JntTrafoResult validateCfg(const jt::ParamValues&, IDiagCollector& diag) const override {
    // The finding and the result are independent: a test can report a detail together with
    // success, or a failure without any finding.
    if (validateDetail != 0) {
      diag.addDiagnosis(0, validateDetail, "/geometry/length", "length %s", "too short");
    }
    return validateResult;
  }
  jt::JntTrafoResult getJointsFwd(const cmd::KinPose&, cmd::PoseT*, std::uint64_t, std::uint64_t) const override {
    return jt::JNT_TRAFO_OK;
  }
  // Gives write access to the same description that getParameterDescription() returns, so that a
  // test can add parameters after construction.
  jt::CfgAllParamDescription& parameters() { return m_params; }
  jt::ParamValues lastInit;
  jt::JntTrafoResult validateResult = jt::JNT_TRAFO_OK;
  std::uint32_t validateDetail = 0;  // 0: no finding

 private:
  std::string m_id;
  jt::JntTrafoType m_type;
  jt::JntTrafoResult m_initResult;
  jt::CfgAllParamDescription m_params;
  jt::CapabilityMap m_caps;
  jt::TrafoDescription m_description;
};

inline jt::RequiredAxis axis(const char* name, jt::AxisType type, bool mandatory = true) {
  jt::RequiredAxis a;
  a.name = name;
  a.axisType = type;
  a.mandatory = mandatory;
  return a;
}

// Finds what the test put into the map; owns nothing.
class Objects : public motion::core::obj_manager::IObjectManager {
 public:
  IObj* findObject(const char* name, ObjectType type) const override {
    if (name == nullptr) return nullptr;
    const auto it = map.find(name);
    // Undefined matches any type, while another type must match exactly, so an object stored under
    // the right name with a different type is not found. Entries must not be null, because the
    // type check dereferences them.
    if (it == map.end() || (type != ObjectType::Undefined && it->second->getObjectType() != type)) return nullptr;
    return it->second;
  }
  void getMotionObjectNames(std::vector<std::string>& names, ObjectType type) const override {
    // Earlier content of the caller's vector is discarded. The names come out sorted, as std::map
    // iterates in key order.
    names.clear();
    for (const auto& [name, object] : map) {
      if (type == ObjectType::Undefined || object->getObjectType() == type) names.push_back(name);
    }
  }
  // The pointers are borrowed, so the objects must outlive their use through this lookup.
  std::map<std::string, IObj*> map;
  // The rest of the registry is not used here.
  ::motion::core::MotionResult addObject(const char*, ::motion::core::IObj*, bool) override { return 0xF0500003u; }
  ::motion::core::MotionResult removeObject(const char*) override { return 0xF0500001u; }
  const char* getObjectName(const ::motion::core::IObj*) const override { return nullptr; }
  ::motion::core::MotionResult renameObject(const char*, const char*) override { return 0xF0500001u; }
  // This map is separate from the one the test fills and stays empty unless a test fills
  // m_noObjects itself, so code that walks the registry finds nothing here even when findObject()
  // succeeds.
  const ::motion::core::obj_manager::ObjectMap& getMotionObjectMap() const override { return m_noObjects; }
  const ::motion::core::obj_manager::KinematicsVector& getKinematicsVector() const override { return m_noKinematics; }
  void clearRTMemoryForAllObjects() const override {}
  ::motion::core::MotionResult replaceObject(::motion::core::IObj*, ::motion::core::IObj*) override { return 0xF0500001u; }
  // Does nothing, so the test's map keeps its entries.
  void clearAllObjects() override {}
  ::motion::core::obj_manager::ObjectMap m_noObjects;
  ::motion::core::obj_manager::KinematicsVector m_noKinematics;
};

}  // namespace kernel_test
