#pragma once

// Texts that peers hand in and that later go into JSON documents, file
// names, traces or C strings: the JSON library refuses what is no UTF-8, and
// a NUL would cut a name short where it is read as a C string.

#include <string_view>

namespace comm::datalayer {

// Well-formed UTF-8 (no overlong form, no surrogate, nothing above
// U+10FFFF) without NUL.
[[gnu::visibility("hidden")]] bool isUtf8Text(std::string_view text);

// Such a text without control characters (U+0000..U+001F, U+007F): fit for
// identifiers, user names and addresses.
[[gnu::visibility("hidden")]] bool isNameText(std::string_view text);

}  // namespace comm::datalayer
