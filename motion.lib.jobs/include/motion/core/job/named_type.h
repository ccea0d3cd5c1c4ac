#pragma once
// Typed containers of one record, told apart by a tag type. Commands and
// options receive them as their data container; the data id is a 64-bit
// hash of the (record, tag) signature, computed once.

#include <cstdint>
#include <functional>
#include <string_view>

namespace motion::core::cmd {
// What commands and options receive as their data.
class IContainer {
 public:
  virtual ~IContainer() = default;
  virtual std::uint64_t getID() const = 0;
};
}  // namespace motion::core::cmd

namespace motion::core {

namespace detail {
// The platform's standard string hash (a 64-bit byte hash seeded with
// 0xc70f6907) of the type's signature text.
inline std::uint64_t namedTypeHash(std::string_view text) { return std::hash<std::string_view>{}(text); }

template <typename T>
constexpr std::string_view typeSignature() {
  return __PRETTY_FUNCTION__;
}
}  // namespace detail

template <typename T, typename Tag>
class NamedType : public cmd::IContainer {
 public:
  NamedType() = default;
  explicit NamedType(const T& value) : m_value(value) {}
  void set(const T& value) { m_value = value; }
  const T& get() const { return m_value; }
  T& getRef() { return m_value; }
  std::uint64_t getID() const override { return dataId(); }
  static std::uint64_t dataId() {
    static const std::uint64_t id = detail::namedTypeHash(detail::typeSignature<NamedType<T, Tag>>());
    return id;
  }

 private:
  T m_value{};
};

namespace job {
template <typename T, typename Tag>
class JobNamedType : public NamedType<T, Tag> {
 public:
  using NamedType<T, Tag>::NamedType;
};
}  // namespace job

}  // namespace motion::core
