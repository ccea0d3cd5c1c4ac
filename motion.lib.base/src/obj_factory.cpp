/*
 * Keeps prototypes in one sorted map per object type and hands out new objects made by the
 * prototype registered under an id. registerObj takes ownership on success only, and the factory
 * deletes its prototypes on unregisterObj, clear or destruction. The public operations hold one
 * recursive mutex, so createObj can look up and use a prototype without another thread removing it
 * in between.
 */
#include "motion/core/obj_factory.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string_view>

namespace motion::core {
namespace {

// Byte-wise order, shorter first on equal prefix (std::string's order).
using CategoryMap = std::map<std::string, IAmCreatable*, std::less<>>;

// The steps of a registration; growing the table or the map may throw
// std::bad_alloc, before obj has given up its object.
MotionResult registerInto(std::vector<CategoryMap>& table, std::unique_ptr<IAmCreatable>& obj, std::size_t index) {
  // Comes before the checks, so a refused registration can still leave empty categories behind;
  // lookups there find nothing.
  if (index >= table.size()) {
    table.resize(index + 1);
  }
  if (!obj) {
    return result::OBJ_FACTORY_E_NOT_FOUND;
  }
  const char* id = obj->getID();
  if (id == nullptr) {
    return result::OBJ_FACTORY_E_NOT_FOUND;
  }
  auto& category = table[index];
  if (category.find(std::string_view(id)) != category.end()) {
    return result::OBJ_FACTORY_E_ALREADY_REGISTERED;
  }
  category.emplace(id, obj.get());
  // Only after emplace has succeeded; released earlier, the object would leak if emplace threw.
  obj.release();
  return result::OBJ_FACTORY_OK;
}

}  // namespace

class ObjFactory final : public IObjFactory {
public:
  ObjFactory() = default;
  ~ObjFactory() override {
    clear();
  }
  ObjFactory(const ObjFactory&) = delete;
  ObjFactory& operator=(const ObjFactory&) = delete;

  MotionResult registerObj(std::unique_ptr<IAmCreatable>& obj, ObjFactoryType type) override {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Growing the table or the category's map may run out of memory: that is
    // a registration that could not be made, the caller keeps its object.
    try {
      return registerInto(m_table, obj, static_cast<std::size_t>(type));
    } catch (const std::bad_alloc&) {
      return result::OBJ_FACTORY_E_CREATE_FAILED;
    }
  }

  MotionResult createObj(const char* id, ObjFactoryType type, IAmCreatable*& out) const override {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    out = nullptr;
    const IAmCreatable* proto = nullptr;
    const MotionResult res = getConstObj(id, type, proto);
    if (isMotionFailure(res)) {
      return res;
    }
    // The caller owns the new object; the prototype stays registered.
    out = proto->createNew();
    return out != nullptr ? result::OBJ_FACTORY_OK : result::OBJ_FACTORY_E_CREATE_FAILED;
  }

  MotionResult clear() override {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto& category : m_table) {
      for (auto& entry : category) {
        delete entry.second;
      }
      category.clear();
    }
    m_table.clear();
    return result::OBJ_FACTORY_OK;
  }

  // The object in out stays owned by the factory and is valid until its id is unregistered or the
  // factory is cleared or destroyed.
  MotionResult getConstObj(const char* id, ObjFactoryType type, const IAmCreatable*& out) const override {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    out = nullptr;
    const auto index = static_cast<std::size_t>(type);
    if (id == nullptr || index >= m_table.size()) {
      return result::OBJ_FACTORY_E_NOT_FOUND;
    }
    const auto& category = m_table[index];
    const auto it = category.find(std::string_view(id));
    if (it == category.end()) {
      return result::OBJ_FACTORY_E_NOT_FOUND;
    }
    out = it->second;
    return result::OBJ_FACTORY_OK;
  }

  // Returns copies of the ids in map order; a type without a category gives an empty list.
  std::vector<std::string> browseObj(ObjFactoryType type) const override {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> names;
    const auto index = static_cast<std::size_t>(type);
    if (index < m_table.size()) {
      names.reserve(m_table[index].size());
      for (const auto& entry : m_table[index]) {
        names.push_back(entry.first);
      }
    }
    return names;
  }

  MotionResult unregisterObj(const char* id, ObjFactoryType type) override {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto index = static_cast<std::size_t>(type);
    if (id == nullptr || index >= m_table.size()) {
      return result::OBJ_FACTORY_E_NOT_FOUND;
    }
    auto& category = m_table[index];
    const auto it = category.find(std::string_view(id));
    if (it == category.end()) {
      return result::OBJ_FACTORY_E_NOT_FOUND;
    }
    // Must precede erase, which drops only the pointer and invalidates the iterator.
    delete it->second;
    category.erase(it);
    return result::OBJ_FACTORY_OK;
  }

private:
  // Recursive because createObj calls getConstObj while holding it; a plain mutex would deadlock
  // there.
  mutable std::recursive_mutex m_mutex;
  std::vector<CategoryMap> m_table;  // indexed by ObjFactoryType
};

}  // namespace motion::core

// Each call makes a separate, empty factory that the caller owns, or returns null when memory runs
// out.
extern "C" motion::core::IObjFactory* getObjFactory() {
  return new (std::nothrow) motion::core::ObjFactory();
}
