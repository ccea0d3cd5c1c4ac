#include "orvanet/openapi/client_core.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string_view>

namespace orvanet::openapi {

const char* const kUserAgent = "OpenAPI-Generator/1.0.0/cpp";

namespace {

bool iequals(std::string_view a, std::string_view b) { return json::detail::keyEquals(a, b, true); }

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

bool isTokenChar(unsigned char c) {
  return isUnreserved(c) || c == '!' || c == '#' || c == '$' || c == '%' || c == '&' || c == '\'' || c == '*' ||
         c == '+' || c == '^' || c == '`' || c == '|';
}

bool validToken(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return isTokenChar(static_cast<unsigned char>(c)); });
}

bool validHeaderValue(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool startsWithNoCase(std::string_view text, size_t at, std::string_view word) {
  if (at > text.size() || text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
  }
  return true;
}

// "application/" or "text/", then "json" or "vnd." with at least one
// character and "+json" after it, in any case, within one part of the text
// between semicolons. Scanned by hand: a regular expression of the standard
// library recurses once per character, so a long content type from a server
// would overflow the stack.
bool isJsonType(std::string_view text) {
  for (size_t begin = 0; begin <= text.size();) {
    const size_t end = std::min(text.find(';', begin), text.size());
    const std::string_view part = text.substr(begin, end - begin);
    size_t afterVendor = std::string_view::npos;
    for (size_t i = 0; i < part.size(); ++i) {
      size_t type = std::string_view::npos;
      if (startsWithNoCase(part, i, "application/")) type = i + 12;
      else if (startsWithNoCase(part, i, "text/")) type = i + 5;
      if (type == std::string_view::npos) continue;
      if (startsWithNoCase(part, type, "json")) return true;
      if (afterVendor == std::string_view::npos && startsWithNoCase(part, type, "vnd.")) afterVendor = type + 4;
    }
    if (afterVendor != std::string_view::npos) {
      for (size_t k = afterVendor + 1; k < part.size(); ++k) {
        if (startsWithNoCase(part, k, "+json")) return true;
      }
    }
    begin = end + 1;
  }
  return false;
}

// The other content-type tests, compiled once. The inline "(?i:" groups of
// the patterns span the whole expression, so case-insensitive matching of
// the whole is the same.
const std::regex& xmlTest() {
  static const std::regex re(R"((?:application|text)/xml)", std::regex::icase);
  return re;
}
const std::regex& portalJsonTest() {
  static const std::regex re(R"([application|text]/json)", std::regex::icase);
  return re;
}
const std::regex& portalXmlTest() {
  static const std::regex re(R"([application|text]/xml)", std::regex::icase);
  return re;
}
const std::regex& octetTest() {
  static const std::regex re(R"((?:application)/octet-stream)", std::regex::icase);
  return re;
}

std::string randomBoundary() {
  unsigned char bytes[30];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    // The boundary needs to be unlikely in the content, not secret.
    std::random_device rd;
    for (auto& b : bytes) b = static_cast<unsigned char>(rd());
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

// A quoted parameter of Content-Disposition: quotation marks and
// backslashes escaped; line breaks would start a header of their own.
bool quoteDisposition(std::string_view text, std::string& out) {
  if (!validHeaderValue(text)) return false;
  out.clear();
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return true;
}

std::string baseName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
  return base.empty() ? "." : base;
}

}  // namespace

// ---------------------------------------------------------------- context

Error Context::done() const {
  if (cancelled()) return Error(ErrorCode::Cancelled, "context canceled");
  if (deadline_ && std::chrono::steady_clock::now() >= *deadline_) {
    return Error(ErrorCode::Timeout, "context deadline exceeded");
  }
  return Error();
}

// ---------------------------------------------------------------- headers

void Headers::set(const std::string& name, std::string value) {
  remove(name);
  add(name, std::move(value));
}

void Headers::remove(const std::string& name) {
  fields_.erase(std::remove_if(fields_.begin(), fields_.end(), [&](const auto& f) { return iequals(f.first, name); }),
                fields_.end());
}

std::string Headers::get(const std::string& name) const {
  for (const auto& f : fields_) {
    if (iequals(f.first, name)) return f.second;
  }
  return std::string();
}

std::vector<std::string> Headers::values(const std::string& name) const {
  std::vector<std::string> out;
  for (const auto& f : fields_) {
    if (iequals(f.first, name)) out.push_back(f.second);
  }
  return out;
}

bool Headers::has(const std::string& name) const {
  return std::any_of(fields_.begin(), fields_.end(), [&](const auto& f) { return iequals(f.first, name); });
}

// ---------------------------------------------------------------- URL

namespace {

// A URL for messages: a password in its user information is not shown.
std::string redacted(const std::string& text) {
  const size_t start = text.find("://");
  const size_t from = start == std::string::npos ? 0 : start + 3;
  const size_t end = text.find_first_of("/?#", from);
  const size_t at = text.rfind('@', end == std::string::npos ? std::string::npos : end);
  if (at == std::string::npos || at < from) return text;
  const size_t colon = text.find(':', from);
  if (colon == std::string::npos || colon > at) return text;
  return text.substr(0, colon + 1) + "xxxxx" + text.substr(at);
}

}  // namespace

bool Url::parse(const std::string& rawText, Url& out, std::string& error) {
  out = Url();
  const std::string text = redacted(rawText);
  for (unsigned char c : rawText) {
    if (c < 0x21 || c == 0x7F) {
      error = "parse \"" + text + "\": invalid character in URL";
      return false;
    }
  }
  std::string rest = rawText;
  const size_t hash = rest.find('#');
  if (hash != std::string::npos) {
    out.fragment = rest.substr(hash + 1);
    rest.resize(hash);
  }
  const size_t colon = rest.find(':');
  const size_t firstSlash = rest.find_first_of("/?");
  if (colon != std::string::npos && (firstSlash == std::string::npos || colon < firstSlash)) {
    out.scheme = lower(rest.substr(0, colon));
    if (out.scheme.empty() || !std::isalpha(static_cast<unsigned char>(out.scheme[0])) ||
        !std::all_of(out.scheme.begin(), out.scheme.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; })) {
      error = "parse \"" + text + "\": invalid scheme";
      return false;
    }
    rest = rest.substr(colon + 1);
  }
  const size_t q = rest.find('?');
  if (q != std::string::npos) {
    out.query = rest.substr(q + 1);
    rest.resize(q);
  }
  if (startsWith(rest, "//")) {
    rest = rest.substr(2);
    const size_t slash = rest.find('/');
    std::string authority = slash == std::string::npos ? rest : rest.substr(0, slash);
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
      out.userinfo = authority.substr(0, at);
      authority = authority.substr(at + 1);
    }
    const size_t portColon = authority.rfind(':');
    if (portColon != std::string::npos && authority.find(']', portColon) == std::string::npos) {
      const std::string port = authority.substr(portColon + 1);
      if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) || port.size() > 5) {
        error = "parse \"" + text + "\": invalid port \":" + port + "\" after host";
        return false;
      }
    }
    out.host = authority;
  }
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && (i + 2 >= rest.size() || hexValue(rest[i + 1]) < 0 || hexValue(rest[i + 2]) < 0)) {
      error = "parse \"" + text + "\": invalid URL escape";
      return false;
    }
  }
  out.path = rest;
  return true;
}

std::string Url::hostname() const {
  if (!host.empty() && host[0] == '[') {
    const size_t end = host.find(']');
    return host.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  const size_t colon = host.rfind(':');
  return colon == std::string::npos ? host : host.substr(0, colon);
}

int Url::port() const {
  const size_t colon = host.rfind(':');
  if (colon != std::string::npos && host.find(']', colon) == std::string::npos && colon + 1 < host.size()) {
    return std::stoi(host.substr(colon + 1));
  }
  return scheme == "https" ? 443 : 80;
}

std::string Url::requestUri() const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  if (path.empty() || path[0] != '/') out.push_back('/');
  for (unsigned char c : path) {
    // The escaped path goes out as written; anything that may not stand in
    // a request line is escaped.
    if (isUnreserved(c) || std::string_view("/%!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  if (!query.empty()) out += "?" + query;
  return out;
}

std::string Url::toString() const {
  std::string out;
  if (!scheme.empty()) out += scheme + ":";
  if (!host.empty() || !scheme.empty()) out += "//" + host;
  out += path;
  if (!query.empty()) out += "?" + query;
  return out;
}

// ---------------------------------------------------------------- configuration

Configuration::Configuration(std::string basePath, std::string userAgent)
    : BasePath(std::move(basePath)), UserAgent(std::move(userAgent)) {}

void Configuration::AddDefaultHeader(const std::string& name, const std::string& value) { DefaultHeader[name] = value; }

// ---------------------------------------------------------------- bodies

Body Body::text(std::string text) {
  Body b;
  b.kind_ = Kind::Text;
  b.data_ = std::move(text);
  return b;
}

Body Body::bytes(std::string bytes) {
  Body b;
  b.kind_ = Kind::Bytes;
  b.data_ = std::move(bytes);
  return b;
}

Body Body::scalar(std::string text) {
  Body b;
  b.kind_ = Kind::Scalar;
  b.data_ = std::move(text);
  return b;
}

// ---------------------------------------------------------------- helpers

std::string selectHeaderContentType(const std::vector<std::string>& types) {
  if (types.empty()) return std::string();
  if (contains(types, "application/json")) return "application/json";
  return types[0];
}

std::string selectHeaderAccept(const std::vector<std::string>& types) {
  if (types.empty()) return std::string();
  if (contains(types, "application/json")) return "application/json";
  std::string out;
  for (size_t i = 0; i < types.size(); ++i) {
    if (i != 0) out.push_back(',');
    out += types[i];
  }
  return out;
}

bool contains(const std::vector<std::string>& list, const std::string& text) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return iequals(s, text); });
}

std::string queryEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (isUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

bool queryUnescape(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%') {
      if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) return false;
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return true;
}

std::string encodeQuery(const Values& values) {
  std::string out;
  for (const auto& [name, list] : values) {  // std::map: names in byte order
    for (const std::string& value : list) {
      if (!out.empty()) out.push_back('&');
      out += queryEscape(name) + "=" + queryEscape(value);
    }
  }
  return out;
}

std::string canonicalHeaderKey(std::string_view name) {
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (!upper && c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    upper = c == '-';
  }
  return out;
}

std::string replacePathParam(std::string path, std::string_view placeholder, std::string_view value) {
  const std::string escaped = queryEscape(value);
  size_t pos = 0;
  while ((pos = path.find(placeholder, pos)) != std::string::npos) {
    path.replace(pos, placeholder.size(), escaped);
    pos += escaped.size();
  }
  return path;
}

std::string sniffContentType(std::string_view data) {
  data = data.substr(0, 512);
  auto has = [&](std::string_view sig, size_t at = 0) { return data.size() >= at + sig.size() && data.substr(at, sig.size()) == sig; };
  if (has("\xFE\xFF") || has("\xFF\xFE") || has("\xEF\xBB\xBF")) return "text/plain; charset=utf-8";
  size_t ws = 0;
  while (ws < data.size() && std::string_view("\t\n\x0C\r ").find(data[ws]) != std::string_view::npos) ++ws;
  const std::string_view rest = data.substr(ws);
  static const char* const kHtml[] = {"<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV",
                                      "<FONT", "<TABLE", "<A", "<STYLE", "<TITLE", "<B", "<BODY", "<BR", "<P",
                                      "<!--"};
  for (const char* tag : kHtml) {
    const std::string_view t(tag);
    if (rest.size() > t.size() && iequals(rest.substr(0, t.size()), t) &&
        (rest[t.size()] == ' ' || rest[t.size()] == '>')) {
      return "text/html; charset=utf-8";
    }
  }
  if (startsWith(rest, "<?xml")) return "text/xml; charset=utf-8";
  if (has("%PDF-")) return "application/pdf";
  if (has("%!PS-Adobe-")) return "application/postscript";
  if (has("GIF87a") || has("GIF89a")) return "image/gif";
  if (has("\x89PNG\x0D\x0A\x1A\x0A")) return "image/png";
  if (has("\xFF\xD8\xFF")) return "image/jpeg";
  if (has("BM")) return "image/bmp";
  if (has(std::string_view("\x00\x00\x01\x00", 4)) || has(std::string_view("\x00\x00\x02\x00", 4))) {
    return "image/x-icon";
  }
  if (has("RIFF") && has("WEBPVP", 8)) return "image/webp";
  if (has("RIFF") && has("WAVE", 8)) return "audio/wave";
  if (has(std::string_view("OggS\x00", 5))) return "application/ogg";
  if (has("PK\x03\x04")) return "application/zip";
  if (has("\x1F\x8B\x08")) return "application/x-gzip";
  if (has(std::string_view("Rar!\x1A\x07\x00", 7))) return "application/x-rar-compressed";
  if (has(std::string_view("\x00\x61\x73\x6D", 4))) return "application/wasm";
  for (unsigned char c : data) {
    if (c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F)) {
      return "application/octet-stream";
    }
  }
  return "text/plain; charset=utf-8";
}

std::string detectContentType(const Body& body) {
  switch (body.kind()) {
    case Body::Kind::Record:
    case Body::Kind::List:
      return "application/json; charset=utf-8";
    case Body::Kind::Bytes:
      return sniffContentType(body.data());
    default:
      return "text/plain; charset=utf-8";
  }
}

bool countCodePoints(std::string_view text, size_t& count) {
  count = 0;
  bool valid = true;
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      n = 1;
      cp = c;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
      cp = c & 0x07;
    }
    bool ok = n != 0 && i + n <= text.size();
    for (size_t k = 1; ok && k < n; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (ok && ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false;
    // A byte that starts no valid sequence counts as one code point, as a
    // decoder that substitutes it counts it.
    if (!ok) {
      valid = false;
      n = 1;
    }
    i += n;
    ++count;
  }
  return valid;
}

std::string parameterToString(const std::string& value, const std::string&) { return value; }
std::string parameterToString(const char* value, const std::string&) { return value; }
std::string parameterToString(bool value, const std::string&) { return value ? "true" : "false"; }
std::string parameterToString(int32_t value, const std::string&) { return std::to_string(value); }
std::string parameterToString(int64_t value, const std::string&) { return std::to_string(value); }
std::string parameterToString(const json::Timestamp& value, const std::string&) { return value.formatSeconds(); }

std::string parameterToString(const std::vector<std::string>& value, const std::string& collectionFormat) {
  std::string sep;
  if (collectionFormat == "csv") sep = ",";
  else if (collectionFormat == "ssv") sep = " ";
  else if (collectionFormat == "tsv") sep = "\t";
  else if (collectionFormat == "pipes") sep = "|";
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (i != 0) out += sep;
    out += value[i];
  }
  return out;
}

bool jsonCheck(const PackageRules& rules, const std::string& contentType) {
  return rules.portal ? std::regex_search(contentType, portalJsonTest()) : isJsonType(contentType);
}

bool xmlCheck(const PackageRules& rules, const std::string& contentType) {
  return std::regex_search(contentType, rules.portal ? portalXmlTest() : xmlTest());
}

bool octetCheck(const std::string& contentType) { return std::regex_search(contentType, octetTest()); }

namespace {

// The strict XML reader's view of one document, token by token, until the
// first element has ended.
class XmlScan {
 public:
  explicit XmlScan(std::string_view text, XmlElement* root = nullptr) : s(text), root_(root) {}

  std::string run() {
    std::vector<std::string> open;
    std::vector<XmlElement*> nodes;
    bool seenElement = false;
    while (!seenElement || !open.empty()) {
      if (i >= s.size()) return fail("unexpected EOF");
      if (s[i] != '<') {
        text_ = nodes.empty() ? nullptr : &nodes.back()->text;
        if (std::string e = charData(); !e.empty()) return e;
        continue;
      }
      ++i;
      if (i >= s.size()) return fail("unexpected EOF");
      if (s[i] == '?') {
        if (std::string e = procInst(); !e.empty()) return e;
      } else if (s[i] == '!') {
        text_ = nodes.empty() ? nullptr : &nodes.back()->text;
        std::string e = bang();
        text_ = nullptr;
        if (!e.empty()) return e;
      } else if (s[i] == '/') {
        ++i;
        std::string name;
        if (!readName(name)) return fail("expected element name after </");
        skipSpace();
        if (i >= s.size()) return fail("unexpected EOF");
        if (s[i] != '>') return fail("invalid characters between </" + name + " and >");
        ++i;
        if (open.empty()) return fail("unexpected end element </" + name + ">");
        if (open.back() != name) return fail("element <" + open.back() + "> closed by </" + name + ">");
        open.pop_back();
        if (!nodes.empty()) nodes.pop_back();
      } else {
        std::string name;
        bool empty = false;
        if (std::string e = startTag(name, empty); !e.empty()) return e;
        if (root_ != nullptr) {
          if (open.size() >= kMaxDepth) return fail("exceeded max depth");
          XmlElement* node = root_;
          if (seenElement) {
            nodes.back()->children.emplace_back();
            node = &nodes.back()->children.back();
          }
          node->name = localName(name);
          if (!empty) nodes.push_back(node);
        }
        seenElement = true;
        if (!empty) open.push_back(name);
      }
    }
    return {};
  }

 private:
  static bool nameStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
  }
  static bool nameChar(unsigned char c) { return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
  static bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

  std::string fail(const std::string& what) const { return "XML syntax error: " + what; }
  void skipSpace() {
    while (i < s.size() && space(s[i])) ++i;
  }
  bool readName(std::string& name) {
    if (i >= s.size() || !nameStart(static_cast<unsigned char>(s[i]))) return false;
    const size_t from = i;
    while (i < s.size() && nameChar(static_cast<unsigned char>(s[i]))) ++i;
    name.assign(s.substr(from, i - from));
    return true;
  }
  // One character of text: a valid UTF-8 sequence of an XML character.
  std::string character() {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return fail("illegal character code U+" + hex4(c));
      ++i;
      return {};
    }
    const size_t length = c >= 0xC2 && c < 0xE0 ? 2 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xF0 && c < 0xF5 ? 4 : 0;
    bool whole = length != 0 && i + length <= s.size();
    for (size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (whole && length == 3) {
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      whole = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
    }
    if (whole && length == 4) {
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      whole = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
    }
    if (!whole) return fail("invalid UTF-8");
    i += length;
    return {};
  }
  static std::string hex4(unsigned value) {
    static const char* const digits = "0123456789ABCDEF";
    std::string out(4, '0');
    for (int k = 3; k >= 0; --k, value >>= 4) out[static_cast<size_t>(k)] = digits[value & 0xF];
    return out;
  }
  // "&...;": one of the five named entities or a character reference.
  std::string entity() {
    const size_t end = s.find(';', i);
    if (end == std::string_view::npos) return fail("invalid character entity");
    const std::string_view ref = s.substr(i + 1, end - i - 1);
    bool ok = ref == "lt" || ref == "gt" || ref == "amp" || ref == "apos" || ref == "quot";
    if (!ok && ref.size() > 1 && ref[0] == '#') {
      const bool hexadecimal = ref[1] == 'x';
      const std::string_view digits = ref.substr(hexadecimal ? 2 : 1);
      unsigned long value = 0;
      ok = !digits.empty() && digits.size() <= 8;
      for (char d : digits) {
        if (!ok) break;
        int v = -1;
        if (d >= '0' && d <= '9') v = d - '0';
        else if (hexadecimal && d >= 'a' && d <= 'f') v = d - 'a' + 10;
        else if (hexadecimal && d >= 'A' && d <= 'F') v = d - 'A' + 10;
        ok = v >= 0;
        value = value * (hexadecimal ? 16 : 10) + static_cast<unsigned long>(v < 0 ? 0 : v);
      }
      ok = ok && (value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
                  (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF));
    }
    if (!ok) return fail("invalid character entity &" + std::string(ref) + ";");
    if (text_ != nullptr) {
      if (ref[0] == '#') {
        appendUtf8(*text_, std::stoul(std::string(ref.substr(ref[1] == 'x' ? 2 : 1)), nullptr, ref[1] == 'x' ? 16 : 10));
      } else {
        text_->push_back(ref == "lt" ? '<' : ref == "gt" ? '>' : ref == "amp" ? '&' : ref == "apos" ? '\'' : '"');
      }
    }
    i = end + 1;
    return {};
  }
  std::string charData() {
    while (i < s.size() && s[i] != '<') {
      if (s[i] == '&') {
        if (std::string e = entity(); !e.empty()) return e;
      } else {
        const size_t from = i;
        if (std::string e = character(); !e.empty()) return e;
        if (text_ != nullptr) text_->append(s.substr(from, i - from));
      }
    }
    text_ = nullptr;
    return {};
  }
  static void appendUtf8(std::string& out, unsigned long c) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  // "ns:name" is matched by its local part.
  static std::string localName(const std::string& name) {
    const size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
  }
  static constexpr size_t kMaxDepth = 256;
  std::string procInst() {
    ++i;  // '?'
    std::string target;
    if (!readName(target)) return fail("expected target name after <?");
    const size_t end = s.find("?>", i);
    if (end == std::string_view::npos) return fail("unexpected EOF");
    i = end + 2;
    return {};
  }
  // Comments, CDATA sections and directives.
  std::string bang() {
    ++i;  // '!'
    if (s.substr(i, 2) == "--") {
      i += 2;
      const size_t end = s.find("--", i);
      if (end == std::string_view::npos) return fail("unexpected EOF");
      if (end + 2 >= s.size()) return fail("unexpected EOF");
      if (s[end + 2] != '>') return fail("invalid sequence \"--\" not allowed in comments");
      i = end + 3;
      return {};
    }
    if (s.substr(i, 7) == "[CDATA[") {
      const size_t end = s.find("]]>", i + 7);
      if (end == std::string_view::npos) return fail("unexpected EOF in CDATA section");
      if (text_ != nullptr) text_->append(s.substr(i + 7, end - i - 7));
      i = end + 3;
      return {};
    }
    // A directive: up to the ">" outside quotes and nested angle brackets.
    int depth = 0;
    char quote = 0;
    for (; i < s.size(); ++i) {
      const char c = s[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '<') {
        ++depth;
      } else if (c == '>') {
        if (depth == 0) {
          ++i;
          return {};
        }
        --depth;
      }
    }
    return fail("unexpected EOF");
  }
  std::string startTag(std::string& name, bool& empty) {
    if (!readName(name)) return fail("expected element name after <");
    for (;;) {
      skipSpace();
      if (i >= s.size()) return fail("unexpected EOF");
      if (s[i] == '/') {
        ++i;
        if (i >= s.size()) return fail("unexpected EOF");
        if (s[i] != '>') return fail("expected /> in element");
        ++i;
        empty = true;
        return {};
      }
      if (s[i] == '>') {
        ++i;
        return {};
      }
      std::string attribute;
      if (!readName(attribute)) return fail("expected attribute name in element");
      skipSpace();
      if (i >= s.size()) return fail("unexpected EOF");
      if (s[i] != '=') return fail("attribute name without = in element");
      ++i;
      skipSpace();
      if (i >= s.size()) return fail("unexpected EOF");
      const char quote = s[i];
      if (quote != '"' && quote != '\'') return fail("unquoted or missing attribute value in element");
      ++i;
      while (i < s.size() && s[i] != quote) {
        if (s[i] == '<') return fail("unescaped < inside quoted string");
        if (s[i] == '&') {
          if (std::string e = entity(); !e.empty()) return e;
        } else if (std::string e = character(); !e.empty()) {
          return e;
        }
      }
      if (i >= s.size()) return fail("unexpected EOF");
      ++i;
    }
  }

  std::string_view s;
  size_t i = 0;
  XmlElement* root_;
  std::string* text_ = nullptr;  // where character data of the open element goes
};

}  // namespace

std::string xmlElementError(std::string_view bytes) { return XmlScan(bytes).run(); }

void xmlWrite(std::string& out, const std::string& name, const json::Parsed& v) {
  if (v.is_null()) return;
  if (v.is_array()) {
    for (const auto& item : v) xmlWrite(out, name, item);
    return;
  }
  out += "<" + name + ">";
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) xmlWrite(out, it.key(), it.value());
  } else {
    const std::string text = v.is_string() ? v.get<std::string>() : v.dump();
    for (size_t k = 0; k < text.size(); ++k) {
      const auto c = static_cast<unsigned char>(text[k]);
      switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&#34;"; break;
        case '\'': out += "&#39;"; break;
        case '\r': out += "&#xD;"; break;
        default:
          // Control characters have no place in XML 1.0 text.
          if (c < 0x20 && c != '\t' && c != '\n') {
            out += "\xEF\xBF\xBD";
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
    }
  }
  out += "</" + name + ">";
}

std::string xmlParse(std::string_view bytes, XmlElement& root) {
  root = XmlElement{};
  return XmlScan(bytes, &root).run();
}

// ---------------------------------------------------------------- building requests

Error setBodyImpl(const PackageRules& rules, const Body& body, const std::string& contentType, std::string& out) {
  out.clear();
  std::string error;
  switch (body.kind()) {
    case Body::Kind::Bytes:
    case Body::Kind::Text:
      out = body.data();
      break;
    case Body::Kind::Record:
    case Body::Kind::List:
      if (jsonCheck(rules, contentType)) {
        if (!body.writeJson(out, error)) return Error(ErrorCode::RequestBuild, error);
        out.push_back('\n');
      } else if (xmlCheck(rules, contentType)) {
        if (!body.writeXml(out, error)) return Error(ErrorCode::RequestBuild, error);
      }
      break;
    case Body::Kind::Scalar:
      // A number's or a boolean's JSON text is its text form.
      if (jsonCheck(rules, contentType)) {
        out = body.data() + "\n";
      } else if (xmlCheck(rules, contentType)) {
        xmlWrite(out, "value", json::Parsed(body.data()));
      }
      break;
    default:
      break;
  }
  if (out.empty()) {
    return Error(ErrorCode::RequestBuild,
                 "Invalid body type " + contentType + (rules.bodyMessageNewline ? "\n" : ""));
  }
  return Error();
}

namespace {

// A multipart/form-data body being written, part after part.
class MultipartWriter {
 public:
  explicit MultipartWriter(std::string boundary) : boundary_(std::move(boundary)) {}
  const std::string& boundary() const { return boundary_; }
  // Begins a part, a file part when fileName is given; its content follows.
  Error createPart(const std::string& fieldName, const std::string* fileName) {
    std::string quotedField, quotedFile;
    if (!quoteDisposition(fieldName, quotedField) || (fileName && !quoteDisposition(*fileName, quotedFile))) {
      return Error(ErrorCode::RequestBuild, "form part name holds a line break");
    }
    form_ += first_ ? "--" : "\r\n--";
    first_ = false;
    form_ += boundary_ + "\r\nContent-Disposition: form-data; name=\"" + quotedField + "\"";
    if (fileName) form_ += "; filename=\"" + quotedFile + "\"\r\nContent-Type: application/octet-stream";
    form_ += "\r\n\r\n";
    return Error();
  }
  std::string& content() { return form_; }
  // The body with its final boundary line.
  std::string close() {
    form_ += (first_ ? "--" : "\r\n--") + boundary_ + "--\r\n";
    return std::move(form_);
  }

 private:
  std::string boundary_;
  std::string form_;
  bool first_ = true;
};

// A file part of the form with the file's whole content; the part is added
// only once the file is open.
Error addFile(MultipartWriter& writer, const std::string& fieldName, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error(ErrorCode::RequestBuild, "open " + path + ": " + std::strerror(errno));
  const std::string fileName = baseName(path);
  if (Error e = writer.createPart(fieldName, &fileName)) return e;
  writer.content().append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return Error(ErrorCode::RequestBuild, "read " + path + ": " + std::strerror(errno));
  return Error();
}

}  // namespace

Error prepareRequestImpl(const PackageRules& rules, const Configuration& cfgRef, const Context* ctx,
                         const ContextCredentials& credentials, const std::string& urlText, const std::string& method,
                         const Body& body, std::map<std::string, std::string>& headerParams, const Values& queryParams,
                         const Values& formParams, const FilePart& file, HttpRequest& out) {
  const Configuration& cfg = cfgRef;
  const std::string period = rules.preparePeriod ? "." : "";
  out = HttpRequest();
  std::string content;
  bool hasBody = false;

  // 1. Body.
  if (body.present()) {
    if (headerParams["Content-Type"].empty()) headerParams["Content-Type"] = detectContentType(body);
    if (Error e = setBodyImpl(rules, body, headerParams["Content-Type"], content)) return e;
    hasBody = true;
  }

  // 2. Multipart form.
  const std::string contentType = headerParams.count("Content-Type") ? headerParams["Content-Type"] : std::string();
  if ((startsWith(contentType, "multipart/form-data") && !formParams.empty()) ||
      (!file.bytes.empty() && !file.fileName.empty())) {
    if (hasBody) return Error(ErrorCode::RequestBuild, "Cannot specify postBody and multipart form at the same time" + period);
    MultipartWriter writer(randomBoundary());
    for (const auto& [name, values] : formParams) {
      if (!name.empty() && name[0] == '@') {
        for (const std::string& path : values) {
          if (Error e = addFile(writer, name.substr(1), path)) return e;
        }
        continue;
      }
      for (const std::string& value : values) {
        if (Error e = writer.createPart(name, nullptr)) return e;
        writer.content() += value;
      }
    }
    if (!file.bytes.empty() && !file.fileName.empty()) {
      const std::string name = baseName(file.fileName);
      if (Error e = writer.createPart(file.formFileName, &name)) return e;
      writer.content() += file.bytes;
    }
    const std::string boundary = writer.boundary();
    content = writer.close();
    hasBody = true;
    headerParams["Content-Type"] = "multipart/form-data; boundary=" + boundary;
  }

  // 3. URL-encoded form.
  if (startsWith(contentType, "application/x-www-form-urlencoded") && !formParams.empty()) {
    if (hasBody) {
      return Error(ErrorCode::RequestBuild, "Cannot specify postBody and x-www-form-urlencoded form at the same time" + period);
    }
    content = encodeQuery(formParams);
    hasBody = true;
  }

  // 4. URL.
  Url url;
  std::string error;
  if (!Url::parse(urlText, url, error)) return Error(ErrorCode::RequestBuild, error);
  if (!rules.portal) {
    if (!cfg.Host.empty()) url.host = cfg.Host;
    if (!cfg.Scheme.empty()) url.scheme = cfg.Scheme;
  }

  // 5. Query: what the URL holds first, then the parameters, names in byte order.
  Values query;
  if (!url.query.empty()) {
    size_t start = 0;
    while (start <= url.query.size()) {
      size_t end = url.query.find('&', start);
      if (end == std::string::npos) end = url.query.size();
      const std::string pair = url.query.substr(start, end - start);
      if (!pair.empty()) {
        const size_t eq = pair.find('=');
        std::string name, value;
        // A pair with a broken escape is dropped, as a URL parser does.
        if (queryUnescape(pair.substr(0, eq), name) &&
            (eq == std::string::npos || queryUnescape(pair.substr(eq + 1), value))) {
          query[name].push_back(value);
        }
      }
      start = end + 1;
    }
  }
  for (const auto& [name, values] : queryParams) {
    for (const std::string& value : values) query[name].push_back(value);
  }
  url.query = encodeQuery(query);

  // 6. Request.
  if (!validToken(method)) return Error(ErrorCode::RequestBuild, "net/http: invalid method \"" + method + "\"");
  out.method = method;
  out.url = url;
  out.body = std::move(content);
  out.hasBody = hasBody;

  // 7. Headers.
  for (const auto& [name, value] : headerParams) {
    if (!validToken(name) || !validHeaderValue(value)) {
      return Error(ErrorCode::RequestBuild, "invalid header field \"" + name + "\"");
    }
    out.header.set(canonicalHeaderKey(name), value);
  }
  if (!validHeaderValue(cfg.UserAgent)) return Error(ErrorCode::RequestBuild, "invalid user agent");
  out.header.add("User-Agent", cfg.UserAgent);

  // 8. Context.
  if (ctx != nullptr) {
    out.context = *ctx;
    if (credentials.tokenSource) {
      OAuthToken token;
      if (Error e = credentials.tokenSource->Token(token)) return e;
      std::string type = token.TokenType.empty() || iequals(token.TokenType, "bearer") ? "Bearer" : token.TokenType;
      const std::string value = type + " " + token.AccessToken;
      if (!validHeaderValue(value)) return Error(ErrorCode::RequestBuild, "invalid token");
      out.header.set("Authorization", value);
    }
    if (credentials.basic) {
      const std::string value = "Basic " + json::base64Encode(credentials.basic->first + ":" + credentials.basic->second);
      out.header.set("Authorization", value);
    }
    if (credentials.accessToken) {
      if (!validHeaderValue(*credentials.accessToken)) return Error(ErrorCode::RequestBuild, "invalid access token");
      out.header.add("Authorization", "Bearer " + *credentials.accessToken);
    }
  }

  // 9. Default headers.
  for (const auto& [name, value] : cfg.DefaultHeader) {
    if (!validToken(name) || !validHeaderValue(value)) {
      return Error(ErrorCode::RequestBuild, "invalid header field \"" + name + "\"");
    }
    out.header.add(canonicalHeaderKey(name), value);
  }
  return Error();
}

OpenFile OpenFile::open(const std::string& path, Error& error) {
  OpenFile f;
  f.name = path;
  std::FILE* raw = std::fopen(path.c_str(), "rb");
  if (raw == nullptr) {
    error = Error(ErrorCode::InvalidArgument, "open " + path + ": " + std::strerror(errno));
    return f;
  }
  f.file = std::shared_ptr<std::FILE>(raw, [](std::FILE* p) { std::fclose(p); });
  error = Error();
  return f;
}

Error OpenFile::readAllAndClose(std::string& out) {
  out.clear();
  if (!file) return Error(ErrorCode::InvalidArgument, "read " + name + ": file is not open");
  char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) out.append(buffer, n);
  const bool failed = std::ferror(file.get()) != 0;
  file.reset();
  if (failed) {
    out.clear();
    return Error(ErrorCode::InvalidArgument, "read " + name + ": read error");
  }
  return Error();
}

}  // namespace orvanet::openapi
