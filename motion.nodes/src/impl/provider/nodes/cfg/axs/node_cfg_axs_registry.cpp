// The registry of the axis configuration nodes: one node per value under
// an address with "*" for the axis name, in their fixed order.

#include "motion/core/cfg/axs_cfg_parts.h"
#include "motion/core/motion_constants.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_base.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_save_load.h"
#include "provider/nodes/cfg/axs/node_axs.h"
#include "provider/nodes/cfg/axs/node_cfg_axs.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_helpers.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_dev_not_following.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_extrapolation.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_filter.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_flat_unit_value.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_kin_properties.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_limits.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_rt_inputs.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_user_estop_limits.h"
#include "provider/nodes/cfg/node_cfg_dirty.h"
#include "provider/nodes/cfg/node_cfg_helper.h"
#include "provider/nodes/cfg/node_cfg_obj_units.h"
#include "provider/nodes/cfg/node_cfg_realtime_data.h"
#include "provider/nodes/cfg/templates/node_cfg_double.h"
#include "provider/nodes/cfg/templates/node_cfg_flat_simple.h"
#include "provider/nodes/cfg/templates/node_cfg_named_simple.h"
#include "provider/nodes/cfg/templates/node_cfg_rt_inputs.h"
#include "provider/nodes/cfg/templates/node_cfg_simple.h"

namespace motion::core::provider_new {

namespace nt = node_tree;

namespace {

using cfg::IAxsCfg;
using Items = cfg::AxsCfgFlatItems;
using ItemEnum = cfg::AxsCfgFlatItemsEnum;
using UVT = UnitValueType;
using Double = NodeCfgDouble<IAxsCfg>;
using DoubleSub = NodeCfgDoubleSub<IAxsCfg>;
using Bool = NodeCfgSimple<bool, IAxsCfg>;
using UInt = NodeCfgSimple<unsigned int, cfg::IAxsEncoderCfg>;
using FilterTypeNode = NodeCfgSimpleString<filter::LowPassFilterType, cfg::IAxsFilterCfg>;
using Named = NodeCfgNamedSimple<std::string, const char*, IAxsCfg>;
using FlatD = NodeCfgFlatSimple<double, Items, ItemEnum>;
using FlatB = NodeCfgFlatSimple<bool, Items, ItemEnum>;
using FlatU = NodeCfgFlatSimple<unsigned int, Items, ItemEnum>;

// Sets the description and leaves the other metadata at its defaults. Nodes that need a schema
// path get it in another way, as NodeCfgAxsLimits does in its own describedInfo.
MetaDataInfo described(const char* text) {
  MetaDataInfo info;
  info.description = text;
  return info;
}

// Appends the wildcard constant directly and adds no separator, so the slash has to be part of
// that constant. The result is a new string, which leaves the address constant untouched.
std::string wild(const char* address) { return std::string(address) + nt::WILDCARD; }

// A double value at its address in the axis's unit, then at "/*" in the
// unit the last segment names.
void doubles(IProviderMgr* manager, const char* address, Double::Getter get, Double::Setter set, UVT type,
             const char* description, Double::Validator validator = {}) {
  // An empty validator converts to false and selects the constructors without one. Both branches
  // register two nodes over the same getter and setter, so the plain address and its unit child
  // always act on one value. No call in this registry passes a validator here; the checked case is
  // used through partDoubles.
  if (validator) {
    manager->addNode(address, new Double(manager, get, set, validator, described(description), type));
    manager->addNode(wild(address), new DoubleSub(manager, get, set, validator, described(description), type));
  } else {
    manager->addNode(address, new Double(manager, get, set, described(description), type));
    manager->addNode(wild(address), new DoubleSub(manager, get, set, described(description), type));
  }
}

// Like doubles, but for values kept in the flat item collection. The item travels as an argument,
// so the same two lambdas need no capture and serve whichever item is registered. The last
// argument of withUnits is what tells the two nodes apart: false for the plain address, true for
// the child whose last segment names the unit.
void flatDoubles(IProviderMgr* manager, const char* address, ItemEnum item, UVT type, const char* description) {
  auto get = [](const Items& t, ItemEnum e) { return t.getItem<double>(e); };
  auto set = [](Items& t, ItemEnum e, double v) { return t.setItem(e, v); };
  manager->addNode(address, FlatD::withUnits(manager, get, set, item, described(description), type, false));
  manager->addNode(wild(address), FlatD::withUnits(manager, get, set, item, described(description), type, true));
}

// A reserve factor scales the axis's limits in the kinematics transition,
// where one it cannot take (not finite, a negative jerk reserve) breaks the
// cycle: refused like any value the item does not take.
FlatD* flatReserve(IProviderMgr* manager, ItemEnum item, const char* description) {
  // Fixed once at registration and captured by the setter, as the sign matters for the jerk
  // reserve alone. Writing -0.1 to the acceleration reserve passes the check and reaches setItem;
  // the same -0.1 for the jerk reserve is refused.
  const bool jerk = item == ItemEnum::RESERVE_JRK_FACTOR;
  // The check stands left of the &&, so setItem is not reached for an unusable factor and the item
  // keeps its old value. It is the same function the kin-properties table uses, which keeps both
  // ways of writing a reserve in agreement. A factor has no unit, hence no wildcard node.
  return new FlatD(manager, [](const Items& t, ItemEnum e) { return t.getItem<double>(e); },
                   [jerk](Items& t, ItemEnum e, double v) {
                     return unusableAxsReserve(v, jerk) == nullptr && t.setItem(e, v);
                   },
                   item, described(description));
}

// Binds a yes/no item of the flat collection to a single node. The setter hands back the result of
// setItem, so a refused write is visible to the node.
FlatB* flatBool(IProviderMgr* manager, ItemEnum item, const char* description) {
  return new FlatB(manager, [](const Items& t, ItemEnum e) { return t.getItem<bool>(e); },
                   [](Items& t, ItemEnum e, bool v) { return t.setItem(e, v); }, item, described(description));
}

// The node works with unsigned int while the item is stored as a 32-bit number. The braces around
// v forbid narrowing, so a platform with a wider unsigned int would fail to compile here and not
// cut values off silently.
FlatU* flatUInt(IProviderMgr* manager, ItemEnum item, const char* description) {
  return new FlatU(manager, [](const Items& t, ItemEnum e) { return static_cast<unsigned int>(t.getItem<std::uint32_t>(e)); },
                   [](Items& t, ItemEnum e, unsigned int v) { return t.setItem(e, std::uint32_t{v}); }, item,
                   described(description));
}

// The parts of an axis configuration (error handling, filter, encoder,
// belt) are bound as their own configuration, which the node looks up.
template <typename I>
void partDoubles(IProviderMgr* manager, const char* address, typename NodeCfgDouble<I>::Getter get,
                 typename NodeCfgDouble<I>::Setter set, UVT type, const char* description,
                 typename NodeCfgDouble<I>::Validator validator = {}) {
  // The same two-node scheme as doubles, with the configuration interface as template parameter.
  // That parameter appears only inside nested types of the signature, from which it cannot be
  // deduced, so callers have to spell it out, as in partDoubles<ErrHandle>.
  if (validator) {
    manager->addNode(address, new NodeCfgDouble<I>(manager, get, set, validator, described(description), type));
    manager->addNode(wild(address), new NodeCfgDoubleSub<I>(manager, get, set, validator, described(description), type));
  } else {
    manager->addNode(address, new NodeCfgDouble<I>(manager, get, set, described(description), type));
    manager->addNode(wild(address), new NodeCfgDoubleSub<I>(manager, get, set, described(description), type));
  }
}

// Builds a fresh node on each call, because the filter type is registered under two addresses.
// FILTER_TYPE_INVALID is handed over as the marker for text that names no filter; it differs from
// NONE, which is a regular choice with value 0.
FilterTypeNode* filterTypeNode(IProviderMgr* manager) {
  return new FilterTypeNode(
      manager, [](const cfg::IAxsFilterCfg& f) { return f.getFilterType(); },
      [](cfg::IAxsFilterCfg& f, filter::LowPassFilterType t) { return f.setFilterType(t); },
      &NodeCfgAxsFilter::strToFilterType, &NodeCfgAxsFilter::filterTypeToStr, FILTER_TYPE_INVALID,
      described("filter type"));
}

// The one user of the validator branch in partDoubles. The same check is attached to the plain
// node and to its unit child, so neither address can be registered without it.
void cutoffNodes(IProviderMgr* manager, const char* address) {
  partDoubles<cfg::IAxsFilterCfg>(
      manager, address, [](const cfg::IAxsFilterCfg& f) { return f.getCutoffFrequency(); },
      [](cfg::IAxsFilterCfg& f, double v) { return f.setCutoffFrequency(v); }, UVT::FREQUENCY, "cutoff frequency",
      &NodeCfgAxsFilter::checkFrequencyValue);
}

// Getter and setter types are template parameters so that lambdas pass straight through to the
// node's constructor, which turns them into what it stores. The values are plain counts, so no
// unit child is registered.
template <typename Get, typename Set>
UInt* encoderUInt(IProviderMgr* manager, Get get, Set set, const char* description) {
  return new UInt(manager, get, set, described(description));
}

}  // namespace

// Registers the nodes section by section. Many values can be reached twice: as a field of a table
// node and at an address of their own. The two routes are separate code, so a changed setter,
// quantity or check has to be carried over to the table node as well, for example to
// NodeCfgAxsLimits for the limits.
void NodeCfgBase::addAxsCfgNodes(IProviderMgr* manager) {
  using TL = NodeCfgTaoLoadSave;

  // Object, persistence and limits.
  manager->addNode(std::string(nt::MOTION) + nt::AXS + nt::WILDCARD, new NodeAxs(manager));
  manager->addNode(nt::AXS_CFG, new NodeCfgAxs(manager));
  // Saving and loading share one node class; the mode argument decides which of the two a node
  // performs, and both act on a single object.
  manager->addNode(nt::AXS_CFG_SAVE, new TL(manager, TL::SaveObject, described("save data of single axis object")));
  manager->addNode(nt::AXS_CFG_LOAD, new TL(manager, TL::LoadObject, described("load data of single axis object")));
  manager->addNode(nt::AXS_CFG_UNSAVED,
                   new NodeCfgDirty(manager, described("is axis configuration unsaved?"), false));
  // The table node comes first, then its ten values one by one with the same getters, setters and
  // quantities that the table uses. Unlike a write of the table, a write to one of the single
  // addresses leaves the other nine limits alone.
  manager->addNode(nt::AXS_CFG_LIM, new NodeCfgAxsLimits(manager));
  // The getter takes the configuration as const and the setter returns the configuration's
  // verdict; the calls that follow keep to this pattern. Dropping the return would hide a refused
  // value from the node.
  doubles(manager, nt::AXS_CFG_LIM_POSMIN, [](const IAxsCfg& c) { return c.getLimPosMin(); },
          [](IAxsCfg& c, double v) { return c.setLimPosMin(v); }, UVT::POSITION, "position limit min");
  doubles(manager, nt::AXS_CFG_LIM_POSMAX, [](const IAxsCfg& c) { return c.getLimPosMax(); },
          [](IAxsCfg& c, double v) { return c.setLimPosMax(v); }, UVT::POSITION, "position limit max");
  // Each direction of travel has its own velocity limit, read and written independently of the
  // other.
  doubles(manager, nt::AXS_CFG_LIM_VELPOS, [](const IAxsCfg& c) { return c.getLimVelPos(); },
          [](IAxsCfg& c, double v) { return c.setLimVelPos(v); }, UVT::VELOCITY,
          "velocity limit in positive direction");
  doubles(manager, nt::AXS_CFG_LIM_VELNEG, [](const IAxsCfg& c) { return c.getLimVelNeg(); },
          [](IAxsCfg& c, double v) { return c.setLimVelNeg(v); }, UVT::VELOCITY,
          "velocity limit in negative direction");
  doubles(manager, nt::AXS_CFG_LIM_ACC, [](const IAxsCfg& c) { return c.getLimAcc(); },
          [](IAxsCfg& c, double v) { return c.setLimAcc(v); }, UVT::ACCELERATION, "acceleration limit");
  doubles(manager, nt::AXS_CFG_LIM_DEC, [](const IAxsCfg& c) { return c.getLimDec(); },
          [](IAxsCfg& c, double v) { return c.setLimDec(v); }, UVT::ACCELERATION, "deceleration limit");
  // The configured jerk limits, not the ones in force.
  doubles(manager, nt::AXS_CFG_LIM_JERKACC, [](const IAxsCfg& c) { return c.getLimJerkAccCfg(); },
          [](IAxsCfg& c, double v) { return c.setLimJerkAcc(v); }, UVT::JERK, "jerk limit while accelerating");
  // Reading uses the Cfg getter although the setter carries no such suffix, the same pairing as in
  // the limits table. A value written here is therefore compared with, and read back as, the
  // configured one.
  doubles(manager, nt::AXS_CFG_LIM_JERKDEC, [](const IAxsCfg& c) { return c.getLimJerkDecCfg(); },
          [](IAxsCfg& c, double v) { return c.setLimJerkDec(v); }, UVT::JERK, "jerk limit while decelerating");
  // Torque is limited per direction as well, so the two addresses must not share a getter or
  // setter.
  doubles(manager, nt::AXS_CFG_LIM_TRQPOS, [](const IAxsCfg& c) { return c.getLimTrqPos(); },
          [](IAxsCfg& c, double v) { return c.setLimTrqPos(v); }, UVT::TORQUE, "torque limit in positive direction");
  doubles(manager, nt::AXS_CFG_LIM_TRQNEG, [](const IAxsCfg& c) { return c.getLimTrqNeg(); },
          [](IAxsCfg& c, double v) { return c.setLimTrqNeg(v); }, UVT::TORQUE, "torque limit in negative direction");

  // Axis profile, functions, coupling and position mode.
  manager->addNode(nt::AXS_CFG_AXISPROFILE, new NodeCfgAxsAxisProfile(manager));
  manager->addNode(nt::AXS_CFG_FUNCTIONS, new NodeCfgAxsFunctions(manager));
  manager->addNode(nt::AXS_CFG_FUNCTIONS_COUPLING, new NodeCfgAxsCoupling(manager));
  // The gantry table is a template over the configuration interface and is bound to the axis here.
  // The three flags after it are single nodes on the same interface.
  manager->addNode(nt::AXS_CFG_GANTRY, new NodeCfgAxsGantry<IAxsCfg>(manager));
  manager->addNode(nt::AXS_CFG_GANTRY_MEMBER,
                   new Bool(manager, [](const IAxsCfg& c) { return c.getGantryMember(); },
                            [](IAxsCfg& c, bool v) { return c.setGantryMember(v); },
                            described("is axis part of a gantry?")));
  // A separate flag from the membership above: setting one through its node calls no setter of the
  // other.
  manager->addNode(nt::AXS_CFG_GANTRY_MOVE_ALLOWED,
                   new Bool(manager, [](const IAxsCfg& c) { return c.getIndepMoveAllowed(); },
                            [](IAxsCfg& c, bool v) { return c.setIndepMoveAllowed(v); },
                            described("is gantry member allowed to move independent from master?")));
  manager->addNode(nt::AXS_CFG_GANTRY_MULTI_BRAKE_DYN,
                   new Bool(manager, [](const IAxsCfg& c) { return c.getMultiBrakeDynEnabled(); },
                            [](IAxsCfg& c, bool v) { return c.setMulitBrakeDynEnabled(v); },
                            described("is gantry multiple brake dynamic enabled?")));
  manager->addNode(nt::AXS_CFG_FUNCTIONS_POSMODE, new NodeCfgAxsFctPosMode(manager));
  // This window lives in the flat items and has no getter of its own on IAxsCfg, so it goes
  // through flatDoubles. It is a distance and therefore takes position units at the wildcard
  // address.
  flatDoubles(manager, nt::AXS_CFG_POSMODE_SHORTEST_WAY_EPS, ItemEnum::TARGET_POS_WINDOW_MODULO, UVT::POSITION,
              "target position window modulo");

  // Properties, real-time data and units.
  manager->addNode(nt::AXS_CFG_PROPERTIES, new NodeCfgAxsProperties(manager));
  // Uses the same getter and setter as the modulo field of the properties table, but involves no
  // category: a write here cannot replace the configuration on its way.
  manager->addNode(nt::AXS_CFG_PROPERTIES_MODULO,
                   new Bool(manager, [](const IAxsCfg& c) { return c.getAxisModulo(); },
                            [](IAxsCfg& c, bool v) { return c.setAxisModulo(v); }, described("is this a modulo axis?")));
  // Treated as a position, as in the properties table, so that a value given in a named unit is
  // converted alike on both routes.
  doubles(manager, nt::AXS_CFG_PROPERTIES_MODULO_VALUE, [](const IAxsCfg& c) { return c.getAxisModuloValue(); },
          [](IAxsCfg& c, double v) { return c.setAxisModuloValue(v); }, UVT::POSITION, "the modulo value of the axis");
  // stringToAxsType turns null and every text other than LINEAR and ROTATIONAL into
  // AXS_TYPE_UNDEFINED, and that same value is passed as the node's marker for invalid input.
  // ROTATIONAL, for instance, arrives as AXS_TYPE_ROTATIONAL and goes to setAxisType.
  manager->addNode(nt::AXS_CFG_PROPERTIES_TYPE,
                   new NodeCfgSimpleString<cfg::AxsType, IAxsCfg>(
                       manager, [](const IAxsCfg& c) { return c.getAxisType(); },
                       [](IAxsCfg& c, cfg::AxsType t) { return c.setAxisType(t); }, &stringToAxsType,
                       &axsTypeToString, AXS_TYPE_UNDEFINED, described("the type of the axis")));
  // A separate object from the category node inside NodeCfgAxsProperties; both use the same class,
  // so the conversion rules are the same.
  manager->addNode(nt::AXS_CFG_PROPERTIES_CATEGORY, new NodeCfgAxsCategory(manager));
  manager->addNode(nt::AXS_CFG_RT_CFG,
                   new NodeCfgRealtimeData<IAxsCfg>(manager));
  manager->addNode(nt::AXS_CFG_RT_INPUTS, new NodeCfgRTInputs<IAxsCfg, ItemEnum>(manager));
  // The sizes for double and int64 inputs are two independent items. They are element counts,
  // which is why they use the unsigned flat node without a unit child.
  manager->addNode(nt::AXS_CFG_RT_INPUTS_DOUBLE,
                   flatUInt(manager, ItemEnum::RT_INPUTS_DOUBLE_SIZE,
                            "array size for axis real-time inputs of type double"));
  manager->addNode(nt::AXS_CFG_RT_INPUTS_INT64,
                   flatUInt(manager, ItemEnum::RT_INPUTS_INT64_SIZE, "array size for axis real-time inputs of type int64"));
  // The class serves different kinds of objects, so the schema name is handed in here and not
  // fixed in the class.
  manager->addNode(nt::AXS_CFG_UNITS, new NodeCfgObjUnits<IAxsCfg>(manager, "unitCfgObj.bfbs"));
  // Every address of the list gets its own node, yet all are built with identical arguments. Which
  // unit is meant can therefore come only from the address a node is asked at, not from the node
  // itself.
  for (const char* unitNode : nt::AXS_CFG_UNITS_NODES) {
    manager->addNode(unitNode, new Named(manager, Named::Getter(&NodeCfgObjUnits<IAxsCfg>::getUnit),
                                         Named::Setter(&NodeCfgObjUnits<IAxsCfg>::setUnit),
                                         described("default unit of axis")));
  }

  // Kinematics properties and device error reaction.
  manager->addNode(nt::AXS_CFG_KIN_PROPERTIES, new NodeCfgAxsKinProperties(manager));
  // The two reserves can also be written together through the table registered just above.
  // flatReserve applies the same check to each, with the stricter sign rule for the jerk item.
  manager->addNode(nt::AXS_CFG_RESERVE_ACC, flatReserve(manager, ItemEnum::RESERVE_ACC_FACTOR,
                                                        "acceleration reserve as factor of acceleration"));
  manager->addNode(nt::AXS_CFG_RESERVE_JRK,
                   flatReserve(manager, ItemEnum::RESERVE_JRK_FACTOR, "jerk reserve as factor of jerk"));
  manager->addNode(nt::AXS_CFG_DEV_ERR_REACT, new NodeCfgDevErrReaction(manager));
  manager->addNode(nt::AXS_CFG_USER_ESTOP_LIM, new NodeCfgAxsUserEstopLimits(manager));
  using ErrHandle = cfg::IAxsErrHandleCfg;
  // User e-stop values belong to the error handling part, not to IAxsCfg, so the nodes are
  // instantiated for that interface. No validator is given, which leaves the decision on a value
  // to the setter.
  partDoubles<ErrHandle>(manager, nt::AXS_CFG_USER_ESTOP_LIM_DEC, [](const ErrHandle& e) { return e.getUserEstopDec(); },
                         [](ErrHandle& e, double v) { return e.setUserEstopDec(v); }, UVT::ACCELERATION,
                         "deceleration of user set e-stop");
  // Same part and same pattern as the deceleration, but with jerk as the quantity, so the unit
  // child accepts jerk units.
  partDoubles<ErrHandle>(manager, nt::AXS_CFG_USER_ESTOP_LIM_JRK, [](const ErrHandle& e) { return e.getUserEstopJrk(); },
                         [](ErrHandle& e, double v) { return e.setUserEstopJrk(v); }, UVT::JERK,
                         "jerk of user set e-stop");
  manager->addNode(nt::AXS_CFG_ESTOP_SET, new NodeCfgEstopSettings(manager));
  manager->addNode(nt::AXS_CFG_DEV_NOT_FOLLOWING, new NodeCfgDevNotFollowing(manager));

  // Extrapolation, operation mode switch, open loop, filter and encoder.
  manager->addNode(nt::AXS_CFG_FUNCTIONS_EXTRAPOLATE, new NodeCfgAxsExtrapolation(manager));
  // The flag and the time below are separate items: switching extrapolation off does not clear the
  // stored time, and writing a time does not switch it on.
  manager->addNode(nt::AXS_CFG_EXTRAPOLATE_ACT, flatBool(manager, ItemEnum::EXTRAPOLATE_ACTUAL,
                                                         "should the actual values of the axis be extrapolated?"));
  flatDoubles(manager, nt::AXS_CFG_EXTRAPOLATION_TIME, ItemEnum::EXTRAPOLATION_TIME_ADD, UVT::TIME,
              "additive extrapolation time for actual values");
  manager->addNode(nt::AXS_CFG_FUNCTIONS_OPERATION_MODE_SWITCH, new NodeCfgAxsOperationModeSwitch(manager));
  // An item of its own, apart from EXTRAPOLATION_TIME_ADD, so the time used during a mode switch
  // can differ from the regular one. Both take time units.
  flatDoubles(manager, nt::AXS_CFG_OPERATION_MODE_SWITCH_EXTRAPOLATION_TIME, ItemEnum::OP_MODE_SWITCH_EXTRAPOLATION_TIME,
              UVT::TIME, "additive extrapolation time for actual values during an operation mode switch");
  manager->addNode(nt::AXS_CFG_FUNCTIONS_OPEN_LOOP,
                   flatBool(manager, ItemEnum::OPEN_LOOP_ALLOWED, "is open-loop allowed for this axis?"));
  manager->addNode(nt::AXS_CFG_FUNCTIONS_FILTER, new NodeCfgAxsFilter(manager));
  // Type and cut-off frequency get single nodes next to the filter table. They are written one at
  // a time, so the cut-off check sees the new frequency without a type sent along with it.
  manager->addNode(nt::AXS_CFG_FILTER_FILTER_TYPE, filterTypeNode(manager));
  cutoffNodes(manager, nt::AXS_CFG_FILTER_CF);
  manager->addNode(nt::AXS_CFG_ENCODER, new NodeCfgAxsEncoder(manager));
  // Output and input revolutions are kept as two whole numbers and not as one quotient. A ratio
  // such as 1 to 3 is thus stored without rounding, but changing it at these addresses may take
  // two writes.
  manager->addNode(nt::AXS_CFG_ENCODER_OUT_GEAR,
                   encoderUInt(
                       manager, [](const cfg::IAxsEncoderCfg& e) { return e.getOutRevLoadGear(); },
                       [](cfg::IAxsEncoderCfg& e, unsigned int v) { return e.setOutRevLoadGear(v); },
                       "output gear revolution of encoder axis"));
  manager->addNode(nt::AXS_CFG_ENCODER_IN_GEAR,
                   encoderUInt(
                       manager, [](const cfg::IAxsEncoderCfg& e) { return e.getInRevLoadGear(); },
                       [](cfg::IAxsEncoderCfg& e, unsigned int v) { return e.setInRevLoadGear(v); },
                       "input gear revolution of encoder axis"));
  manager->addNode(nt::AXS_CFG_ENCODER_RESOLUTION,
                   encoderUInt(
                       manager, [](const cfg::IAxsEncoderCfg& e) { return e.getResolution(); },
                       [](cfg::IAxsEncoderCfg& e, unsigned int v) { return e.setResolution(v); }, "encoder resolution"));
  // The one encoder value here that is a double with a unit. It is registered as a position, so it
  // can be given in length or angle units through the wildcard address, while gear and resolution
  // remain bare counts.
  partDoubles<cfg::IAxsEncoderCfg>(
      manager, nt::AXS_CFG_ENCODER_FEED_CONST, [](const cfg::IAxsEncoderCfg& e) { return e.getFeedConst(); },
      [](cfg::IAxsEncoderCfg& e, double v) { return e.setFeedConst(v); }, UVT::POSITION, "feed constant");
  // The encoder's filter nodes read and write the axis's set-point filter.
  manager->addNode(nt::AXS_CFG_ENCODER_FILTER_TYPE, filterTypeNode(manager));
  // Built by the same helper as the nodes at AXS_CFG_FILTER_CF, so both addresses apply one and
  // the same range check.
  cutoffNodes(manager, nt::AXS_CFG_ENCODER_FILTER_CF);

  // Cyclic status data, safe motion, monitoring and belt.
  manager->addNode(nt::CFG_CYCLIC_STATUS_DATA, new NodeCfgAxsCyclicStatusData(manager));
  // A plain flag on the axis configuration. The windows that follow are stored separately and keep
  // their values whichever way this flag is set.
  manager->addNode(nt::CFG_CYCLIC_STATUS_DATA_REMANENT,
                   new Bool(manager, [](const IAxsCfg& c) { return c.getRTStateProviderEnabledRemanent(); },
                            [](IAxsCfg& c, bool v) { return c.setRTStateProviderEnabledRemanent(v); },
                            described("cyclic status data permanent enabled")));
  manager->addNode(nt::CFG_CYCLIC_STATUS_DATA_WINDOWS, new NodeCfgAxsWindowsForCycStateData(manager));
  // Getter and setter both address the configured window. Standstill is judged by speed, hence the
  // velocity quantity; the windows after it each use the quantity they are compared in, so
  // position for in-pos and torque for in-trq.
  doubles(manager, nt::CFG_CYCLIC_STATUS_DATA_STANDSTILL,
          [](const IAxsCfg& c) { return c.getWindowStandStillForCSDCfg(); },
          [](IAxsCfg& c, double v) { return c.setWindowStandStillForCSDCfg(v); }, UVT::VELOCITY,
          "window for standstill of cyclic status data");
  doubles(manager, nt::CFG_CYCLIC_STATUS_DATA_IN_VEL, [](const IAxsCfg& c) { return c.getWindowInVelForCSDCfg(); },
          [](IAxsCfg& c, double v) { return c.setWindowInVelForCSDCfg(v); }, UVT::VELOCITY,
          "window for in-vel of cyclic status data");
  doubles(manager, nt::CFG_CYCLIC_STATUS_DATA_IN_POS, [](const IAxsCfg& c) { return c.getWindowInPosForCSDCfg(); },
          [](IAxsCfg& c, double v) { return c.setWindowInPosForCSDCfg(v); }, UVT::POSITION,
          "window for in-pos of cyclic status data");
  doubles(manager, nt::CFG_CYCLIC_STATUS_DATA_IN_TRQ, [](const IAxsCfg& c) { return c.getWindowInTorqueForCSDCfg(); },
          [](IAxsCfg& c, double v) { return c.setWindowInTorqueForCSDCfg(v); }, UVT::TORQUE,
          "window for in-trq of cyclic status data");
  manager->addNode(nt::AXS_CFG_FUNCTIONS_DRIVE_SLS, new NodeCfgAxsDriveSLS(manager));
  // The enable flag and the velocity limit below are independent settings. The limit can be
  // prepared while the flag is off, since neither lambda looks at the other value.
  manager->addNode(nt::AXS_CFG_FUNCTIONS_DRIVE_SLS_ENABLE,
                   new Bool(manager, [](const IAxsCfg& c) { return c.getEnabledForAdaptToDriveSLS(); },
                            [](IAxsCfg& c, bool v) { return c.setEnabledForAdaptToDriveSLS(v); },
                            described("flag if safe limited speed monitoring is active")));
  doubles(manager, nt::AXS_CFG_FUNCTIONS_DRIVE_SLS_VEL_LIMIT, [](const IAxsCfg& c) { return c.getLimVelForDriveSLS(); },
          [](IAxsCfg& c, double v) { return c.setLimVelForDriveSLS(v); }, UVT::VELOCITY,
          "motion axis velocity limit, when drive function 'safe limited speed' is active");
  // The only flag node in this registry that is given a fifth argument. The reset function is
  // passed to the node as a hook and is not called during registration; leaving it out would still
  // compile and merely lose the hook.
  manager->addNode(nt::AXS_CFG_FUNCTIONS_MAX_VAL_MONITORING,
                   new Bool(manager, [](const IAxsCfg& c) { return c.getEnabledForMaxValueMonitoring(); },
                            [](IAxsCfg& c, bool v) { return c.setEnabledForMaxValueMonitoring(v); },
                            described("flag, if max value monitoring is active"), &NodeCfgHelper::resetAxsMaxValues));
  manager->addNode(nt::AXS_CFG_FUNCTIONS_IGNORE_AXISPROFILE,
                   flatBool(manager, ItemEnum::IGNORE_AXIS_PROFILE, "should profile for this axis be ignored in booting?"));
  manager->addNode(nt::AXS_CFG_FUNCTIONS_BELT, new NodeCfgAxsBelt(manager));
  using Belt = cfg::IAxsBeltCfg;
  // The alias Bool is tied to IAxsCfg, but this flag belongs to the belt part, so the simple node
  // is instantiated for the belt interface directly.
  manager->addNode(nt::AXS_CFG_FUNCTIONS_BELT_IS_BELT_AXIS,
                   new NodeCfgSimple<bool, Belt>(manager, [](const Belt& b) { return b.getIsBeltAxis(); },
                                                 [](Belt& b, bool v) { return b.setIsBeltAxis(v); },
                                                 described("flag to configure if the axis is a belt axis")));
  using BeltName = NodeCfgNamedSimple<std::string, const char*, Belt>;
  // Getter and setter are functions of NodeCfgAxsBelt and not lambdas, so the handling of the
  // coordinate system name stays in one place with the belt table. The setter receives the name as
  // a C string, the getter delivers a std::string.
  manager->addNode(nt::AXS_CFG_FUNCTIONS_BELT_COORD_SYS_BELT,
                   new BeltName(manager, BeltName::Getter(&NodeCfgAxsBelt::getCoordSysNameBeltDefault),
                                BeltName::Setter(&NodeCfgAxsBelt::setCoordSysNameBeltDefault),
                                described("name of the default coordinate system of the belt")));
}

}  // namespace motion::core::provider_new
