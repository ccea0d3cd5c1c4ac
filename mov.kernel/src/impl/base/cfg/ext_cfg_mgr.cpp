#include "motion/core/cfg/ext_cfg_mgr.h"

#include <algorithm>
#include <mutex>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"
#include "motion/core/i_system.h"
#include "persistence_param_generated.h"

namespace motion::core::cfg {

namespace {

const char* kindName(ObjectType kind) {
  switch (kind) {
    case ObjectType::Undefined: return "Undefined";
    case ObjectType::Axis: return "Axis";
    case ObjectType::Kinematics: return "Kinematics";
  }
  return "";
}

IExtCfg* extCfgOf(IObj& obj) {
  if (obj.getObjectType() == ObjectType::Axis) {
    IObjAxs* axs = obj.toIObjAxs();
    return axs != nullptr && axs->getAxsCfg() != nullptr ? axs->getAxsCfg()->getExtCfg() : nullptr;
  }
  IObjKin* kin = obj.toIObjKin();
  return kin != nullptr && kin->getKinCfg() != nullptr ? kin->getKinCfg()->getExtCfg() : nullptr;
}

}  // namespace

// ---- the parts of one owner

ExtCfg::ExtCfg(std::vector<Part> parts) : m_parts(std::move(parts)) {}

ExtCfg::~ExtCfg() = default;

bool ExtCfg::getDirtyFlag() const {
  bool dirty = false;
  for (const Part& p : m_parts) {
    if (p.part != nullptr && p.part->getDirtyFlag()) {
      dirty = true;
    }
  }
  return dirty;
}

void ExtCfg::clearDirtyFlag() {
  for (const Part& p : m_parts) {
    if (p.part != nullptr) {
      p.part->clearDirtyFlag();
    }
  }
}

IExtCfgBase* ExtCfg::get(std::uint64_t handle) {
  return handle < m_parts.size() ? m_parts[handle].part.get() : nullptr;
}

const IExtCfgBase* ExtCfg::get(std::uint64_t handle) const {
  return handle < m_parts.size() ? m_parts[handle].part.get() : nullptr;
}

bool ExtCfg::validate(IObj* obj, dia::IDia* dia) {
  bool ok = true;
  for (const Part& p : m_parts) {
    if (const auto* v = std::get_if<ObjCfgValidatorFct>(&p.validator); v != nullptr && *v) {
      ok = (*v)(obj, p.part.get(), dia) && ok;
    }
  }
  return ok;
}

bool ExtCfg::validate(ISystem* system, dia::IDia* dia) {
  bool ok = true;
  for (const Part& p : m_parts) {
    if (const auto* v = std::get_if<SysCfgValidatorFct>(&p.validator); v != nullptr && *v) {
      ok = (*v)(system, p.part.get(), dia) && ok;
    }
  }
  return ok;
}

IExtCfg& ExtCfg::operator=(const IExtCfg& other) {
  const auto* source = dynamic_cast<const ExtCfg*>(&other);
  if (source == nullptr || source == this) {
    return *this;
  }
  const std::size_t n = std::min(m_parts.size(), source->m_parts.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (m_parts[i].part != nullptr && source->m_parts[i].part != nullptr) {
      *m_parts[i].part = *source->m_parts[i].part;
    }
  }
  return *this;
}

// ---- the manager

ExtCfgMgr::~ExtCfgMgr() {
  std::unique_lock<std::shared_mutex> lock(m_mutex);
  for (const auto& [kind, registrations] : m_registrations) {
    for (std::size_t h = 0; h < registrations.size(); ++h) {
      if (registrations[h].registered) {
        MOV_TRACE_MSG("External configuration creator for object type %s; handle %u was not unregistered before shutdown",
                      kindName(kind), static_cast<unsigned>(h));
      }
    }
  }
}

ObjectType ExtCfgMgr::kindOfPattern(const std::string& pattern) {
  if (pattern.rfind("motion/axs/", 0) == 0) {
    return ObjectType::Axis;
  }
  if (pattern.rfind("motion/kin/", 0) == 0) {
    return ObjectType::Kinematics;
  }
  return ObjectType::Undefined;
}

std::uint64_t ExtCfgMgr::add(ObjectType kind, RegisteredExtCfgFct registration) {
  std::unique_lock<std::shared_mutex> lock(m_mutex);
  std::vector<RegisteredExtCfgFct>& list = m_registrations[kind];
  list.push_back(std::move(registration));
  const std::uint64_t handle = list.size() - 1;
  if (kind == ObjectType::Undefined) {
    MOV_TRACE_MSG("Register external configuration creator for system, return handle %u", static_cast<unsigned>(handle));
  } else {
    MOV_TRACE_MSG("Register external configuration creator for object type %s, return handle %u", kindName(kind),
                  static_cast<unsigned>(handle));
  }
  return handle;
}

std::uint64_t ExtCfgMgr::registerCfgCreator(ObjectType type, const ObjCfgCreatorFct& creator,
                                            const ObjCfgValidatorFct& validator, const std::string& pattern,
                                            const BuildFct& build, const AddFct& addFct, const ExtractFct& extract) {
  return add(type, RegisteredExtCfgFct{creator, validator, ObjBlobData{pattern, build, addFct, extract}});
}

std::uint64_t ExtCfgMgr::registerCfgCreator(const SysCfgCreatorFct& creator, const SysCfgValidatorFct& validator,
                                            const std::string& pattern, const BuildFct& build, const AddFct& addFct,
                                            const ExtractFct& extract) {
  return add(ObjectType::Undefined, RegisteredExtCfgFct{creator, validator, ObjBlobData{pattern, build, addFct, extract}});
}

std::uint64_t ExtCfgMgr::registerCfgCreator(ObjectType type, const ObjCfgCreatorFct& creator,
                                            const ObjCfgValidatorFct& validator, const ObjLoadSaveFct& load,
                                            const ObjLoadSaveFct& save) {
  return add(type, RegisteredExtCfgFct{creator, validator, ObjLoadSave{load, save}});
}

std::uint64_t ExtCfgMgr::registerCfgCreator(const SysCfgCreatorFct& creator, const SysCfgValidatorFct& validator,
                                            const SysLoadSaveFct& load, const SysLoadSaveFct& save) {
  return add(ObjectType::Undefined, RegisteredExtCfgFct{creator, validator, SysLoadSave{load, save}});
}

bool ExtCfgMgr::unregister(ObjectType kind, std::uint64_t handle) {
  std::unique_lock<std::shared_mutex> lock(m_mutex);
  std::vector<RegisteredExtCfgFct>& list = m_registrations[kind];
  if (handle >= list.size()) {
    MOV_TRACE_ERR(
        "Unregister external configuration creator for object type %s, handle %u, failed: handle out of range (0..%u)",
        kindName(kind), static_cast<unsigned>(handle), static_cast<unsigned>(list.size()) - 1u);
    return false;
  }
  RegisteredExtCfgFct& r = list[handle];
  if (!r.registered) {
    MOV_TRACE_ERR("Unregister external configuration creator for object type %s, handle %u, failed: already unregistered",
                  kindName(kind), static_cast<unsigned>(handle));
    return false;
  }
  r.registered = false;
  std::visit([](auto& f) { f = nullptr; }, r.creator);
  std::visit([](auto& f) { f = nullptr; }, r.validator);
  std::visit(
      [](auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, ObjBlobData>) {
          p.build = nullptr;
          p.add = nullptr;
          p.extract = nullptr;
        } else {
          p.load = nullptr;
          p.save = nullptr;
        }
      },
      r.persistence);
  MOV_TRACE_MSG("Unregister external configuration creator for object type %s, handle %u", kindName(kind),
                static_cast<unsigned>(handle));
  return true;
}

bool ExtCfgMgr::unregisterCfgCreator(ObjectType type, std::uint64_t handle) { return unregister(type, handle); }
bool ExtCfgMgr::unregisterCfgCreator(std::uint64_t handle) { return unregister(ObjectType::Undefined, handle); }

std::unique_ptr<IExtCfg> ExtCfgMgr::create(ObjectType kind, IObj* obj, ISystem* system) {
  std::unique_lock<std::shared_mutex> lock(m_mutex);
  std::vector<ExtCfg::Part> parts;
  const auto it = m_registrations.find(kind);
  if (it != m_registrations.end()) {
    for (const RegisteredExtCfgFct& r : it->second) {
      ExtCfg::Part part;
      if (r.registered) {
        if (const auto* c = std::get_if<ObjCfgCreatorFct>(&r.creator); c != nullptr && *c && obj != nullptr) {
          part.part = (*c)(obj);
        } else if (const auto* s = std::get_if<SysCfgCreatorFct>(&r.creator); s != nullptr && *s) {
          part.part = (*s)(system);
        }
        std::visit([&part](const auto& v) { part.validator = v; }, r.validator);
      }
      parts.push_back(std::move(part));
    }
  }
  return std::make_unique<ExtCfg>(std::move(parts));
}

std::unique_ptr<IExtCfg> ExtCfgMgr::createExtCfg(IObj* obj) {
  return create(obj != nullptr ? obj->getObjectType() : ObjectType::Undefined, obj, nullptr);
}

std::unique_ptr<IExtCfg> ExtCfgMgr::createExtCfg(ISystem* system) {
  return create(ObjectType::Undefined, nullptr, system);
}

DlResult ExtCfgMgr::buildSubFBSFromCfg(const std::string& address, const std::string& pattern,
                                       flatbuffers::FlatBufferBuilder& builder, const void* data,
                                       ExtCfgOffsets& offsets, const IExtCfg* extCfg, const ReplyFct& reply) const {
  offsets.kind = kindOfPattern(pattern);
  offsets.offsets.clear();
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  const auto it = m_registrations.find(offsets.kind);
  if (it == m_registrations.end()) {
    return DL_OK;
  }
  for (std::size_t h = 0; h < it->second.size(); ++h) {
    const auto* blob = std::get_if<ObjBlobData>(&it->second[h].persistence);
    if (blob == nullptr || blob->pattern != pattern) {
      continue;
    }
    if (!it->second[h].registered || !blob->build) {
      MOV_TRACE_ERR("Try to build FBS for already unregistered external configuration (handle %u)",
                    static_cast<unsigned>(h));
      return DL_INVALID_CONFIGURATION;
    }
    flatbuffers::Offset<void> offset(0);
    const DlResult r = blob->build(address, pattern, builder, data, offset, extCfg != nullptr ? extCfg->get(h) : nullptr,
                                   reply);
    if (static_cast<uint32_t>(r) != 0) {
      return r;
    }
    offsets.offsets.push_back({h, offset});
  }
  return DL_OK;
}

DlResult ExtCfgMgr::addSubFBSToMainFBS(void* tableBuilder, const ExtCfgOffsets& offsets) const {
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  const auto it = m_registrations.find(offsets.kind);
  if (it == m_registrations.end()) {
    return DL_OK;
  }
  for (const ExtCfgOffset& o : offsets.offsets) {
    if (o.handle >= it->second.size()) {
      return DL_INVALID_CONFIGURATION;
    }
    const auto* blob = std::get_if<ObjBlobData>(&it->second[o.handle].persistence);
    if (blob == nullptr || !it->second[o.handle].registered || !blob->add) {
      return DL_INVALID_CONFIGURATION;
    }
    const DlResult r = blob->add(tableBuilder, o.offset);
    if (static_cast<uint32_t>(r) != 0) {
      return r;
    }
  }
  return DL_OK;
}

DlResult ExtCfgMgr::extractSubFBS(const std::string& address, const std::string& pattern, const void* data,
                                  IExtCfg* extCfg, const ReplyFct& reply) const {
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  const auto it = m_registrations.find(kindOfPattern(pattern));
  if (it == m_registrations.end()) {
    return DL_OK;
  }
  for (std::size_t h = 0; h < it->second.size(); ++h) {
    const auto* blob = std::get_if<ObjBlobData>(&it->second[h].persistence);
    if (blob == nullptr || blob->pattern != pattern) {
      continue;
    }
    if (!it->second[h].registered || !blob->extract) {
      MOV_TRACE_ERR("Try to extract FBS for already unregistered external configuration (handle %u)",
                    static_cast<unsigned>(h));
      return DL_INVALID_CONFIGURATION;
    }
    const DlResult r = blob->extract(address, pattern, data, extCfg != nullptr ? extCfg->get(h) : nullptr, reply);
    if (static_cast<uint32_t>(r) != 0) {
      return r;
    }
  }
  return DL_OK;
}

BackupRestoreResult ExtCfgMgr::loadSave(ObjectType kind, IExtCfg* extCfg, IObj* obj, ISystem* system, dia::IDia& dia,
                                        const Variant& param, bool load) const {
  BackupRestoreResult result = EXT_CFG_OK;
  if (extCfg == nullptr) {
    return result;
  }
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  const auto it = m_registrations.find(kind);
  if (it == m_registrations.end()) {
    return result;
  }
  for (std::size_t h = 0; h < it->second.size(); ++h) {
    const RegisteredExtCfgFct& r = it->second[h];
    IExtCfgBase* part = extCfg->get(h);
    BackupRestoreResult answer = EXT_CFG_OK;
    if (system != nullptr) {
      const auto* fcts = std::get_if<SysLoadSave>(&r.persistence);
      if (fcts == nullptr || part == nullptr) {
        continue;
      }
      const SysLoadSaveFct& f = load ? fcts->load : fcts->save;
      if (!r.registered || !f) {
        MOV_TRACE_ERR(load ? "Try to call load system config callback for already unregistered external configuration (handle %u)"
                           : "Try to call save system config callback for already unregistered external configuration (handle %u)",
                      static_cast<unsigned>(h));
        return EXT_CFG_UNREGISTERED;
      }
      answer = f(part, *system, dia, param);
    } else {
      const auto* fcts = std::get_if<ObjLoadSave>(&r.persistence);
      if (fcts == nullptr || part == nullptr) {
        continue;
      }
      const ObjLoadSaveFct& f = load ? fcts->load : fcts->save;
      if (!r.registered || !f) {
        MOV_TRACE_ERR(load ? "Try to call object load config callback for already unregistered external configuration (handle %u)"
                           : "Try to call object save config callback for already unregistered external configuration (handle %u)",
                      static_cast<unsigned>(h));
        return EXT_CFG_UNREGISTERED;
      }
      answer = f(part, *obj, dia, param);
    }
    if ((answer & 0x80000000u) != 0 && (result & 0x80000000u) == 0) {
      result = answer;
    }
  }
  return result;
}

BackupRestoreResult ExtCfgMgr::loadSys(ISystem& system, dia::IDia& dia, const Variant& param) const {
  IExtCfg* extCfg = system.getCfg() != nullptr ? system.getCfg()->getExtCfg() : nullptr;
  return loadSave(ObjectType::Undefined, extCfg, nullptr, &system, dia, param, true);
}

BackupRestoreResult ExtCfgMgr::saveSys(ISystem& system, dia::IDia& dia, const Variant& param) const {
  IExtCfg* extCfg = system.getCfg() != nullptr ? system.getCfg()->getExtCfg() : nullptr;
  return loadSave(ObjectType::Undefined, extCfg, nullptr, &system, dia, param, false);
}

BackupRestoreResult ExtCfgMgr::loadObj(IObj& obj, dia::IDia& dia, const Variant& param) const {
  return loadSave(obj.getObjectType(), extCfgOf(obj), &obj, nullptr, dia, param, true);
}

BackupRestoreResult ExtCfgMgr::saveObj(IObj& obj, dia::IDia& dia, const Variant& param) const {
  return loadSave(obj.getObjectType(), extCfgOf(obj), &obj, nullptr, dia, param, false);
}

Variant ExtCfgMgr::createPersistenceDataS(const char* configurationPath, const char* id, const char* phase) {
  flatbuffers::FlatBufferBuilder builder(1024);
  flatbuffers::Offset<flatbuffers::String> path;
  flatbuffers::Offset<flatbuffers::String> idText;
  flatbuffers::Offset<flatbuffers::String> phaseText;
  if (configurationPath != nullptr) path = builder.CreateString(configurationPath);
  if (id != nullptr) idText = builder.CreateString(id);
  if (phase != nullptr) phaseText = builder.CreateString(phase);
  comm::datalayer::PersistenceParamBuilder table(builder);
  if (configurationPath != nullptr) table.add_configurationPath(path);
  if (id != nullptr) table.add_id(idText);
  if (phase != nullptr) table.add_phase(phaseText);
  builder.Finish(table.Finish());
  Variant v;
  v.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return v;
}

MotionResult ExtCfgMgr::extractPersistenceDataS(const Variant& data, std::string& configurationPath, std::string& id,
                                                std::string& phase) {
  if (data.getType() != comm::datalayer::VariantType::FLATBUFFERS || data.getData() == nullptr ||
      data.getSize() == 0 || data.getSize() >= FLATBUFFERS_MAX_BUFFER_SIZE) {
    return EXT_CFG_INVALID_PERSISTENCE_DATA;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data.getData());
  flatbuffers::Verifier verifier(bytes, data.getSize(), 64, 1000000);
  if (!comm::datalayer::VerifyPersistenceParamBuffer(verifier)) {
    return EXT_CFG_INVALID_PERSISTENCE_DATA;
  }
  const auto* param = comm::datalayer::GetPersistenceParam(bytes);
  if (param->configurationPath() == nullptr) {
    return EXT_CFG_INVALID_PERSISTENCE_DATA;
  }
  configurationPath = param->configurationPath()->str();
  if (param->id() != nullptr) id = param->id()->str();
  if (param->phase() != nullptr) phase = param->phase()->str();
  return EXT_CFG_OK;
}

Variant ExtCfgMgr::createPersistenceData(const char* configurationPath, const char* id, const char* phase) const {
  return createPersistenceDataS(configurationPath, id, phase);
}

MotionResult ExtCfgMgr::extractPersistenceData(const Variant& data, std::string& configurationPath, std::string& id,
                                               std::string& phase) const {
  return extractPersistenceDataS(data, configurationPath, id, phase);
}

}  // namespace motion::core::cfg

extern "C" {

void createPersistenceData(const char* configurationPath, const char* id, const char* phase,
                           comm::datalayer::Variant* data) {
  if (data != nullptr) {
    *data = motion::core::cfg::ExtCfgMgr::createPersistenceDataS(configurationPath, id, phase);
  }
}

motion::core::MotionResult extractPersistenceData(const comm::datalayer::Variant* data, std::string& configurationPath,
                                                  std::string& id, std::string& phase) {
  if (data == nullptr) {
    return motion::core::cfg::EXT_CFG_INVALID_PERSISTENCE_DATA;
  }
  return motion::core::cfg::ExtCfgMgr::extractPersistenceDataS(*data, configurationPath, id, phase);
}
}
