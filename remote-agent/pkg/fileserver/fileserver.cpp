#include "orvanet/fileserver/fileserver.h"

#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

namespace orvanet::fileserver {
namespace {

void setNoCache(api::Response& r) {
  std::erase_if(r.headers, [](const auto& h) {
    return h.first == "ETag" || h.first == "If-Modified-Since" || h.first == "If-Match" ||
           h.first == "If-None-Match" || h.first == "If-Range" || h.first == "If-Unmodified-Since";
  });
  r.headers.emplace_back("Cache-Control", "no-cache, no-store, max-age=0, must-revalidate");
  r.headers.emplace_back("Pragma", "no-cache");
  r.headers.emplace_back("Expires", "Fri, 29 Aug 1997 02:14:00 EST");
}

std::string contentType(const std::string& path) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"}, {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"}, {".json", "application/json"},
      {".svg", "image/svg+xml"}, {".png", "image/png"}, {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"}, {".gif", "image/gif"}, {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"}, {".woff", "font/woff"}, {".woff2", "font/woff2"},
      {".wasm", "application/wasm"}, {".map", "application/json"}};
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "application/octet-stream";
  std::string ext = path.substr(dot);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

bool readAll(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return static_cast<bool>(in) || in.eof();
}

// The resolved path when it stays inside the resolved root.
bool inside(const std::string& root, const std::string& path, std::string& resolved) {
  char rootBuf[PATH_MAX];
  char pathBuf[PATH_MAX];
  if (!realpath(root.c_str(), rootBuf) || !realpath(path.c_str(), pathBuf)) return false;
  const std::string r(rootBuf);
  const std::string p(pathBuf);
  if (p != r && p.rfind(r == "/" ? r : r + "/", 0) != 0) return false;
  resolved = p;
  return true;
}

std::string weakTag(const std::string& body) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest);
  static const char* hex = "0123456789abcdef";
  std::string out = "W/" + std::to_string(body.size()) + "-";
  for (unsigned char b : digest) {
    out += hex[b >> 4];
    out += hex[b & 0xF];
  }
  return out;
}

std::string httpDate(std::time_t t) {
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return text;
}

// Clients may still send either of the two older date forms.
bool parseHttpDate(const std::string& text, std::time_t& out) {
  for (const char* form : {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %d %H:%M:%S %Y"}) {
    std::tm utc{};
    const char* end = strptime(text.c_str(), form, &utc);
    if (end == nullptr || *end != '\0') continue;
    out = timegm(&utc);
    return true;
  }
  return false;
}

struct ByteRange {
  size_t start = 0;
  size_t length = 0;
};

// "bytes=a-b,c-,-n" over a body of `size` bytes. False: the header is
// malformed or no range overlaps the body.
bool parseRanges(const std::string& header, size_t size, std::vector<ByteRange>& out, bool& overlapFailed) {
  overlapFailed = false;
  const std::string prefix = "bytes=";
  if (header.compare(0, prefix.size(), prefix) != 0) return false;
  auto trim = [](std::string t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(0, 1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    return t;
  };
  // Any position a signed 64-bit offset holds; a larger one is malformed.
  auto number = [](const std::string& t, size_t& n) {
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return false;
    const size_t digits = t.find_first_not_of('0');
    if (digits != std::string::npos && t.size() - digits > 19) return false;
    const unsigned long long value = std::strtoull(t.c_str(), nullptr, 10);
    if (value > static_cast<unsigned long long>(LLONG_MAX)) return false;
    n = static_cast<size_t>(value);
    return true;
  };
  bool noOverlap = false;
  bool emptyTail = false;
  size_t from = prefix.size();
  while (from <= header.size()) {
    size_t comma = header.find(',', from);
    if (comma == std::string::npos) comma = header.size();
    const std::string item = trim(header.substr(from, comma - from));
    from = comma + 1;
    if (item.empty()) continue;
    const size_t dash = item.find('-');
    if (dash == std::string::npos) return false;
    const std::string first = trim(item.substr(0, dash));
    const std::string last = trim(item.substr(dash + 1));
    ByteRange r;
    size_t a = 0, b = 0;
    if (first.empty()) {
      // The last n bytes.
      if (!number(last, b)) return false;
      // The tail of an empty file can be asked for: it is the whole
      // (empty) file, not a range past its end.
      if (b > 0 && size == 0) {
        emptyTail = true;
        continue;
      }
      if (b > size) b = size;
      // No bytes asked for: nothing of the body can be sent.
      if (b == 0) {
        noOverlap = true;
        continue;
      }
      r.start = size - b;
      r.length = b;
    } else {
      if (!number(first, a)) return false;
      if (a >= size) {
        noOverlap = true;
        continue;
      }
      r.start = a;
      if (last.empty()) {
        r.length = size - a;
      } else {
        if (!number(last, b) || a > b) return false;
        if (b >= size) b = size - 1;
        r.length = b - a + 1;
      }
    }
    out.push_back(r);
  }
  if (noOverlap && out.empty() && !emptyTail) {
    overlapFailed = true;
    return false;
  }
  return true;
}

// A Range request answered from the whole body: 206 with one part or a
// multipart/byteranges body, 416 when it cannot be met, unchanged when
// the ranges together are larger than the body.
void applyRange(api::Response& r, const std::string& header, const std::string& type) {
  const size_t size = r.body.size();
  std::vector<ByteRange> ranges;
  bool overlapFailed = false;
  if (!parseRanges(header, size, ranges, overlapFailed)) {
    r.status = 416;
    std::erase_if(r.headers, [](const auto& h) { return h.first == "Content-Type"; });
    // Only a range past the end tells the client the size; a malformed one does not.
    if (overlapFailed) r.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    r.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    r.body = overlapFailed ? "invalid range: failed to overlap\n" : "invalid range\n";
    return;
  }
  size_t total = 0;
  for (const auto& range : ranges) total += range.length;
  if (ranges.empty() || total > size) return;
  auto contentRange = [size](const ByteRange& range) {
    return "bytes " + std::to_string(range.start) + "-" + std::to_string(range.start + range.length - 1) + "/" +
           std::to_string(size);
  };
  if (ranges.size() == 1) {
    r.status = 206;
    r.headers.emplace_back("Content-Range", contentRange(ranges[0]));
    r.body = r.body.substr(ranges[0].start, ranges[0].length);
    return;
  }
  unsigned char random[12];
  std::string boundary;
  static const char* hex = "0123456789abcdef";
  if (RAND_bytes(random, sizeof random) != 1) std::memset(random, 0x5a, sizeof random);
  for (unsigned char b : random) {
    boundary += hex[b >> 4];
    boundary += hex[b & 0xF];
  }
  std::string body;
  for (const auto& range : ranges) {
    body += "--" + boundary + "\r\nContent-Range: " + contentRange(range) + "\r\nContent-Type: " + type + "\r\n\r\n";
    body += r.body.substr(range.start, range.length);
    body += "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  r.status = 206;
  std::erase_if(r.headers, [](const auto& h) { return h.first == "Content-Type"; });
  r.headers.emplace_back("Content-Type", "multipart/byteranges; boundary=" + boundary);
  r.body = std::move(body);
}

// A Range applies unless an If-Range names another version of the file:
// an entity tag (those are only made after this layer, so none matches) or
// a date that is not the file's modification time to the second.
bool ifRangeHolds(const std::map<std::string, std::string>& headers, std::time_t modified) {
  auto ifRange = headers.find("if-range");
  if (ifRange == headers.end() || ifRange->second.empty()) return true;
  std::time_t date = 0;
  return ifRange->second.find('"') == std::string::npos && parseHttpDate(ifRange->second, date) && date == modified;
}

bool noneMatch(const std::string& header, const std::string& tag) {
  // Weak comparison over a list of tags.
  auto strip = [](std::string t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(0, 1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    if (t.rfind("W/", 0) == 0) t.erase(0, 2);
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
    return t;
  };
  const std::string want = strip(tag);
  size_t start = 0;
  while (start <= header.size()) {
    size_t end = header.find(',', start);
    if (end == std::string::npos) end = header.size();
    const std::string item = header.substr(start, end - start);
    if (strip(item) == "*" || strip(item) == want) return true;
    start = end + 1;
  }
  return false;
}

api::Response fallback(const std::string& root, const std::string& notFoundScript) {
  api::Response r;
  std::string resolved;
  std::string body;
  if (notFoundScript.empty() || !inside(root, root + "/" + notFoundScript, resolved) || !readAll(resolved, body)) {
    r.status = 404;
    r.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    r.body = "404 page not found\n";
    return r;
  }
  r.status = 200;
  r.headers.emplace_back("Content-Type", contentType(notFoundScript));
  setNoCache(r);
  r.body = std::move(body);
  return r;
}

}  // namespace

api::Response Serve(const std::string& root, const std::string& path,
                    const std::map<std::string, std::string>& headers, const std::string& notFoundScript) {
  std::string clean = path.empty() || path.front() != '/' ? "/" + path : path;
  // Dot-dot segments never reach the file system.
  for (size_t start = 0; start < clean.size();) {
    size_t end = clean.find('/', start);
    if (end == std::string::npos) end = clean.size();
    if (clean.compare(start, end - start, "..") == 0) return fallback(root, notFoundScript);
    start = end + 1;
  }
  if (clean.find('\0') != std::string::npos) return fallback(root, notFoundScript);
  const std::string suffix = "/index.html";
  if (clean.size() >= suffix.size() && clean.compare(clean.size() - suffix.size(), suffix.size(), suffix) == 0) {
    api::Response r;
    r.status = 301;
    r.headers.emplace_back("Location", "./");
    return r;
  }
  std::string resolved;
  if (!inside(root, root + clean, resolved)) return fallback(root, notFoundScript);
  struct stat info {};
  if (stat(resolved.c_str(), &info) != 0) return fallback(root, notFoundScript);
  std::string file = resolved;
  if (S_ISDIR(info.st_mode)) {
    if (!inside(root, resolved + "/index.html", file) || stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      return fallback(root, notFoundScript);
    }
  } else if (!S_ISREG(info.st_mode)) {
    return fallback(root, notFoundScript);
  }
  api::Response r;
  if (!readAll(file, r.body)) return fallback(root, notFoundScript);
  const std::string type = contentType(file);
  r.headers.emplace_back("Content-Type", type);
  r.headers.emplace_back("Accept-Ranges", "bytes");
  r.headers.emplace_back("Last-Modified", httpDate(info.st_mtime));
  // The file handler's own conditional: a copy not older than the file.
  auto since = headers.find("if-modified-since");
  std::time_t sinceTime = 0;
  if (headers.count("if-none-match") == 0 && since != headers.end() && parseHttpDate(since->second, sinceTime) &&
      info.st_mtime <= sinceTime) {
    r.status = 304;
    r.body.clear();
    std::erase_if(r.headers, [](const auto& h) { return h.first == "Content-Type"; });
    return r;
  }
  if (auto range = headers.find("range"); range != headers.end() && !range->second.empty() &&
                                          ifRangeHolds(headers, info.st_mtime))
    applyRange(r, range->second, type);
  if (r.status == 416) return r;
  if (type.rfind("text/html", 0) == 0) {
    setNoCache(r);
    return r;
  }
  if (!r.body.empty()) {
    const std::string tag = weakTag(r.body);
    r.headers.emplace_back("ETag", tag);
    auto it = headers.find("if-none-match");
    if (it != headers.end() && noneMatch(it->second, tag)) {
      r.status = 304;
      r.body.clear();
      std::erase_if(r.headers, [](const auto& h) { return h.first == "Content-Type"; });
    }
  }
  return r;
}

}  // namespace orvanet::fileserver
