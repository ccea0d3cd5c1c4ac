#pragma once
// For test programs: a look at a probe value or at a text of the safe-area
// data while its writer stands between its two counter increments. Linking
// this seam makes the program define the hooks the kernel calls there;
// without them the kernel calls nothing.

#include <cstdint>
#include <functional>

namespace motion::core::data {
class ProbeValue;
}

namespace motion::core::testing {

// Runs inWrite once, from inside the next write of any probe value, with
// that probe value and its (odd) sequence counter.
void atNextProbeWrite(std::function<void(const data::ProbeValue&, std::uint16_t counter)> inWrite);
// Runs inWrite from inside every following probe write until cleared with
// an empty function.
void atEveryProbeWrite(std::function<void(const data::ProbeValue&, std::uint16_t counter)> inWrite);
// Runs inWrite once, from inside the next write of a text (a last violated
// safe-zone name).
void atNextTextWrite(std::function<void()> inWrite);

}  // namespace motion::core::testing
