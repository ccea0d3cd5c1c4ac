#include "orvanet/fileserver/fileserver.h"

#include <openssl/sha.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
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

struct ByteRange {
  uint64_t start = 0, length = 0;
};

std::string trimmed(const std::string& t) {
  size_t a = 0, b = t.size();
  while (a < b && (t[a] == ' ' || t[a] == '\t')) ++a;
  while (b > a && (t[b - 1] == ' ' || t[b - 1] == '\t')) --b;
  return t.substr(a, b - a);
}

bool decimal(const std::string& t, uint64_t& out) {
  if (t.empty() || t.size() > 18) return false;
  out = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// A "bytes=" range header against a file of `size` bytes; false with the
// error text when it is invalid or no range overlaps the file.
bool parseRanges(const std::string& header, uint64_t size, std::vector<ByteRange>& out, std::string& error) {
  out.clear();
  error = "invalid range";
  const std::string prefix = "bytes=";
  if (header.rfind(prefix, 0) != 0) return false;
  bool noOverlap = false;
  size_t at = prefix.size();
  while (at <= header.size()) {
    size_t comma = header.find(',', at);
    if (comma == std::string::npos) comma = header.size();
    const std::string item = trimmed(header.substr(at, comma - at));
    at = comma + 1;
    if (item.empty()) continue;
    const size_t dash = item.find('-');
    if (dash == std::string::npos) return false;
    const std::string first = trimmed(item.substr(0, dash));
    const std::string last = trimmed(item.substr(dash + 1));
    ByteRange r;
    uint64_t n = 0;
    if (first.empty()) {
      if (!decimal(last, n)) return false;
      r.start = size - std::min(n, size);
      r.length = size - r.start;
    } else {
      if (!decimal(first, n)) return false;
      if (n >= size) {
        noOverlap = true;
        continue;
      }
      r.start = n;
      if (last.empty()) {
        r.length = size - r.start;
      } else {
        uint64_t end = 0;
        if (!decimal(last, end) || r.start > end) return false;
        r.length = std::min(end, size - 1) - r.start + 1;
      }
    }
    out.push_back(r);
  }
  if (noOverlap && out.empty()) {
    error = "invalid range: failed to overlap";
    return false;
  }
  return true;
}

std::string contentRange(const ByteRange& r, uint64_t size) {
  return "bytes " + std::to_string(r.start) + "-" + std::to_string(r.start + r.length - 1) + "/" +
         std::to_string(size);
}

// An If-Range date that is the file's modification time (to the second).
bool ifRangeHolds(const std::string& value, time_t modified) {
  struct tm t {};
  const char* end = strptime(value.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &t);
  return end != nullptr && *end == '\0' && timegm(&t) == modified;
}

// Cuts the whole file in `r` down to the ranges asked for; false (with the
// 416 answer in `r`) for an invalid header.
bool applyRanges(api::Response& r, const std::map<std::string, std::string>& headers, const std::string& type,
                 time_t modified) {
  auto range = headers.find("range");
  if (range == headers.end() || range->second.empty()) return true;
  if (auto ifRange = headers.find("if-range"); ifRange != headers.end() && !ifRange->second.empty()) {
    // Entity tags are only made after this layer, so none matches here.
    if (ifRange->second.find('"') != std::string::npos || !ifRangeHolds(ifRange->second, modified)) return true;
  }
  const uint64_t size = r.body.size();
  std::vector<ByteRange> ranges;
  std::string error;
  if (!parseRanges(range->second, size, ranges, error)) {
    api::Response refused;
    refused.status = 416;
    if (error != "invalid range") refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    refused.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    refused.headers.emplace_back("X-Content-Type-Options", "nosniff");
    refused.body = error + "\n";
    r = std::move(refused);
    return false;
  }
  uint64_t sum = 0;
  for (const auto& b : ranges) sum += b.length;
  if (ranges.empty() || sum > size) return true;  // the whole file instead
  r.status = 206;
  if (ranges.size() == 1) {
    r.headers.emplace_back("Content-Range", contentRange(ranges[0], size));
    r.body = r.body.substr(ranges[0].start, ranges[0].length);
  } else {
    static const char* hex = "0123456789abcdef";
    unsigned char random[30];
    std::ifstream("/dev/urandom", std::ios::binary).read(reinterpret_cast<char*>(random), sizeof random);
    std::string boundary;
    for (unsigned char c : random) {
      boundary += hex[c >> 4];
      boundary += hex[c & 0xF];
    }
    std::string body;
    for (size_t i = 0; i < ranges.size(); ++i) {
      body += (i == 0 ? "--" : "\r\n--") + boundary + "\r\nContent-Range: " + contentRange(ranges[i], size) +
              "\r\nContent-Type: " + type + "\r\n\r\n" + r.body.substr(ranges[i].start, ranges[i].length);
    }
    body += "\r\n--" + boundary + "--\r\n";
    std::erase_if(r.headers, [](const auto& h) { return h.first == "Content-Type"; });
    r.headers.emplace_back("Content-Type", "multipart/byteranges; boundary=" + boundary);
    r.body = std::move(body);
  }
  return true;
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
  if (!applyRanges(r, headers, type, info.st_mtime)) return r;
  r.headers.emplace_back("Accept-Ranges", "bytes");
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
