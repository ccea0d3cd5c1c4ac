#pragma once
// Typed containers of one value, told apart by an empty tag type. Every
// library of the motion system derives the same 64-bit data id for the
// same (base type, tag) pair from nothing but the written names of the two
// types, so no registry is consulted. The written names come from the
// TypeName trait below, never from a compiler's signature text, which
// differs between compilers and versions.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace motion::core {

using DataID = std::uint64_t;

// Abstract holder of one value; consumers compare getID() with the id of
// the container type they expect before they treat it as that type.
class IContainer {
 public:
  virtual ~IContainer() = default;
  virtual DataID getID() const = 0;
};
namespace cmd {
using ::motion::core::IContainer;
}  // namespace cmd

namespace detail {

// 64-bit MurmurHash64A, little-endian word loads.
constexpr std::uint64_t murmurHash64A(std::string_view text, std::uint64_t seed) {
  constexpr std::uint64_t m = 0xc6a4a7935bd1e995ULL;
  constexpr int r = 47;
  const std::size_t len = text.size();
  std::uint64_t h = seed ^ (static_cast<std::uint64_t>(len) * m);
  const std::size_t words = len / 8;
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t k = 0;
    for (int b = 7; b >= 0; --b) {
      k = (k << 8) | static_cast<unsigned char>(text[w * 8 + static_cast<std::size_t>(b)]);
    }
    k *= m;
    k ^= k >> r;
    k *= m;
    h ^= k;
    h *= m;
  }
  const std::size_t rest = len & 7u;
  if (rest != 0) {
    std::uint64_t t = 0;
    for (std::size_t b = rest; b > 0; --b) {
      t = (t << 8) | static_cast<unsigned char>(text[words * 8 + b - 1]);
    }
    h ^= t;
    h *= m;
  }
  h ^= h >> r;
  h *= m;
  h ^= h >> r;
  return h;
}

inline constexpr std::uint64_t DATA_ID_SEED = 0xc70f6907ULL;

// Compiler text of a type; only for types without a written name (test tags).
template <typename T>
constexpr std::string_view compilerTypeText() {
  return __PRETTY_FUNCTION__;
}

}  // namespace detail

// Written form of a type: fully qualified, no leading "::", pointers as the
// pointee followed by "*", pointers to const as "const " pointee "*".
// Records and tags get their text with MOTION_TYPE_NAME next to their
// declaration.
template <typename T>
struct TypeName {
  static std::string text() { return std::string(detail::compilerTypeText<T>()); }
};
template <>
struct TypeName<double> {
  static std::string text() { return "double"; }
};
template <>
struct TypeName<bool> {
  static std::string text() { return "bool"; }
};
template <>
struct TypeName<unsigned int> {
  static std::string text() { return "unsigned int"; }
};
template <typename T>
struct TypeName<T*> {
  static std::string text() { return TypeName<T>::text() + "*"; }
};
template <typename T>
struct TypeName<const T*> {
  static std::string text() { return "const " + TypeName<T>::text() + "*"; }
};

// The text whose hash is the data id of a pair.
inline std::string dataIdText(std::string_view base, std::string_view tag) {
  std::string text;
  text.reserve(260);
  text += "static motion::core::DataID motion::core::NamedType<BASETYPE, SEMANTIC>::getMyID() [with BASETYPE = ";
  text += base;
  text += "; SEMANTIC = ";
  text += tag;
  text += "; motion::core::DataID = long unsigned int]";
  return text;
}
[[gnu::visibility("hidden")]] inline DataID makeDataId(std::string_view base, std::string_view tag) {
  return detail::murmurHash64A(dataIdText(base, tag), detail::DATA_ID_SEED);
}

// Declares a tag's written base type, so that ids of pairs whose record the
// job library does not see can still be named.
template <typename Tag>
struct TagBase;

// Id of a pair known by its tag alone (the tag names its base type).
template <typename Tag>
[[gnu::visibility("hidden")]] DataID tagDataId() {
  static const DataID id = makeDataId(TagBase<Tag>::text(), TypeName<Tag>::text());
  return id;
}

template <typename BASETYPE, typename SEMANTIC>
class NamedType : public IContainer {
 public:
  NamedType() : m_value{} {}
  explicit NamedType(const BASETYPE& value) : m_value(value) {}
  ~NamedType() override = default;

  DataID getID() const override { return getMyID(); }
  virtual BASETYPE& getRef() { return m_value; }
  virtual const BASETYPE& get() const { return m_value; }
  virtual void set(BASETYPE value) { m_value = value; }

  // Computed once per process under the static's one-time initialisation.
  static DataID getMyID() {
    static const DataID id = makeDataId(TypeName<BASETYPE>::text(), TypeName<SEMANTIC>::text());
    return id;
  }

 private:
  BASETYPE m_value;
};

namespace job {
// The unit tests' view inside the job objects (defined with the tests only).
struct TestAccess;

template <typename BASETYPE, typename SEMANTIC>
class JobNamedType : public NamedType<BASETYPE, SEMANTIC> {
 public:
  using NamedType<BASETYPE, SEMANTIC>::NamedType;
  ~JobNamedType() override = default;
};
}  // namespace job

// A container of the expected type, or null; the value is touched only
// after the id matched.
template <typename C>
[[gnu::visibility("hidden")]] const C* containerCast(const IContainer* container) {
  if (container == nullptr || container->getID() != C::getMyID()) {
    return nullptr;
  }
  return static_cast<const C*>(container);
}
template <typename C>
[[gnu::visibility("hidden")]] C* containerCastMutable(IContainer* container) {
  if (container == nullptr || container->getID() != C::getMyID()) {
    return nullptr;
  }
  return static_cast<C*>(container);
}

}  // namespace motion::core

// Written name of a record or tag, given fully qualified without leading "::".
#define MOTION_TYPE_NAME(TYPE)                              \
  template <>                                               \
  struct motion::core::TypeName<TYPE> {                     \
    static std::string text() { return #TYPE; }             \
  }

// A tag together with the written form of its base type.
#define MOTION_DATA_TAG(TAG, BASETEXT)                      \
  MOTION_TYPE_NAME(TAG);                                    \
  template <>                                               \
  struct motion::core::TagBase<TAG> {                       \
    static std::string text() { return BASETEXT; }          \
  }
