// The registry of the kinematics nodes: the kinematics node and every
// node below motion/kin/*/cfg, in their fixed order.

#include "motion/core/motion_constants.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_base.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_save_load.h"
#include "provider/nodes/cfg/kin/node_cfg_kin.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_mcs_registry.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_safe_areas.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_unit_pos.h"
#include "provider/nodes/cfg/kin/node_kin.h"
#include "provider/nodes/cfg/node_cfg_dirty.h"
#include "provider/nodes/cfg/node_cfg_realtime_data.h"
#include "provider/nodes/cfg/templates/node_cfg_double.h"
#include "provider/nodes/cfg/templates/node_cfg_flat_simple.h"
#include "provider/nodes/cfg/templates/node_cfg_named_simple.h"
#include "provider/nodes/cfg/templates/node_cfg_simple_enum.h"

namespace motion::core::provider_new {

namespace nt = node_tree;

namespace {

using cfg::IKinCfg;
using Items = cfg::KinCfgFlatItems;
using ItemEnum = cfg::KinCfgFlatItemsEnum;
using UVT = UnitValueType;
using NamedText = NodeCfgNamedSimple<std::string, const char*, IKinCfg>;
using NamedByte = NodeCfgNamedSimple<unsigned char, unsigned char, IKinCfg>;
using KinUnits = NodeCfgObjUnits<IKinCfg>;
namespace fbt = motion::core::fbtypes;

// Only the description is filled in, so every other metadata field keeps what MetaDataInfo gives
// it by default. Callers that need more, such as the two enum nodes below, change the returned
// copy before they pass it on.
MetaDataInfo described(const char* text) {
  MetaDataInfo info;
  info.description = text;
  return info;
}

// Joins the two texts without adding a separator, so WILDCARD has to bring its own slash. The
// result is a new string; the address constant is left as it is.
std::string wild(const char* address) { return std::string(address) + nt::WILDCARD; }

// A double value in the kinematics' unit at its address, then at "/*" in
// the unit that the last segment names.
template <typename I = cfg::IKinCfg>
void doubles(IProviderMgr* manager, const char* address, typename NodeCfgDouble<I>::Getter get,
             typename NodeCfgDouble<I>::Setter set, UVT type, const char* description, bool kinPosUnit = false) {
  // kinPosUnit goes to this node alone. The node below it takes its unit from the address, so it
  // has no use for a choice of default unit.
  manager->addNode(address, new NodeCfgDouble<I>(manager, get, set, described(description), type, kinPosUnit));
  // Both nodes get the same getter and setter, so they show one stored value in different units
  // and cannot drift apart. Each gets its own metadata object.
  manager->addNode(wild(address), new NodeCfgDoubleSub<I>(manager, get, set, described(description), type));
}

// The same for a value of a belt named after "/belts", bound to the belt
// synchronisation of the kinematics.
void beltDoubles(IProviderMgr* manager, const char* address, NodeCfgDouble<cfg::IKinBeltSyncCfg>::NamedGetter get,
                 NodeCfgDouble<cfg::IKinBeltSyncCfg>::NamedSetter set, const char* description) {
  // The unit type is fixed to POSITION, so this helper suits lengths only. The belt's dynamic
  // limits factor has no unit and is therefore registered by hand further down. nt::BELTS tells
  // the node after which address segment the belt name stands.
  manager->addNode(address, new NodeCfgDouble<cfg::IKinBeltSyncCfg>(manager, get, set, described(description),
                                                                   UVT::POSITION, nt::BELTS, true));
  // As in doubles, the wildcard node shares the accessors with the plain one. It needs nt::BELTS
  // too, because its address carries the belt name as well as the unit as its last segment.
  manager->addNode(wild(address), new NodeCfgDoubleSub<cfg::IKinBeltSyncCfg>(manager, get, set,
                                                                            described(description), UVT::POSITION,
                                                                            nt::BELTS));
}

// Creates the node but does not register it; the caller passes the pointer straight to addNode.
// One pair of accessors serves every item, since the item to use is stored in the node and handed
// back as the enum argument.
template <typename T>
NodeCfgFlatSimple<T, Items, ItemEnum>* flatItem(IProviderMgr* manager, ItemEnum item, const char* description) {
  // getItem and setItem are called with the fixed-width types: unsigned long becomes std::uint64_t
  // and unsigned int becomes std::uint32_t, while other types such as bool pass unchanged. The
  // standard does not promise that these are the same types on every platform, so naming T
  // directly could pick another template instance.
  return new NodeCfgFlatSimple<T, Items, ItemEnum>(
      manager, [](const Items& t, ItemEnum e) { return static_cast<T>(t.getItem<std::conditional_t<std::is_same_v<T, unsigned long>, std::uint64_t, std::conditional_t<std::is_same_v<T, unsigned int>, std::uint32_t, T>>>(e)); },
      [](Items& t, ItemEnum e, T v) {
        // The setter has to use the same type mapping as the getter above. If the two differed, an
        // item could be written as one type and read as another.
        return t.setItem(e, static_cast<std::conditional_t<std::is_same_v<T, unsigned long>, std::uint64_t,
                                                           std::conditional_t<std::is_same_v<T, unsigned int>, std::uint32_t, T>>>(v));
      },
      item, described(description));
}

// Turns a pointer to a member function into the callable that the belt nodes expect. With
// &B::getSyncLength and belt "b1" the call becomes b.getSyncLength("b1", v): the value comes back
// through v, and the return value is passed on unchanged. The pointer is captured by value, so the
// callable outlives the registration.
template <typename Get>
auto beltGet(Get get) {
  return [get](const cfg::IKinBeltSyncCfg& b, const std::string& belt, double& v) { return (b.*get)(belt, v); };
}
// The writing counterpart of beltGet: the belt name and the new value are passed through, and the
// setter's own return value becomes the result.
template <typename Set>
auto beltSet(Set set) {
  return [set](cfg::IKinBeltSyncCfg& b, const std::string& belt, double v) { return (b.*set)(belt, v); };
}

// Unlike beltGet there is no belt name and no output argument. The error settings are read with a
// plain getter whose return value is the number itself.
template <typename Get>
auto errGet(Get get) {
  return [get](const cfg::IKinBeltSyncErrorCfg& e) { return (e.*get)(); };
}
// The writing counterpart of errGet, again without a belt name; what the setter returns is passed
// on to the node.
template <typename Set>
auto errSet(Set set) {
  return [set](cfg::IKinBeltSyncErrorCfg& e, double v) { return (e.*set)(v); };
}

}  // namespace

// Only registers nodes. No kinematics exists at this point, so the accessors given here receive
// their object as an argument when a node is used. They must therefore not capture anything local
// by reference. The nodes are created with new and no pointer is kept here, so afterwards they are
// reachable only through the manager.
void NodeCfgBase::addKinCfgNodes(IProviderMgr* manager) {
  using TL = NodeCfgTaoLoadSave;
  using C = IKinCfg;

  // Kinematics object, whole configuration, save and load.
  manager->addNode(std::string(nt::MOTION) + nt::KIN + nt::WILDCARD, new NodeKin(manager));
  // This node covers the whole configuration as one object, while most of the registrations after
  // it open up single sections or values of the same configuration. A new setting usually concerns
  // both.
  manager->addNode(nt::KIN_CFG, new NodeCfgKin(manager));
  // Saving and loading share one class; the enumerator passed to the constructor decides which of
  // the two the node performs.
  manager->addNode(nt::KIN_CFG_SAVE, new TL(manager, TL::SaveObject, described("save data of single kinematic object")));
  manager->addNode(nt::KIN_CFG_LOAD, new TL(manager, TL::LoadObject, described("load data of single kinematic object")));
  manager->addNode(nt::KIN_CFG_UNSAVED,
                   new NodeCfgDirty(manager, described("is kinematic configuration unsaved?"), false));
  // The same class also serves the retract limits of the belt synchronisation near the end of this
  // function. The enumerator selects which set of limits the node works on, so mixing the two up
  // would still compile.
  manager->addNode(nt::KIN_CFG_LIM, new NodeCfgKinPathLimits(manager, NodeCfgKinPathLimits::PATH_LIMITS));

  // Path limits.
  doubles(manager, nt::KIN_CFG_LIM_VEL, [](const C& c) { return c.getPathLimVel(); },
          [](C& c, double v) { return c.setPathLimVel(v); }, UVT::VELOCITY, "path velocity limit");
  // Acceleration and deceleration share UVT::ACCELERATION, because both are measured in the same
  // units; only the accessors tell them apart.
  doubles(manager, nt::KIN_CFG_LIM_ACC, [](const C& c) { return c.getPathLimAcc(); },
          [](C& c, double v) { return c.setPathLimAcc(v); }, UVT::ACCELERATION, "path acceleration limit");
  doubles(manager, nt::KIN_CFG_LIM_DEC, [](const C& c) { return c.getPathLimDec(); },
          [](C& c, double v) { return c.setPathLimDec(v); }, UVT::ACCELERATION, "path deceleration limit");
  // The read uses the getter with the Cfg suffix while the write uses a name without it. Keep this
  // pairing when copying the lines: the velocity and acceleration limits above have no such
  // difference.
  doubles(manager, nt::KIN_CFG_LIM_JERKACC, [](const C& c) { return c.getPathLimJerkAccCfg(); },
          [](C& c, double v) { return c.setPathLimJerkAcc(v); }, UVT::JERK, "jerk limit while accelerating");
  doubles(manager, nt::KIN_CFG_LIM_JERKDEC, [](const C& c) { return c.getPathLimJerkDecCfg(); },
          [](C& c, double v) { return c.setPathLimJerkDec(v); }, UVT::JERK, "jerk limit while decelerating");

  // Kinematic axes.
  manager->addNode(wild(nt::KIN_CFG_KINAXS), new NodeCfgKinAxs(manager));
  // Meaning, direction and ACS index borrow their accessors from NodeCfgKinAxs, the node
  // registered for the whole axis, so a change to one of those functions also affects these
  // single-value nodes.
  manager->addNode(nt::KIN_CFG_KINAXS_MEANING, new NamedText(manager, &NodeCfgKinAxs::getMeaning,
                                                             &NodeCfgKinAxs::setMeaning,
                                                             described("meaning of kinematic axis")));
  manager->addNode(nt::KIN_CFG_KINAXS_DIR, new NamedText(manager, &NodeCfgKinAxs::getDir, &NodeCfgKinAxs::setDir,
                                                         described("direction of kinematic axis")));
  // The value is an unsigned char, so an index outside 0 to 255 cannot be represented here.
  manager->addNode(nt::KIN_CFG_KINAXS_ACSIDX, new NamedByte(manager, &NodeCfgKinAxs::getACSIndex,
                                                            &NodeCfgKinAxs::setACSIndex,
                                                            described("ACS index of kinematic axis")));

  // Real-time data and real-time inputs.
  manager->addNode(nt::KIN_CFG_RT_CFG,
                   new NodeCfgRealtimeData<C>(manager));
  // This node covers both array sizes together; the next two each expose one of them through the
  // flat items.
  manager->addNode(nt::KIN_CFG_RT_INPUTS, new NodeCfgRTInputs<C, ItemEnum>(manager));
  manager->addNode(nt::KIN_CFG_RT_INPUTS_DOUBLE,
                   flatItem<unsigned int>(manager, ItemEnum::RT_INPUTS_DOUBLE_SIZE,
                                          "array size for kinematics real-time inputs of type double"));
  manager->addNode(nt::KIN_CFG_RT_INPUTS_INT64,
                   flatItem<unsigned int>(manager, ItemEnum::RT_INPUTS_INT64_SIZE,
                                          "array size for kinematics real-time inputs of type int64"));

  // Dynamics and geometry.
  manager->addNode(nt::KIN_CFG_DYNAMICS, new NodeCfgKinDynamics(manager));
  // Sections such as this one and its neighbours have classes of their own because they exchange
  // whole tables, in contrast to the single values registered through doubles and flatItem.
  manager->addNode(nt::KIN_CFG_FEEDGROUP, new NodeCfgKinFeedGroup(manager));
  manager->addNode(nt::KIN_CFG_GEOMETRY, new NodeCfgKinGeo(manager));
  manager->addNode(nt::KIN_CFG_ORIENTATION, new NodeCfgKinOri(manager));
  manager->addNode(nt::KIN_CFG_ORI_ROT2LIN_CONV, new NodeCfgKinRotToLinConversion(manager));
  manager->addNode(nt::KIN_CFG_ORI_LIM, new NodeCfgKinOriLimits(manager));
  // The orientation limits are independent values with their own accessors, but they reuse the
  // unit types of the path limits. The text in the metadata is the same too, so the address is
  // what tells a client which limit it has.
  doubles(manager, nt::KIN_CFG_ORI_LIM_VEL, [](const C& c) { return c.getOriLimVel(); },
          [](C& c, double v) { return c.setOriLimVel(v); }, UVT::VELOCITY, "path velocity limit");
  doubles(manager, nt::KIN_CFG_ORI_LIM_ACC, [](const C& c) { return c.getOriLimAcc(); },
          [](C& c, double v) { return c.setOriLimAcc(v); }, UVT::ACCELERATION, "path acceleration limit");
  doubles(manager, nt::KIN_CFG_ORI_LIM_DEC, [](const C& c) { return c.getOriLimDec(); },
          [](C& c, double v) { return c.setOriLimDec(v); }, UVT::ACCELERATION, "path deceleration limit");
  // Here the getter and setter names match, without the Cfg suffix that the path jerk getters
  // carry.
  doubles(manager, nt::KIN_CFG_ORI_LIM_JRKACC, [](const C& c) { return c.getOriLimJrkAcc(); },
          [](C& c, double v) { return c.setOriLimJrkAcc(v); }, UVT::JERK, "path jerk acc limit");
  doubles(manager, nt::KIN_CFG_ORI_LIM_JRKDEC, [](const C& c) { return c.getOriLimJrkDec(); },
          [](C& c, double v) { return c.setOriLimJrkDec(v); }, UVT::JERK, "path jerk dec limit");
  // The class is the same as for the general units further down. The schema name given here sets
  // the two nodes apart, so it has to fit the address.
  manager->addNode(nt::KIN_CFG_UNITS_ORI, new KinUnits(manager, "unitCfgObj.bfbs"));
  // All nodes of this loop are built with identical arguments, so which unit is meant can only
  // come from the address of the request. Adding an address to the list is enough to register it,
  // provided that getUnitOri and setUnitOri know its last segment.
  for (const char* address : nt::KIN_CFG_UNITS_ORI_NODES) {
    manager->addNode(address,
                     new NamedText(manager, NamedText::Getter(&KinUnits::getUnitOri),
                                   NamedText::Setter(&KinUnits::setUnitOri),
                                   described("default unit of orientation for kinematics")));
  }
  {
    using FlatD = NodeCfgFlatSimple<double, Items, ItemEnum>;
    // The accessors capture nothing and receive the item as an argument, so the two registrations
    // below can share them. flatItem is not used here because it builds a node without a unit.
    auto get = [](const Items& t, ItemEnum e) { return t.getItem<double>(e); };
    auto set = [](Items& t, ItemEnum e, double v) { return t.setItem(e, v); };
    // The last argument is false for the value at its own address and true for the wildcard node
    // after it, whose last segment names the unit. Both refer to the same item, so a write through
    // one shows up in the other.
    manager->addNode(nt::KIN_CFG_SINGULARITY_EPS,
                     FlatD::withUnits(manager, get, set, ItemEnum::SINGULARITY_EPSILON,
                                      described("epsilon for singularity handling"), UVT::POSITION, false));
    manager->addNode(wild(nt::KIN_CFG_SINGULARITY_EPS),
                     FlatD::withUnits(manager, get, set, ItemEnum::SINGULARITY_EPSILON,
                                      described("epsilon for singularity handling"), UVT::POSITION, true));
  }

  // Units and preparation limits.
  manager->addNode(nt::KIN_CFG_UNITS, new KinUnits(manager, "unitCfgKin.bfbs"));
  // The position unit has its own class instead of being handled by the loop below, so a change to
  // the general unit accessors does not by itself reach it.
  manager->addNode(nt::KIN_CFG_UNITS_POS, new NodeCfgKinUnitPos(manager));
  // Works like the orientation loop above: one accessor pair for all addresses, with the unit
  // identified by the address at the time of the request. Getter and Setter are spelled out
  // because the template also offers NamedGetter and NamedSetter, which the belt nodes use.
  for (const char* address : nt::KIN_CFG_UNITS_NODES) {
    manager->addNode(address,
                     new NamedText(manager, NamedText::Getter(&KinUnits::getUnit), NamedText::Setter(&KinUnits::setUnit),
                                   described("default unit of kinematics")));
  }
  manager->addNode(nt::KIN_CFG_PREP_LIMITS, new NodeCfgKinPrepLimits(manager));
  // With T as unsigned long, the accessors in flatItem read and write this item as std::uint64_t.
  // The two array sizes above go through std::uint32_t instead, so the template argument has to
  // follow the type of the stored item.
  manager->addNode(nt::KIN_CFG_MAX_CMDS_IN_BUFFER,
                   flatItem<unsigned long>(manager, ItemEnum::CMD_BUFFER_SIZE, "maximum number of commands in buffer"));

  // Coordinate systems: the joint-transformation sets and the fallbacks.
  addKinMcsCfgNodes(manager);
  // For bool the type mapping in flatItem changes nothing, so both fallback switches are stored
  // and read as bool.
  manager->addNode(nt::KIN_TRAFO_FALLBACK,
                   flatItem<bool>(manager, ItemEnum::AUTO_TRAFO_SELECTION,
                                  "use the automatic selection of axis transformations, when unambiguous?"));
  manager->addNode(nt::KIN_AXS_FALLBACK,
                   flatItem<bool>(manager, ItemEnum::AUTO_AXS_ACTUAL_VALUES,
                                  "use the automatic reading of axis actual values in kinematics actual position, "
                                  "when unambiguous?"));

  // Functions: drive safe limited speed and safe areas.
  manager->addNode(nt::KIN_CFG_FUNCTIONS, new NodeCfgKinFunctions(manager));
  manager->addNode(nt::KIN_CFG_FUNCTIONS_DRIVE_SLS, new NodeCfgKinDriveSLS(manager));
  doubles(manager, nt::KIN_CFG_FUNCTIONS_DRIVE_SLS_VEL_LIMIT, [](const C& c) { return c.getPathLimVelForDriveSLS(); },
          [](C& c, double v) { return c.setPathLimVelForDriveSLS(v); }, UVT::VELOCITY,
          "kinematics path velocity, when drive function 'safe limited speed' is active in one kinematics axis");
  manager->addNode(nt::KIN_CFG_FUNCTIONS_SAFE_AREAS_EXEC_ERR_REACTION, new NodeCfgKinSafeAreasExecErrReaction(manager));
  // The interface has to be named, because it appears only inside nested types and cannot be
  // deduced; without it the default IKinCfg would apply and the lambdas would not fit. This is
  // also the one call of doubles that sets kinPosUnit, which the other calls leave at false.
  doubles<data::IKinSafeAreaData>(
      manager, nt::KIN_CFG_FUNCTIONS_SAFE_AREAS_EXEC_ADD_CHECK_SIZE,
      [](const data::IKinSafeAreaData& a) { return a.getAdditionalCoordinatesCheckSize(); },
      [](data::IKinSafeAreaData& a, double v) { return a.setAdditionalCoordinatesCheckSize(v); }, UVT::POSITION,
      "Value to modify the sizes of the safe zones and working areas", true);
  // One node serves all safe areas: it is registered with the wildcard and takes the area's name
  // from the last segment of the requested address.
  manager->addNode(wild(nt::KIN_CFG_FUNCTIONS_SAFE_AREAS_EXEC_CHECK_ENA), new NodeCfgKinSafeAreasExecCheckEnable(manager));

  // Functions: belt synchronisation.
  using B = cfg::IKinBeltSyncCfg;
  using E = cfg::IKinBeltSyncErrorCfg;
  manager->addNode(nt::KIN_CFG_FUNCTIONS_BELTSYNC, new NodeCfgKinBeltSyncAll(manager));
  // The belt names are not known at registration, so a single wildcard node stands for all belts.
  // The values below find their belt in the same way, through the segment after nt::BELTS.
  manager->addNode(wild(nt::KIN_CFG_FUNCTIONS_BELTSYNC_BELTS), new NodeCfgKinBeltSync(manager));
  beltDoubles(manager, nt::KIN_CFG_FUNCTIONS_BELTSYNC_DIST_TO_START_PLANE, beltGet(&B::getDistToStartPlane),
              beltSet(&B::setDistToStartPlane), "distance to start plane");
  beltDoubles(manager, nt::KIN_CFG_FUNCTIONS_BELTSYNC_DIST_TO_END_PLANE, beltGet(&B::getDistToEndPlane),
              beltSet(&B::setDistToEndPlane), "distance to end plane");
  beltDoubles(manager, nt::KIN_CFG_FUNCTIONS_BELTSYNC_SYNC_LENGTH, beltGet(&B::getSyncLength),
              beltSet(&B::setSyncLength), "synchronization length");
  using BeltDouble = NodeCfgNamedSimple<double, double, B>;
  // The factor has no unit, so it gets a plain named node and no second one at a wildcard address.
  manager->addNode(nt::KIN_CFG_FUNCTIONS_BELTSYNC_BELT_DYN_LIM_FACTOR,
                   new BeltDouble(manager,
                                  BeltDouble::NamedGetter([](const B& b, const std::string& belt, double& v) {
                                    // The value is delivered through v; the return value only
                                    // reports how the look-up went.
                                    return b.getDynLimFactor(belt, v);
                                  }),
                                  BeltDouble::NamedSetter([](B& b, const std::string& belt, const double& v) {
                                    return b.setDynLimFactor(belt, v);
                                  }),
                                  described("belt dynamic limits factor"), nt::BELTS));
  using BeltText = NodeCfgNamedSimple<std::string, const char*, B>;
  // Text is read into a std::string that the node supplies, so no pointer into the configuration
  // is handed out.
  manager->addNode(nt::KIN_CFG_FUNCTIONS_BELTSYNC_SYNC_COORD_CAM,
                   new BeltText(manager,
                                BeltText::NamedGetter([](const B& b, const std::string& belt, std::string& v) {
                                  return b.getCoordSysNameCameraDefault(belt, v);
                                }),
                                BeltText::NamedSetter([](B& b, const std::string& belt, const std::string& v) {
                                  return b.setCoordSysNameCameraDefault(belt, v);
                                }),
                                described("coordinate system of default camera"), nt::BELTS));
  manager->addNode(nt::KIN_CFG_FUNCTIONS_BELTSYNC_ERR_REACTION, new NodeCfgKinBeltSyncError(manager));
  {
    // described sets only the description, so the schema path is added afterwards. It must be set
    // before the node is created below, since the metadata is passed to its constructor.
    MetaDataInfo type = described("belt synchronization error reaction type");
    type.bfbsPath = "kinCfgBeltSyncErrorType.bfbs";
    using Node = NodeCfgSimpleEnum<cfg::KinBeltErrorReactionT, fbt::KinBeltErrorReactionType, E,
                                   fbt::KinCfgBeltSyncErrorType>;
    // The node needs four functions: a getter and a setter on the configuration, a conversion
    // between the enum of the table and that of the configuration, and a builder that wraps the
    // single enum value in its table. The conversion comes from NodeCfgKinBeltSyncError, so this
    // node and the one for the whole section agree on it.
    manager->addNode(
        nt::KIN_CFG_FUNCTIONS_BELTSYNC_ERR_REACTION_TYPE,
        new Node(
            manager, [](const E& e) { return e.getErrorReaction(); },
            [](E& e, cfg::KinBeltErrorReactionT v) { return e.setErrorReaction(v); },
            &NodeCfgKinBeltSyncError::fb2ErrReaction,
            [](flatbuffers::FlatBufferBuilder& b, fbt::KinBeltErrorReactionType v) {
              return fbt::CreateKinCfgBeltSyncErrorType(b, v);
            },
            type));
    // The retract direction is sent in a table type of its own, so it needs separate metadata with
    // a matching schema path instead of the object used above.
    MetaDataInfo dir = described("belt synchronization retract direction type");
    dir.bfbsPath = "kinCfgBeltSyncErrorRetractDirType.bfbs";
    using DirNode = NodeCfgSimpleEnum<cfg::KinBeltRetractDirectionT, fbt::KinBeltRetractDirectionType, E,
                                      fbt::KinCfgBeltRetractDirectionType>;
    manager->addNode(
        nt::KIN_CFG_FUNCTIONS_BELTSYNC_ERR_RETRACT_DIR,
        new DirNode(
            manager, [](const E& e) { return e.getRetractMotionDirection(); },
            [](E& e, cfg::KinBeltRetractDirectionT v) { return e.setRetractMotionDirection(v); },
            &NodeCfgKinBeltSyncError::fb2RetractDir,
            [](flatbuffers::FlatBufferBuilder& b, fbt::KinBeltRetractDirectionType v) {
              return fbt::CreateKinCfgBeltRetractDirectionType(b, v);
            },
            dir));
  }
  // From here on the values belong to the error settings, so E is named explicitly; the default
  // interface of doubles would be IKinCfg, which does not fit errGet and errSet.
  doubles<E>(manager, nt::KIN_CFG_FUNCTIONS_BELTSYNC_ERR_RETRACT_PLANE_VAL, errGet(&E::getRetractPlaneValue),
          errSet(&E::setRetractPlaneValue), UVT::POSITION, "retract motion plane value");
  // Uses the path limit class again, this time with the enumerator for the retract motion. The
  // five values below expose the limits one by one.
  manager->addNode(nt::KIN_CFG_FUNCTIONS_BELTSYNC_ERR_RETRACT_LIMITS,
                   new NodeCfgKinPathLimits(manager, NodeCfgKinPathLimits::BELT_SYNC_RETRACT_LIMITS));
  doubles<E>(manager, nt::KIN_CFG_FUNCTIONS_BELTSYNC_ERR_RETRACT_LIMITS_VEL, errGet(&E::getRetractMotionLimVel),
          errSet(&E::setRetractMotionLimVel), UVT::VELOCITY, "retract motion velocity limit");
  doubles<E>(manager, nt::KIN_CFG_FUNCTIONS_BELTSYNC_ERR_RETRACT_LIMITS_ACC, errGet(&E::getRetractMotionLimAcc),
          errSet(&E::setRetractMotionLimAcc), UVT::ACCELERATION, "retract motion acceleration limit");
  doubles<E>(manager, nt::KIN_CFG_FUNCTIONS_BELTSYNC_ERR_RETRACT_LIMITS_DEC, errGet(&E::getRetractMotionLimDec),
          errSet(&E::setRetractMotionLimDec), UVT::ACCELERATION, "retract motion deceleration limit");
  // As with the path jerk limits, the getters carry the Cfg suffix and the setters do not.
  doubles<E>(manager, nt::KIN_CFG_FUNCTIONS_BELTSYNC_ERR_RETRACT_LIMITS_JERKACC,
          errGet(&E::getRetractMotionLimJerkAccCfg), errSet(&E::setRetractMotionLimJerkAcc), UVT::JERK,
          "jerk limit while accelerating in retract motion");
  doubles<E>(manager, nt::KIN_CFG_FUNCTIONS_BELTSYNC_ERR_RETRACT_LIMITS_JERKDEC,
          errGet(&E::getRetractMotionLimJerkDecCfg), errSet(&E::setRetractMotionLimJerkDec), UVT::JERK,
          "jerk limit while decelerating in retract motion");
}

}  // namespace motion::core::provider_new
