#pragma once
// Limit checks of commanded dynamic limits against the axis limits (the
// diagnoses print values in the axis' user units), and the search for the
// end position of the previous axis command. Also offered to libraries
// that do not link this one, through CmdHelperPublicT in the object factory.

#include <cstdint>
#include <new>

#include "motion/core/cfg/axs_cfg_types.h"
#include "motion/core/cfg/kin_cfg_types.h"
#include "motion/core/cmd/cmd_result.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/named_type.h"
#include "motion/core/obj_factory.h"
#include "motion/core/unit.h"

namespace motion::core {
namespace cfg {
class IObjUnitCfg;
}
namespace data {
class IAxsData;
}
}  // namespace motion::core

namespace motion::core::cmd {

using DynamicLimitsDatum = job::JobNamedType<DynamicLimitsT, DynamicLimits___t>;
using CmdAxisPositionDatum = job::JobNamedType<CmdAxisPositionT, CmdAxisPosition___t>;

class CmdHelperPublic {
 public:
  static void sendDiag(double limit, double commanded, UnitValueType valueType, dia::IDia* dia,
                       std::uint32_t mainDiag, std::uint32_t detailedDiag, const dia::CmdSourceInfo& source,
                       const cfg::IObjUnitCfg* unitCfg, const char* text);
  static void sendDiagFull(double limit, double commanded, UnitValueType valueType, dia::IDia* dia,
                           std::uint32_t mainDiag, std::uint32_t detailedDiag, const dia::CmdSourceInfo& source,
                           const cfg::IObjUnitCfg* unitCfg, const char* text);
  // out = commanded clamped to the axis limits, with warnings; always STS_OK.
  static CmdResult checkAndSetDynamicLimits(DynamicLimitsDatum& out, const DynamicLimitsT& commanded,
                                            const cfg::AxsLimT& limits, dia::IDia* dia,
                                            const dia::CmdSourceInfo& source, const cfg::IObjUnitCfg* unitCfg);
  // The kinematics form: clamped to the path limits.
  static CmdResult checkAndSetDynamicLimits(DynamicLimitsDatum& out, const DynamicLimitsT& commanded,
                                            const cfg::KinLimPathT& limits, dia::IDia* dia,
                                            const dia::CmdSourceInfo& source, const cfg::IObjUnitCfg* unitCfg);
  // False when a limit is too small to reach its maximum within a year;
  // a limit that is not a number is refused as well.
  static bool checkMeaningfulDynamicLimits(const DynamicLimitsT& limits, const cfg::AxsLimT& axisLimits,
                                           dia::IDia* dia, const dia::CmdSourceInfo& source,
                                           const cfg::IObjUnitCfg* unitCfg);
  static bool checkMeaningfulDynamicLimits(const DynamicLimitsT& limits, const cfg::KinLimPathT& pathLimits,
                                           dia::IDia* dia, const dia::CmdSourceInfo& source,
                                           const cfg::IObjUnitCfg* unitCfg);
  // Limits given as factors of the axis limits (unset factors filled from
  // the one before): false when a factored limit is too small to reach.
  static bool checkMeaningfulDynamicLimitsAsync(const DynamicLimitsT& factors, const cfg::AxsLimT& axisLimits,
                                                dia::IDia* dia, const dia::CmdSourceInfo& source,
                                                const cfg::IObjUnitCfg* unitCfg);
  // The end position of the command before 'frame' (see the helpers' notes).
  static CmdResult determinePrevAxsCmdPos(IObj* obj, const data::IAxsData* axisData, ICmdFrame* frame,
                                          double& pos);
  static CmdResult determinePrevAxsCmdPosFromExecution(IObj* obj, const data::IAxsData* axisData,
                                                       ICmdFrame* frame, double& pos);
};

class CmdHelperPublicT : public IAmCreatable {
 public:
  CmdHelperPublicT();
  IAmCreatable* createNew() const override { return new (std::nothrow) CmdHelperPublicT(); }
  const char* getID() const override { return "motion::core::cmd::CmdHelperPublicT"; }

  decltype(&CmdHelperPublic::sendDiag) sendDiag;
  decltype(&CmdHelperPublic::sendDiagFull) sendDiagFull;
  CmdResult (*checkAndSetDynamicLimitsKinImpl)(DynamicLimitsDatum&, const DynamicLimitsT&, const cfg::KinLimPathT&,
                                               dia::IDia*, const dia::CmdSourceInfo&, const cfg::IObjUnitCfg*);
  CmdResult (*checkAndSetDynamicLimitsAxsImpl)(DynamicLimitsDatum&, const DynamicLimitsT&, const cfg::AxsLimT&,
                                               dia::IDia*, const dia::CmdSourceInfo&, const cfg::IObjUnitCfg*);
  bool (*checkMeaningfulDynamicLimitsAxsImpl)(const DynamicLimitsT&, const cfg::AxsLimT&, dia::IDia*,
                                              const dia::CmdSourceInfo&, const cfg::IObjUnitCfg*);
  bool (*checkMeaningfulDynamicLimitsKinImpl)(const DynamicLimitsT&, const cfg::KinLimPathT&, dia::IDia*,
                                              const dia::CmdSourceInfo&, const cfg::IObjUnitCfg*);
  bool (*checkMeaningfulDynamicLimitsAsync)(const DynamicLimitsT&, const cfg::AxsLimT&, dia::IDia*,
                                            const dia::CmdSourceInfo&, const cfg::IObjUnitCfg*);
  decltype(&CmdHelperPublic::determinePrevAxsCmdPos) determinePrevAxsCmdPos;
};

}  // namespace motion::core::cmd
