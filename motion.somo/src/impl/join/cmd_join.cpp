/*
 * Takes a join request from its FlatBuffer form to parameters the job object can read, and
 * registers the command for axes and kinematics. onMarshall checks the buffer and copies the names
 * out, onSetCmdValues resolves them to objects in m_jobPars, onRegisterJobListsInputs publishes
 * that member and finds the command's own object, and onValidate completes and sorts the group.
 * Validation depends on the object pointer found during input registration. An abort goes the
 * other way, from the command's state change to the job object.
 */
#include "join/cmd_join.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "cmd/signal_cmds.h"
#include "cmdJoin_generated.h"
#include "comm/datalayer/variant.h"
#include "motion/core/job/i_job_list.h"
#include "motion/core/job/job_data_id_mgr.h"
#include "motion/core/obj.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/somo/debug_trace.h"
#include "motion/somo/ext_dep_mgr.h"
#include "motion/somo/str_fmt.h"

namespace motion::somo {

using namespace core::cmd;
using core::job::JobResult;

namespace {

// Traces which of the two lookups failed, so callers only have to turn null into
// ERR_INVALID_POINTER.
core::obj_manager::IObjectManager* objectManager() {
  const core::IMotionExt* ext = ExtDepMgr::getInstance().getMotionExtIF();
  if (ext == nullptr) {
    SOMO_TRACE_ERR("%s", "Invalid motion extended interface");
    return nullptr;
  }
  core::obj_manager::IObjectManager* mgr = ext->getObjManager();
  if (mgr == nullptr) SOMO_TRACE_ERR("%s", "Invalid object manager");
  return mgr;
}

// The object's name as the object manager keeps it, null when it has none.
const char* nameOf(core::obj_manager::IObjectManager* mgr, const core::IObj* obj) {
  core::obj_manager::IObjectManager* registry = mgr;
  return registry != nullptr && obj != nullptr ? registry->getObjectName(obj) : nullptr;
}

// The section from the extension's section table; null while it has none.
const core::job::IJobSection* section(SectionID id) { return ExtDepMgr::getInstance().getSection(id); }

}  // namespace

namespace cmd {

// An id that is already taken gives a warning and nothing more, so a repeated registration carries
// on with the second type.
void registerJoinDataTypes(core::job::IJobDataIDMgr& mgr) {
  if (!mgr.addID(CmdJoinPars::getMyID(), "CmdJoinPars")) SOMO_TRACE_WARN("%s", "CmdJoinPars was already registered");
  if (!mgr.addID(job::JoinJobPars::getMyID(), "JoinJobPars")) {
    SOMO_TRACE_WARN("%s", "JoinJobPars was already registered");
  }
}

template <core::ObjectType OT>
const std::vector<std::string>& CmdJoin<OT>::getJobNames() const {
  // The text has to equal JobObjJoin::getID(): the abort path and unregisterCmd look the job up by
  // the same name. The list is static because callers get a reference to it.
  static const std::vector<std::string> names{"somo_job_join"};
  return names;
}

template <core::ObjectType OT>
CmdResult CmdJoin<OT>::onCreate(core::IObjFactory&, bool buffered, CmdGeneric<OT>*& out, std::string& error) {
  // Refused before anything is allocated, so out keeps its old value here. When memory runs out,
  // out is null and the error text is left as it was.
  if (!buffered) {
    error = "this command can not be used as a non - buffered command";
    SOMO_TRACE_ERR("%s", error.c_str());
    return ERR_INVALID_PARAMS;
  }
  out = new (std::nothrow) CmdJoin();
  if (out == nullptr) return ERR_OUT_OF_MEMORY;
  error.clear();
  return STS_OK;
}

template <core::ObjectType OT>
CmdResult CmdJoin<OT>::onMarshall(const comm::datalayer::Variant* value, core::IContainer*& out, bool& buffered) {
  if (value == nullptr) {
    SOMO_TRACE_ERR("%s", "Invalid flatBufferData");
    return ERR_INVALID_POINTER;
  }
  if (value->getType() != comm::datalayer::VariantType::FLATBUFFERS) {
    SOMO_TRACE_ERR("'Variant data type(%d), is not FLATBUFFERS", static_cast<int>(value->getType()));
    return ERR_PARAM_ERR_ID;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(value->getData());
  if (bytes == nullptr || value->getSize() < 12) {
    SOMO_TRACE_ERR("%s", "Invalid FlatBuffer structure");
    return ERR_PARAM_ERR_ID;
  }
  // The accessors below follow offsets stored in the buffer itself, so the verifier must accept
  // the buffer before the table is touched.
  flatbuffers::Verifier verifier(bytes, value->getSize());
  if (!fbs::VerifyCmdJoinParsBuffer(verifier)) {
    SOMO_TRACE_ERR("%s", "Invalid FlatBuffer structure");
    return ERR_PARAM_ERR_ID;
  }
  const auto* table = fbs::GetCmdJoinPars(bytes);
  // An absent group vector reads as null and is refused here. A vector that is present but has no
  // elements passes, and is refused later by onSetCmdValues.
  if (table->group() == nullptr) {
    SOMO_TRACE_ERR("%s", "No axes defined in group");
    return ERR_PARAM_ERR_ID;
  }
  CmdJoinParsT record;
  record.syncStartNextCmd = table->syncStartNextCmd();
  record.group.reserve(table->group()->size());
  // The names are copied into strings, so the record no longer depends on the memory of the
  // variant.
  for (const flatbuffers::String* name : *table->group()) record.group.emplace_back(name->str());
  out = new (std::nothrow) CmdJoinPars(std::move(record));
  if (out == nullptr) return ERR_OUT_OF_MEMORY;
  buffered = true;
  return STS_OK;
}

// Resolves each name to its object, in the order given. The result goes into m_jobPars only after
// the whole list has resolved, so a name that is not found leaves the earlier parameters in place.
template <core::ObjectType OT>
CmdResult CmdJoin<OT>::onSetCmdValues(const core::IContainer* data, const core::dia::CmdSourceInfo&, core::IObj*,
                                      bool) {
  const auto* c = core::containerCast<CmdJoinPars>(data);
  if (c == nullptr) {
    SOMO_TRACE_ERR("%s", "CmdJoinPars::safeCast(cmdValues) failed");
    return ERR_WRONG_DATA_ID;
  }
  if (c->get().group.empty()) {
    SOMO_TRACE_ERR("%s", "No motion objects specified for the join command");
    return ERR_INVALID_PARAMS;
  }
  core::obj_manager::IObjectManager* mgr = objectManager();
  if (mgr == nullptr) return ERR_INVALID_POINTER;
  job::JoinJobParsT pars;
  pars.syncStartNextCmd = c->get().syncStartNextCmd;
  for (const std::string& name : c->get().group) {
    core::IObj* obj = mgr->findObject(name.c_str(), static_cast<core::ObjectType>(0));
    if (obj == nullptr) {
      SOMO_TRACE_ERR("motion object %s is not found", name.c_str());
      return ERR_INVALID_PARAMS;
    }
    // A member listed twice would hold an entry of the context that no job
    // ever links: the join could never complete.
    if (std::find(pars.group.begin(), pars.group.end(), obj) != pars.group.end()) return ERR_INVALID_PARAMS;
    pars.group.push_back(obj);
  }
  m_jobPars.set(std::move(pars));
  return STS_OK;
}

template <core::ObjectType OT>
CmdResult CmdJoin<OT>::onRegisterJobListsInputs(core::job::IJobDataHandler& handler) {
  // Publishes the address of the member itself, in the section where JobObjJoin::registerInputs
  // looks for the same id. This command must therefore outlive the use of that entry.
  if (static_cast<std::int32_t>(handler.registerPublish(job::JoinJobPars::getMyID(), section(SectionID::CMD_DATA),
                                                        "onRegisterJobListsInputs", &m_jobPars)) < 0) {
    return ERR_INVALID_PARAMS;
  }
  const core::IContainer* found = nullptr;
  const core::MotionResult r = handler.registerRead(core::job::IObjDatum::getMyID(), section(SectionID::OBJ_DATA),
                                                    core::job::SECTION_MATCH_EXACT, "onRegisterJobListsInputs", found);
  // A result counts as a failure when it is negative as a signed 32-bit value, that is, when its
  // top bit is set. A small positive code passes.
  if (static_cast<std::int32_t>(r) < 0) {
    SOMO_TRACE_ERR("IObjPtr::registerRead failed: [0x%X]", r);
    return ERR_INVALID_PARAMS;
  }
  // The cast may give null, which is accepted here; onValidate then works with the named objects
  // alone.
  m_objPtr = core::containerCast<core::job::IObjDatum>(found);
  return STS_OK;
}

// Adds the command's own object if the request left it out, then demands at least two members. A
// join on X naming {Y} becomes {Y, X} and passes; a join on X naming {X} stays at one member and
// is refused. A second run finds the own object already present and does not add it again.
template <core::ObjectType OT>
CmdResult CmdJoin<OT>::onValidate(const core::dia::CmdSourceInfo&, core::dia::IDia*) {
  core::obj_manager::IObjectManager* mgr = objectManager();
  if (mgr == nullptr) return ERR_INVALID_POINTER;
  job::JoinJobParsT pars = m_jobPars.get();
  const core::IObj* own = m_objPtr != nullptr ? m_objPtr->get() : nullptr;
  if (own != nullptr && std::find(pars.group.begin(), pars.group.end(), own) == pars.group.end()) {
    pars.group.push_back(own);
  }
  if (pars.group.size() < 2) {
    SOMO_TRACE_ERR("%s", "No motion object(s) specified to join with.");
    return ERR_INVALID_PARAMS;
  }
  // Sorting by name gives the commands of all members the same entry order and the same printed
  // group, however each request listed it. Objects without a name compare as empty text and come
  // first, which also keeps null away from strcmp.
  std::sort(pars.group.begin(), pars.group.end(), [mgr](const core::IObj* a, const core::IObj* b) {
    const char* na = nameOf(mgr, a);
    const char* nb = nameOf(mgr, b);
    return std::strcmp(na != nullptr ? na : "", nb != nullptr ? nb : "") < 0;
  });
  m_jobPars.set(std::move(pars));
  return STS_OK;
}

template <core::ObjectType OT>
void CmdJoin<OT>::onCmdStateChanged(const ICmdFrame& frame, CmdState) {
  // Acts on the state the frame holds now and ignores the previous state passed in. Other states
  // need nothing, because the job ends by itself once the join completes.
  if (frame.getCmdState() != CmdState::ABORTED || this->m_proxyCmd == nullptr) return;
  ICmd* c = this->m_proxyCmd->toICmd();
  auto* job = c != nullptr ? dynamic_cast<job::JobObjJoin*>(c->getJobObject("somo_job_join")) : nullptr;
  if (job != nullptr) job->onAbort();
}

template <core::ObjectType OT>
CmdResult CmdJoin<OT>::registerCmd(const core::IMotionExt& ext, const std::string& bfbsPath) {
  core::IObjFactory* objFactory = ext.getObjFactory();
  if (objFactory == nullptr) {
    SOMO_TRACE_ERR("%s", "IMotionExt::getObjFactory returned null");
    return ERR_INVALID_POINTER;
  }
  IGenericCmdFactory* cmdFactory = ext.getGenericCmdFactory();
  if (cmdFactory == nullptr) {
    SOMO_TRACE_ERR("%s", "IMotionExt::getGenericCmdFactory returned null");
    return ERR_INVALID_POINTER;
  }
  const core::MotionResult r = registerPrototype(*objFactory, new (std::nothrow) job::JobObjJoin());
  // Stricter than the sign test used for the job data handler: any result other than zero stops
  // the registration before the command is made known.
  if (r != 0) {
    SOMO_TRACE_ERR("objFactory->registerObj failed: [0x%08X].", r);
    return ERR_JOB_REGISTER;
  }
  const std::vector<std::string> groups{"JoinCmdGroup"};
  // The file name is appended without a separator, so bfbsPath has to end in one: "/a/" gives
  // "/a/cmdJoin.bfbs".
  const std::string schema = bfbsPath + "cmdJoin.bfbs";
  const char* description = "Synchronize start next buffered command on multiple motion objects";
  auto create = [](core::IObjFactory& f, bool b, CmdGeneric<OT>*& out, std::string& e) {
    return CmdJoin::onCreate(f, b, out, e);
  };
  // The lambda takes a CmdGeneric<OT> and so fits only the creator type of its own object type.
  // With if constexpr the other branch is not instantiated; a plain if would have to compile both
  // conversions.
  if constexpr (OT == core::ObjectType::Axis) {
    return cmdFactory->registerCmd(getCmdId(), AxsCmdCreatorFn(create), CmdMarshallingFn(&CmdJoin::onMarshall),
                                   IGenericCmdFactory::CmdRegBuffered, groups, schema, description, "");
  } else {
    return cmdFactory->registerCmd(getCmdId(), KinCmdCreatorFn(create), CmdMarshallingFn(&CmdJoin::onMarshall),
                                   IGenericCmdFactory::CmdRegBuffered, groups, schema, description, "");
  }
}

template <core::ObjectType OT>
CmdResult CmdJoin<OT>::unregisterCmd(const core::IMotionExt& ext) {
  core::IObjFactory* objFactory = ext.getObjFactory();
  if (objFactory == nullptr) {
    SOMO_TRACE_ERR("%s", "IMotionExt::getObjFactory returned null");
    return ERR_INVALID_POINTER;
  }
  IGenericCmdFactory* cmdFactory = ext.getGenericCmdFactory();
  if (cmdFactory == nullptr) {
    SOMO_TRACE_ERR("%s", "IMotionExt::getGenericCmdFactory returned null");
    return ERR_INVALID_POINTER;
  }
  (void)objFactory->unregisterObj("somo_job_join", core::ObjFactoryType::JOB_OBJECT);
  // The result of removing the job object is dropped, so the return value speaks for the command
  // alone.
  return cmdFactory->unregisterCmd(getCmdId());
}

// The member definitions live in this source file, so these two instantiations are what other
// sources link against. A further object type needs its own line here.
template class CmdJoin<core::ObjectType::Axis>;
template class CmdJoin<core::ObjectType::Kinematics>;

}  // namespace cmd

}  // namespace motion::somo
