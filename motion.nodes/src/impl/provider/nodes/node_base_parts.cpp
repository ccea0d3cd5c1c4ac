// The node base's lookups of the parts of an object that only the kernel's
// own object classes hand out (coupling ends, the PLCopen state machine)
// and of the configuration and data parts behind the axis and kinematics
// interfaces. Kept apart from node_base.cpp: the kernel's object headers
// cannot share a translation unit with the shared address header.

#include "motion/core/cfg/axs_cfg_parts.h"
#include "motion/core/cfg/i_cfg_base.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/kin_belt_sync_cfg.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/data/kin_safe_area_data.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_kin.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/provider_new/nodes/node_base.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;

namespace {

using DlResult = NodeBase::DlResult;

bool contains(const std::string& text, const char* piece) { return text.find(piece) != std::string::npos; }

// An object's part: a failed lookup is returned, the output untouched; a
// lookup of the other kind (object null, DL_OK) too; a null intermediate
// or a null part is an invalid handle.
template <typename Obj, typename Part, typename Find, typename Get>
DlResult partOf(Find find, Get get, Part*& out) {
  // Obj is named at the call and Part is deduced from out. The cast turns a result code with its
  // top bit set into a negative number, which is how failure is told here: 0x80000000 as int32_t
  // is below zero, DL_OK is not.
  Obj* obj = nullptr;
  const DlResult result = find(obj);
  // A result that is not negative can still leave with out unwritten when obj is null, so callers
  // have to check the pointer as well as the result.
  if (static_cast<int32_t>(result) < 0 || obj == nullptr) {
    return result;
  }
  Part* part = get(*obj);
  if (part == nullptr) {
    return dl::DL_INVALID_HANDLE;
  }
  out = part;
  return dl::DL_OK;
}

}  // namespace

DlResult NodeBase::getObjectData(const std::string& address, IObjMaster*& out) {
  return partOf<IObj>([&](IObj*& obj) { return getObject(address, obj); },
                      [](IObj& obj) -> IObjMaster* { return obj.getMaster(); },
                      out);
}

DlResult NodeBase::getObjectData(const std::string& address, IObjSlave*& out) {
  return partOf<IObj>([&](IObj*& obj) { return getObject(address, obj); },
                      [](IObj& obj) -> IObjSlave* { return obj.getSlave(); },
                      out);
}

DlResult NodeBase::getObjectCfg(const std::string& address, cfg::ICfgBase*& out) {
  return partOf<IObj>([&](IObj*& obj) { return getObject(address, obj); },
                      [](IObj& obj) -> cfg::ICfgBase* { return obj.getCfg(); }, out);
}

// Written out instead of going through partOf, because the part depends on the address as well as
// on the object. The axis data is looked up first, so a failed lookup is reported before a missing
// probe segment.
DlResult NodeBase::getObjectData(const std::string& address, data::IProbeValue*& out) {
  data::IAxsData* data = nullptr;
  const DlResult result = getObjectData(address, data);
  if (static_cast<int32_t>(result) < 0 || data == nullptr) {
    return result;
  }
  cmd::probe::ProbeIndex index = cmd::probe::undefine;
  // A plain substring test anywhere in the address, in this order: if both texts occur, probe1 is
  // taken. The starting value undefine never reaches getProbeValue, since the last branch returns.
  if (contains(address, "/probe1")) {
    index = cmd::probe::probe1;
  } else if (contains(address, "/probe2")) {
    index = cmd::probe::probe2;
  } else {
    return dl::DL_INVALID_HANDLE;
  }
  data::IProbeValue* probe = data->getProbeValue(index);
  if (probe == nullptr) {
    return dl::DL_INVALID_HANDLE;
  }
  out = probe;
  return dl::DL_OK;
}

// The state machine hangs on the axis object itself, not on the general IObj, so the lookup goes
// through getAxisObject.
DlResult NodeBase::getObjectData(const std::string& address, statemachine::axs::IStateAxs*& out) {
  return partOf<IObjAxs>([&](IObjAxs*& axs) { return getAxisObject(address, axs); },
                         [](IObjAxs& axs) -> statemachine::axs::IStateAxs* { return axs.getStm(); },
                         out);
}

// Two steps below the axis: its data, then the encoder data in it. A null at either step comes out
// of the lambda as null, which partOf answers with DL_INVALID_HANDLE.
DlResult NodeBase::getObjectData(const std::string& address, data::IAxsEncoderData*& out) {
  return partOf<IObjAxs>([&](IObjAxs*& axs) { return getAxisObject(address, axs); },
                         [](IObjAxs& axs) -> data::IAxsEncoderData* {
                           data::IAxsData* data = axs.getData();
                           return data != nullptr ? data->getAxsEncoderData() : nullptr;
                         },
                         out);
}

DlResult NodeBase::getObjectData(const std::string& address, statemachine::kin::IStateKin*& out) {
  return partOf<IObjKin>([&](IObjKin*& kin) { return getKinObject(address, kin); },
                         [](IObjKin& kin) -> statemachine::kin::IStateKin* { return kin.getStm(); },
                         out);
}

namespace {
// passOn: a null part is written as it comes and answered DL_OK.
template <typename Part, typename Get>
DlResult axisCfgPart(NodeBase& node, const std::string& address, Part*& out, Get get, bool passOn) {
  // The type of cfg picks the getObjectCfg overload that yields the whole axis configuration; the
  // part is then read from that.
  cfg::IAxsCfg* cfg = nullptr;
  const DlResult result = node.getObjectCfg(address, cfg);
  if (static_cast<int32_t>(result) < 0 || cfg == nullptr) {
    return result;
  }
  Part* part = get(*cfg);
  // With a null part, passOn true gives out = nullptr and DL_OK, while passOn false gives
  // DL_INVALID_HANDLE and leaves out as it was.
  if (part == nullptr && !passOn) {
    return dl::DL_INVALID_HANDLE;
  }
  out = part;
  return dl::DL_OK;
}
}  // namespace

// The one axis part here that refuses null; the error handling, filter and encoder parts below
// pass it on.
DlResult NodeBase::getObjectCfg(const std::string& address, cfg::IAxsBeltCfg*& out) {
  return axisCfgPart(*this, address, out, [](cfg::IAxsCfg& c) { return c.getAxsBeltCfg(); }, false);
}

// DL_OK does not promise a part here: callers must test the pointer before using it.
DlResult NodeBase::getObjectCfg(const std::string& address, cfg::IAxsErrHandleCfg*& out) {
  return axisCfgPart(*this, address, out, [](cfg::IAxsCfg& c) { return c.getErrHandleCfg(); }, true);
}

DlResult NodeBase::getObjectCfg(const std::string& address, cfg::IAxsFilterCfg*& out) {
  return axisCfgPart(*this, address, out, [](cfg::IAxsCfg& c) { return c.getAxsFilterCfg(); }, true);
}

DlResult NodeBase::getObjectCfg(const std::string& address, cfg::IAxsEncoderCfg*& out) {
  return axisCfgPart(*this, address, out, [](cfg::IAxsCfg& c) { return c.getAxsEncoderCfg(); }, true);
}

// Same pattern as the axis belt part: a kinematics configuration without belt sync part is an
// invalid handle.
DlResult NodeBase::getObjectCfg(const std::string& address, cfg::IKinBeltSyncCfg*& out) {
  cfg::IKinCfg* cfg = nullptr;
  const DlResult result = getObjectCfg(address, cfg);
  if (static_cast<int32_t>(result) < 0 || cfg == nullptr) {
    return result;
  }
  cfg::IKinBeltSyncCfg* belt = cfg->getKinBeltSyncCfg();
  if (belt == nullptr) {
    return dl::DL_INVALID_HANDLE;
  }
  out = belt;
  return dl::DL_OK;
}

// Unlike the other lookups this one clears out first, so a failure leaves null instead of the
// caller's old value. A null error part does not change the result: the belt lookup's own code is
// returned.
DlResult NodeBase::getObjectCfg(const std::string& address, cfg::IKinBeltSyncErrorCfg*& out) {
  out = nullptr;
  cfg::IKinBeltSyncCfg* belt = nullptr;
  const DlResult result = getObjectCfg(address, belt);
  if (static_cast<int32_t>(result) >= 0 && belt != nullptr) {
    out = belt->getErrorCfg();
  }
  return result;
}

// Reads from the kinematics' data, not its configuration, although it is an overload of
// getObjectCfg. Missing data is an invalid handle, whereas a missing safe area part is DL_OK with
// a null pointer.
DlResult NodeBase::getObjectCfg(const std::string& address, data::IKinSafeAreaData*& out) {
  IObjKin* kin = nullptr;
  const DlResult result = getKinObject(address, kin);
  if (static_cast<int32_t>(result) < 0 || kin == nullptr) {
    return result;
  }
  data::IKinData* data = kin->getData();
  if (data == nullptr) {
    return dl::DL_INVALID_HANDLE;
  }
  out = data->getKinSafeAreaData();  // passed on as it comes
  return dl::DL_OK;
}

}  // namespace motion::core::provider_new
