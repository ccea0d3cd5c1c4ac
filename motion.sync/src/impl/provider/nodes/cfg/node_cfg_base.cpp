/*
 * Builds the configuration part of the address tree: an address pattern is paired with a newly
 * made node object and handed to the provider manager. Nodes with a class of their own are made
 * through a small factory template, while plain double settings go through one local helper that
 * is fed a getter, a setter, a description and a unit type. The nodes are constructed with a
 * reference to the manager they are registered with. The second routine works at request time and
 * cuts the point-table name out of a concrete address.
 */
#include "impl/provider/nodes/cfg/node_cfg_base.h"

#include <functional>
#include <memory>
#include <utility>

#include "impl/provider/nodes/add_node.h"
#include "impl/provider/nodes/cfg/node_cfg_pipeline.h"
#include "impl/provider/nodes/cfg/node_cfg_point_table.h"
#include "impl/provider/nodes/cfg/node_cfg_sync_motion.h"
#include "impl/provider/nodes/cfg/sync_motion/flexprofile/node_cfg_flexprofile.h"
#include "motion/sync/node_addresses.h"

namespace motion::sync::provider {

namespace {

// Wraps the construction without running it: the node is allocated when addNodeTo calls the
// returned function, after the address argument exists. The lambda holds mgr by reference, so it
// must be used up while the manager is alive; here that happens within the same statement.
template <typename T>
std::function<NodeBase*()> make(IProviderMgr& mgr) {
  return [&mgr]() -> NodeBase* { return new T(mgr); };
}

}  // namespace

void NodeCfgBase::addNodes(IProviderMgr& mgr) {
  addNodeTo(mgr, cfg::ALL_CAM_TABLES, make<NodeSysCfgPointTablesAll>(mgr));
  addNodeTo(mgr, cfg::SINGLE_CAM_TABLE, make<NodeSysCfgPointTableSingle>(mgr));
  addNodeTo(mgr, cfg::ALL_PIPELINES, make<NodeAxsCfgCalcPipelineAll>(mgr));
  addNodeTo(mgr, cfg::SINGLE_PIPELINE, make<NodeAxsCfgCalcPipeline>(mgr));
  addNodeTo(mgr, cfg::ALL_CALC_STEPS, make<NodeAxsCfgCalcPipelineStepAll>(mgr));
  addNodeTo(mgr, cfg::SINGLE_CALC_STEP, make<NodeAxsCfgCalcPipelineStep>(mgr));
  addNodeTo(mgr, cfg::CALC_STEP_TYPE, make<NodeAxsCfgCalcPipelineType>(mgr));
  addNodeTo(mgr, cfg::CALC_STEP_INPUTS, make<NodeAxsCfgCalcPipelineInputs>(mgr));
  addNodeTo(mgr, cfg::ALL_CALC_STEP_PARAM, make<NodeAxsCfgCalcPipelineParamAll>(mgr));
  addNodeTo(mgr, cfg::SINGLE_CALC_STEP_PARAM, make<NodeAxsCfgCalcPipelineParam>(mgr));
  using Cfg = ISyncAxsCfg;
  using V = motion::core::UnitValueType;
  // Registers a setting that is one double. The getter and setter are the sole link to the
  // configuration object, so a new limit needs just another call. With withUnitView set, a second
  // node goes in below the same address under the wildcard, working on the same value through the
  // same two functions.
  auto value = [&mgr](const std::string& address, std::function<double(const Cfg&)> get,
                      std::function<bool(Cfg&, double)> set, const char* description, V type, bool withUnitView) {
    MetaDataInfo info;
    info.description = description;
    // Capturing by reference is enough because addNodeTo runs the factory before it returns, while
    // get, set and info still exist.
    addNodeTo(mgr, address, [&]() -> NodeBase* { return new NodeCfgDouble<Cfg>(mgr, get, set, info, type); });
    if (withUnitView) {
      addNodeTo(mgr, address + uri_parts::WILDCARD,
          [&]() -> NodeBase* { return new NodeCfgDoubleSub<Cfg>(mgr, get, set, info, type); });
    }
  };
  addNodeTo(mgr, cfg::SYNC_MOTION, make<NodeAxsCfgSyncMotion>(mgr));
  addNodeTo(mgr, cfg::DYN_SYNCHRONISATION, make<NodeAxsCfgDynSynchronisation>(mgr));
  // Shared by the two window modulo addresses below, so both read and write the same stored value;
  // the extended one additionally gets the unit view.
  const auto winGet = [](const Cfg& c) { return c.getDynSynchronisationSyncWinModulo(); };
  const auto winSet = [](Cfg& c, double v) { return c.setDynSynchronisationSyncWinModulo(v); };
  value(cfg::DYN_SYNCHRONISATION_SYNC_WIN_MODULO_VALUE, winGet, winSet, "Dynamic synchronisation window modulo value",
        V::POSITION, false);
  // Spelled out as a lambda because this constructor also wants a description and a unit type,
  // which make<T> does not pass.
  addNodeTo(mgr, cfg::DYN_SYNCHRONISATION_SYNC_WIN_MODULO_EXT, [&mgr]() -> NodeBase* {
    return new NodeAxsCfgDynSynchronisationSyncWinModulo(
        mgr, "Configuration interface for dynamic synchronisation window modulo extended", V::POSITION);
  });
  value(cfg::DYN_SYNCHRONISATION_SYNC_WIN_MODULO_EXT_VALUE, winGet, winSet,
        "Dynamic synchronisation window modulo extended value", V::POSITION, true);
  addNodeTo(mgr, cfg::DYN_SYNCHRONISATION_METHOD, make<NodeAxsCfgDynSynchronisationMethod>(mgr));
  addNodeTo(mgr, cfg::DYN_SYNCHRONISATION_LIM, make<NodeAxsCfgDynSynchronisationLim>(mgr));
  value(cfg::DYN_SYNCHRONISATION_LIM_VELPOS, [](const Cfg& c) { return c.getDynSyncLimVelPos(); },
        [](Cfg& c, double v) { return c.setDynSyncLimVelPos(v); }, "velocity limit in positive direction", V::VELOCITY,
        true);
  value(cfg::DYN_SYNCHRONISATION_LIM_VELNEG, [](const Cfg& c) { return c.getDynSyncLimVelNeg(); },
        [](Cfg& c, double v) { return c.setDynSyncLimVelNeg(v); }, "velocity limit in negative direction", V::VELOCITY,
        true);
  value(cfg::DYN_SYNCHRONISATION_LIM_ACC, [](const Cfg& c) { return c.getDynSyncLimAcc(); },
        [](Cfg& c, double v) { return c.setDynSyncLimAcc(v); }, "acceleration limit", V::ACCELERATION, true);
  // Deceleration has no unit type of its own here and is treated as an acceleration.
  value(cfg::DYN_SYNCHRONISATION_LIM_DEC, [](const Cfg& c) { return c.getDynSyncLimDec(); },
        [](Cfg& c, double v) { return c.setDynSyncLimDec(v); }, "deceleration limit", V::ACCELERATION, true);
  value(cfg::DYN_SYNCHRONISATION_LIM_JRKACC, [](const Cfg& c) { return c.getDynSyncLimJerkAcc(); },
        [](Cfg& c, double v) { return c.setDynSyncLimJerkAcc(v); }, "jerk limit while accelerating", V::JERK, true);
  value(cfg::DYN_SYNCHRONISATION_LIM_JRKDEC, [](const Cfg& c) { return c.getDynSyncLimJerkDec(); },
        [](Cfg& c, double v) { return c.setDynSyncLimJerkDec(v); }, "jerk limit while decelerating", V::JERK, true);
  addNodeTo(mgr, cfg::AXS_FLEX_PROFILE_OBJ, make<NodeAxsCfgFlexprofileObj>(mgr));
  addNodeTo(mgr, cfg::AXS_FLEX_PROFILE_ALL_PROFILES, make<NodeAxsCfgFlexprofileAllProfiles>(mgr));
  addNodeTo(mgr, cfg::AXS_SINGLE_FLEX_PROFILE, make<NodeAxsCfgSingleFlexprofile>(mgr));
  addNodeTo(mgr, cfg::AXS_FLEX_PROFILE_VALIDATE, make<NodeAxsCfgFlexprofileValidate>(mgr));
  addNodeTo(mgr, cfg::AXS_CAM_IN_OBJ, make<NodeAxsCfgCamInObj>(mgr));
  addNodeTo(mgr, cfg::AXS_CAM_IN_ALL_PROFILES, make<NodeAxsCfgCamInAllProfiles>(mgr));
  addNodeTo(mgr, cfg::AXS_SINGLE_CAM_IN_PROFILE, make<NodeAxsCfgCamInSingleFlexprofile>(mgr));
  addNodeTo(mgr, cfg::ERROR_REACTION, make<NodeAxsCfgErrorReaction>(mgr));
  addNodeTo(mgr, cfg::SLAVE_LIMITS_EXCEEDED, make<NodeAxsCfgErrorReactionSlaveLimitsExceeded>(mgr));
  addNodeTo(mgr, cfg::SLAVE_LIMITS_EXCEEDED_TYPE, make<NodeAxsCfgErrorReactionSlaveLimitsExceededType>(mgr));
  addNodeTo(mgr, cfg::SLAVE_LIMITS_EXCEEDED_DIAGNOSIS, make<NodeAxsCfgErrorReactionSlaveLimitsExceededDiagnosis>(mgr));
}

// With P as the collection address, "P/tab1/points" and "P/tab1" both give "tab1". "P" alone fails
// the prefix test and leaves name untouched, while "P/" sets name to empty and returns false.
bool NodeCfgBase::getCamTableName(const std::string& address, std::string& name) const {
  // The slash belongs to the prefix so that a neighbour such as "P2/tab1", which merely starts
  // with the same letters, is not taken for a table. An address shorter than the prefix compares
  // unequal and does not throw.
  const std::string prefix = std::string(cfg::ALL_CAM_TABLES) + "/";
  if (address.compare(0, prefix.size(), prefix) != 0) return false;
  std::string rest = address.substr(prefix.size());
  const std::size_t slash = rest.find('/');
  if (slash != std::string::npos) rest.resize(slash);
  name = rest;
  return !name.empty();
}

}  // namespace motion::sync::provider
