#include "motion/core/data/ext_data_mgr.h"

#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"

namespace motion::core::data {

namespace {
const char* kindName(ObjectType kind) {
  switch (kind) {
    case ObjectType::Undefined: return "Undefined";
    case ObjectType::Axis: return "Axis";
    case ObjectType::Kinematics: return "Kinematics";
  }
  return "";
}
}  // namespace

std::uint64_t ExtDataMgr::registerDataCreator(ObjectType type, const ExtObjDataCreatorFct& creator) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto& list = m_objCreators[type];
  list.push_back({creator, true});
  return list.size() - 1;
}

std::uint64_t ExtDataMgr::registerDataCreator(const ExtSysDataCreatorFct& creator) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sysCreators.push_back({creator, true});
  return m_sysCreators.size() - 1;
}

std::unique_ptr<IExtData> ExtDataMgr::createExtData(IObj* obj) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::unique_ptr<IExtDataPart>> parts;
  const auto it = obj != nullptr ? m_objCreators.find(obj->getObjectType()) : m_objCreators.end();
  if (it != m_objCreators.end()) {
    for (const auto& c : it->second) {
      parts.push_back(c.registered && c.fct ? c.fct(obj) : nullptr);
    }
  }
  return std::make_unique<ExtData>(std::move(parts));
}

std::unique_ptr<IExtData> ExtDataMgr::createExtData(ISystem* system) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::unique_ptr<IExtDataPart>> parts;
  for (const auto& c : m_sysCreators) {
    parts.push_back(c.registered && c.fct ? c.fct(system) : nullptr);
  }
  return std::make_unique<ExtData>(std::move(parts));
}

bool ExtDataMgr::unregisterDataCreator(ObjectType type, std::uint64_t handle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto& list = m_objCreators[type];
  if (handle >= list.size()) {
    MOV_TRACE_ERR("Unregister external data creator for object type %s, handle %u, failed: handle out of range (0..%u)",
                  kindName(type), static_cast<unsigned>(handle), static_cast<unsigned>(list.size()) - 1u);
    return false;
  }
  if (!list[handle].registered) {
    MOV_TRACE_ERR("Unregister external data creator for object type %s, handle %u, failed: already unregistered",
                  kindName(type), static_cast<unsigned>(handle));
    return false;
  }
  list[handle].registered = false;
  list[handle].fct = nullptr;
  MOV_TRACE_MSG("Unregister external data creator for object type %s, handle %u", kindName(type),
                static_cast<unsigned>(handle));
  return true;
}

bool ExtDataMgr::unregisterDataCreator(std::uint64_t handle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (handle >= m_sysCreators.size()) {
    MOV_TRACE_ERR("Unregister external data creator for system wide data, handle %u, failed: handle out of range (0..%u)",
                  static_cast<unsigned>(handle), static_cast<unsigned>(m_sysCreators.size()) - 1u);
    return false;
  }
  if (!m_sysCreators[handle].registered) {
    MOV_TRACE_ERR("Unregister external data creator for system wide data, handle %u, failed: already unregistered",
                  static_cast<unsigned>(handle));
    return false;
  }
  m_sysCreators[handle].registered = false;
  m_sysCreators[handle].fct = nullptr;
  MOV_TRACE_MSG("Unregister external data creator for system wide data, handle %u", static_cast<unsigned>(handle));
  return true;
}

}  // namespace motion::core::data
