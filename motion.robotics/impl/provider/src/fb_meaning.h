#pragma once
// The kernel's parameter helper for the meanings of a point's entries. Kept
// apart because the kernel's schema and the points schema declare the
// meaning enum on different byte types.

#include <cstdint>
#include <optional>

#include "motion/core/cmd/cmd_helper.h"

namespace motion::robotics::provider::fb_meaning {

// False when the frame gives no parameter helper. An unknown value gives
// the undefined meaning.
[[gnu::visibility("hidden")]] bool toCmdMeaning(std::int8_t schemaMeaning, motion::core::cmd::Meaning& out);
// False when the frame gives no parameter helper; `out` stays empty for a
// meaning without a schema value.
[[gnu::visibility("hidden")]] bool toSchemaMeaning(motion::core::cmd::Meaning meaning, std::optional<std::int8_t>& out);

}  // namespace motion::robotics::provider::fb_meaning
