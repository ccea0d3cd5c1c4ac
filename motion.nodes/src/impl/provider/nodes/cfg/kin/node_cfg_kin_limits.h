/*
 * Moves five limit values between a kinematics configuration and one table, converting units on
 * the way. A KinLimitBinding supplies the getters and setters, so buildKinLimitsFB and
 * extractKinLimitsFB serve path, retract and orientation limits alike. The node classes choose the
 * binding and pass themselves in as the unit converter. The position in the arrays ties everything
 * together: velocity, acceleration, deceleration, jerk of acceleration and jerk of deceleration,
 * in that order.
 */
#pragma once
// Five limits with their units as one KinCfgLimits table: the path limits
// of a kinematics, the retract-motion limits of its belt synchronisation
// and (on an orientation address, hence in orientation units) its
// orientation limits.

#include <array>
#include <functional>

#include "kinCfgLimits_generated.h"
#include "motion/core/cfg/kin_belt_sync_cfg.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_section.h"

namespace motion::core::provider_new {

// The error reaction of a kinematics' belt synchronisation, where the
// retract limits live; none without a belt synchronisation.
[[gnu::visibility("hidden")]] inline cfg::IKinBeltSyncErrorCfg* kinBeltSyncErrorCfg(cfg::IKinCfg& c) {
  // The belt synchronisation is tested before its error part is asked for, so a null result can
  // come from either step and callers need one check.
  auto* belts = c.getKinBeltSyncCfg();
  return belts != nullptr ? belts->getErrorCfg() : nullptr;
}

// The five getters and setters of one limit set.
struct [[gnu::visibility("hidden")]] KinLimitBinding {
  // Indexed 0 to 4 as vel, acc, dec, jrkAcc, jrkDec. The build and extract functions rely on this
  // order; swapping two entries would still compile and exchange the limits silently.
  std::array<std::function<double(cfg::IKinCfg&)>, 5> get;
  // Same order as get. The bool tells whether the configuration took the value.
  std::array<std::function<bool(cfg::IKinCfg&, double)>, 5> set;
};

[[gnu::visibility("hidden")]] inline comm::datalayer::DlResult buildKinLimitsFB(NodeBaseUnits& node, const KinLimitBinding& binding,
                                                  const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                                                  cfg::IKinCfg* cfg, const motion::core::fbtypes::KinCfgLimits* request,
                                                  flatbuffers::Offset<motion::core::fbtypes::KinCfgLimits>& out,
                                                  const NodeBase::ResponseCallback& callback) {
  using T = motion::core::fbtypes::KinCfgLimits;
  using UVT = UnitValueType;
  // Picks one unit field of the request through a pointer to its accessor. Without a request it
  // yields null, so the entries below need no check of their own.
  auto unit = [request](const flatbuffers::String* (T::*field)() const) {
    return request != nullptr ? (request->*field)() : nullptr;
  };
  // The getters run here and put the stored values into the entries. The trailing 0.0 and empty
  // offset are places for results: prepareFlatbufferWrite has to run before value and unitOffset
  // are used below. Deceleration shares the acceleration unit type, and both jerks share the jerk
  // type.
  std::vector<NodeBaseUnits::FBWriteData> entries = {
      {UVT::VELOCITY, binding.get[0](*cfg), unit(&T::velUnit), 0.0, {}},
      {UVT::ACCELERATION, binding.get[1](*cfg), unit(&T::accUnit), 0.0, {}},
      {UVT::ACCELERATION, binding.get[2](*cfg), unit(&T::decUnit), 0.0, {}},
      {UVT::JERK, binding.get[3](*cfg), unit(&T::jrkAccUnit), 0.0, {}},
      {UVT::JERK, binding.get[4](*cfg), unit(&T::jrkDecUnit), 0.0, {}},
  };
  if (!node.prepareFlatbufferWrite(address, entries, builder, callback)) return comm::datalayer::DL_FAILED;
  // Opened after prepareFlatbufferWrite, which gets the builder for the unit texts; FlatBuffers
  // does not allow strings to be created while a table is open.
  motion::core::fbtypes::KinCfgLimitsBuilder table(builder);
  table.add_vel(entries[0].value);
  table.add_acc(entries[1].value);
  table.add_dec(entries[2].value);
  table.add_jrkAcc(entries[3].value);
  table.add_jrkDec(entries[4].value);
  table.add_velUnit(entries[0].unitOffset);
  table.add_accUnit(entries[1].unitOffset);
  table.add_decUnit(entries[2].unitOffset);
  table.add_jrkAccUnit(entries[3].unitOffset);
  table.add_jrkDecUnit(entries[4].unitOffset);
  out = table.Finish();
  return comm::datalayer::DL_OK;
}

// Every value by itself: a refused one keeps its setting, the others apply.
[[gnu::visibility("hidden")]] inline comm::datalayer::DlResult extractKinLimitsFB(NodeBaseUnits& node, const KinLimitBinding& binding,
                                                    const std::string& address,
                                                    const motion::core::fbtypes::KinCfgLimits* table,
                                                    cfg::IKinCfg* cfg, const NodeBase::ResponseCallback& callback) {
  using UVT = UnitValueType;
  // Makes the setter for one index: setter(3) gives a function that calls binding.set[3], the
  // jrkAcc setter. The index and cfg are copied, but binding is held by reference, so it must
  // outlive the entries; the callers in this header pass function-local statics, which do.
  auto setter = [&binding, cfg](std::size_t i) { return [&binding, cfg, i](double v) { return binding.set[i](*cfg, v); }; };
  // The text in front names the field, and its index must match the setter: entry "dec" reads
  // dec() and decUnit() and writes through set[2].
  std::vector<NodeBaseUnits::FBReadData> entries = {
      {"vel", UVT::VELOCITY, table->vel(), table->velUnit(), setter(0)},
      {"acc", UVT::ACCELERATION, table->acc(), table->accUnit(), setter(1)},
      {"dec", UVT::ACCELERATION, table->dec(), table->decUnit(), setter(2)},
      {"jrkAcc", UVT::JERK, table->jrkAcc(), table->jrkAccUnit(), setter(3)},
      {"jrkDec", UVT::JERK, table->jrkDec(), table->jrkDecUnit(), setter(4)},
  };
  // The result covers the five values together. As they are applied one by one, DL_FAILED does not
  // mean that the configuration is unchanged.
  return node.readFromFlatbuffer(address, entries, callback) ? comm::datalayer::DlResult(comm::datalayer::DL_OK)
                                                             : comm::datalayer::DlResult(comm::datalayer::DL_FAILED);
}

// One class for two kinds of limits that share table and procedure. The usage given at
// construction selects the binding and the texts; the rest of the path is the same.
class NodeCfgKinPathLimits : public NodeCfgFb<cfg::IKinCfg> {
 public:
  using Table = motion::core::fbtypes::KinCfgLimits;
  enum UsageT : std::uint32_t { PATH_LIMITS = 0, BELT_SYNC_RETRACT_LIMITS = 1 };

  NodeCfgKinPathLimits(IProviderMgr* providerMgr, UsageT usage) : NodeCfgFb<cfg::IKinCfg>(providerMgr), m_usage(usage) {
    // The parameter usage is passed on to description, which is static and so does not depend on
    // the state of the object under construction.
    m_metaDataInfo = variableInfo(kinSectionInfo(description(usage), "kinCfgLimits.bfbs"));
  }

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IKinCfg* cfg,
                   const ResponseCallback& callback) override {
    // The lambda builds the table within the surrounding read and captures by reference, which is
    // sound as long as it is called before readCfg returns.
    return readKinTable<Table>(value, request, callback, true, true, "Invalid kinematics limit configuration request",
                               [&](flatbuffers::FlatBufferBuilder& builder, const Table* requested,
                                   flatbuffers::Offset<Table>& out) {
                                 return buildFB(address, builder, cfg, requested, out, callback);
                               });
  }
  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IKinCfg* cfg,
                    const ResponseCallback& callback) override {
    // The error text is put together from the usage; for PATH_LIMITS it reads "Invalid kinematics
    // path limits data."
    return writeKinTable<Table>(data, callback, std::string("Invalid ") + description(m_usage) + " data.",
                                comm::datalayer::DL_FAILED,
                                [&](const Table* table) { return extractFB(address, table, cfg, callback); });
  }

  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IKinCfg* cfg,
                   const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    // binding and description treat whatever is not PATH_LIMITS as retract limits. This check
    // keeps an unknown usage value from reading the retract limits by that route; extractFB has
    // the same check for writing.
    if (m_usage != PATH_LIMITS && m_usage != BELT_SYNC_RETRACT_LIMITS) return comm::datalayer::DL_FAILED;
    return buildKinLimitsFB(*this, binding(m_usage), address, builder, cfg, request, out, callback);
  }
  DlResult extractFB(const std::string& address, const Table* table, cfg::IKinCfg* cfg,
                     const ResponseCallback& callback) {
    if (m_usage != PATH_LIMITS && m_usage != BELT_SYNC_RETRACT_LIMITS) return comm::datalayer::DL_FAILED;
    return extractKinLimitsFB(*this, binding(m_usage), address, table, cfg, callback);
  }

 private:
  static const char* description(UsageT usage) {
    return usage == PATH_LIMITS ? "kinematics path limits" : "kinematics belt synchronization retract motion limits";
  }

  // Returns one of two tables that are built once, on the first call, and last until the program
  // ends, so handing out references is fine. The functions receive the configuration as an
  // argument and capture nothing, so one table serves any kinematics. Without a belt
  // synchronisation, or without its error part, the retract getters yield 0.0 and the retract
  // setters return false without storing anything.
  static const KinLimitBinding& binding(UsageT usage) {
    using C = cfg::IKinCfg;
    // The getters come first, then the setters, both in the index order of KinLimitBinding.
    static const KinLimitBinding path{
        {[](C& c) { return c.getPathLimVel(); }, [](C& c) { return c.getPathLimAcc(); },
         [](C& c) { return c.getPathLimDec(); }, [](C& c) { return c.getPathLimJerkAccCfg(); },
         [](C& c) { return c.getPathLimJerkDecCfg(); }},
        {[](C& c, double v) { return c.setPathLimVel(v); }, [](C& c, double v) { return c.setPathLimAcc(v); },
         [](C& c, double v) { return c.setPathLimDec(v); }, [](C& c, double v) { return c.setPathLimJerkAcc(v); },
         [](C& c, double v) { return c.setPathLimJerkDec(v); }}};
    // The retract limits live in the belt synchronisation's error part.
    static const KinLimitBinding retract{
        {[](C& c) { return kinBeltSyncErrorCfg(c) != nullptr ? kinBeltSyncErrorCfg(c)->getRetractMotionLimVel() : 0.0; },
         [](C& c) { return kinBeltSyncErrorCfg(c) != nullptr ? kinBeltSyncErrorCfg(c)->getRetractMotionLimAcc() : 0.0; },
         [](C& c) { return kinBeltSyncErrorCfg(c) != nullptr ? kinBeltSyncErrorCfg(c)->getRetractMotionLimDec() : 0.0; },
         [](C& c) { return kinBeltSyncErrorCfg(c) != nullptr ? kinBeltSyncErrorCfg(c)->getRetractMotionLimJerkAccCfg() : 0.0; },
         [](C& c) { return kinBeltSyncErrorCfg(c) != nullptr ? kinBeltSyncErrorCfg(c)->getRetractMotionLimJerkDecCfg() : 0.0; }},
        {[](C& c, double v) { return kinBeltSyncErrorCfg(c) != nullptr && kinBeltSyncErrorCfg(c)->setRetractMotionLimVel(v); },
         [](C& c, double v) { return kinBeltSyncErrorCfg(c) != nullptr && kinBeltSyncErrorCfg(c)->setRetractMotionLimAcc(v); },
         [](C& c, double v) { return kinBeltSyncErrorCfg(c) != nullptr && kinBeltSyncErrorCfg(c)->setRetractMotionLimDec(v); },
         [](C& c, double v) { return kinBeltSyncErrorCfg(c) != nullptr && kinBeltSyncErrorCfg(c)->setRetractMotionLimJerkAcc(v); },
         [](C& c, double v) { return kinBeltSyncErrorCfg(c) != nullptr && kinBeltSyncErrorCfg(c)->setRetractMotionLimJerkDec(v); }}};
    return usage == PATH_LIMITS ? path : retract;
  }

  // Set by the constructor and not changed afterwards by the methods here.
  UsageT m_usage;
};

// The orientation limits: their address lies below the orientation, so
// the conversion takes the orientation units.
class NodeCfgKinOriLimits : public NodeCfgKinSection<NodeCfgKinOriLimits, motion::core::fbtypes::KinCfgLimits> {
 public:
  // Uses the same kinCfgLimits.bfbs schema as the path limits, since the table type is shared.
  explicit NodeCfgKinOriLimits(IProviderMgr* providerMgr) : NodeCfgKinSection(providerMgr) {
    m_metaDataInfo = variableInfo(kinSectionInfo("kinematic orientation limits", "kinCfgLimits.bfbs"));
  }

  // Differs from the path limits in the binding alone. The address is passed on because it
  // determines the units, so it must be the orientation address of the request.
  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IKinCfg* cfg,
                   const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    return buildKinLimitsFB(*this, binding(), address, builder, cfg, request, out, callback);
  }
  DlResult extractFB(const std::string& address, const Table* table, cfg::IKinCfg* cfg,
                     const ResponseCallback& callback) {
    return extractKinLimitsFB(*this, binding(), address, table, cfg, callback);
  }
  // Both texts are the same for any address, so the parameter has no name. These members, like
  // buildFB and extractFB, carry no override, so the compiler would not report a changed signature
  // as a failed override.
  std::string requestError(const std::string&) const { return "Invalid kinematics limit configuration request"; }
  std::string dataError(const std::string&) const { return "Invalid kinematics path limit data."; }

  // Takes no usage, as there is just one set of orientation limits. The table is built on the
  // first call and then shared; its index order must stay that of KinLimitBinding.
  static const KinLimitBinding& binding() {
    using C = cfg::IKinCfg;
    static const KinLimitBinding ori{
        {[](C& c) { return c.getOriLimVel(); }, [](C& c) { return c.getOriLimAcc(); },
         [](C& c) { return c.getOriLimDec(); }, [](C& c) { return c.getOriLimJrkAcc(); },
         [](C& c) { return c.getOriLimJrkDec(); }},
        {[](C& c, double v) { return c.setOriLimVel(v); }, [](C& c, double v) { return c.setOriLimAcc(v); },
         [](C& c, double v) { return c.setOriLimDec(v); }, [](C& c, double v) { return c.setOriLimJrkAcc(v); },
         [](C& c, double v) { return c.setOriLimJrkDec(v); }}};
    return ori;
  }
};

}  // namespace motion::core::provider_new
