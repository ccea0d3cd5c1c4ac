#pragma once

#include <new>
#include <utility>

namespace motion::core::cmd {

// Builds a T, or answers null when memory is short. The nothrow form alone
// covers only the object's own storage; T's members (names, traces, lists)
// allocate too and throw, which must not leave the library's interfaces.
// Hidden: each instance is the library's own, not part of its interface.
template <typename T, typename... Args>
[[gnu::visibility("hidden")]] T* newOrNull(Args&&... args) noexcept {
  try {
    return new (std::nothrow) T(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace motion::core::cmd
