#pragma once
// Flat configuration item tables: small fixed tables of scalar values
// indexed by an enumeration, with a flag telling whether any value changed
// since the owner last looked. Configuration nodes write the values from
// their threads while the kernel reads them, so slots and flag are atomic.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace motion::core::cfg {

// Enum must be a 32-bit enumeration whose enumerator LAST is its highest
// item; Size is the number of 8-byte slots.
template <typename Enum, std::uint32_t Size>
class FlatItemsTemplate {
  static_assert(static_cast<std::uint32_t>(Enum::LAST) < Size, "more items than slots");

public:
  FlatItemsTemplate() {
    for (auto& s : m_slots) {
      s.store(0, std::memory_order_relaxed);
    }
  }
  virtual ~FlatItemsTemplate() = default;
  FlatItemsTemplate(const FlatItemsTemplate&) = delete;
  FlatItemsTemplate& operator=(const FlatItemsTemplate&) = delete;

  virtual bool getDirtyFlag() const { return m_dirty.load(std::memory_order_acquire); }
  virtual void clearDirtyFlag() { m_dirty.store(false, std::memory_order_release); }

  // Slot of e read as T (double, bool, 32/64-bit unsigned); 0 beyond LAST.
  template <typename T>
  T getItem(Enum e) const {
    const auto index = static_cast<std::uint32_t>(e);
    if (index > static_cast<std::uint32_t>(Enum::LAST)) {
      return T{};
    }
    return fromSlot<T>(m_slots[index].load(std::memory_order_relaxed));
  }

  // Stores the value and sets the dirty flag (even when unchanged); false
  // and nothing changed beyond LAST.
  template <typename T>
  bool setItem(Enum e, T value) {
    const auto index = static_cast<std::uint32_t>(e);
    if (index > static_cast<std::uint32_t>(Enum::LAST)) {
      return false;
    }
    m_slots[index].store(toSlot(value), std::memory_order_relaxed);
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
  std::atomic<std::uint64_t> m_slots[Size];
  std::atomic<bool> m_dirty{false};
};

enum class AxsCfgFlatItemsEnum : std::uint32_t {
  ITEM_0 = 0,  // float, default 0.2
  ITEM_1 = 1,  // float, default 1.0
  RT_INPUT_DOUBLE_COUNT = 2,  // number of double values of the real-time input array, default 20
  ITEM_3 = 3,
  ITEM_4 = 4,
  ITEM_5 = 5,
  ITEM_6 = 6,
  ITEM_7 = 7,
  ITEM_8 = 8,
  ITEM_9 = 9,
  LAST = ITEM_9,
};

enum class KinCfgFlatItemsEnum : std::uint32_t {
  ITEM_0 = 0,  // unsigned 64-bit, default 100, at least 30
  ITEM_1 = 1,
  ITEM_2 = 2,
  ITEM_3 = 3,  // float, default 0.01
  ITEM_4 = 4,  // unsigned, default 1
  ITEM_5 = 5,  // unsigned, default 1
  LAST = ITEM_5,
};

enum class SysCfgFlatItemsEnum : std::uint32_t {
  FUNCTION_0 = 0,  // bool, field 0 of the system function configuration
  INTERNAL_0 = 1,  // bool, field 0 of the internal system configuration
  INTERNAL_1 = 2,  // bool, field 1 of the internal system configuration, default true
  INTERNAL_2 = 3,  // bool, field 2 of the internal system configuration
  ITEM_4 = 4,      // unsigned, default 10
  ITEM_5 = 5,
  INTERNAL_3 = 6,  // float, field 3 of the internal system configuration, default 4.0
  LAST = INTERNAL_3,
};

inline constexpr std::uint32_t FLAT_ITEMS_SLOTS = 50;

class AxsCfgFlatItems : public FlatItemsTemplate<AxsCfgFlatItemsEnum, FLAT_ITEMS_SLOTS> {
public:
  AxsCfgFlatItems() {
    setItem(AxsCfgFlatItemsEnum::ITEM_0, 0.2);
    setItem(AxsCfgFlatItemsEnum::ITEM_1, 1.0);
    setItem(AxsCfgFlatItemsEnum::RT_INPUT_DOUBLE_COUNT, std::uint32_t{20});
    setDirty();
  }
};

class KinCfgFlatItems : public FlatItemsTemplate<KinCfgFlatItemsEnum, FLAT_ITEMS_SLOTS> {
  using Base = FlatItemsTemplate<KinCfgFlatItemsEnum, FLAT_ITEMS_SLOTS>;

public:
  static constexpr std::uint64_t ITEM_0_MIN = 30;

  KinCfgFlatItems() {
    Base::setItem(KinCfgFlatItemsEnum::ITEM_0, std::uint64_t{100});
    Base::setItem(KinCfgFlatItemsEnum::ITEM_3, 0.01);
    Base::setItem(KinCfgFlatItemsEnum::ITEM_4, std::uint32_t{1});
    Base::setItem(KinCfgFlatItemsEnum::ITEM_5, std::uint32_t{1});
    setDirty();
  }

  // Item 0 as 64-bit unsigned is raised to at least 30.
  template <typename T>
  bool setItem(KinCfgFlatItemsEnum e, T value) {
    if constexpr (std::is_same_v<T, std::uint64_t>) {
      if (e == KinCfgFlatItemsEnum::ITEM_0 && value < ITEM_0_MIN) {
        value = ITEM_0_MIN;
      }
    }
    return Base::setItem(e, value);
  }
};

class SysCfgFlatItems : public FlatItemsTemplate<SysCfgFlatItemsEnum, FLAT_ITEMS_SLOTS> {
public:
  SysCfgFlatItems() { reset(); }

  // Defaults of items 0, 1, 2, 4, 5, 6; item 3 and unused slots stay.
  void reset() {
    setItem(SysCfgFlatItemsEnum::FUNCTION_0, false);
    setItem(SysCfgFlatItemsEnum::INTERNAL_0, false);
    setItem(SysCfgFlatItemsEnum::INTERNAL_1, true);
    setItem(SysCfgFlatItemsEnum::ITEM_4, std::uint32_t{10});
    setItem(SysCfgFlatItemsEnum::ITEM_5, std::uint32_t{0});
    setItem(SysCfgFlatItemsEnum::INTERNAL_3, 4.0);
    setDirty();
  }
};

}  // namespace motion::core::cfg
