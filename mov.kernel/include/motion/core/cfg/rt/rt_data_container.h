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
#include "motion/core/unit_helper.h"

namespace motion::core {
class IObj;
class ISystem;
class ITiming;
namespace obj_manager {
class IObjectManager;
}
namespace data {
class IAxsData;
class IKinData;
}  // namespace data
namespace statemachine::axs {
class IStateAxs;
}
namespace cmd::axs {
class IAxsCmd;
}
namespace cmd::kin {
class IKinCmd;
}
namespace dia {
class IDia;
}
namespace state {
class IStateMachine;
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
  // The factors from SI into the position unit of each of the 16 axis
  // values of a kinematics; a factor that cannot be found keeps its value.
  [[gnu::visibility("hidden")]] static void kinPosConvFactors(IObj* object, obj_manager::IObjectManager* objects, KinPosArray& factors);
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

// Where a container of object O finds its source I; looked up once, when
// the container is bound. A null source makes the container write zeros.
// Only the kernel builds containers, so these stay inside it.
#define MOV_RT_SOURCE __attribute__((visibility("hidden")))
MOV_RT_SOURCE data::IAxsData* rtDataSource(IObj* object, data::IAxsData*);
MOV_RT_SOURCE data::IKinData* rtDataSource(IObj* object, data::IKinData*);
MOV_RT_SOURCE statemachine::axs::IStateAxs* rtDataSource(IObj* object, statemachine::axs::IStateAxs*);
MOV_RT_SOURCE cmd::axs::IAxsCmd* rtDataSource(IObj* object, cmd::axs::IAxsCmd*);
MOV_RT_SOURCE cmd::kin::IKinCmd* rtDataSource(IObj* object, cmd::kin::IKinCmd*);
MOV_RT_SOURCE dia::IDia* rtDataSource(IObj* object, dia::IDia*);
MOV_RT_SOURCE ITiming* rtDataSource(IObj* object, ITiming*);
MOV_RT_SOURCE IObj* rtDataSource(IObj* object, IObj*);
MOV_RT_SOURCE ITiming* rtDataSource(ISystem* system, ITiming*);
MOV_RT_SOURCE state::IStateMachine* rtDataSource(ISystem* system, state::IStateMachine*);
MOV_RT_SOURCE dia::IDia* rtDataSource(ISystem* system, dia::IDia*);
inline data_mgr::IDataProviderMgr* rtDataSource(IObj*, data_mgr::IDataProviderMgr*) { return nullptr; }
inline data_mgr::IDataProviderMgr* rtDataSource(ISystem*, data_mgr::IDataProviderMgr*) { return nullptr; }
#undef MOV_RT_SOURCE

// Type address, size, source and object of one value, and the binding to them.
template <typename I, typename O>
class RTDataContainerBase : public IRTDataContainer {
 public:
  bool setDataObj(O* object) override {
    if (object == nullptr) {
      return false;
    }
    m_dataObj = object;
    m_dataSrc = rtDataSource(object, static_cast<I*>(nullptr));
    return true;
  }
  using IRTDataContainer::setDataObj;
  const std::string& getDlType() const override { return m_dlType; }
  std::uint32_t getSize() const override { return m_size; }

 protected:
  RTDataContainerBase(const std::string& dlType, std::uint32_t size, UnitValueType unitValueType)
      : m_dlType(dlType), m_size(size), m_unitValueType(unitValueType) {}

  std::string m_dlType;
  std::uint32_t m_size;
  I* m_dataSrc = nullptr;
  O* m_dataObj = nullptr;
  UnitValueType m_unitValueType;
};

// A value of type T read from source I of object O through a getter and
// converted into the object's unit. The kinematics positions are read as
// their 16 values with one factor each.
template <typename T, typename I, typename O>
class RTDataContainer : public RTDataContainerBase<I, O> {
  using Base = RTDataContainerBase<I, O>;
  static constexpr bool IS_POS_ARRAY = std::is_same_v<T, KinPosArray>;
  using Factor = std::conditional_t<IS_POS_ARRAY, KinPosArray, double>;

 public:
  RTDataContainer(const std::function<T(const I&)>& getter, const std::string& dlType, UnitValueType unitValueType)
      : Base(dlType, sizeof(T), unitValueType), m_getFct(getter) {
    if constexpr (IS_POS_ARRAY) {
      m_unitConvFctr.fill(1.0);
    }
  }

  void copyData(unsigned char* destination) override {
    // A missing source writes zero, never stale or uninitialised bytes.
    T value{};
    if (this->m_dataSrc != nullptr) {
      value = m_getFct(*this->m_dataSrc);
    }
    if constexpr (std::is_same_v<T, double>) {
      value *= m_unitConvFctr;
    } else if constexpr (IS_POS_ARRAY) {
      for (std::size_t i = 0; i < value.size(); ++i) {
        value[i] *= m_unitConvFctr[i];
      }
    }
    std::memcpy(destination, &value, this->m_size);
  }
  IRTDataContainer* clone() const override { return new RTDataContainer(*this); }
  void setUnitConvFctr(obj_manager::IObjectManager* objects, ObjectType type) override {
    if (static_cast<std::uint32_t>(this->m_unitValueType) == UNIT_VALUE_NONE || this->m_dataObj == nullptr) {
      return;
    }
    if constexpr (IS_POS_ARRAY) {
      RTDataHelper::kinPosConvFactors(this->m_dataObj, objects, m_unitConvFctr);
    } else if constexpr (std::is_same_v<O, ISystem>) {
      // The system's values are in seconds already.
      double factor = m_unitConvFctr;
      if (UnitHelper::convertFromSI(UNIT_OBJ_ROTATIONAL, this->m_unitValueType, 1.0, UNIT_S, factor)) {
        m_unitConvFctr = factor;
      }
    } else {
      Unit unit = static_cast<Unit>(0);
      UnitObjType objType = static_cast<UnitObjType>(0);
      RTDataHelper::getUnitFromObj(this->m_dataObj, type, this->m_unitValueType, unit, objType);
      double factor = m_unitConvFctr;
      if (UnitHelper::convertFromSI(objType, this->m_unitValueType, 1.0, unit, factor)) {
        m_unitConvFctr = factor;
      }
    }
  }
 private:
  std::function<T(const I&)> m_getFct;
  Factor m_unitConvFctr = Factor{1.0};
};

// A value of the data-provider manager, read through its read handle.
template <typename I, typename O>
class RTExternalDataContainer : public RTDataContainerBase<I, O> {
  using Base = RTDataContainerBase<I, O>;

 public:
  RTExternalDataContainer(I* providers, const void* handle, std::uint32_t kind)
      : Base(kind == 1 ? "types/datalayer/uint64" : "types/datalayer/float64", 8,
             static_cast<UnitValueType>(UNIT_VALUE_NONE)),
        m_providerMgr(providers),
        m_readHandle(handle),
        m_valueKind(kind) {}

  void copyData(unsigned char* destination) override {
    // Whatever the read delivers is written, its result is not looked at;
    // a read that delivers nothing writes zero.
    if (m_valueKind == 1) {
      std::uint64_t value = 0;
      (void)m_providerMgr->read(m_readHandle, value);
      std::memcpy(destination, &value, this->m_size);
    } else {
      double value = 0.0;
      (void)m_providerMgr->read(m_readHandle, value, nullptr);
      std::memcpy(destination, &value, this->m_size);
    }
  }
  IRTDataContainer* clone() const override { return new RTExternalDataContainer(*this); }
  void setUnitConvFctr(obj_manager::IObjectManager*, ObjectType) override {}

 private:
  I* m_providerMgr;
  const void* m_readHandle;
  std::uint32_t m_valueKind;
};

}  // namespace cfg

namespace cfg::rt {
using cfg::IRTDataContainer;
using cfg::KinPosArray;
using cfg::RTDataContainer;
using cfg::RTDataContainerBase;
using cfg::RTDataHelper;
using cfg::RTExternalDataContainer;
using cfg::UNIT_VALUE_NONE;
}  // namespace cfg::rt
}  // namespace motion::core
