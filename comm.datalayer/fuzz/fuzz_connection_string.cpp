// Connection strings: any bytes up to the first NUL are parsed; what the
// record prints back parses to a record that prints the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "uri.h"

using comm::datalayer::uri;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  auto first = std::make_unique<uri>();
  comm::datalayer::uriparse(input.c_str(), first.get());
  for (const char* field : {first->scheme, first->user, first->password, first->host, first->port, first->path,
                            first->query, first->fragment}) {
    if (field != nullptr) (void)std::strlen(field);
  }
  const std::string printed = comm::datalayer::uriGenerate(*first, false);
  (void)comm::datalayer::uriGenerate(*first, true);

  // The parser reads at most 2083 characters, so only a printed string
  // within that bound can come back whole.
  constexpr size_t kParsedChars = 2083;
  if (printed.size() > kParsedChars) return 0;
  auto second = std::make_unique<uri>();
  comm::datalayer::uriparse(printed.c_str(), second.get());
  if (comm::datalayer::uriGenerate(*second, false) != printed) std::abort();
  return 0;
}
