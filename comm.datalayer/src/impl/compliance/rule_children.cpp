// The children of a node as the rules read them, in a source of its own:
// the checker's unit tests build it into their program together with the
// checker.

#include "rules.h"

namespace comm::datalayer::rules {

std::vector<std::string> children(const Variant* browse) {
  std::vector<std::string> names;
  if (browse == nullptr) return names;
  if (browse->getType() == VariantType::ARRAY_STRING) {
    const char* const* table = browse->getStringTable();
    const size_t count = browse->getCount();
    if (table == nullptr) return names;
    names.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      names.emplace_back(table[i] != nullptr ? table[i] : "");
    }
  } else if (browse->getType() == VariantType::STRING && browse->getString() != nullptr) {
    names.emplace_back(browse->getString());
  }
  return names;
}

}  // namespace comm::datalayer::rules
