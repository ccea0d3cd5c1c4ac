/*
 * Turns bytes into Base64 text and back, three bytes to four characters at a time, with a separate
 * step for an incomplete last group. Both directions rest on kAlphabet: encoding indexes it
 * directly, and decoding uses a reverse table built from it at compile time.
 */
#include "base64.h"

#include <array>
#include <cstdint>

namespace comm::datalayer {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<uint8_t, 256> makeTable() {
  std::array<uint8_t, 256> table{};
  for (uint8_t i = 0; i < 64; ++i) {
    table[static_cast<uint8_t>(kAlphabet[i])] = i;
  }
  table[static_cast<uint8_t>('-')] = 62;
  table[static_cast<uint8_t>('.')] = 62;
  table[static_cast<uint8_t>('_')] = 63;
  table[static_cast<uint8_t>(',')] = 63;
  return table;
}

constexpr std::array<uint8_t, 256> kTable = makeTable();

// The cast to uint8_t keeps characters above 127 from becoming negative indexes where char is
// signed.
uint32_t value(const char* text, size_t index) { return kTable[static_cast<uint8_t>(text[index])]; }

}  // namespace

std::string Base64::decode(const char* text, size_t count) {
  std::string out;
  if (text == nullptr || count == 0) {
    return out;
  }
  // A short or "="-ended last group must skip the loop, which always writes three bytes. For
  // "QUI=", whole is (4 - 1) / 4 = 0, so the code after the loop reads it and gives the two bytes
  // "AB".
  const bool padded = (count % 4) != 0 || text[count - 1] == '=';
  const size_t whole = padded ? (count - 1) / 4 : count / 4;
  out.reserve(whole * 3 + 2);
  for (size_t group = 0; group < whole; ++group) {
    const size_t at = group * 4;
    const uint32_t bits = (value(text, at) << 18) | (value(text, at + 1) << 12) | (value(text, at + 2) << 6) |
                          value(text, at + 3);
    out.push_back(static_cast<char>((bits >> 16) & 0xFF));
    out.push_back(static_cast<char>((bits >> 8) & 0xFF));
    out.push_back(static_cast<char>(bits & 0xFF));
  }
  if (!padded) {
    return out;
  }
  const size_t at = whole * 4;
  const size_t left = count - at;
  if (left < 2) {
    return out;  // one character holds six bits: no whole byte
  }
  out.push_back(static_cast<char>(((value(text, at) << 2) | (value(text, at + 1) >> 4)) & 0xFF));
  if (left >= 3 && text[at + 2] != '=') {
    out.push_back(static_cast<char>(((value(text, at + 1) << 4) | (value(text, at + 2) >> 2)) & 0xFF));
  }
  return out;
}

std::string Base64::encode(const void* bytes, size_t count) {
  std::string out;
  if (bytes == nullptr || count == 0) {
    return out;
  }
  const auto* in = static_cast<const uint8_t*>(bytes);
  out.reserve((count + 2) / 3 * 4);
  size_t at = 0;
  for (; at + 3 <= count; at += 3) {
    const uint32_t bits = (uint32_t{in[at]} << 16) | (uint32_t{in[at + 1]} << 8) | in[at + 2];
    out.push_back(kAlphabet[(bits >> 18) & 0x3F]);
    out.push_back(kAlphabet[(bits >> 12) & 0x3F]);
    out.push_back(kAlphabet[(bits >> 6) & 0x3F]);
    out.push_back(kAlphabet[bits & 0x3F]);
  }
  // One or two bytes are left, and the missing ones count as zero bits. The single byte "A" (0x41)
  // becomes "QQ==".
  if (at < count) {
    const uint32_t bits = (uint32_t{in[at]} << 16) | (at + 1 < count ? uint32_t{in[at + 1]} << 8 : 0);
    out.push_back(kAlphabet[(bits >> 18) & 0x3F]);
    out.push_back(kAlphabet[(bits >> 12) & 0x3F]);
    out.push_back(at + 1 < count ? kAlphabet[(bits >> 6) & 0x3F] : '=');
    out.push_back('=');
  }
  return out;
}

}  // namespace comm::datalayer
