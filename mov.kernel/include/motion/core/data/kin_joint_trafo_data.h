#pragma once
// Whether a kinematics' axes and joint-transformation sets can run without
// further choices: each axis at its own index, one base transformation and
// at most one orientation transformation whose axes are all there. Every
// finding is collected; the fallback set-up attaches the unambiguous axes
// and creates the transformation instances the kinematics then uses.

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "motion/core/cfg/i_mcs.h"
#include "motion/core/diag_collector.h"
#include "motion/core/joint_trafo/i_joint_trafo.h"
#include "motion/core/semaphore.h"

namespace motion::core {
class IObjFactory;
class ObjKin;
class IObjMaster;
namespace obj_manager {
class IObjectManager;
}
namespace cfg {
class IKinCfg;
}
}  // namespace motion::core

namespace motion::core::data {

inline constexpr std::size_t KIN_JNT_TRAFO_INDICES = 16;

class KinJointTrafoData {
 public:
  struct JntTrafoData {
    std::string mcsSetName;  // empty: none selected
    cfg::MCSSet mcsSet;
    std::shared_ptr<joint_trafo::IJointTrafo> trafo;
  };

  KinJointTrafoData();
  virtual ~KinJointTrafoData();
  KinJointTrafoData(const KinJointTrafoData&) = delete;
  KinJointTrafoData& operator=(const KinJointTrafoData&) = delete;

  virtual void checkForUnambiguousCfg(const cfg::IKinCfg& cfg, const std::string& kinName);
  virtual void checkForUnambiguousCfgAndSetupFallback(const cfg::IKinCfg& cfg, IObjMaster& master,
                                                      const std::string& kinName);
  // New collectors holding copies of the findings, owned by the caller.
  virtual IDiagCollector* getCheckErrorsAxes() const;
  virtual IDiagCollector* getCheckErrorsJointTrafo() const;
  virtual std::string getBaseTrafoMCSsetName() const;
  virtual const cfg::MCSSet& getBaseTrafoMCSsetRef() const;
  virtual std::shared_ptr<joint_trafo::IJointTrafo> getBaseTrafo() const;
  virtual std::string getOriTrafoMCSsetName() const;
  virtual const cfg::MCSSet& getOriTrafoMCSsetRef() const;
  virtual std::shared_ptr<joint_trafo::IJointTrafo> getOriTrafo() const;


 private:
  // The kinematics hands over where the check finds transformation
  // prototypes, axis objects and the other kinematics; either may be null
  // (then nothing is found).
  friend class ::motion::core::ObjKin;
  friend struct KinJointTrafoDataTestAccess;
  [[gnu::visibility("hidden")]] void setLookups(const IObjFactory* factory, obj_manager::IObjectManager* objects) {
    m_factory = factory;
    m_objects = objects;
  }
  // The kinematics' two fallback switches (its configuration items
  // use-axis-trafo-fallback and use-kin-axes-fallback), both on in a new
  // configuration.
  [[gnu::visibility("hidden")]] static bool useAxisTrafoFallback(const cfg::IKinCfg& cfg);
  [[gnu::visibility("hidden")]] static bool useKinAxesFallback(const cfg::IKinCfg& cfg);
  using Names = std::array<std::string, KIN_JNT_TRAFO_INDICES>;
  struct Check {
    Names names;
    bool axesOk = false;
    bool trafosOk = false;
  };
  Check checkForUnambiguousCfgInternal(const cfg::IKinCfg& cfg, const std::string& kinName, bool setup);
  bool areAxesUnambiguous(const cfg::IKinCfg& cfg, const std::string& kinName, Names& names);
  bool areJointTrafosUnambiguous(const cfg::IKinCfg& cfg, const std::string& kinName, const Names& names,
                                 bool setup);
  bool checkCommonTrafoStuff(const cfg::IMcs& mcs, const std::string& set, joint_trafo::JntTrafoType expected,
                             const Names& names, bool setup, const joint_trafo::IJointTrafo*& proto);
  bool checkJointTrafoAxes(const std::string& set, const cfg::MCSSet& data, const joint_trafo::IJointTrafo& proto,
                           const Names& names);
  bool isBaseTrafoUnambiguous(const cfg::IMcs& mcs, const std::string& set, bool only, const Names& names,
                              bool setup);
  bool isOriTrafoUnambiguous(const cfg::IMcs& mcs, const std::string& set, const Names& names, bool setup);
  const joint_trafo::IJointTrafo* getJointTrafo(const std::string& trafoName) const;
  bool getTrafoType(const std::string& trafoName, const std::string& set, joint_trafo::JntTrafoType& type);
  bool getTrafoType(const cfg::IMcs& mcs, const std::string& set, joint_trafo::JntTrafoType& type);
  void setupFallbackForUnambiguousAxes(const cfg::IKinCfg& cfg, IObjMaster& master, const Names& names);
  void setupJointTrafoDataForFallback(const cfg::IMcs& mcs, JntTrafoData& data);
  [[gnu::visibility("hidden")]] static void clearJointTrafoData(JntTrafoData& data);

  // Inherits priority: a high-priority reader waiting on a check is not
  // held up by threads of middle priority.
  mutable InheritMutex m_mutex;
  std::unique_ptr<IDiagCollector> m_axesDiag;
  std::unique_ptr<IDiagCollector> m_trafoDiag;
  JntTrafoData m_base;
  JntTrafoData m_ori;
  const IObjFactory* m_factory = nullptr;
  obj_manager::IObjectManager* m_objects = nullptr;
};

}  // namespace motion::core::data
