#pragma once
// Longest text (bytes) a client may have a probe keep in its signal source,
// source info or select info. The texts are held and persisted with the
// axis, so a longer one is refused as a full resource. The host's
// configuration may set it ("drivecmd.probe.text.max").

#include <atomic>
#include <cstddef>

namespace motion::drivecmd::provider {

inline constexpr std::size_t DEFAULT_PROBE_TEXT_BOUND = 4096;

std::atomic<std::size_t>& probeTextBound();

}  // namespace motion::drivecmd::provider
