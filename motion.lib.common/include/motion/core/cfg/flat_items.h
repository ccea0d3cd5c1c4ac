#pragma once
// Flat configuration item tables of the motion common library, inline
// templates only: small fixed tables of scalar values indexed by an
// enumeration, with a flag telling whether any value changed since the
// owner last looked. Configuration nodes write the values from
// their threads while the kernel reads them, so slots and flag are atomic.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace motion::core::cfg {

// Number of items of an item enumeration (its members are 0 to COUNT - 1).
template <typename Enum>
struct FlatItemsCount;

// Size is the number of 8-byte slots; items beyond the enumeration's
// members are refused by setItem and read as zero.
template <typename Enum, std::uint32_t Size>
class FlatItemsTemplate {
  static constexpr std::uint32_t COUNT = FlatItemsCount<Enum>::value;
  static_assert(COUNT <= Size, "more items than slots");

public:
  FlatItemsTemplate() {
    for (auto& s : m_items) {
      s.store(0, std::memory_order_relaxed);
    }
  }
  virtual ~FlatItemsTemplate() = default;
  FlatItemsTemplate(const FlatItemsTemplate&) = delete;
  FlatItemsTemplate& operator=(const FlatItemsTemplate&) = delete;

  virtual bool getDirtyFlag() const { return m_dirty.load(std::memory_order_acquire); }
  virtual void clearDirtyFlag() { m_dirty.store(false, std::memory_order_release); }

  // Slot of e read as T (double, bool, 32/64-bit unsigned); 0 beyond the items.
  template <typename T>
  T getItem(Enum e) const {
    const auto index = static_cast<std::uint32_t>(e);
    if (index >= COUNT) {
      return T{};
    }
    return fromSlot<T>(m_items[index].load(std::memory_order_relaxed));
  }

  // Stores the value and sets the dirty flag (even when unchanged); false
  // and nothing changed beyond the items.
  template <typename T>
  bool setItem(Enum e, T value) {
    const auto index = static_cast<std::uint32_t>(e);
    if (index >= COUNT) {
      return false;
    }
    m_items[index].store(toSlot(value), std::memory_order_relaxed);
    m_dirty.store(true, std::memory_order_release);
    return true;
  }

protected:
  void setDirty() { m_dirty.store(true, std::memory_order_release); }

  template <typename T>
  static std::uint64_t toSlot(T value) {
    static_assert(std::is_same_v<T, double> || std::is_same_v<T, bool> || std::is_same_v<T, std::uint32_t> ||
                      std::is_same_v<T, std::uint64_t>,
                  "slot holds double, bool or unsigned 32/64-bit");
    if constexpr (std::is_same_v<T, double>) {
      std::uint64_t bits = 0;
      std::memcpy(&bits, &value, sizeof bits);
      return bits;
    } else if constexpr (std::is_same_v<T, bool>) {
      return value ? 1u : 0u;
    } else {
      return static_cast<std::uint64_t>(value);
    }
  }

  template <typename T>
  static T fromSlot(std::uint64_t bits) {
    if constexpr (std::is_same_v<T, double>) {
      double value = 0.0;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    } else if constexpr (std::is_same_v<T, bool>) {
      return bits != 0;
    } else {
      return static_cast<T>(bits);
    }
  }

private:
  std::atomic<std::uint64_t> m_items[Size];
  std::atomic<bool> m_dirty{false};
};

enum class AxsCfgFlatItemsEnum : std::uint32_t {
  RESERVE_ACC_FACTOR = 0,                 // double, acceleration reserve as factor of acceleration
  RESERVE_JRK_FACTOR = 1,                 // double, jerk reserve as factor of jerk
  RT_INPUTS_DOUBLE_SIZE = 2,              // unsigned 32-bit
  RT_INPUTS_INT64_SIZE = 3,               // unsigned 32-bit
  TARGET_POS_WINDOW_MODULO = 4,           // double, position in base units
  EXTRAPOLATE_ACTUAL = 5,                 // bool
  EXTRAPOLATION_TIME_ADD = 6,             // double, s
  OP_MODE_SWITCH_EXTRAPOLATION_TIME = 7,  // double, s
  IGNORE_AXIS_PROFILE = 8,                // bool
  OPEN_LOOP_ALLOWED = 9,                  // bool
};
template <>
struct FlatItemsCount<AxsCfgFlatItemsEnum> {
  static constexpr std::uint32_t value = 10;
};

enum class KinCfgFlatItemsEnum : std::uint32_t {
  CMD_BUFFER_SIZE = 0,         // unsigned 64-bit, at least 30
  RT_INPUTS_DOUBLE_SIZE = 1,   // unsigned 32-bit
  RT_INPUTS_INT64_SIZE = 2,    // unsigned 32-bit
  SINGULARITY_EPSILON = 3,     // double, position in base units
  AUTO_TRAFO_SELECTION = 4,    // bool
  AUTO_AXS_ACTUAL_VALUES = 5,  // bool
};
template <>
struct FlatItemsCount<KinCfgFlatItemsEnum> {
  static constexpr std::uint32_t value = 6;
};

enum class SysCfgFlatItemsEnum : std::uint32_t {
  IGNORE_AXIS_PROFILES = 0,   // bool
  SAVE_INTERNAL = 1,          // bool
  USE_IPO_IVAJ = 2,           // bool
  TIME_MEASUREMENT = 3,       // bool
  RT_INPUTS_DOUBLE_SIZE = 4,  // unsigned 32-bit
  RT_INPUTS_INT64_SIZE = 5,   // unsigned 32-bit
  DRIVE_RESET_TIMEOUT = 6,    // double, s
};
template <>
struct FlatItemsCount<SysCfgFlatItemsEnum> {
  static constexpr std::uint32_t value = 7;
};

inline constexpr std::uint32_t FLAT_ITEMS_SLOTS = 50;

class AxsCfgFlatItems : public FlatItemsTemplate<AxsCfgFlatItemsEnum, FLAT_ITEMS_SLOTS> {
public:
  AxsCfgFlatItems() {
    setItem(AxsCfgFlatItemsEnum::RESERVE_ACC_FACTOR, 0.2);
    setItem(AxsCfgFlatItemsEnum::RESERVE_JRK_FACTOR, 1.0);
    setItem(AxsCfgFlatItemsEnum::RT_INPUTS_DOUBLE_SIZE, std::uint32_t{20});
    setDirty();
  }
};

class KinCfgFlatItems : public FlatItemsTemplate<KinCfgFlatItemsEnum, FLAT_ITEMS_SLOTS> {
  using Base = FlatItemsTemplate<KinCfgFlatItemsEnum, FLAT_ITEMS_SLOTS>;

public:
  static constexpr std::uint64_t CMD_BUFFER_SIZE_MIN = 30;

  KinCfgFlatItems() {
    Base::setItem(KinCfgFlatItemsEnum::CMD_BUFFER_SIZE, std::uint64_t{100});
    Base::setItem(KinCfgFlatItemsEnum::SINGULARITY_EPSILON, 0.01);
    Base::setItem(KinCfgFlatItemsEnum::AUTO_TRAFO_SELECTION, std::uint32_t{1});
    Base::setItem(KinCfgFlatItemsEnum::AUTO_AXS_ACTUAL_VALUES, std::uint32_t{1});
    setDirty();
  }

  // The command buffer size as 64-bit unsigned is raised to at least 30.
  template <typename T>
  bool setItem(KinCfgFlatItemsEnum e, T value) {
    if constexpr (std::is_same_v<T, std::uint64_t>) {
      if (e == KinCfgFlatItemsEnum::CMD_BUFFER_SIZE && value < CMD_BUFFER_SIZE_MIN) {
        value = CMD_BUFFER_SIZE_MIN;
      }
    }
    return Base::setItem(e, value);
  }
};

class SysCfgFlatItems : public FlatItemsTemplate<SysCfgFlatItemsEnum, FLAT_ITEMS_SLOTS> {
public:
  SysCfgFlatItems() { reset(); }

  // Defaults of every item but TIME_MEASUREMENT, which stays; sets the dirty flag.
  void reset() {
    setItem(SysCfgFlatItemsEnum::IGNORE_AXIS_PROFILES, false);
    setItem(SysCfgFlatItemsEnum::SAVE_INTERNAL, false);
    setItem(SysCfgFlatItemsEnum::USE_IPO_IVAJ, true);
    setItem(SysCfgFlatItemsEnum::RT_INPUTS_DOUBLE_SIZE, std::uint32_t{10});
    setItem(SysCfgFlatItemsEnum::RT_INPUTS_INT64_SIZE, std::uint32_t{0});
    setItem(SysCfgFlatItemsEnum::DRIVE_RESET_TIMEOUT, 4.0);
    setDirty();
  }
};

}  // namespace motion::core::cfg
