#pragma once
// Name-style conversion (type names to data-layer node names).

#include <string>

namespace motion::core {

class CaseStyle {
public:
  static std::string toKebabCase(const std::string& text);  // words joined by "-"
  static std::string toSnakeCase(const std::string& text);  // words joined by "_"
};

}  // namespace motion::core
