/*
 * Decodes a byte string one character at a time and stops at the first fault; an empty string
 * passes.
 */
#include "oscilloscope/instance/osci_utf8.h"

#include <cstdint>

namespace comm::osci {

bool isWellFormedUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 1;
    uint32_t value = lead;
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      value = lead & 0x07;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      value = lead & 0x0F;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      value = lead & 0x1F;
    } else if (lead >= 0x80) {
      // Left over here are continuation bytes without a lead, 0xC0, 0xC1 and everything from 0xF5
      // up.
      return false;
    }
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    // E0 80 AF decodes to 0x2F, below 0x800, and is refused; two-byte forms need no test, as their
    // leads start at 0xC2.
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace comm::osci
