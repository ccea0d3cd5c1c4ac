/*
 * Stores and checks the synchronisation settings of an axis: six dynamic limits, a sync window and
 * the calculation pipelines. The setters refuse negative or non-finite values and mark the
 * configuration dirty, while the effective limits sit beside the configured ones and are stored
 * unchecked. Copy assignment takes over another configuration's values together with its pipelines
 * that are not built in. validateCfg tests the numbers again, stops with a diagnosis at the first
 * bad one, and only then releases the pipelines under the axis' address and passes on their
 * findings.
 */
#include "motion/sync/sync_axs_cfg.h"

#include <cmath>

#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/sync/node_addresses.h"

namespace motion::sync {

namespace {
// Relaxed order keeps each value whole but sets no order between fields, so six limits read one
// after another are not one snapshot.
constexpr auto RLX = std::memory_order_relaxed;
// Non-finite values would reach the chasing interpolators in the cycle.
bool acceptable(double v) { return std::isfinite(v) && !(v < 0.0); }

// The command source of the frame the axis executes; all zero without one.
motion::core::dia::CmdSourceInfoInternal activeSource(motion::core::IObj* obj) {
  motion::core::cmd::ICmdFrame* frame = obj != nullptr ? obj->getActiveCommand() : nullptr;
  return frame != nullptr ? frame->getSourceInfo() : motion::core::dia::CmdSourceInfoInternal{};
}

// Without a name the axis has no address to publish under.
std::string axisNameOf(motion::core::IObj* obj) {
  motion::core::dia::IDia* dia = obj != nullptr ? obj->getDiagnosis() : nullptr;
  return dia != nullptr ? dia->getObjNameRef() : std::string();
}

// A refused value leaves both the field and the dirty flag as they were. Zero passes, because only
// values below zero and non-finite ones are turned away.
bool storeLimit(std::atomic<double>& field, double v, SyncAxsCfg& cfg) {
  if (!acceptable(v)) return false;
  field.store(v, RLX);
  cfg.setDirtyFlag();
  return true;
}

std::string pipelineCfgAddress(const std::string& axis, const std::string& name) {
  if (axis.empty()) return std::string();
  std::string address = provider::cfg::SINGLE_PIPELINE;
  address.replace(address.find('*'), 1, axis);
  address.replace(address.rfind('*'), 1, name);
  return address;
}
}  // namespace

// Slots 0 to 5 are velNeg, velPos, acc, dec, jerkAcc and jerkDec. The getters build their result
// by position, so this order must match in all of them.
bool SyncAxsCfg::setDynSyncLimVelPos(double v) { return storeLimit(m_lim[1], v, *this); }
bool SyncAxsCfg::setDynSyncLimVelNeg(double v) { return storeLimit(m_lim[0], v, *this); }
bool SyncAxsCfg::setDynSyncLimAcc(double v) { return storeLimit(m_lim[2], v, *this); }
bool SyncAxsCfg::setDynSyncLimDec(double v) { return storeLimit(m_lim[3], v, *this); }
bool SyncAxsCfg::setDynSyncLimJerkAcc(double v) { return storeLimit(m_lim[4], v, *this); }
bool SyncAxsCfg::setDynSyncLimJerkDec(double v) { return storeLimit(m_lim[5], v, *this); }

chasing::AxisDynamicLimits SyncAxsCfg::getDynSyncLim() const {
  return {m_lim[0].load(RLX), m_lim[1].load(RLX), m_lim[2].load(RLX),
          m_lim[3].load(RLX), m_lim[4].load(RLX), m_lim[5].load(RLX)};
}

chasing::AxisDynamicLimits SyncAxsCfg::getEffectiveDynSyncLim() const {
  return {m_effLim[0].load(RLX), m_effLim[1].load(RLX), m_effLim[2].load(RLX),
          m_effLim[3].load(RLX), m_effLim[4].load(RLX), m_effLim[5].load(RLX)};
}

bool SyncAxsCfg::setDynSyncLim(const chasing::AxisDynamicLimits& lim) {
  bool ok = setDynSyncLimVelPos(lim.velPos);
  // The setter stands before && so that it runs even after an earlier refusal. With velPos 2 and
  // acc -1, velPos is stored, acc keeps its old value and the result is false.
  ok = setDynSyncLimVelNeg(lim.velNeg) && ok;
  ok = setDynSyncLimAcc(lim.acc) && ok;
  ok = setDynSyncLimDec(lim.dec) && ok;
  ok = setDynSyncLimJerkAcc(lim.jerkAcc) && ok;
  ok = setDynSyncLimJerkDec(lim.jerkDec) && ok;
  return ok;
}

void SyncAxsCfg::setEffectiveDynSyncLim(const chasing::AxisDynamicLimits& lim) {
  const double v[6] = {lim.velNeg, lim.velPos, lim.acc, lim.dec, lim.jerkAcc, lim.jerkDec};
  for (std::size_t i = 0; i < 6; ++i) m_effLim[i].store(v[i], RLX);
}

bool SyncAxsCfg::setDynSynchronisationSyncWinModulo(double v) {
  if (!acceptable(v)) return false;
  m_syncWin.store(v, RLX);
  setDirtyFlag();
  return true;
}

SyncAxsCfg& SyncAxsCfg::operator=(const SyncAxsCfg& other) {
  if (&other == this) return *this;
  m_dirty.store(other.m_dirty.load(), std::memory_order_release);
  // The copied pipelines are bound to this configuration's own object; m_obj itself is not taken
  // from the other side.
  m_pipelineMgr.copyAllNonBuiltInPipelinesFrom(other.m_pipelineMgr, m_obj);
  m_reaction.store(other.m_reaction.load(RLX), RLX);
  m_message.store(other.m_message.load(RLX), RLX);
  for (std::size_t i = 0; i < 6; ++i) {
    m_lim[i].store(other.m_lim[i].load(RLX), RLX);
    m_effLim[i].store(other.m_effLim[i].load(RLX), RLX);
  }
  m_syncWin.store(other.m_syncWin.load(RLX), RLX);
  m_method.store(other.m_method.load(RLX), RLX);
  setUnreadPipelines(other.getUnreadPipelines());
  return *this;
}

motion::core::cfg::IExtCfgBase& SyncAxsCfg::operator=(const motion::core::cfg::IExtCfgBase& other) {
  // A configuration of another type is ignored and leaves this one unchanged.
  if (const auto* o = dynamic_cast<const SyncAxsCfg*>(&other)) *this = *o;
  return *this;
}

std::unique_ptr<motion::core::cfg::IExtCfgBase> SyncAxsCfg::createCfg(motion::core::IObj* obj) {
  return std::make_unique<SyncAxsCfg>(obj);
}

bool SyncAxsCfg::validateCfg(motion::core::IObj* obj, motion::core::cfg::IExtCfgBase* base,
                             motion::core::dia::IDia* dia) {
  auto* cfg = dynamic_cast<SyncAxsCfg*>(base);
  if (cfg == nullptr) return false;
  const motion::core::dia::CmdSourceInfoInternal source = activeSource(obj);
  const chasing::AxisDynamicLimits l = cfg->getDynSyncLim();
  for (double v : {l.velNeg, l.velPos, l.acc, l.dec, l.jerkAcc, l.jerkDec}) {
    if (!acceptable(v)) {
      if (dia != nullptr) {
        dia->setNewDiag(0x090F0051u, 0x0C550541u, source, "impl/cfg/sync_axs_cfg", "validateCfg", __LINE__, "%s",
                        "Negative values in dyn sync limits are not allowed. Check Dynamic sync limits.");
        dia->sendDiagnosis("impl/cfg/sync_axs_cfg", "validateCfg", __LINE__);
      }
      return false;
    }
  }
  if (!acceptable(cfg->getDynSynchronisationSyncWinModulo())) {
    if (dia != nullptr) {
      dia->setNewDiag(0x090F0051u, 0x0C570101u, source, "impl/cfg/sync_axs_cfg", "validateCfg", __LINE__, "%s",
                      "Negative values in dyn sync window modulo are not allowed. Check Dynamic sync window modulo.");
      dia->sendDiagnosis("impl/cfg/sync_axs_cfg", "validateCfg", __LINE__);
    }
    return false;
  }
  // Released under the axis' own address: the pipeline publishes its
  // intermediate results under the name it is released with.
  const std::string axis = axisNameOf(obj != nullptr ? obj : cfg->m_obj);
  std::vector<std::string> names;
  cfg->getPipelineMgr().getPipelineNames(names);
  for (const auto& name : names) {
    std::shared_ptr<ICalculationPipeline> p = cfg->getPipelineMgr().findPipeline(name);
    // A pipeline that vanished since the names were listed, or that cannot be locked, is passed
    // over without failing the validation.
    if (p == nullptr || !p->lockForEdit()) continue;
    p->releaseAfterEdit(pipelineCfgAddress(axis, name));
    if (dia == nullptr) continue;
    // Pipeline findings are only reported; they do not change the result, which stays true once
    // the numbers have passed.
    for (const auto& d : p->getLastErrors().getAllDiag()) {
      dia->setNewDiag(d.m_mainDiag, d.m_detailDiag, d.m_objName.c_str(), "impl/cfg/sync_axs_cfg", "validateCfg",
                      __LINE__, "%s", d.m_text.c_str());
      dia->sendDiagnosis("impl/cfg/sync_axs_cfg", "validateCfg", __LINE__);
    }
  }
  return true;
}

}  // namespace motion::sync
