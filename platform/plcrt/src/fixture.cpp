// Application fixtures: JSON files from outside, checked completely before
// anything is built from them.
#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "application.h"

namespace plcrt::detail {
namespace {

using nlohmann::json;
using Field = std::pair<const char*, std::string*>;

// Also the upper limit for offsets, declared type sizes and array element counts. Being far below
// 2^64, it keeps the sums and products of the range checks from wrapping.
constexpr size_t kMaxAreaSize = 64u << 20;  // 64 MiB per area
constexpr size_t kMaxEntries = 100000;
constexpr size_t kMaxFixtureBytes = 16u << 20;

// Holds references to the caller's strings and must not outlive them. fail() writes the reason and
// returns the error code, so a check can end parsing in one statement. A zero size in area Main of
// app.json reads "app.json: area 'Main'.size: missing, 0 or above 64 MiB".
struct Checker {
  const std::string& source;
  std::string& why;
  RTS_RESULT fail(const std::string& entry, const std::string& reason) {
    why = source + ": " + entry + ": " + reason;
    return ERR_PARAMETER;
  }
};

// Maps an IEC type name to its type class and its size in bytes. Long and short spellings such as
// DT and DATE_AND_TIME share one entry's values. BOOL and BIT each take a whole byte, and a
// pointer takes 8.
const std::map<std::string, std::pair<int, size_t>>& basicTypes() {
  static const std::map<std::string, std::pair<int, size_t>> m = {
      {"BOOL", {TC_BOOL, 1}},      {"BYTE", {TC_BYTE, 1}},       {"WORD", {TC_WORD, 2}},
      {"DWORD", {TC_DWORD, 4}},    {"LWORD", {TC_LWORD, 8}},     {"SINT", {TC_SINT, 1}},
      {"INT", {TC_INT, 2}},        {"DINT", {TC_DINT, 4}},       {"LINT", {TC_LINT, 8}},
      {"USINT", {TC_USINT, 1}},    {"UINT", {TC_UINT, 2}},       {"UDINT", {TC_UDINT, 4}},
      {"ULINT", {TC_ULINT, 8}},    {"REAL", {TC_REAL, 4}},       {"LREAL", {TC_LREAL, 8}},
      {"TIME", {TC_TIME, 4}},      {"DATE", {TC_DATE, 4}},       {"DT", {TC_DATEANDTIME, 4}},
      {"DATE_AND_TIME", {TC_DATEANDTIME, 4}}, {"TOD", {TC_TIMEOFDAY, 4}}, {"TIME_OF_DAY", {TC_TIMEOFDAY, 4}},
      {"LTIME", {TC_LTIME, 8}},    {"POINTER", {TC_POINTER, 8}}, {"BIT", {TC_BIT, 1}},
      {"LDATE", {TC_LDATE, 8}},    {"LDT", {TC_LDATEANDTIME, 8}}, {"LDATE_AND_TIME", {TC_LDATEANDTIME, 8}},
      {"LTOD", {TC_LTIMEOFDAY, 8}}, {"LTIME_OF_DAY", {TC_LTIMEOFDAY, 8}},
  };
  return m;
}

// STRING(n) holds n characters and a NUL; WSTRING(n) n UTF-16 units and a NUL.
bool stringType(const std::string& type, size_t& size, int& typeClass) {
  auto parse = [&](const std::string& prefix, size_t unit, int cls) {
    if (type.rfind(prefix, 0) != 0) return false;
    std::string rest = type.substr(prefix.size());
    size_t n = 80;
    if (!rest.empty()) {
      // With the parentheses at most 8 characters, there are one to six digits, so std::stoul can
      // neither overflow nor meet an empty text. This also turns away names that merely begin with
      // STRING, such as STRINGLIST.
      if (rest.front() != '(' || rest.back() != ')' || rest.size() < 3 || rest.size() > 8) return false;
      std::string digits = rest.substr(1, rest.size() - 2);
      if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
      n = std::stoul(digits);
      if (n == 0 || n > 65535) return false;
    }
    size = (n + 1) * unit;
    typeClass = cls;
    return true;
  };
  if (type.rfind("WSTRING", 0) == 0) return parse("WSTRING", 2, TC_WSTRING);
  return parse("STRING", 1, TC_STRING);
}

// Two digits make one byte, high half first: "1F" gives 1 * 16 + 15 = 31. Empty text is valid and
// gives no bytes; an odd length or any other character, blanks included, fails.
bool hexBytes(const std::string& text, std::vector<RTS_UI8>& out) {
  if (text.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    auto nib = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int hi = nib(text[i]), lo = nib(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<RTS_UI8>(hi * 16 + lo));
  }
  return true;
}

// A missing optional key succeeds and leaves out as it was, so callers can put a default there
// beforehand. A required text must be present and not empty, while an optional one may be empty.
bool getString(const json& j, const char* key, std::string& out, size_t max, bool required) {
  auto it = j.find(key);
  if (it == j.end()) return !required;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  // An embedded NUL is refused because C-string readers would see the text end there.
  if (out.size() > max || out.find('\0') != std::string::npos) return false;
  return !(required && out.empty());
}

template <typename T>
bool getUnsigned(const json& j, const char* key, T& out, std::uint64_t max) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<std::int64_t>() >= 0)) return false;
  std::uint64_t v = it->get<std::uint64_t>();
  if (v > max) return false;
  out = static_cast<T>(v);
  return true;
}

// Letters r (read), w (write) and x (call), or "none".
RTS_UI32 parseAccess(const std::string& s, bool& ok) {
  ok = !s.empty() && s.size() <= 3;
  if (s == "none") {
    ok = true;  // four letters, yet valid
    return 0;
  }
  RTS_UI32 rights = 0;
  for (char ch : s) {
    RTS_UI32 bit = ch == 'r' ? 1u : ch == 'w' ? 2u : ch == 'x' ? 8u : 0u;
    if (bit == 0 || (rights & bit) != 0) ok = false;
    rights |= bit;
  }
  return ok ? rights : 0;
}

// Refuses empty parts between dots, and admits brackets and commas so that array elements such as
// Main.grid[1,2] can be named.
bool validIdentifierPath(const std::string& p) {
  if (p.empty() || p.size() > 255) return false;
  if (p.front() == '.' || p.back() == '.' || p.find("..") != std::string::npos) return false;
  // The cast is needed because std::isalnum is undefined for negative values, which a plain char
  // can hold for non-ASCII bytes.
  for (char c : p)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '[' || c == ']' || c == ','))
      return false;
  return true;
}

}  // namespace

// Looks among the basic types, then the string types, then the given list, so a declared type can
// never replace a built-in one. On failure both outputs stay unchanged.
bool typeSize(const std::string& type, const std::vector<TypeSpec>& types, size_t& size, int& typeClass) {
  auto& b = basicTypes();
  if (auto it = b.find(type); it != b.end()) {
    typeClass = it->second.first;
    size = it->second.second;
    return true;
  }
  if (stringType(type, size, typeClass)) return true;
  for (auto& t : types)
    if (t.name == type) {
      size = t.size;
      typeClass = t.typeClass;
      return true;
    }
  return false;
}

// Sections are read in order of dependency: areas and types before symbols, events before tasks,
// tasks and connectors before task maps. Later checks rely on what the earlier ones have
// established. Unknown keys are ignored.
RTS_RESULT parseFixture(const std::string& text, const std::string& source, AppConfig& out, std::string& why) {
  Checker c{source, why};
  // Checked before parsing, so that the parser never has to build a tree from an oversized text.
  if (text.size() > kMaxFixtureBytes) return c.fail("file", "larger than 16 MiB");
  json j;
  try {
    j = json::parse(text);
  } catch (const json::exception& e) {
    return c.fail("file", std::string("malformed JSON: ") + e.what());
  }
  if (!j.is_object()) return c.fail("file", "top level is not an object");
  // Everything is collected here and moved to the caller's object only at the very end, so a
  // rejected fixture leaves that object as it was.
  AppConfig a;
  a.file = source;
  if (!getString(j, "name", a.name, PLC_MAX_NAME, true)) return c.fail("name", "missing, not a text or longer than 80 characters");
  // A dot would make the name ambiguous in front of a dotted symbol path.
  if (a.name.find_first_of("./ ") != std::string::npos) return c.fail("name", "contains '.', '/' or a blank");
  if (!getString(j, "parent", a.parent, PLC_MAX_NAME, false)) return c.fail("parent", "not a text of at most 80 characters");
  if (!getUnsigned(j, "options", a.options, UINT32_MAX)) return c.fail("options", "not a 32-bit unsigned number");
  if (auto it = j.find("info"); it != j.end()) {
    if (!it->is_object()) return c.fail("info", "not an object");
    for (auto [key, field] : std::initializer_list<Field>{{"author", &a.author}, {"version", &a.version},
                                                          {"description", &a.description}, {"profile", &a.profile},
                                                          {"compiler", &a.compiler}})
      if (!getString(*it, key, *field, 255, false)) return c.fail(std::string("info.") + key, "not a text of at most 255 characters");
    if (!getUnsigned(*it, "lastChanged", a.lastChanged, UINT32_MAX)) return c.fail("info.lastChanged", "not seconds since 1970");
  }
  if (auto it = j.find("project"); it != j.end()) {
    if (!it->is_object()) return c.fail("project", "not an object");
    for (auto [key, field] : std::initializer_list<Field>{{"name", &a.project}, {"title", &a.title},
                                                          {"version", &a.projectVersion}, {"author", &a.projectAuthor},
                                                          {"description", &a.projectDescription}})
      if (!getString(*it, key, *field, PLC_PROJECT_TEXT_SIZE - 1, false))
        return c.fail(std::string("project.") + key, "not a text of at most 80 characters");
  }
  if (auto it = j.find("events"); it != j.end()) {
    if (!it->is_array() || it->size() > 1024) return c.fail("events", "not a list of at most 1024 names");
    for (size_t i = 0; i < it->size(); ++i) {
      const json& e = (*it)[i];
      if (!e.is_string() || e.get<std::string>().empty() || e.get<std::string>().size() > PLC_MAX_NAME)
        return c.fail("events[" + std::to_string(i) + "]", "not a name of 1 to 80 characters");
      a.events.push_back(e.get<std::string>());
    }
  }

  // Memory areas.
  auto areas = j.find("areas");
  // At least one area is demanded because the area lookup below falls back to the first one.
  if (areas == j.end() || !areas->is_array() || areas->empty() || areas->size() > 64)
    return c.fail("areas", "missing or not a list of 1 to 64 areas");
  for (size_t i = 0; i < areas->size(); ++i) {
    const json& e = (*areas)[i];
    std::string entry = "areas[" + std::to_string(i) + "]";
    if (!e.is_object()) return c.fail(entry, "not an object");
    AreaConfig s;
    if (!getString(e, "name", s.name, PLC_MAX_NAME, true)) return c.fail(entry + ".name", "missing or not a name");
    // Once the name is known, messages refer to it instead of the index. Types, symbols and tasks
    // do the same.
    entry = "area '" + s.name + "'";
    for (auto& o : a.areas)
      if (o.name == s.name) return c.fail(entry, "duplicate name");
    if (!getUnsigned(e, "segment", s.segment, 0xFFFF)) return c.fail(entry + ".segment", "not a 16-bit number");
    // The presence test is needed because getUnsigned() accepts a missing key.
    if (!e.contains("size") || !getUnsigned(e, "size", s.size, kMaxAreaSize) || s.size == 0)
      return c.fail(entry + ".size", "missing, 0 or above 64 MiB");
    std::string init;
    // Two digits per byte, hence twice the area limit. Without the key the text stays empty and no
    // initial bytes result; fewer bytes than the area holds are accepted too.
    if (!getString(e, "init", init, 2 * kMaxAreaSize, false) || !hexBytes(init, s.init))
      return c.fail(entry + ".init", "not a text of hexadecimal byte pairs");
    if (s.init.size() > s.size) return c.fail(entry + ".init", "more initial bytes than the area holds");
    if (auto r = e.find("retain"); r != e.end()) {
      if (!r->is_boolean()) return c.fail(entry + ".retain", "not true or false");
      s.retain = r->get<bool>();
    }
    a.areas.push_back(std::move(s));
  }
  // Without an "area" key the first area is taken. An empty text is not the same as a missing key:
  // no area has an empty name, so it fails.
  auto areaIndex = [&](const json& e, size_t& index) {
    std::string name = a.areas.front().name;
    if (!getString(e, "area", name, PLC_MAX_NAME, false)) return false;
    for (size_t k = 0; k < a.areas.size(); ++k)
      if (a.areas[k].name == name) {
        index = k;
        return true;
      }
    return false;
  };

  // Types, in order: a type may use only basic types and types before it.
  if (auto types = j.find("types"); types != j.end()) {
    if (!types->is_array() || types->size() > kMaxEntries) return c.fail("types", "not a list");
    // The type being read joins the list only when it is complete. It therefore cannot contain
    // itself, directly or through others, and every size can be computed at once.
    for (size_t i = 0; i < types->size(); ++i) {
      const json& e = (*types)[i];
      std::string entry = "types[" + std::to_string(i) + "]";
      if (!e.is_object()) return c.fail(entry, "not an object");
      TypeSpec t;
      std::string cls;
      if (!getString(e, "name", t.name, PLC_MAX_NAME, true)) return c.fail(entry + ".name", "missing or not a name");
      entry = "type '" + t.name + "'";
      size_t dummy;
      int dummyClass;
      // Asking for the size of the name also catches clashes with built-in types: a type called
      // INT or STRING(5) is refused as a duplicate.
      if (typeSize(t.name, a.types, dummy, dummyClass)) return c.fail(entry, "duplicate name");
      if (!getString(e, "class", cls, 16, true)) return c.fail(entry + ".class", "missing");
      if (!getUnsigned(e, "pouClass", t.pouClass, UINT32_MAX)) return c.fail(entry + ".pouClass", "not a number");
      if (auto at = e.find("attributes"); at != e.end()) {
        if (!at->is_array() || at->size() > 64) return c.fail(entry + ".attributes", "not a list of texts");
        for (auto& x : *at) {
          if (!x.is_string() || x.get<std::string>().size() > 1024) return c.fail(entry + ".attributes", "not a list of texts");
          t.attributes.push_back(x.get<std::string>());
        }
      }
      if (cls == "struct") {
        t.typeClass = TC_USERDEF;
        if (!getString(e, "extends", t.extends, PLC_MAX_NAME, false)) return c.fail(entry + ".extends", "not a type name");
        if (!t.extends.empty()) {
          bool found = false;
          // Only a structure declared earlier qualifies; an array or enum of that name does not.
          for (auto& o : a.types) found = found || (o.name == t.extends && o.typeClass == TC_USERDEF);
          if (!found) return c.fail(entry + ".extends", "unknown structure '" + t.extends + "'");
        }
        auto members = e.find("members");
        if (members == e.end() || !members->is_array() || members->empty() || members->size() > 4096)
          return c.fail(entry + ".members", "missing or not a list of 1 to 4096 members");
        size_t end = 0;
        std::set<std::string> names;
        // Offset and size of the members accepted so far, for the overlap test.
        std::vector<std::pair<size_t, size_t>> spans;
        for (size_t k = 0; k < members->size(); ++k) {
          const json& m = (*members)[k];
          std::string me = entry + ".members[" + std::to_string(k) + "]";
          TypeSpec::Member mem;
          // Members are placed by the fixture and not by alignment rules, so the offset is
          // required.
          if (!m.is_object() || !getString(m, "name", mem.name, PLC_MAX_NAME, true) || !getString(m, "type", mem.type, 255, true) ||
              !m.contains("offset") || !getUnsigned(m, "offset", mem.offset, kMaxAreaSize))
            return c.fail(me, "needs name, type and offset");
          if (!names.insert(mem.name).second) return c.fail(me, "duplicate member '" + mem.name + "'");
          if (!getUnsigned(m, "flags", mem.flags, 0xFFFFFFFFu)) return c.fail(me + ".flags", "not 32-bit node flags");
          // Reported values are stored beside the real ones and play no part in the layout or the
          // overlap checks. The flag tells a reported 0 from none at all.
          if (m.contains("reportedOffset")) {
            if (!getUnsigned(m, "reportedOffset", mem.reportedOffset, SIZE_MAX)) return c.fail(me + ".reportedOffset", "not a number");
            mem.hasReportedOffset = true;
          }
          if (m.contains("reportedSize")) {
            if (!getUnsigned(m, "reportedSize", mem.reportedSize, SIZE_MAX)) return c.fail(me + ".reportedSize", "not a number");
            mem.hasReportedSize = true;
          }
          size_t ms;
          int mc;
          if (!typeSize(mem.type, a.types, ms, mc)) return c.fail(me, "unknown type '" + mem.type + "'");
          // Both spans are half open. After a 4-byte member at 0, one at 4 is fine since 4 < 4 is
          // false, while one at 2 overlaps. Unions can't be expressed this way.
          for (auto& [o, s] : spans)
            if (mem.offset < o + s && o < mem.offset + ms) return c.fail(me, "overlaps another member");
          spans.emplace_back(mem.offset, ms);
          // Members may come in any order, so the end is the highest one seen and not that of the
          // last member.
          end = std::max(end, mem.offset + ms);
          t.members.push_back(std::move(mem));
        }
        // The end of the members is the default that a missing "size" leaves in place. With
        // members ending at 12, a stated size of 16 adds 4 bytes of padding and one of 8 is
        // refused.
        t.size = end;
        if (!getUnsigned(e, "size", t.size, kMaxAreaSize)) return c.fail(entry + ".size", "not a size");
        if (t.size < end) return c.fail(entry + ".size", "smaller than its members");
      } else if (cls == "array") {
        t.typeClass = TC_ARRAY;
        if (!getString(e, "element", t.element, 255, true)) return c.fail(entry + ".element", "missing");
        size_t es;
        int ec;
        if (!typeSize(t.element, a.types, es, ec)) return c.fail(entry + ".element", "unknown type '" + t.element + "'");
        auto ranges = e.find("ranges");
        if (ranges == e.end() || !ranges->is_array() || ranges->empty() || ranges->size() > 3)
          return c.fail(entry + ".ranges", "not a list of 1 to 3 ranges");
        std::uint64_t count = 1;
        for (auto& r : *ranges) {
          if (!r.is_array() || r.size() != 2 || !r[0].is_number_integer() || !r[1].is_number_integer())
            return c.fail(entry + ".ranges", "a range is not [lower, upper]");
          std::int64_t lo = r[0].get<std::int64_t>(), hi = r[1].get<std::int64_t>();
          // Tested before the subtraction: within 32-bit bounds the difference fits easily into 64
          // bits, and lower not above upper makes the count at least 1.
          if (lo > hi || lo < INT32_MIN || hi > INT32_MAX) return c.fail(entry + ".ranges", "lower above upper or outside 32 bits");
          // Bounds are inclusive. [1, 10] and [0, 2] give 10 * 3 = 30 elements, which take 60
          // bytes as INT.
          count *= static_cast<std::uint64_t>(hi - lo + 1);
          // Checked after each range and not once at the end: count stays at 2^26 or less and one
          // range adds at most a factor of 2^32, so the product cannot wrap.
          if (count > kMaxAreaSize) return c.fail(entry + ".ranges", "too many elements");
          t.ranges.emplace_back(static_cast<RTS_I32>(lo), static_cast<RTS_I32>(hi));
        }
        if (count * es > kMaxAreaSize) return c.fail(entry, "larger than 64 MiB");
        // Only the form is checked here. The size always follows from the real ranges, so reported
        // ones may disagree with them.
        if (auto rr = e.find("reportedRanges"); rr != e.end()) {
          if (!rr->is_array() || rr->size() > 3) return c.fail(entry + ".reportedRanges", "not a list of at most 3 ranges");
          for (auto& r : *rr) {
            if (!r.is_array() || r.size() != 2 || !r[0].is_number_integer() || !r[1].is_number_integer())
              return c.fail(entry + ".reportedRanges", "a range is not [lower, upper]");
            t.reportedRanges.emplace_back(r[0].get<RTS_I32>(), r[1].get<RTS_I32>());
          }
        }
        if (auto rd = e.find("reportedDimensions"); rd != e.end()) {
          if (!rd->is_number_integer()) return c.fail(entry + ".reportedDimensions", "not a number");
          t.reportedDimensions = rd->get<RTS_I32>();
        }
        t.size = static_cast<size_t>(count * es);
      } else if (cls == "enum") {
        t.typeClass = TC_ENUM;
        // Used when the fixture names no base type.
        std::string base = "INT";
        if (!getString(e, "base", base, 16, false)) return c.fail(entry + ".base", "not a type name");
        int bc;
        // The empty list keeps user types from serving as base. The class test compares numbers
        // and so depends on the order of the TC_ constants. The size of the enum is set by the
        // same call.
        if (!typeSize(base, {}, t.size, bc) || bc < TC_BYTE || bc > TC_ULINT)
          return c.fail(entry + ".base", "not an integer type");
        t.baseClass = bc;
        auto values = e.find("values");
        if (values == e.end() || !values->is_array() || values->empty() || values->size() > 65535)
          return c.fail(entry + ".values", "not a list of values");
        for (auto& v : *values) {
          std::string vn;
          // The presence test must come before the bracket access, because operator[] on a
          // constant JSON object requires that the key exists.
          if (!v.is_object() || !getString(v, "name", vn, PLC_MAX_NAME, true) || !v.contains("value") || !v["value"].is_number_integer())
            return c.fail(entry + ".values", "a value needs name and integer value");
          t.values.emplace_back(vn, v["value"].get<std::int64_t>());
        }
      } else {
        return c.fail(entry + ".class", "unknown class '" + cls + "' (struct, array or enum)");
      }
      a.types.push_back(std::move(t));
    }
  }

  // Symbols.
  if (auto symbols = j.find("symbols"); symbols != j.end()) {
    if (!symbols->is_array() || symbols->size() > kMaxEntries) return c.fail("symbols", "not a list");
    // Kept per area, so symbols in different areas may have the same offset.
    std::vector<std::vector<std::pair<size_t, size_t>>> used(a.areas.size());
    std::set<std::string> paths;
    for (size_t i = 0; i < symbols->size(); ++i) {
      const json& e = (*symbols)[i];
      std::string entry = "symbols[" + std::to_string(i) + "]";
      SymbolSpec s;
      if (!e.is_object() || !getString(e, "path", s.path, 255, true) || !validIdentifierPath(s.path))
        return c.fail(entry + ".path", "missing or not a dotted IEC path");
      entry = "symbol '" + s.path + "'";
      if (!paths.insert(s.path).second) return c.fail(entry, "duplicate path");
      if (!getString(e, "type", s.type, 255, true)) return c.fail(entry + ".type", "missing");
      int cls;
      // Sets the symbol's size from its type; the fixture cannot state another one.
      if (!typeSize(s.type, a.types, s.size, cls)) return c.fail(entry + ".type", "unknown type '" + s.type + "'");
      if (!areaIndex(e, s.area)) return c.fail(entry + ".area", "unknown area");
      if (!e.contains("offset") || !getUnsigned(e, "offset", s.offset, kMaxAreaSize)) return c.fail(entry + ".offset", "missing or not an offset");
      // The end may coincide with that of the area: 4 bytes at offset 12 fit into 16, at offset 13
      // they do not.
      if (s.offset + s.size > a.areas[s.area].size) return c.fail(entry, "lies outside area '" + a.areas[s.area].name + "'");
      // The same half-open test as for structure members, so each byte belongs to one symbol at
      // most.
      for (auto& [o, sz] : used[s.area])
        if (s.offset < o + sz && o < s.offset + s.size) return c.fail(entry, "overlaps another symbol");
      used[s.area].emplace_back(s.offset, s.size);
      if (auto acc = e.find("access"); acc != e.end()) {
        bool ok = false;
        // A number is the runtime's raw rights (8 is call), taken as they
        // are, so that a fault fixture can report values outside r, w and x.
        if (acc->is_number()) {
          ok = getUnsigned(e, "access", s.access, UINT32_MAX);
        } else if (acc->is_string()) {
          s.access = parseAccess(acc->get<std::string>(), ok);
        } else if (acc->is_object()) {
          // Applies when the object has no "default". The limit of 4 below leaves room for "none".
          std::string def = "rw";
          ok = getString(*acc, "default", def, 4, false);
          if (ok) s.access = parseAccess(def, ok);
          if (ok && acc->contains("users")) {
            const json& users = (*acc)["users"];
            ok = users.is_object();
            // ok is part of the loop condition, so the first bad user entry stops the loop and its
            // failure isn't overwritten by a good one after it.
            for (auto it = users.begin(); ok && it != users.end(); ++it) {
              ok = it.value().is_string() && !it.key().empty() && it.key().size() <= PLC_MAX_NAME;
              if (ok) s.userAccess[it.key()] = parseAccess(it.value().get<std::string>(), ok);
            }
          }
        }
        if (!ok) return c.fail(entry + ".access", "not made of r, w and x, or none, or {default, users}, or 32-bit raw rights");
      }
      // The symbol node's own node flags, as a member's; a method has 0x10.
      if (!getUnsigned(e, "flags", s.flags, UINT32_MAX)) return c.fail(entry + ".flags", "not 32-bit node flags");
      if (!getString(e, "comment", s.comment, 1024, false)) return c.fail(entry + ".comment", "not a text");
      if (auto call = e.find("call"); call != e.end()) {
        if (!call->is_object() || !getString(*call, "name", s.callName, PLC_MAX_NAME, true) ||
            !getUnsigned(*call, "signature", s.callSignature, UINT32_MAX) || !getUnsigned(*call, "version", s.callVersion, UINT32_MAX))
          return c.fail(entry + ".call", "needs the external's name, signature and version");
        s.method = true;
        // These defaults apply only where the fixture is silent; access or flags given explicitly
        // stay as read above, even for a method.
        if (e.find("access") == e.end()) s.access = PLC_ACCESS_READ | PLC_ACCESS_CALL;
        if (e.find("flags") == e.end()) s.flags = 0x10;
      }
      if (auto at = e.find("attributes"); at != e.end()) {
        if (!at->is_object() || at->size() > 64) return c.fail(entry + ".attributes", "not an object of texts");
        // null: an attribute without a value, published as its name alone.
        for (auto it = at->begin(); it != at->end(); ++it) {
          if (it.value().is_null()) {
            s.attributes.emplace_back(it.key(), std::nullopt);
            continue;
          }
          if (!it.value().is_string()) return c.fail(entry + ".attributes", "value of '" + it.key() + "' is not a text or null");
          s.attributes.emplace_back(it.key(), it.value().get<std::string>());
        }
      }
      a.symbols.push_back(std::move(s));
    }
  }

  // Tasks.
  if (auto tasks = j.find("tasks"); tasks != j.end()) {
    if (!tasks->is_array() || tasks->size() > 64) return c.fail("tasks", "not a list of at most 64 tasks");
    for (size_t i = 0; i < tasks->size(); ++i) {
      const json& e = (*tasks)[i];
      std::string entry = "tasks[" + std::to_string(i) + "]";
      TaskConfig t;
      if (!e.is_object() || !getString(e, "name", t.name, PLC_MAX_NAME, true)) return c.fail(entry + ".name", "missing or not a name");
      entry = "task '" + t.name + "'";
      // Names must be unique because task maps refer to tasks by name.
      for (auto& o : a.tasks)
        if (o.name == t.name) return c.fail(entry, "duplicate name");
      std::string kind = "cyclic";
      if (!getString(e, "kind", kind, 16, false)) return c.fail(entry + ".kind", "not a text");
      if (kind == "cyclic")
        t.kind = PLC_TASK_CYCLIC;
      else if (kind == "external")
        t.kind = PLC_TASK_EXTERNAL_EVENT;
      else if (kind == "freewheeling")
        t.kind = PLC_TASK_FREEWHEELING;
      else
        return c.fail(entry + ".kind", "unknown kind '" + kind + "' (cyclic, external or freewheeling)");
      if (!getUnsigned(e, "priority", t.priority, 31)) return c.fail(entry + ".priority", "not 0 to 31");
      // The limit is one hour, 3,600,000,000 us, which still fits into 32 unsigned bits.
      if (!getUnsigned(e, "interval", t.interval, 3600u * 1000000u)) return c.fail(entry + ".interval", "not an interval in us");
      // The default counts too: a cyclic task without the key passes only if its preset interval
      // is above 0.
      if (t.kind == PLC_TASK_CYCLIC && t.interval == 0) return c.fail(entry + ".interval", "a cyclic task needs an interval above 0");
      if (!getUnsigned(e, "watchdog", t.watchdog, 1) || !getUnsigned(e, "watchdogTime", t.watchdogTime, UINT32_MAX) ||
          !getUnsigned(e, "watchdogSensitivity", t.watchdogSensitivity, UINT32_MAX))
        return c.fail(entry + ".watchdog", "not a number");
      if (!getString(e, "event", t.event, PLC_MAX_NAME, false)) return c.fail(entry + ".event", "not a name");
      if (t.kind == PLC_TASK_EXTERNAL_EVENT) {
        if (t.event.empty()) return c.fail(entry + ".event", "an external-event task needs an event");
        // The events list was read further up, so its place in the file doesn't matter.
        if (std::find(a.events.begin(), a.events.end(), t.event) == a.events.end())
          return c.fail(entry + ".event", "bound to unknown event '" + t.event + "'");
      } else if (!t.event.empty()) {
        return c.fail(entry + ".event", "only external-event tasks have an event");
      }
      if (auto body = e.find("body"); body != e.end()) {
        if (!body->is_array() || body->size() > 1024) return c.fail(entry + ".body", "not a list of at most 1024 calls");
        for (size_t k = 0; k < body->size(); ++k) {
          const json& b = (*body)[k];
          std::string be = entry + ".body[" + std::to_string(k) + "]";
          CallSpec call;
          if (!b.is_object() || !getString(b, "name", call.name, PLC_MAX_NAME, true)) return c.fail(be, "needs the external's name");
          if (!getUnsigned(b, "signature", call.signature, UINT32_MAX) || !getUnsigned(b, "version", call.version, UINT32_MAX))
            return c.fail(be, "signature and version must be 32-bit numbers");
          // A call without an area has its record in the first one.
          if (!areaIndex(b, call.area)) return c.fail(be + ".area", "unknown area");
          if (!b.contains("offset") || !getUnsigned(b, "offset", call.offset, kMaxAreaSize) || !b.contains("size") ||
              !getUnsigned(b, "size", call.size, kMaxAreaSize) || call.size == 0)
            return c.fail(be, "needs offset and a size above 0 of its parameter record");
          // A task body never hands a pointer past the image.
          if (call.offset >= a.areas[call.area].size || call.size > a.areas[call.area].size - call.offset)
            return c.fail(be, "parameter record lies outside area '" + a.areas[call.area].name + "'");
          if (call.offset % 8 != 0) return c.fail(be + ".offset", "parameter records are 8-byte aligned");
          t.body.push_back(std::move(call));
        }
      }
      a.tasks.push_back(std::move(t));
    }
  }
  // I/O configuration.
  auto number = [](const json& j, const char* key, std::uint64_t& v, std::uint64_t max, bool required) {
    auto it = j.find(key);
    if (it == j.end()) return !required;
    if (it->is_number_unsigned()) {
      v = it->get<std::uint64_t>();
    } else if (it->is_string()) {
      std::string t = it->get<std::string>();
      // At most 18 characters, so no more than 16 digits follow the prefix and the value fits into
      // 64 bits. The minimum of 3 excludes a bare "0x".
      if (t.size() < 3 || t.size() > 18 || t.compare(0, 2, "0x") != 0 || t.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos)
        return false;
      v = std::stoull(t.substr(2), nullptr, 16);
    } else {
      return false;
    }
    return v <= max;
  };
  if (auto io = j.find("io"); io != j.end()) {
    if (!io->is_object()) return c.fail("io", "not an object");
    auto cons = io->find("connectors");
    if (cons == io->end() || !cons->is_array() || cons->empty() || cons->size() > 4096)
      return c.fail("io.connectors", "missing or not a list of 1 to 4096 connectors");
    for (size_t i = 0; i < cons->size(); ++i) {
      const json& e = (*cons)[i];
      std::string entry = "io.connectors[" + std::to_string(i) + "]";
      IoConnectorSpec con;
      std::uint64_t v = 0;
      if (!e.is_object() || !number(e, "type", v, 0xFFFF, true)) return c.fail(entry + ".type", "missing or not a 16-bit type");
      con.type = static_cast<RTS_UI16>(v);
      if (auto p = e.find("parent"); p != e.end()) {
        // A parent must come earlier in the list, so the connectors form trees without cycles. The
        // first connector can only have -1.
        if (!p->is_number_integer() || p->get<std::int64_t>() < -1 || p->get<std::int64_t>() >= static_cast<std::int64_t>(i))
          return c.fail(entry + ".parent", "not -1 or the index of an earlier connector");
        con.parent = static_cast<int>(p->get<std::int64_t>());
      }
      if (auto ps = e.find("parameters"); ps != e.end()) {
        if (!ps->is_array() || ps->size() > 1024) return c.fail(entry + ".parameters", "not a list of at most 1024");
        for (size_t k = 0; k < ps->size(); ++k) {
          const json& pj = (*ps)[k];
          std::string pe = entry + ".parameters[" + std::to_string(k) + "]";
          IoParamSpec p;
          std::uint64_t id = 0, type = 0, bits = 0, flags = 0;
          // Without "bits" the width stays 0, and the range check of the channels then lets no
          // channel use the parameter.
          if (!pj.is_object() || !number(pj, "id", id, UINT32_MAX, true) || !number(pj, "type", type, 0xFFFF, true) ||
              !number(pj, "bits", bits, 64, false) || !number(pj, "flags", flags, UINT32_MAX, false))
            return c.fail(pe, "needs id and type; bits at most 64, flags 32-bit");
          // Channels find their parameter by id, so it must be unique within the connector; other
          // connectors may use it again.
          for (auto& o : con.params)
            if (o.id == id) return c.fail(pe, "duplicate parameter id");
          p.id = static_cast<RTS_UI32>(id);
          p.type = static_cast<RTS_UI16>(type);
          p.bits = static_cast<RTS_UI16>(bits);
          p.flags = static_cast<RTS_UI32>(flags);
          // If both keys are present, "string" wins and "value" is not looked at.
          if (pj.contains("string")) {
            if (!getString(pj, "string", p.text, 255, false)) return c.fail(pe + ".string", "not a text of at most 255 characters");
            p.isString = true;
          } else if (pj.contains("value")) {
            if (!pj["value"].is_number_integer()) return c.fail(pe + ".value", "not an integer");
            // Read as signed and then stored as its bit pattern: -1 becomes 64 set bits.
            p.value = static_cast<RTS_UI64>(pj["value"].get<std::int64_t>());
          }
          con.params.push_back(std::move(p));
        }
      }
      a.connectors.push_back(std::move(con));
    }
    if (auto maps = io->find("taskMaps"); maps != io->end()) {
      // Enough for all 64 tasks with one input and one output map each.
      if (!maps->is_array() || maps->size() > 128) return c.fail("io.taskMaps", "not a list of at most 128");
      for (size_t i = 0; i < maps->size(); ++i) {
        const json& e = (*maps)[i];
        std::string entry = "io.taskMaps[" + std::to_string(i) + "]";
        IoTaskMapSpec tm;
        std::string task, type;
        if (!e.is_object() || !getString(e, "task", task, PLC_MAX_NAME, true)) return c.fail(entry + ".task", "missing");
        auto ti = std::find_if(a.tasks.begin(), a.tasks.end(), [&](auto& t) { return t.name == task; });
        if (ti == a.tasks.end()) return c.fail(entry + ".task", "unknown task '" + task + "'");
        // The index is kept instead of the name, so the order of tasks must not change after this.
        tm.task = static_cast<size_t>(ti - a.tasks.begin());
        if (!getString(e, "type", type, 8, true) || (type != "input" && type != "output"))
          return c.fail(entry + ".type", "not input or output");
        tm.type = type == "input" ? PLC_TASKMAP_INPUT : PLC_TASKMAP_OUTPUT;
        // A task may have one map for each direction, or only one of them, or none.
        for (auto& o : a.taskMaps)
          if (o.task == tm.task && o.type == tm.type) return c.fail(entry, "the task has a map of that type already");
        auto cms = e.find("connectorMaps");
        if (cms == e.end() || !cms->is_array() || cms->size() > 4096) return c.fail(entry + ".connectorMaps", "not a list");
        for (size_t k = 0; k < cms->size(); ++k) {
          const json& m = (*cms)[k];
          std::string me = entry + ".connectorMaps[" + std::to_string(k) + "]";
          IoTaskMapSpec::ConnectorMap cm;
          std::uint64_t con = 0;
          // The subtraction cannot wrap, because an empty connector list was refused above.
          if (!m.is_object() || !number(m, "connector", con, a.connectors.size() - 1, true))
            return c.fail(me + ".connector", "not the index of a connector");
          cm.connector = static_cast<size_t>(con);
          auto chans = m.find("channels");
          if (chans == m.end() || !chans->is_array() || chans->size() > 4096) return c.fail(me + ".channels", "not a list");
          for (size_t q = 0; q < chans->size(); ++q) {
            const json& ch = (*chans)[q];
            std::string ce = me + ".channels[" + std::to_string(q) + "]";
            IoChannelSpec cs;
            std::uint64_t pid = 0, bit = 0, pbit = 0, bits = 0, offset = 0;
            // The bit counts within the byte at the offset, hence 0 to 7. "bits" is required and a
            // width of 0 refused, so every channel covers something.
            if (!ch.is_object() || !number(ch, "parameter", pid, UINT32_MAX, true) || !number(ch, "offset", offset, kMaxAreaSize, true) ||
                !number(ch, "bit", bit, 7, false) || !number(ch, "parameterBit", pbit, 63, false) || !number(ch, "bits", bits, 64, true) || bits == 0)
              return c.fail(ce, "needs parameter, offset and 1 to 64 bits; bit 0 to 7");
            auto& params = a.connectors[cm.connector].params;
            auto pi = std::find_if(params.begin(), params.end(), [&](auto& p) { return p.id == pid; });
            if (pi == params.end()) return c.fail(ce + ".parameter", "not a parameter of the connector");
            // With a 16-bit parameter, 8 bits from bit 8 end at 16 and pass; from bit 9 they would
            // end at 17. A text parameter has no bits to map.
            if (pi->isString || pbit + bits > pi->bits) return c.fail(ce, "bits outside the channel parameter");
            if (!areaIndex(ch, cs.area)) return c.fail(ce + ".area", "unknown area");
            // Counted in bits, as a channel may start inside a byte. In an area of 4 bytes, offset
            // 3, bit 4 and 4 bits end at 24 + 4 + 4 = 32 and just fit.
            if (offset * 8 + bit + bits > a.areas[cs.area].size * 8) return c.fail(ce, "PLC variable lies outside area '" + a.areas[cs.area].name + "'");
            // Stored as the position in the connector's parameter list, not as the id given in the
            // fixture.
            cs.parameter = static_cast<size_t>(pi - params.begin());
            cs.offset = static_cast<size_t>(offset);
            cs.bit = static_cast<RTS_UI16>(bit);
            cs.parameterBit = static_cast<RTS_UI16>(pbit);
            cs.bits = static_cast<RTS_UI16>(bits);
            cm.channels.push_back(cs);
          }
          tm.maps.push_back(std::move(cm));
        }
        a.taskMaps.push_back(std::move(tm));
      }
    }
  }
  // Reached only when every check has passed.
  out = std::move(a);
  return ERR_OK;
}

// A file that cannot be opened gives ERR_NO_OBJECT, whereas bad content gives ERR_PARAMETER from
// parseFixture(). The path doubles as the source named in messages.
RTS_RESULT readFixtureFile(const std::string& path, AppConfig& out, std::string& why) {
  // Binary mode hands the bytes over unchanged, without newline translation.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = path + ": file: cannot be read";
    return ERR_NO_OBJECT;
  }
  std::ostringstream s;
  s << in.rdbuf();
  return parseFixture(s.str(), path, out, why);
}

}  // namespace plcrt::detail
