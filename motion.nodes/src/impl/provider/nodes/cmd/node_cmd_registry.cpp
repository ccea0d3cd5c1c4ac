// The registry of the command nodes, in the order the provider registers
// them. The fixed command names reach their own nodes because the
// provider's dispatch prefers a fixed last element over "*".

#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/motion_constants.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "provider/nodes/cmd/node_cmd_axs.h"
#include "provider/nodes/cmd/node_cmd_axs_coupling.h"
#include "provider/nodes/cmd/node_cmd_generic.h"
#include "provider/nodes/cmd/node_cmd_obj.h"
#include "provider/nodes/cmd/kin/node_cmd_kin.h"
#include "provider/nodes/cmd/kin/node_cmd_kin_opt.h"

namespace motion::core::provider_new {

namespace {

using bundle_if::MotionCmdBase;

// Only the description is set here; the other fields of the returned MetaDataInfo stay as its
// default construction leaves them.
MetaDataInfo described(const char* description) {
  MetaDataInfo info;
  info.description = description;
  return info;
}

std::string axsCmd(const char* last) { return std::string("motion/axs/*/cmd/") + last; }
std::string kinCmd(const char* last) { return std::string("motion/kin/*/cmd/") + last; }

}  // namespace

// Creates each node with new and hands the pointer to m together with its address; nothing is kept
// or deleted here. m must not be null, since it is dereferenced in the first registration and also
// passed to the node constructors. A node class becomes reachable through this registry only by an
// addNode line of its own.
void NodeCmdBase::addNodes(IProviderMgr* m) {
  using T = AxsCmdType;
  // The same generic class is added again for kinematics further down; the ObjectType argument is
  // what separates the two instances.
  m->addNode(node_tree::AXS_CMD_GENERIC, new NodeCmdGeneric(m, ObjectType::Axis));
  // One class serves pos-abs, pos-add and pos-rel. The AxsCmdType value has to agree with the name
  // in the address, because the constructor gets nothing else that tells the three apart.
  m->addNode(axsCmd("pos-abs"), new NodeCmdAxsPosition(m, T::PosAbs));
  m->addNode(axsCmd("pos-add"), new NodeCmdAxsPosition(m, T::PosAdd));
  m->addNode(axsCmd("pos-rel"), new NodeCmdAxsPosition(m, T::PosRel));
  m->addNode(axsCmd("velocity"), new NodeCmdAxsVelocity(m));
  m->addNode(axsCmd("power"), new NodeCmdAxsPower(m));
  m->addNode(axsCmd("abort"), new NodeCmdAxsAbort(m));
  // NodeCmdNoPara takes a pointer to a MotionCmdBase member function, so commands that differ just
  // in the function and the text need no class of their own. The function has to fit the address:
  // axs functions go under axsCmd, kin functions under kinCmd.
  m->addNode(axsCmd("reset"), new NodeCmdNoPara(m, &MotionCmdBase::axsResetCmd, described("reset axis")));
  m->addNode(axsCmd("add-to-kin"), new NodeCmdAxsAddToKin(m));
  m->addNode(axsCmd("rem-frm-kin"), new NodeCmdAxsRemoveFromKin(m));
  m->addNode(axsCmd("add-to-gantry"), new NodeCmdAxsAddToGantry(m));
  m->addNode(axsCmd("rem-frm-gantry"), new NodeCmdAxsRemoveFromGantry(m));
  // Names and enum values use different words here: jog-cont pairs with JogAbs and jog-incr with
  // JogRel. The kinematics entries pair JOG_ABS and JOG_REL in the same way.
  m->addNode(axsCmd("jog-cont"), new NodeCmdAxsJog(m, T::JogAbs));
  m->addNode(axsCmd("jog-incr"), new NodeCmdAxsJog(m, T::JogRel));
  // The last argument selects the kind of override: false for override, true for acc-override.
  // NodeCmdForceOverride100 follows the same convention.
  m->addNode(axsCmd("override"), new NodeCmdOverride(m, described("set override of axis"), false));
  m->addNode(axsCmd("acc-override"),
             new NodeCmdOverride(m, described("set acceleration override of axis"), true));
  m->addNode(axsCmd("err-level"), new NodeCmdSetErrorLevel(m, described("set error level of axis")));
  m->addNode(axsCmd("interrupt"),
             new NodeCmdNoPara(m, &MotionCmdBase::axsInterruptCmd, described("interrupt axis")));
  m->addNode(axsCmd("continue"), new NodeCmdNoPara(m, &MotionCmdBase::axsContinueCmd, described("continue axis")));
  m->addNode(axsCmd("probe"), new NodeCmdAxsProbe(m));
  m->addNode(axsCmd("probe-abort"), new NodeCmdAxsProbeAbort(m));
  m->addNode(axsCmd("stop"), new NodeCmdAxsStop(m));
  m->addNode(axsCmd("torque"), new NodeCmdAxsTorque(m));
  m->addNode(axsCmd("force-override-100-percent"),
             new NodeCmdForceOverride100(m, described("force override to 100 percent of axis"), false));
  m->addNode(axsCmd("force-acc-override-100-percent"),
             new NodeCmdForceOverride100(m, described("force acceleration override to 100 percent of axis"), true));

  using K = KinCmdType;
  using Brake = NodeCmdKinAbort::BrakeCmdType;
  m->addNode(node_tree::KIN_CMD_GENERIC, new NodeCmdGeneric(m, ObjectType::Kinematics));
  m->addNode(kinCmd("move-abs"), new NodeCmdKinMove(m, K::MOVE_ABS));
  m->addNode(kinCmd("move-rel"), new NodeCmdKinMove(m, K::MOVE_REL));
  // The "-ex" moves have classes of their own and take no KinCmdType, unlike the abs and rel pairs
  // around them.
  m->addNode(kinCmd("move-ex"), new NodeCmdKinMoveEx(m));
  m->addNode(kinCmd("move-direct-abs"), new NodeCmdKinMoveDirect(m, K::MOVE_DIRECT_ABS));
  m->addNode(kinCmd("move-direct-rel"), new NodeCmdKinMoveDirect(m, K::MOVE_DIRECT_REL));
  m->addNode(kinCmd("move-direct-ex"), new NodeCmdKinMoveDirectEx(m));
  m->addNode(kinCmd("move-direct-async-abs"), new NodeCmdKinMoveDirectAsync(m, K::MOVE_DIRECT_ASYNC_ABS));
  m->addNode(kinCmd("move-direct-async-rel"), new NodeCmdKinMoveDirectAsync(m, K::MOVE_DIRECT_ASYNC_REL));
  m->addNode(kinCmd("move-direct-async-ex"), new NodeCmdKinMoveDirectAsyncEx(m));
  m->addNode(kinCmd("move-3D-circle"), new NodeCmdKinCircle(m, K::CIRCLE_3D));
  m->addNode(kinCmd("circle2d-cw"), new NodeCmdKinCircle(m, K::CIRCLE_2D_CW));
  m->addNode(kinCmd("circle2d-ccw"), new NodeCmdKinCircle(m, K::CIRCLE_2D_CCW));
  m->addNode(kinCmd("group-ena"), new NodeCmdKinGroup(m, K::GROUP_ENA, described("enable kinematics group")));
  m->addNode(kinCmd("group-dis"), new NodeCmdKinGroup(m, K::GROUP_DIS, described("disable kinematics group")));
  m->addNode(kinCmd("reset"), new NodeCmdNoPara(m, &MotionCmdBase::kinResetCmd, described("reset kinematics")));
  // Abort and interrupt of kinematics share NodeCmdKinAbort and differ by the Brake value, whereas
  // on the axis side abort has its own class and interrupt goes through NodeCmdNoPara. The
  // description is passed as plain text, without described().
  m->addNode(kinCmd("abort"), new NodeCmdKinAbort(m, Brake::Abort, "abort kinematics"));
  m->addNode(kinCmd("jog-cont"), new NodeCmdKinJog(m, K::JOG_ABS));
  m->addNode(kinCmd("jog-incr"), new NodeCmdKinJog(m, K::JOG_REL));
  m->addNode(kinCmd("override"), new NodeCmdOverride(m, described("set override of kinematics"), false));
  m->addNode(kinCmd("acc-override"),
             new NodeCmdOverride(m, described("set acceleration override of kinematics"), true));
  m->addNode(kinCmd("err-level"), new NodeCmdSetErrorLevel(m, described("set error level of kinematics")));
  m->addNode(kinCmd("interrupt"), new NodeCmdKinAbort(m, Brake::Interrupt, "interrupt kinematics"));
  m->addNode(kinCmd("continue"),
             new NodeCmdNoPara(m, &MotionCmdBase::kinContinueCmd, described("continue kinematics")));
  m->addNode(kinCmd("contour"), new NodeCmdKinContour(m));
  m->addNode(kinCmd("force-override-100-percent"),
             new NodeCmdForceOverride100(m, described("force override to 100 percent of kinematics"), false));
  m->addNode(kinCmd("force-acc-override-100-percent"),
             new NodeCmdForceOverride100(m, described("force acceleration override to 100 percent of kinematics"),
                                         true));
  m->addNode(kinCmd("path-smooth"), new NodeCmdKinPathSmooth(m));
  m->addNode(kinCmd("opt-blend"), new NodeCmdOptKinBlend(m));
  // opt-pcs and opt-pcs-tool get separate instances built with the same arguments, so only the
  // address under which each is added differs.
  m->addNode(kinCmd("opt-pcs"), new NodeCmdOptKinPCS(m));
  m->addNode(kinCmd("opt-pcs-tool"), new NodeCmdOptKinPCS(m));
  m->addNode(kinCmd("opt-mcs"), new NodeCmdOptKinMCS(m));
  m->addNode(kinCmd("opt-safe-area"), new NodeCmdOptKinSafeZone(m));
  // The option is chosen by a member function pointer, as with NodeCmdNoPara, but the text is
  // passed without described().
  m->addNode(kinCmd("opt-cont-motion"),
             new NodeCmdOptNoParam(m, &MotionCmdBase::kinContMotion, "continuous motion command option"));
  m->addNode(kinCmd("opt-axs-dyn-lim"), new NodeCmdOptKinAxsDynLim(m));
  m->addNode(kinCmd("opt-poly-trans"), new NodeCmdOptKinPolyTrans(m));
  m->addNode(kinCmd("opt-feed-group"), new NodeCmdOptKinFeedGroup(m));
  m->addNode(kinCmd("opt-active-plane"), new NodeCmdOptKinActivePlane(m));
  m->addNode(kinCmd("opt-tool-length"), new NodeCmdOptKinToolLength(m));

  // These two addresses come whole from node_tree constants and are not built by axsCmd or kinCmd.
  m->addNode(node_tree::MOTION_CMD_OPSTATE, new NodeCmdMotionStateMachine(m));
  m->addNode(node_tree::MOTION_CMD_RESET_ALL, new NodeCmdMotionResetAll(m));
}

}  // namespace motion::core::provider_new
