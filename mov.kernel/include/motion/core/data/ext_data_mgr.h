/*
 * Creates and holds the data parts that extensions attach to an object or to the system.
 * ExtDataMgr collects creator functions, per object type or for the system, and its createExtData
 * calls return an ExtData that owns the parts and finds each by its handle.
 */
#pragma once

#include <map>
#include <mutex>

#include "motion/core/data/i_ext_data.h"

namespace motion::core::data {

class ExtData : public IExtData {
 public:
  // Takes the vector by value and moves it in, so ownership of all parts passes to this object.
  explicit ExtData(std::vector<std::unique_ptr<IExtDataPart>> parts) : m_parts(std::move(parts)) {}
  void reset(IObj* obj) override {
    for (auto& p : m_parts) {
      // A slot may be empty and is skipped here, yet it keeps its place, because handles are
      // positions in the vector.
      if (p != nullptr) {
        p->reset(obj);
      }
    }
  }
  IExtDataPart* get(std::uint64_t handle) override {
    // An empty slot and a handle past the end both give null. With parts {A, null, C}, handle 1
    // and handle 3 return null and handle 2 returns C. The caller must check the result.
    return handle < m_parts.size() ? m_parts[handle].get() : nullptr;
  }
  const IExtDataPart* get(std::uint64_t handle) const override {
    return handle < m_parts.size() ? m_parts[handle].get() : nullptr;
  }

 private:
  std::vector<std::unique_ptr<IExtDataPart>> m_parts;
};

class ExtDataMgr : public IExtDataMgr {
 public:
  std::uint64_t registerDataCreator(ObjectType type, const ExtObjDataCreatorFct& creator) override;
  std::uint64_t registerDataCreator(const ExtSysDataCreatorFct& creator) override;
  std::unique_ptr<IExtData> createExtData(IObj* obj) override;
  std::unique_ptr<IExtData> createExtData(ISystem* system) override;
  bool unregisterDataCreator(ObjectType type, std::uint64_t handle) override;
  bool unregisterDataCreator(std::uint64_t handle) override;

 private:
  template <typename Fct>
  struct Creator {
    Fct fct;
    // Lets an entry be marked as retired while it stays in the vector; erasing it would shift the
    // positions of all later entries.
    bool registered = true;
  };
  std::map<ObjectType, std::vector<Creator<ExtObjDataCreatorFct>>> m_objCreators;
  std::vector<Creator<ExtSysDataCreatorFct>> m_sysCreators;
  std::mutex m_mutex;
};

}  // namespace motion::core::data
