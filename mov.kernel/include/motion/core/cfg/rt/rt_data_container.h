#pragma once
// How one real-time value is fetched from its object and written, as raw
// bytes in the data layer's format, at its slot of the real-time memory.

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

#include "motion/core/data_mgr/i_data_provider_mgr.h"
#include "motion/core/object_type.h"

namespace motion::core {
class IObj;
class ISystem;
namespace obj_manager {
class IObjectManager;
}
namespace cfg {

inline constexpr std::uint32_t UNIT_VALUE_NONE = 9;
// The sixteen position components of a kinematics, published as an array.
using KinPosArray = std::array<double, 16>;

// Units of the objects' real-time values, looked up when a selection is made.
struct RTDataHelper {
  // The unit of the object's value of that type and the kind of object the
  // unit applies to; both stay as the caller set them for another object
  // type or an object without unit configuration.
  static void getUnitFromObj(IObj* object, ObjectType type, UnitValueType valueType, Unit& unit,
                             UnitObjType& objType);
  // The factor from SI into the unit the object is configured with for the
  // value type; `fallback` when the object has no unit for it.
  static double unitConvFactor(IObj* object, ObjectType type, std::uint32_t unitValueType, double fallback);
  // The factors from SI into the position unit of each of the 16 axis
  // values of a kinematics; a factor that cannot be found keeps its value.
  static void kinPosConvFactors(IObj* object, obj_manager::IObjectManager* objects, KinPosArray& factors);
};

class IRTDataContainer {
 public:
  virtual ~IRTDataContainer() = default;
  virtual bool setDataObj(IObj* object) {
    (void)object;
    return false;
  }
  virtual bool setDataObj(ISystem* system) {
    (void)system;
    return false;
  }
  // Real-time: no lock, no allocation; the destination need not be aligned.
  virtual void copyData(unsigned char* destination) = 0;
  virtual const std::string& getDlType() const = 0;
  virtual std::uint32_t getSize() const = 0;
  virtual IRTDataContainer* clone() const = 0;
  virtual void setUnitConvFctr(obj_manager::IObjectManager* objects, ObjectType type) = 0;
};

// A value of type T read from source I of object O. The source is looked up
// once at binding; a source that may change while bound (a command) is
// looked up by the getter itself each cycle.
template <typename T, typename I, typename O>
class RTDataContainer : public IRTDataContainer {
 public:
  // Plain functions: one indirect call per value and cycle.
  using Getter = T (*)(const I&);
  using SourceOf = const I* (*)(O*);

  RTDataContainer(Getter getter, SourceOf source, std::string dlType, std::uint32_t unitValueType)
      : m_dlType(std::move(dlType)),
        m_size(sizeof(T)),
        m_unitValueType(unitValueType),
        m_getFct(getter),
        m_sourceOf(source) {}

  bool setDataObj(O* object) override {
    if (object == nullptr) {
      return false;
    }
    m_dataObj = object;
    m_dataSrc = m_sourceOf(object);
    return true;
  }
  void copyData(unsigned char* destination) override {
    // A missing source writes zero, never stale or uninitialised bytes.
    T value{};
    if (m_dataSrc != nullptr) {
      value = m_getFct(*m_dataSrc);
    }
    if constexpr (std::is_same_v<T, double>) {
      value *= m_unitConvFctr;
    } else if constexpr (std::is_same_v<T, KinPosArray>) {
      for (std::size_t i = 0; i < value.size(); ++i) {
        value[i] *= m_posConvFctr[i];
      }
    }
    std::memcpy(destination, &value, sizeof(T));
  }
  const std::string& getDlType() const override { return m_dlType; }
  std::uint32_t getSize() const override { return m_size; }
  IRTDataContainer* clone() const override { return new RTDataContainer(*this); }
  void setUnitConvFctr(obj_manager::IObjectManager* objects, ObjectType type) override {
    if (m_unitValueType == UNIT_VALUE_NONE || m_dataObj == nullptr) {
      return;
    }
    // Only doubles and position arrays of objects are scaled; the system's
    // time values stay in seconds.
    if constexpr (std::is_same_v<T, double> && std::is_same_v<O, IObj>) {
      m_unitConvFctr = RTDataHelper::unitConvFactor(m_dataObj, type, m_unitValueType, m_unitConvFctr);
    } else if constexpr (std::is_same_v<T, KinPosArray> && std::is_same_v<O, IObj>) {
      RTDataHelper::kinPosConvFactors(m_dataObj, objects, m_posConvFctr);
    }
  }
  using IRTDataContainer::setDataObj;
  double getUnitConvFctr() const { return m_unitConvFctr; }

 private:
  std::string m_dlType;
  std::uint32_t m_size;
  std::uint32_t m_unitValueType;
  Getter m_getFct;
  SourceOf m_sourceOf;
  const I* m_dataSrc = nullptr;
  O* m_dataObj = nullptr;
  double m_unitConvFctr = 1.0;
  KinPosArray m_posConvFctr = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
};

// A value of the data-provider manager, read through its handle; the
// source I is the manager itself.
template <typename I, typename O>
class RTExternalDataContainer : public IRTDataContainer {
 public:
  RTExternalDataContainer(I* providers, const void* handle, std::uint32_t kind)
      : m_dlType(kind == 1 ? "types/datalayer/uint64" : "types/datalayer/float64"),
        m_providers(providers),
        m_readHandle(handle),
        m_valueKind(kind) {}

  bool setDataObj(O* object) override {
    if (object == nullptr) {
      return false;
    }
    m_dataObj = object;
    return true;
  }
  void copyData(unsigned char* destination) override {
    // A read that fails delivers nothing: the last delivered value (zero
    // before the first) is written, never uninitialised bytes.
    if (m_valueKind == 1) {
      std::uint64_t value = 0;
      if (!isMotionFailure(m_providers->read(m_readHandle, value))) {
        std::memcpy(m_last, &value, sizeof(value));
      }
    } else {
      double value = 0.0;
      if (!isMotionFailure(m_providers->read(m_readHandle, value, nullptr))) {
        std::memcpy(m_last, &value, sizeof(value));
      }
    }
    std::memcpy(destination, m_last, sizeof(m_last));
  }
  const std::string& getDlType() const override { return m_dlType; }
  std::uint32_t getSize() const override { return 8; }
  IRTDataContainer* clone() const override { return new RTExternalDataContainer(*this); }
  void setUnitConvFctr(obj_manager::IObjectManager*, ObjectType) override {}
  using IRTDataContainer::setDataObj;

 private:
  std::string m_dlType;
  I* m_providers;
  const void* m_readHandle;
  std::uint32_t m_valueKind;
  O* m_dataObj = nullptr;
  unsigned char m_last[8] = {};
};

}  // namespace cfg

namespace cfg::rt {
using cfg::IRTDataContainer;
using cfg::KinPosArray;
using cfg::RTDataContainer;
using cfg::RTDataHelper;
using cfg::RTExternalDataContainer;
using cfg::UNIT_VALUE_NONE;
}  // namespace cfg::rt
}  // namespace motion::core
