#pragma once
// The fully qualified name of a type as the framework matches it, e.g.
// "common::systemhandler::ISystemState2": a dependency declared without a
// service name is looked up under this name.

#include <string>
#include <string_view>

namespace fw::dm {

namespace detail {
template <class T>
constexpr std::string_view prettyName() {
  return __PRETTY_FUNCTION__;
}

// Cuts the type out of the compiler's "[with T = <type>]" or
// "[with T = <type>; ...]" text.
constexpr std::string_view typeFromPretty(std::string_view pretty) {
  constexpr std::string_view marker = "T = ";
  const size_t begin = pretty.find(marker);
  if (begin == std::string_view::npos) return pretty;
  std::string_view rest = pretty.substr(begin + marker.size());
  int depth = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '<' || c == '(' || c == '[') ++depth;
    if (c == '>' || c == ')') --depth;
    if (c == ']') {
      if (depth == 0) return rest.substr(0, i);
      --depth;
    }
    if (c == ';' && depth == 0) return rest.substr(0, i);
  }
  return rest;
}
}  // namespace detail

template <class T>
std::string typeName() {
  return std::string(detail::typeFromPretty(detail::prettyName<T>()));
}

}  // namespace fw::dm
