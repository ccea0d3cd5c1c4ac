// FlatBuffers form of the axis sync configuration inside the kernel's
// coupling table.

#include <set>
#include "motion/core/bundle_if/motion_ext.h"
#include "frame/ext_system.h"

#include "axs_cfg_sync_motion_generated.h"
#include "calc_pipeline_cfg_generated.h"
#include "diagnosis_generated.h"
#include "flatbuffers/flatbuffers.h"
#include "impl/cmd/sync_cmd_helper.h"
#include "impl/provider/nodes/cfg/node_cfg_sync_motion.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/provider_new/provider_helper.h"
#include "motion/core/unit_helper.h"
#include "motion/sync/calc_pipeline_helper.h"
#include "motion/sync/diag_collector.h"
#include "motion/sync/frame.h"
#include "motion/sync/node_addresses.h"
#include "motion/sync/sync_axs_cfg.h"
#include "motion/sync/unit_helper.h"

namespace motion::sync {

namespace fb = motion::sync::fbtypes;
using comm::datalayer::DlResult;

namespace {
// Slot 1 of the coupling table holds AxsCfgSyncMotion.
constexpr flatbuffers::voffset_t SYNC_MOTION_SLOT = 6;
// Slot 1 of the functions table holds the calculation pipelines.
constexpr flatbuffers::voffset_t PIPELINES_SLOT = 6;

// Generated tables hide their table base; presence of a scalar field.
bool hasField(const void* table, flatbuffers::voffset_t field) {
  // The generated accessor returns the schema default for an absent scalar, so only the vtable
  // entry tells a missing value from a given one.
  return reinterpret_cast<const flatbuffers::Table*>(table)->CheckField(field);
}

const fb::AxsCfgSyncMotion* syncMotionOf(const void* coupling) {
  if (coupling == nullptr) return nullptr;
  const auto* table = static_cast<const flatbuffers::Table*>(coupling);
  // A vtable offset is 4 + 2 * index, so field 1 lies at 6. GetPointer returns null when the field
  // is absent, which callers treat as nothing stored.
  return table->GetPointer<const fb::AxsCfgSyncMotion*>(SYNC_MOTION_SLOT);
}

// The kernel provider helper's error response: the text followed by the
// result's name.
void replyError(const SyncAxsCfg::ReplyFct& reply, const char* text) {
  if (!reply) return;
  const auto* helper =
      static_cast<const motion::core::provider_new::ProviderHelperT*>(Frame::getInstance().getProviderHelper());
  if (helper != nullptr && helper->sendDlErrorResponse1Impl != nullptr) {
    // The text goes in as an argument of "%s", so a percent sign in it is not read as a format.
    helper->sendDlErrorResponse1Impl(reply, comm::datalayer::DL_INVALID_VALUE, 0x090F0051u, 0x0C570101u, "%s", text);
    return;
  }
  // Before the kernel handed its helper over: the same answer, built here.
  const std::string answer =
      std::string(text) + " ,DLResult: " + comm::datalayer::DlResult(comm::datalayer::DL_INVALID_VALUE).toString();
  flatbuffers::FlatBufferBuilder b;
  b.Finish(comm::datalayer::CreateDiagnosisDirect(b, 0x090F0051u, 0x0C570101u, answer.c_str()));
  comm::datalayer::Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  reply(comm::datalayer::DL_INVALID_VALUE, &v);
}

// The kernel hands the builder object of its open table, whose first
// member is the reference to the FlatBufferBuilder.
void addToOpenTable(void* builder, flatbuffers::voffset_t slot, const flatbuffers::Offset<void>& offset) {
  // A null offset means that the create step built nothing; the field is then left out of the
  // table.
  if (builder == nullptr || offset.IsNull()) return;
  struct OpenTable {
    flatbuffers::FlatBufferBuilder& fbb_;
  };
  // Works only while the kernel's table is open, and only with an offset made by the same
  // FlatBufferBuilder, because offsets count within one buffer. The cast relies on the reference
  // being the first member.
  static_cast<OpenTable*>(builder)->fbb_.AddOffset(slot, offset);
}

// The sync configuration of the axis that the address names.
SyncAxsCfg* syncCfgOf(const std::string& address) {
  motion::core::cfg::IAxsCfg* cfg = nullptr;
  // An empty address makes getAxsCfgByAddress return true without setting cfg, so the address and
  // the pointer are both tested besides the result.
  if (address.empty() || !SyncAxsCfg::getAxsCfgByAddress(address, cfg) || cfg == nullptr) return nullptr;
  motion::core::cfg::IExtCfg* ext = cfg->getExtCfg();
  return ext != nullptr ? dynamic_cast<SyncAxsCfg*>(ext->get(Frame::getInstance().getExtCfgHandleAxs())) : nullptr;
}

flatbuffers::Offset<fb::CalcStepCfg> stepCfg(flatbuffers::FlatBufferBuilder& b, std::uint32_t id,
                                             const ICalculationPipeline& pipeline, const ICalculationStep& step) {
  std::vector<InputData> inputs;
  (void)pipeline.getCalcStepConfInputs(id, inputs);
  std::vector<std::string> texts;
  // Inputs are stored as text made from their IDs, not as the numeric IDs.
  for (const InputData& in : inputs) texts.push_back(CalcPipelineHelper::getStringByInputID(in.m_inputID));
  std::vector<flatbuffers::Offset<fb::CalcStepCfgSingleParam>> params;
  const std::unique_ptr<CalcStepParam> handler = step.getParameterHandler();
  if (handler != nullptr) {
    for (const auto& [name, param] : handler->getAllParameters()) {
      // Parameters that were never set are left out, so a load can tell them from ones set to a
      // default.
      if (!param.isSet()) continue;
      // Strings have to be finished before the parameter table is opened, since FlatBuffers does
      // not allow building one object inside another. The same holds for the vectors below and the
      // step table.
      const auto n = b.CreateString(name);
      const std::string* text = param.m_value.getString();
      const auto t = text != nullptr ? b.CreateString(*text) : flatbuffers::Offset<flatbuffers::String>();
      fb::CalcStepCfgSingleParamBuilder pb(b);
      pb.add_name(n);
      if (const double* d = param.m_value.getDouble()) pb.add_valueDouble(*d);
      if (const std::int64_t* i = param.m_value.getInt()) pb.add_valueInt(*i);
      if (text != nullptr) pb.add_valueString(t);
      params.push_back(pb.Finish());
    }
  }
  const auto type = b.CreateString(step.getID());
  const auto inputTexts = b.CreateVectorOfStrings(texts);
  const auto paramVector = b.CreateVector(params);
  return fb::CreateCalcStepCfg(b, id, type, inputTexts, paramVector);
}

// The axis' own pipeline collection: loaded pipelines are validated and
// publish their intermediate results under it.
std::string pipelinesBase(const std::string& axis) {
  const std::string pattern = provider::cfg::ALL_PIPELINES;
  const std::size_t star = pattern.find('*');
  return pattern.substr(0, star) + axis + pattern.substr(star + 1);
}

// A stored pipeline in a buffer of its own, to be written back unchanged.
std::vector<std::uint8_t> keepStored(const fb::CalcPipelineCfg& stored) {
  // UnPack makes a deep copy that the caller owns. Packing it into a fresh buffer frees the result
  // from the lifetime of the incoming message, so it can wait in the configuration until the next
  // save.
  const std::unique_ptr<fb::CalcPipelineCfgT> native(stored.UnPack());
  flatbuffers::FlatBufferBuilder b;
  b.Finish(fb::CalcPipelineCfg::Pack(b, native.get()));
  // The bytes are copied out because the builder's buffer goes away with b.
  return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
}

// A stored pipeline that the load could not take: every finding is sent as
// the axis' diagnosis.
void reportUnread(motion::core::IObj& object, const DiagCollector& diag) {
  const auto& all = diag.getAllDiag();
  motion::core::dia::IDia* dia = object.getDiagnosis();
  // Without a diagnosis object the findings are dropped; the caller has already kept the stored
  // pipeline by then.
  if (dia == nullptr) return;
  for (const auto& d : all) {
    dia->setNewDiag(d.m_mainDiag, d.m_detailDiag, d.m_objName.c_str(), "impl/cfg/sync_axs_cfg_fbs",
                    "extractPipelinesFBS", __LINE__, "%s", d.m_text.c_str());
    dia->sendDiagnosis("impl/cfg/sync_axs_cfg_fbs", "extractPipelinesFBS", __LINE__);
  }
}

const char* unitText(Unit u) {
  const motion::core::UnitHelperT* h = UnitHelper::getCoreUnitHelper();
  // NO_UNIT, a missing helper and an unknown unit all end as an empty string, never null. The
  // Direct create functions would leave the field out for a null pointer.
  const char* t = (h != nullptr && u != NO_UNIT) ? h->unitToString(u) : nullptr;
  return t != nullptr ? t : "";
}
}  // namespace

bool SyncAxsCfg::getAxsCfgByAddress(const std::string& address, motion::core::cfg::IAxsCfg*& cfg) {
  // An empty address counts as success but leaves cfg untouched, so callers must test the pointer
  // as well as the result.
  if (address.empty()) return true;
  const auto* helper =
      static_cast<const motion::core::provider_new::ProviderHelperT*>(Frame::getInstance().getProviderHelper());
  std::string name;
  if (helper == nullptr || helper->getObjectName == nullptr || !helper->getObjectName(address, name) || name.empty())
    return false;
  motion::core::IObj* object = nullptr;
  (void)SyncCmdHelper::getAxisObjByName(name, object, false);
  // The name may belong to an object that is not an axis; toIObjAxs then yields null and the
  // lookup fails.
  motion::core::IObjAxs* axis = object != nullptr ? object->toIObjAxs() : nullptr;
  if (axis == nullptr) return false;
  cfg = axis->getAxsCfg();
  return cfg != nullptr;
}

bool SyncAxsCfg::translateDynLimValues(const std::string& address, chasing::AxisDynamicLimits& limits,
                                       chasing::DynamicSyncUnits& units, bool toSI) {
  // Without an address there is no axis to take units from: the limits stay as they are, in either
  // direction, and units is not filled in.
  if (address.empty()) return true;
  motion::core::cfg::IAxsCfg* cfg = nullptr;
  if (!getAxsCfgByAddress(address, cfg) || cfg == nullptr) return false;
  // Limits and units are changed in place. With toSI true the limits go from the axis' units to
  // SI, with false the other way round.
  return provider::NodeAxsCfgDynSynchronisationLim::translateLimitValues(cfg, limits, units, toSI);
}

bool SyncAxsCfg::translateDynSyncWinModuloValue(const std::string& address, Unit& unit, double& value, bool toSI) {
  // As with the limits, an empty address is a success that changes neither value nor unit.
  if (address.empty()) return true;
  motion::core::cfg::IAxsCfg* cfg = nullptr;
  if (!getAxsCfgByAddress(address, cfg) || cfg == nullptr) return false;
  return provider::NodeAxsCfgDynSynchronisationSyncWinModulo::translateSyncWinModuloValue(*cfg, unit, value, toSI);
}

DlResult SyncAxsCfg::createFBS(const std::string& address, const std::string&, flatbuffers::FlatBufferBuilder& b,
                               const void* templ, flatbuffers::Offset<void>& out,
                               const motion::core::cfg::IExtCfgBase* base, const ReplyFct& reply) {
  // Without a template both groups are built. With one, only the groups it contains are, so a
  // partial read returns just what was asked for.
  bool buildReaction = true;
  bool buildDyn = true;
  if (templ != nullptr) {
    const fb::AxsCfgSyncMotion* t = syncMotionOf(templ);
    // The template does not ask for sync motion at all. The offset stays null, and addFBStoMain
    // then adds nothing.
    if (t == nullptr) return comm::datalayer::DL_OK;
    buildReaction = t->errorReaction() != nullptr;
    buildDyn = t->dynSynchronisation() != nullptr;
  }
  const auto* cfg = dynamic_cast<const SyncAxsCfg*>(base);
  if (cfg == nullptr) return comm::datalayer::DL_INVALID_VALUE;
  flatbuffers::Offset<fb::AxsCfgErrReaction> reaction;
  if (buildReaction) {
    // Children come before their parent: the inner table must be finished before the reaction
    // table that refers to it is started.
    const auto exceeded = fb::CreateAxsCfgErrReactionSlaveLimExceeded(
        b, static_cast<fb::SlaveCantFollowErrorReaction>(cfg->getSlaveCantFollowErrorReaction()),
        static_cast<fb::SlaveCantFollowMessageType>(cfg->getSlaveCantFollowMessageType()));
    reaction = fb::CreateAxsCfgErrReaction(b, exceeded);
  }
  flatbuffers::Offset<fb::AxsCfgDynSynchronisation> dyn;
  if (buildDyn) {
    // This is a copy, so converting it to the axis' units for output leaves the SI values in the
    // configuration alone.
    chasing::AxisDynamicLimits lim = cfg->getDynSyncLim();
    chasing::DynamicSyncUnits units;
    if (!translateDynLimValues(address, lim, units, false)) {
      replyError(reply, "Limits conversion from SI units failed");
      return comm::datalayer::DL_INVALID_VALUE;
    }
    // The arguments follow the order of the schema, not that of AxisDynamicLimits: accelerations
    // and jerks first, velocities last. All are doubles, so a swapped pair would compile without
    // complaint.
    const auto limTable = fb::CreateAxsCfgDynSynchronisationLimDirect(
        b, lim.acc, lim.dec, lim.jerkAcc, lim.jerkDec, lim.velNeg, lim.velPos, unitText(units.acc),
        unitText(units.dec), unitText(units.jerkAcc), unitText(units.jerkDec), unitText(units.velNeg),
        unitText(units.velPos));
    double window = cfg->getDynSynchronisationSyncWinModulo();
    Unit windowUnit = NO_UNIT;
    if (!translateDynSyncWinModuloValue(address, windowUnit, window, false)) {
      replyError(reply, "SyncWinModulo conversion from SI units failed");
      return comm::datalayer::DL_INVALID_VALUE;
    }
    const auto win = fb::CreateAxsCfgDynSynchronisationSyncWinModDirect(b, window, unitText(windowUnit));
    // The window is written twice, as a plain number and as a table with its unit. extractFBS
    // takes the table first and falls back to the number.
    dyn = fb::CreateAxsCfgDynSynchronisation(b, limTable, window, win,
                                             static_cast<fb::DynSynchronisationMethod>(cfg->getDynSynchronisationMethod()));
  }
  // A group that was not built still has a null offset here, and its field is left out of the
  // table.
  out = fb::CreateAxsCfgSyncMotion(b, reaction, dyn).Union();
  return comm::datalayer::DL_OK;
}

void SyncAxsCfg::addFBStoMain(void* builder, const flatbuffers::Offset<void>& offset) {
  addToOpenTable(builder, SYNC_MOTION_SLOT, offset);
}

DlResult SyncAxsCfg::extractFBS(const std::string& address, const std::string&, const void* coupling,
                                motion::core::cfg::IExtCfgBase* base, const ReplyFct& reply) {
  const fb::AxsCfgSyncMotion* t = syncMotionOf(coupling);
  auto* cfg = dynamic_cast<SyncAxsCfg*>(base);
  // No sync motion part in the table means that there is nothing to change, so it is a success and
  // not an error.
  if (t == nullptr || cfg == nullptr) return comm::datalayer::DL_OK;
  const auto* exceeded = t->errorReaction() != nullptr ? t->errorReaction()->slaveLimitsExceeded() : nullptr;
  // Values are applied as they are read. If a later step fails, the reaction and message type set
  // here stay in force, as nothing is rolled back.
  if (exceeded != nullptr) {
    cfg->setSlaveCantFollowErrorReaction(static_cast<SlaveCantFollowErrorReaction>(exceeded->reaction()));
    cfg->setSlaveCantFollowMessageType(static_cast<SlaveCantFollowMessageType>(exceeded->messageType()));
  }
  const fb::AxsCfgDynSynchronisation* dyn = t->dynSynchronisation();
  if (dyn == nullptr) return comm::datalayer::DL_OK;
  if (const fb::AxsCfgDynSynchronisationLim* l = dyn->lim()) {
    // Filled by position in the order velNeg, velPos, acc, dec, jerkAcc, jerkDec; velMin is the
    // negative limit and velMax the positive one.
    chasing::AxisDynamicLimits lim{l->velMin(), l->velMax(), l->acc(), l->dec(), l->jrkAcc(), l->jrkDec()};
    chasing::DynamicSyncUnits units;
    // All limits are converted before the first is stored, so a failed conversion leaves the
    // configured limits as they were.
    if (!translateDynLimValues(address, lim, units, true)) {
      replyError(reply, "Conversion to SI units failed");
      return comm::datalayer::DL_INVALID_VALUE;
    }
    // The setters refuse what they cannot take; the accepted limits stay set.
    if (!cfg->setDynSyncLim(lim)) {
      replyError(reply, "Negative values are not allowed");
      return comm::datalayer::DL_INVALID_VALUE;
    }
  }
  bool haveWindow = false;
  double window = 0.0;
  // The table with the unit wins over the plain number when both are present. With neither, the
  // configured window is kept.
  if (dyn->syncWindowModuloExtended() != nullptr) {
    window = dyn->syncWindowModuloExtended()->value();
    haveWindow = true;
  } else if (hasField(dyn, fb::AxsCfgDynSynchronisation::VT_SYNCWINDOWMODULO)) {
    window = dyn->syncWindowModulo();
    haveWindow = true;
  }
  if (haveWindow) {
    Unit unit = NO_UNIT;
    if (!translateDynSyncWinModuloValue(address, unit, window, true)) {
      replyError(reply, "Conversion to SI units failed");
      return comm::datalayer::DL_INVALID_VALUE;
    }
    // The setter checks the converted value and refuses a negative or non-finite one, leaving the
    // old window in place.
    if (!cfg->setDynSynchronisationSyncWinModulo(window)) {
      replyError(reply, "Negative values are not allowed");
      return comm::datalayer::DL_INVALID_VALUE;
    }
  }
  // A missing method keeps the configured one; reading it without this test would overwrite it
  // with the schema default.
  if (hasField(dyn, fb::AxsCfgDynSynchronisation::VT_METHOD)) {
    cfg->setDynSynchronisationMethod(static_cast<DynSynchronisationMethod>(dyn->method()));
  }
  return comm::datalayer::DL_OK;
}

DlResult createAxsPipelinesFBS(const std::string& address, const std::string&, flatbuffers::FlatBufferBuilder& b,
                               const void* templ, flatbuffers::Offset<void>& out, const motion::core::cfg::IExtCfgBase*,
                               const SyncAxsCfg::ReplyFct&) {
  // A read of some members only builds the pipelines when it asks for them.
  if (templ != nullptr && !hasField(templ, PIPELINES_SLOT)) return comm::datalayer::DL_OK;
  // The configuration is looked up through the address, not taken from the base parameter. If none
  // is found, the call succeeds and adds no pipelines.
  SyncAxsCfg* cfg = syncCfgOf(address);
  if (cfg == nullptr) return comm::datalayer::DL_OK;
  std::vector<std::string> names;
  cfg->getPipelineMgr().getPipelineNames(names);
  std::vector<flatbuffers::Offset<fb::CalcPipelineCfg>> pipelines;
  for (const std::string& name : names) {
    const std::shared_ptr<ICalculationPipeline> p = cfg->getPipelineMgr().findPipeline(name);
    // Built-in pipelines are not saved; the load keeps those already present and refuses stored
    // ones that use their names.
    if (p == nullptr || p->isBuiltInPipeline()) continue;
    std::vector<flatbuffers::Offset<fb::CalcStepCfg>> steps;
    for (const auto& [id, type] : p->browse()) {
      const ICalculationStep* step = p->getCalcStep(id);
      // Each step table is finished before the vector of steps, and that before the pipeline
      // table, as FlatBuffers requires.
      if (step != nullptr) steps.push_back(stepCfg(b, id, *p, *step));
    }
    const auto n = b.CreateString(name);
    const auto s = b.CreateVector(steps);
    fb::CalcPipelineCfgBuilder pb(b);
    pb.add_name(n);
    pb.add_steps(s);
    pipelines.push_back(pb.Finish());
  }
  // Pipelines that the last load could not take are written back behind the loaded ones, so a load
  // followed by a save does not lose them. Each is unpacked from its own buffer and packed anew,
  // because its offsets mean nothing in b.
  for (const auto& stored : cfg->getUnreadPipelines()) {
    const auto* table = flatbuffers::GetRoot<fb::CalcPipelineCfg>(stored.data());
    const std::unique_ptr<fb::CalcPipelineCfgT> native(table->UnPack());
    pipelines.push_back(fb::CalcPipelineCfg::Pack(b, native.get()));
  }
  // With no pipelines this still writes an empty vector. On load, an empty list removes the axis'
  // own pipelines, while a missing one leaves them alone.
  out = b.CreateVector(pipelines).Union();
  return comm::datalayer::DL_OK;
}

void addAxsPipelinesToMain(void* builder, const flatbuffers::Offset<void>& offset) {
  addToOpenTable(builder, PIPELINES_SLOT, offset);
}

// A table that names the pipelines replaces the axis' own ones; the
// built-in pipelines stay. A pipeline whose steps do not all fit is kept
// with the steps that do, its validation telling what is missing. One that
// cannot be taken at all (no name, or its name taken) is reported and kept
// as stored, for the next save to write back.
DlResult extractAxsPipelinesFBS(const std::string& address, const std::string&, const void* functions,
                                motion::core::cfg::IExtCfgBase*, const SyncAxsCfg::ReplyFct& reply) {
  if (functions == nullptr) return comm::datalayer::DL_OK;
  const auto* list = reinterpret_cast<const flatbuffers::Table*>(functions)
                         ->GetPointer<const flatbuffers::Vector<flatbuffers::Offset<fb::CalcPipelineCfg>>*>(
                             PIPELINES_SLOT);
  // Only a missing list ends here; an empty one goes on and clears the axis' own pipelines.
  if (list == nullptr) return comm::datalayer::DL_OK;
  SyncAxsCfg* cfg = syncCfgOf(address);
  motion::core::cfg::IAxsCfg* axsCfg = nullptr;
  motion::core::IObj* object = nullptr;
  std::string axis;
  const auto* helper =
      static_cast<const motion::core::provider_new::ProviderHelperT*>(Frame::getInstance().getProviderHelper());
  // Everything the load needs is resolved before anything changes, so a failure here leaves the
  // existing pipelines untouched.
  if (cfg == nullptr || !SyncAxsCfg::getAxsCfgByAddress(address, axsCfg) || helper == nullptr ||
      helper->getObjectName == nullptr || !helper->getObjectName(address, axis) ||
      isMotionFailure(SyncCmdHelper::getAxisObjByName(axis, object, false)) || object == nullptr ||
      object->toIObjAxs() == nullptr) {
    replyError(reply, "No sync motion configuration for the calculation pipelines");
    return comm::datalayer::DL_INVALID_ADDRESS;
  }
  CommonInterfaces common;
  common.m_obj = object;
  common.m_axsCfg = axsCfg;
  common.m_axsData = object->toIObjAxs()->getData();
  common.m_system = extSystem();
  const std::string base = pipelinesBase(axis);
  CalculationPipelineMgr& mgr = cfg->getPipelineMgr();
  SyncAxsCfg::StoredPipelines unread;
  const auto keepUnread = [&](flatbuffers::uoffset_t index, const DiagCollector& diag) {
    // The entry is kept even without a diagnosis object to report to. A null entry has nothing to
    // keep, so only its findings are sent.
    if (list->Get(index) != nullptr) unread.push_back(keepStored(*list->Get(index)));
    reportUnread(*object, diag);
  };
  // A built-in pipeline keeps its name; of two stored under one name the
  // first is taken. The second is not read: it would publish its
  // intermediate results under the first one's names.
  const auto refuseTaken = [&](flatbuffers::uoffset_t index, const std::string& name) {
    DiagCollector diag;
    diag.setLoading(true);
    diag.addDiagnosis(provider::diag_codes::DETAIL_DEFAULT, base + "/" + name, "Pipeline %s already exists",
                      name.c_str());
    keepUnread(index, diag);
  };
  // Starts with the built-in names only. The axis' own pipelines are about to be replaced, so a
  // stored one may reuse their names.
  std::set<std::string> taken;
  std::vector<std::string> names;
  mgr.getPipelineNames(names);
  for (const std::string& name : names) {
    const std::shared_ptr<ICalculationPipeline> p = mgr.findPipeline(name);
    if (p != nullptr && p->isBuiltInPipeline()) taken.insert(name);
  }
  // The index leads back to the stored entry, in case the pipeline is refused after it has been
  // read.
  struct Loaded {
    flatbuffers::uoffset_t index;
    std::string name;
    std::shared_ptr<ICalculationPipeline> pipeline;
  };
  // All entries are read first and the old pipelines removed afterwards, so the manager keeps its
  // old set while the reading goes on.
  std::vector<Loaded> loaded;
  for (flatbuffers::uoffset_t i = 0; i < list->size(); ++i) {
    const fb::CalcPipelineCfg* stored = list->Get(i);
    std::string name = stored != nullptr && stored->name() != nullptr ? stored->name()->str() : std::string();
    // With B built in and A, A, B stored, the first A is inserted, while the second A and B fail
    // the insert and are refused. Entries without a name skip this test, so they do not count as
    // duplicates of each other.
    if (!name.empty() && !taken.insert(name).second) {
      refuseTaken(i, name);
      continue;
    }
    std::unique_ptr<ICalculationPipeline> pipeline;
    DiagCollector diag;
    diag.setLoading(true);
    (void)CalcPipelineHelper::readCalcPipelineFromFBS(stored, pipeline, name, &diag, base, &common);
    // Steps that failed to load do not lead here; only a pipeline that could not be created or has
    // no name is kept as stored.
    if (pipeline == nullptr || name.empty()) {
      keepUnread(i, diag);
      continue;
    }
    loaded.push_back({i, name, std::shared_ptr<ICalculationPipeline>(std::move(pipeline))});
  }
  for (const std::string& name : names) {
    const std::shared_ptr<ICalculationPipeline> p = mgr.findPipeline(name);
    // The names were listed before the reading, so each is looked up again, and built-in pipelines
    // are passed over.
    if (p != nullptr && !p->isBuiltInPipeline()) mgr.removePipeline(name);
  }
  for (Loaded& l : loaded) {
    // A command may have added its built-in pipeline meanwhile.
    if (!mgr.addPipeline(l.name, l.pipeline)) refuseTaken(l.index, l.name);
  }
  // Has to follow the adding loop, since refuseTaken may still append to the list there. The new
  // list replaces the one from an earlier load, even when it is empty.
  cfg->setUnreadPipelines(std::move(unread));
  cfg->setDirtyFlag();
  return comm::datalayer::DL_OK;
}

}  // namespace motion::sync
