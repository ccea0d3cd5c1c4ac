#pragma once

// Splits a node address (or any slash-separated path) into its non-empty
// segments; "*" and "**" are ordinary text here. A plain value with public
// members, owned by its creator.

#include <string>
#include <vector>

namespace comm::datalayer {

inline namespace v2_6_4 {

class Address {
 public:
  explicit Address(const std::string& text);
  ~Address();
  Address(const Address&) = default;
  Address& operator=(const Address&) = default;

  // Replaces segments and normalised text by those of text.
  void parse(const std::string& text);

  std::string m_separator;
  // Every segment followed by the separator; empty without segments.
  std::string m_address;
  std::vector<std::string> m_segments;
};

}  // namespace v2_6_4

}  // namespace comm::datalayer
