#pragma once
// A kinematics for the commands' tests: the kernel's real kinematics data,
// configuration and state machine; axis places, enable flag, execution
// tick and option handler as the test sets them; and axes with a power
// mode in an object manager. It publishes its interfaces the way the
// kinematics object does.

#include <array>
#include <map>
#include <memory>
#include <string>

#include "axis_fixture.h"
#include "job_doubles.h"
#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/cfg/kin_cfg.h"
#include "motion/core/coupling/obj_master_slave.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/cmd/kin/kin_cmd.h"
#include "motion/core/cmd/kin/kin_cmd_group.h"
#include "motion/core/cmd/opt/cmd_opt_builtin.h"
#include "motion/core/obj_manager/i_object_manager.h"

namespace motion::core::data {
class KinData;
}
namespace motion::core::statemachine::kin {
class ObjStmKinPlcOpen;
class IStateKin;
}

namespace cmdtest {

using namespace motion::core;

// The axis places of the kinematics as its master part answers them; the
// rest of the coupling is not used here.
class MasterPlacesDouble : public IObjMaster {
 public:
  struct Slave {
    std::string name;
    bool assigned = false;
  };
  bool isSlaveAssigned(std::uint32_t index) override { return index < 16 && slaves[index].assigned; }
  std::string getSlaveName(std::uint32_t index) override { return index < 16 ? slaves[index].name : ""; }
  MotionResult registerSlave(SlaveWriteData*&, SlaveReadData*&, const std::string&, std::uint32_t,
                             const std::int32_t*, bool) override { return 0xF0140001u; }
  MotionResult removeSlave(const SlaveWriteData*) override { return 0xF0140001u; }
  MotionResult getWriteData(std::uint32_t, const SlaveWriteData*&) override { return 0xF0140001u; }
  std::uint32_t getNumberOfSlaves() override { return 0; }
  const char* getSlaveDir(std::uint32_t) override { return nullptr; }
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
                              cfg::AxsType, bool) override { return 0xF0140001u; }
  std::int32_t getSlaveDir2(std::uint32_t) const override { return 1; }
  cfg::AxsType getSlaveAxsType(std::uint32_t) const override { return AXS_TYPE_UNDEFINED; }
  MotionResult registerSlaveFallback(SlaveWriteData*&, const std::string&, std::uint32_t, std::int32_t,
                                     cfg::AxsType) override { return 0xF0140001u; }
  bool isFallbackSlaveAssigned(std::uint32_t) const override { return false; }
  void clearAllFallbacks() override {}
  std::array<Slave, 16> slaves{};
};

class KinDouble : public IObj, public IObjKin {
 public:
  KinDouble();
  ~KinDouble() override;
  // IObj
  ObjectType getObjectType() const override { return ObjectType::Kinematics; }
  IObjAxs* toIObjAxs() override { return nullptr; }
  IObjKin* toIObjKin() override { return this; }
  dia::IDia* getDiagnosis() override { return &m_dia; }
  const std::atomic<ErrLevel>* getErrLevel() const override { return &errLevel; }
  bool setErrLevel(ErrLevel level, bool) override { errLevel = level; return true; }
  std::uint64_t getExecTick() const override { return tick; }
  // IObjKin
  IObj* toIObj() override { return this; }
  data::IKinData* getData() override;
  cfg::IKinCfg* getKinCfg() override { return &m_cfg; }
  IObjMaster* getMaster() override { return withMaster ? &m_places : nullptr; }
  void setEnable(bool value) override { enabled = value; }
  cmd::ICmdFrame* getActiveCommand() const override { return active; }
  double getCycleTime() const override { return 0.001; }
  cmd::ICmdOptHandler* getCmdOptHandler() const override { return optHandler; }

  // What the kinematics object does when it adds a command.
  cmd::CmdResult registerInterfaceOutputs(cmd::ICmd* cmd);
  void setIpoPos(const std::array<double, 16>& pos);
  std::array<double, 16> getIpoPos() const;
  // The joint-transformation sets the kinematics runs with (empty: none).
  void setTrafoSets(const std::string& base, const std::string& ori);
  // The object the commands registered next take as theirs (null: this one).
  void publishObjAs(IObj* obj) { m_objDatum.set(obj != nullptr ? obj : this); }
  // The configuration the commands registered next read (null: none).
  void publishKinCfgAs(cfg::IKinCfg* c) { m_cfgDatum.set(c); }

  using Slave = MasterPlacesDouble::Slave;
  dia::Dia m_dia;
  std::atomic<ErrLevel> m_errLevelAtomic{ErrLevel::UNDEFINED};
  data::KinData* m_data = nullptr;
  GlobalStm m_globalStm;
  cfg::KinCfg m_cfg;
  // The kinematics state machine (0 DISABLED .. 5 OUTDATED); in its own
  // unit, its header and the data's share a name.
  statemachine::kin::ObjStmKinPlcOpen* m_stm = nullptr;
  void setKinState(std::int32_t state);
  std::int32_t getKinState() const;
  statemachine::kin::IStateKin* stateKin() const;
  // A command group's start event given to the state machine.
  MotionResult startStmCmd(std::int32_t group);
  std::atomic<ErrLevel> errLevel{ErrLevel::UNDEFINED};
  MasterPlacesDouble m_places;
  std::array<Slave, 16>& slaves = m_places.slaves;
  bool withMaster = true;  // false: a kinematics without master part
  bool enabled = false;
  std::uint64_t tick = 0;
  cmd::ICmdFrame* active = nullptr;
  cmd::ICmdOptHandler* optHandler = nullptr;

 private:
  job::ObjKinCfgDatum m_cfgDatum{&m_cfg};
  job::ObjKinStmDatum m_stmDatum;
  job::IObjDatum m_objDatum{this};
  std::unique_ptr<job::ObjKinDataDatum> m_dataDatum;
};

// An axis with a power mode only: its drive is the adapter's simulated one.
class PoweredAxis : public IObj, public IObjAxs {
 public:
  explicit PoweredAxis(std::uint32_t power) : powerMode(power) {}
  ObjectType getObjectType() const override { return ObjectType::Axis; }
  IObjAxs* toIObjAxs() override { return this; }
  // IObjAxs
  data::IAxsData* getData() override { return nullptr; }
  cfg::IAxsCfg* getAxsCfg() override { return nullptr; }
  IObj* toIObj() override { return this; }
  IAxisProfileAdapter* getAxisProfileAdapter() override {
    (void)m_adapter.checkAndSetPowerMode(static_cast<AxisProfilePowerMode>(powerMode));
    return &m_adapter;
  }
  IObjKin* toIObjKin() override { return nullptr; }
  dia::IDia* getDiagnosis() override { return nullptr; }
  const std::atomic<ErrLevel>* getErrLevel() const override {
    static const std::atomic<ErrLevel> level{ErrLevel::UNDEFINED};
    return &level;
  }
  bool setErrLevel(ErrLevel, bool) override { return false; }
  std::uint32_t powerMode;

 private:
  AxisProfileAdapter m_adapter{nullptr};
};

class ObjectManagerDouble : public obj_manager::IObjectManager {
 public:
  IObj* findObject(const char* name, ObjectType type) const override {
    if (name == nullptr) return nullptr;
    const auto it = objects.find(name);
    if (it == objects.end()) return nullptr;
    return (type == ObjectType::Undefined || it->second->getObjectType() == type) ? it->second : nullptr;
  }
  void getMotionObjectNames(std::vector<std::string>& names, ObjectType) const override {
    for (const auto& [name, obj] : objects) names.push_back(name);
  }
  std::map<std::string, IObj*> objects;
  // The rest of the registry is not used here.
  ::motion::core::MotionResult addObject(const char*, ::motion::core::IObj*, bool) override { return 0xF0500003u; }
  ::motion::core::MotionResult removeObject(const char*) override { return 0xF0500001u; }
  const char* getObjectName(const ::motion::core::IObj*) const override { return nullptr; }
  ::motion::core::MotionResult renameObject(const char*, const char*) override { return 0xF0500001u; }
  const ::motion::core::obj_manager::ObjectMap& getMotionObjectMap() const override { return m_noObjects; }
  const ::motion::core::obj_manager::KinematicsVector& getKinematicsVector() const override { return m_noKinematics; }
  void clearRTMemoryForAllObjects() const override {}
  ::motion::core::MotionResult replaceObject(::motion::core::IObj*, ::motion::core::IObj*) override { return 0xF0500001u; }
  void clearAllObjects() override {}
  ::motion::core::obj_manager::ObjectMap m_noObjects;
  ::motion::core::obj_manager::KinematicsVector m_noKinematics;
};

// The job environment with the re-entrant list the kinematics commands need.
class KinJobEnv : public JobEnv {
 public:
  KinJobEnv();
};

}  // namespace cmdtest
