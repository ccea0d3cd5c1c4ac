/*
 * A test sets up a kinematics by writing plain public members, and the code under test reads them
 * back through the real interfaces. KinDouble owns the slot arrays, and its MasterDouble looks
 * into the same arrays, so a changed name, type or direction shows at the next query without any
 * registration. Configuration and data are the real classes, built on the double's own diagnosis,
 * state machine and error level. KinCmdDouble takes the place of the command: its two chains shift
 * a position and record each call for the test to check. ObjectsDouble resolves names from a map
 * that the test fills and that does not own its objects.
 */
#pragma once
// Test doubles around a kinematics: the kinematics object with its real
// configuration, diagnosis and axis slots, an object manager that finds
// axes by name, and a kinematics command with a frame whose chain is the
// identity unless a test shifts it.

#include <map>
#include <string>

#include "axis_fixture.h"
#include "kin_cmd_defaults.h"
#include "cmd_stub.h"
#include "motion/core/cfg/kin_cfg.h"
#include "motion/core/coupling/obj_master_slave.h"
#include "motion/core/data/kin_data.h"
#include "motion/core/job/job_env.h"
#include "motion/core/job/job_result.h"
#include "motion/core/obj_manager/i_object_manager.h"

namespace jobs_test {

// The kinematics' master coupling as its slots are given: assigned where a
// name is set, its axis type, direction and fallback flag; nothing else of
// the coupling is used here.
class MasterDouble : public IObjMaster {
 public:
  // Keeps the four pointers and copies nothing, so each array needs 16 entries and has to outlive
  // this object.
  MasterDouble(const std::string* names, const std::uint32_t* types, const std::int32_t* dirs, const bool* fallback)
      : m_names(names), m_types(types), m_dirs(dirs), m_fallback(fallback) {}
  // A slot counts as assigned as soon as its name is not empty: with names in slots 0 to 2, slot 2
  // is assigned and slot 3 is not. The bound of 16 is the length of the arrays; a slot beyond it
  // reads as unassigned, type 0, unnamed, direction 1 and without fallback.
  bool isSlaveAssigned(std::uint32_t i) override { return i < 16 && !m_names[i].empty(); }
  cfg::AxsType getSlaveAxsType(std::uint32_t i) const override {
    return static_cast<cfg::AxsType>(i < 16 ? m_types[i] : 0u);
  }
  std::string getSlaveName(std::uint32_t i) override { return i < 16 ? m_names[i] : std::string(); }
  // Registration is refused without touching the output references, so a caller must not use them
  // after this result.
  MotionResult registerSlave(SlaveWriteData*&, SlaveReadData*&, const std::string&, std::uint32_t, const std::int32_t*,
                             bool) override { return CPL_ERR_NO_SLOT; }
  MotionResult removeSlave(const SlaveWriteData*) override { return CPL_ERR_NO_SLOT; }
  MotionResult getWriteData(std::uint32_t, const SlaveWriteData*&) override { return CPL_ERR_NO_SLOT; }
  std::uint32_t getNumberOfSlaves() override { return 0; }
  const char* getSlaveDir(std::uint32_t) override { return ""; }
  void setMasterState(ErrLevel) override {}
  void setSlaveCmdPosPointer(const double*) override {}
  std::vector<std::string> getSlaveNames() override { return {}; }
  std::array<const char*, MASTER_SLAVE_SLOTS> getSlaveNamesArray() override { return {}; }
  bool hasNewSlaves() override { return false; }
  void resetStart() override {}
  void resetFinished() override {}
  bool resetActive() const override { return false; }
  void saveSlaveConfig() override {}
  void resetSlaveConfig() override {}
  std::vector<std::string> getSlaveConfig() const override { return {}; }
  void removeAllSlaves() override {}
  MotionResult registerSlave2(SlaveWriteData*&, SlaveReadData*&, const std::string&, std::uint32_t, std::int32_t,
                              cfg::AxsType, bool) override { return CPL_ERR_NO_SLOT; }
  std::int32_t getSlaveDir2(std::uint32_t i) const override { return i < 16 ? m_dirs[i] : 1; }
  MotionResult registerSlaveFallback(SlaveWriteData*&, const std::string&, std::uint32_t, std::int32_t,
                                     cfg::AxsType) override { return CPL_ERR_NO_SLOT; }
  bool isFallbackSlaveAssigned(std::uint32_t i) const override { return i < 16 && m_fallback[i]; }
  void clearAllFallbacks() override {}

 private:
  const std::string* m_names;
  const std::uint32_t* m_types;
  const std::int32_t* m_dirs;
  const bool* m_fallback;
};

// Object and kinematics interface in one, so the conversions between the two just return this
// object. Its atomic member rules out copying, which also keeps the pointers held by the master
// valid.
class KinDouble : public IObj, public IObjKin {
 public:
  // The configuration is given the addresses of the diagnosis and the state machine, and the data
  // is given the error level. Members are built in the order of their declaration, so those three
  // have to stay declared ahead of their users.
  KinDouble() : cfg(&diag, &stateMachine), data(errLevel) { diag.init("kin1", ObjectType::Kinematics); }
  IObjMaster* getMaster() override { return &master; }
  ObjectType getObjectType() const override { return ObjectType::Kinematics; }
  IObjAxs* toIObjAxs() override { return nullptr; }
  IObjKin* toIObjKin() override { return this; }
  dia::IDia* getDiagnosis() override { return &diag; }
  // One constant level shared by all instances. It is separate from the errLevel member, so a test
  // that writes errLevel reaches the data built on it but not the callers of this method.
  const std::atomic<ErrLevel>* getErrLevel() const override {
    static const std::atomic<ErrLevel> level{ErrLevel{}};
    return &level;
  }
  bool setErrLevel(ErrLevel, bool) override { return false; }
  IObj* toIObj() override { return this; }
  data::IKinData* getData() override { return &data; }
  cfg::IKinCfg* getKinCfg() override { return &cfg; }

  double getCycleTime() const override { return cycleTime; }
  double getRemainingCycleTime() const override { return remaining; }
  // Whatever the code under test leaves over of a cycle lands in a public member, where a test can
  // preset it before the cycle and compare it afterwards.
  void setRemainingCycleTime(double seconds) override { remaining = seconds; }
  cmd::ICmdFrame* getActiveCommand() const override { return nullptr; }

  RecordingDia diag;
  ConfigState stateMachine;
  cfg::KinCfg cfg;
  std::atomic<ErrLevel> errLevel{ErrLevel{}};
  data::KinData data;
  double cycleTime = 0.002;
  double remaining = 0.0;
  std::string names[16];
  std::uint32_t types[16] = {};
  // 1 is the normal direction of an axis and -1 a reversed one; a test overwrites single entries.
  std::int32_t dirs[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  bool fallback[16] = {};
  MasterDouble master{names, types, dirs, fallback};
};

// Kinematics data whose active joint transformations can be released.
class KinDataDouble : public data::KinData {
 public:
  explicit KinDataDouble(const std::atomic<ErrLevel>& err) : KinData(err) {}
  // Records the request and does not call the base class, so a test can check which points of work
  // were released, in which order and how often.
  void releaseActiveJointTrafo(std::uint32_t pointOfWork) override { released.push_back(pointOfWork); }
  std::vector<std::uint32_t> released;
};

class ObjectsDouble : public obj_manager::IObjectManager {
 public:
  IObj* findObject(const char* name, ObjectType type) const override {
    // The map's keys are strings, and building a string from a null pointer is undefined, so null
    // has to be answered before the search.
    if (name == nullptr) return nullptr;
    auto it = objects.find(name);
    if (it == objects.end()) return nullptr;
    // Undefined matches an object of whatever type; otherwise the type has to agree. A kinematics
    // entered as "kin1" is found as Kinematics or Undefined, while a request for another type
    // gives null although the name exists.
    return type == ObjectType::Undefined || it->second->getObjectType() == type ? it->second : nullptr;
  }
  // Appends to the caller's vector without clearing it, in the map's alphabetical order, and does
  // not filter by the requested type.
  void getMotionObjectNames(std::vector<std::string>& out, ObjectType) const override {
    for (const auto& o : objects) out.push_back(o.first);
  }
  std::map<std::string, IObj*> objects;
  // The rest of the registry is not used here.
  ::motion::core::MotionResult addObject(const char*, ::motion::core::IObj*, bool) override { return 0xF0500003u; }
  ::motion::core::MotionResult removeObject(const char*) override { return 0xF0500001u; }
  const char* getObjectName(const ::motion::core::IObj*) const override { return nullptr; }
  ::motion::core::MotionResult renameObject(const char*, const char*) override { return 0xF0500001u; }
  // The interface returns a reference, so an empty member has to exist for it. Entries of
  // `objects` do not show up here.
  const ::motion::core::obj_manager::ObjectMap& getMotionObjectMap() const override { return m_noObjects; }
  const ::motion::core::obj_manager::KinematicsVector& getKinematicsVector() const override { return m_noKinematics; }
  void clearRTMemoryForAllObjects() const override {}
  ::motion::core::MotionResult replaceObject(::motion::core::IObj*, ::motion::core::IObj*) override { return 0xF0500001u; }
  void clearAllObjects() override {}
  ::motion::core::obj_manager::ObjectMap m_noObjects;
  ::motion::core::obj_manager::KinematicsVector m_noKinematics;
};

// A kinematics command of a given type; its forward chain adds `shift` to
// the position, its backward chain subtracts it.
class KinCmdDouble : public CmdStub, public kin_test::KinCmdDefaults {
 public:
  // The frame points back to this command, so a copied command would carry a frame that still
  // leads to the first one.
  explicit KinCmdDouble(std::uint32_t type) : m_type(type) { frame.command = this; }
  cmd::ICmdFrame* getFrame() const override { return &frame; }
  cmd::kin::IKinCmd* toIKinCmd() override { return this; }
  const cmd::kin::IKinCmd* toIKinCmd() const override { return this; }
  cmd::ICmd* toICmd() override { return this; }
  motion::core::cmd::kin::KinCmdType getCmdType() const override { return static_cast<motion::core::cmd::kin::KinCmdType>(m_type); }
  cmd::CmdResult runFwdTrafoJobList(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys from,
                                    cmd::CoordSys to) override {
    // Counting and recording come ahead of the failure check, so a call that is made to fail is
    // still visible to the test. In that case `out` keeps its old content.
    ++fwd;
    lastFrom = from;
    lastTo = to;
    if (fail != 0) return fail;
    out = in;
    // With a shift of (1, 0, 0), position (2, 0, 0) becomes (3, 0, 0) here and the backward chain
    // takes it back to (2, 0, 0). Only the position changes; the rest of the pose is passed on as
    // it is.
    out.pos += shift;
    return 0;
  }
  cmd::CmdResult runBwdTrafoJobList(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys from,
                                    cmd::CoordSys to) override {
    ++bwd;
    lastFrom = from;
    lastTo = to;
    if (fail != 0) return fail;
    out = in;
    out.pos -= shift;
    return 0;
  }
  // Mutable because getFrame() is const but hands out a pointer through which the frame can be
  // changed.
  mutable FrameDouble frame;
  Eigen::Vector3d shift{Eigen::Vector3d::Zero()};
  // A value other than 0 is returned by both chains as their result until the test resets it.
  cmd::CmdResult fail{0};
  int fwd{0};
  int bwd{0};
  cmd::CoordSys lastFrom{cmd::CoordSys::UNDEF};
  cmd::CoordSys lastTo{cmd::CoordSys::UNDEF};

 private:
  std::uint32_t m_type;
};

}  // namespace jobs_test
