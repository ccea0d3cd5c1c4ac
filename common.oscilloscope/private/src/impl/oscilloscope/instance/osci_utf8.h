#pragma once
// Texts that become names of nodes, folders and saved files.

#include <string>

namespace comm::osci {

// Well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF): an instance name becomes a folder of the saves, and a text
// that is no UTF-8 would fail every save.
[[gnu::visibility("hidden")]] bool isWellFormedUtf8(const std::string& text);

}  // namespace comm::osci
