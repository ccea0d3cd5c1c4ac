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

void setNoCache(Headers& headers) {
  std::erase_if(headers, [](const auto& h) {
    return h.first == "ETag" || h.first == "If-Modified-Since" || h.first == "If-Match" ||
           h.first == "If-None-Match" || h.first == "If-Range" || h.first == "If-Unmodified-Since" ||
           h.first == "Cache-Control" || h.first == "Pragma" || h.first == "Expires";
  });
  headers.emplace_back("Cache-Control", "no-cache, no-store, max-age=0, must-revalidate");
  headers.emplace_back("Pragma", "no-cache");
  headers.emplace_back("Expires", "Fri, 29 Aug 1997 02:14:00 EST");
}

std::string headerOf(const Headers& headers, const std::string& name) {
  for (const auto& h : headers)
    if (h.first == name) return h.second;
  return {};
}

void deleteHeader(Headers& headers, const std::string& name) {
  std::erase_if(headers, [&](const auto& h) { return h.first == name; });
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

// The writer at the end of the layers: the answer the server sends.
class responseRecorder final : public ResponseWriter {
 public:
  explicit responseRecorder(api::Response& r) : r_(r) { r_.status = 0; }
  Headers& Header() override { return r_.headers; }
  void WriteHeader(int status) override {
    if (r_.status == 0) r_.status = status;
  }
  size_t Write(const std::string& bytes) override {
    if (r_.status == 0) r_.status = 200;
    r_.body += bytes;
    return bytes.size();
  }
  void finish() {
    if (r_.status == 0) r_.status = 200;
  }

 private:
  api::Response& r_;
};

// The file handler's answer for what it cannot serve.
void notFound(ResponseWriter& w) {
  deleteHeader(w.Header(), "Content-Length");
  w.Header().emplace_back("Content-Type", "text/plain; charset=utf-8");
  w.Header().emplace_back("X-Content-Type-Options", "nosniff");
  w.WriteHeader(404);
  w.Write("404 page not found\n");
}

void emit(ResponseWriter& w, const api::Response& r) {
  for (const auto& h : r.headers) w.Header().push_back(h);
  w.WriteHeader(r.status);
  if (!r.body.empty()) w.Write(r.body);
}

// A file read whole, with its type and date: the answer of a plain GET.
bool fileAnswer(const File& file, api::Response& r) {
  r = {};
  if (!readAll(file.path, r.body)) return false;
  r.status = 200;
  r.headers.emplace_back("Content-Type", contentType(file.path));
  r.headers.emplace_back("Accept-Ranges", "bytes");
  r.headers.emplace_back("Last-Modified", httpDate(file.modified));
  return true;
}

// The static file handler over the neutered file system: types by
// extension, ranges and conditional requests, a directory answered with its
// index page, ".../index.html" redirected to its directory.
void serveFiles(ResponseWriter& w, const models::Request& request, const neuteredFileSystem& fs) {
  const std::string& path = request.path;
  std::string clean = path.empty() || path.front() != '/' ? "/" + path : path;
  const std::string suffix = "/index.html";
  if (clean.size() >= suffix.size() && clean.compare(clean.size() - suffix.size(), suffix.size(), suffix) == 0) {
    w.Header().emplace_back("Location", "./");
    w.WriteHeader(301);
    return;
  }
  File file;
  if (fs.Open(clean, file)) return notFound(w);
  if (file.dir && fs.Open(clean + (clean.back() == '/' ? "" : "/") + "index.html", file)) return notFound(w);
  if (file.dir || !file.regular) return notFound(w);
  api::Response r;
  if (!fileAnswer(file, r)) return notFound(w);
  const std::string type = contentType(file.path);
  // The file handler's own conditional: a copy not older than the file.
  auto since = request.headers.find("if-modified-since");
  std::time_t sinceTime = 0;
  if (request.headers.count("if-none-match") == 0 && since != request.headers.end() &&
      parseHttpDate(since->second, sinceTime) && file.modified <= sinceTime) {
    r.status = 304;
    r.body.clear();
    deleteHeader(r.headers, "Content-Type");
    return emit(w, r);
  }
  if (auto range = request.headers.find("range"); range != request.headers.end() && !range->second.empty() &&
                                                  ifRangeHolds(request.headers, file.modified))
    applyRange(r, range->second, type);
  emit(w, r);
}

// Weak entity tags over the whole answer of the inner layer.
class etagWriter final : public ResponseWriter {
 public:
  etagWriter(ResponseWriter& w, const models::Request& request) : w_(w), request_(request) {}
  Headers& Header() override { return w_.Header(); }
  void WriteHeader(int status) override {
    if (status_ == 0) status_ = status;
  }
  size_t Write(const std::string& bytes) override {
    if (status_ == 0) status_ = 200;
    body_ += bytes;
    return bytes.size();
  }
  void finish() {
    const int status = status_ == 0 ? 200 : status_;
    Headers& headers = w_.Header();
    if (headerOf(headers, "ETag").empty() && status >= 200 && status < 300 && status != 204 && !body_.empty()) {
      const std::string tag = weakTag(body_);
      headers.emplace_back("ETag", tag);
      if (fresh(tag, headerOf(headers, "Last-Modified"))) {
        deleteHeader(headers, "Content-Type");
        w_.WriteHeader(304);
        return;
      }
    }
    w_.WriteHeader(status);
    if (!body_.empty()) w_.Write(body_);
  }

 private:
  bool fresh(const std::string& tag, const std::string& lastModified) const {
    if (auto it = request_.headers.find("if-none-match"); it != request_.headers.end())
      return noneMatch(it->second, tag);
    auto since = request_.headers.find("if-modified-since");
    std::time_t sinceTime = 0, modified = 0;
    return since != request_.headers.end() && parseHttpDate(since->second, sinceTime) &&
           parseHttpDate(lastModified, modified) && modified <= sinceTime;
  }

  ResponseWriter& w_;
  const models::Request& request_;
  int status_ = 0;
  std::string body_;
};

}  // namespace

errors::Error neuteredFileSystem::Open(const std::string& name, File& out) const {
  const errors::Error notExist(errors::Code::NotExist, "open " + name + ": file does not exist");
  // Dot-dot segments and zero bytes never reach the file system.
  for (size_t start = 0; start < name.size();) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return notExist;
    start = end + 1;
  }
  if (name.find('\0') != std::string::npos) return notExist;
  std::string resolved;
  struct stat info {};
  if (!inside(fs, fs + (name.empty() || name.front() != '/' ? "/" : "") + name, resolved) ||
      stat(resolved.c_str(), &info) != 0)
    return notExist;
  File file{resolved, S_ISDIR(info.st_mode), S_ISREG(info.st_mode), info.st_mtime};
  if (file.dir) {
    // A directory without its index page is never listed.
    File index;
    if (errors::Error e = Open(name + (name.empty() || name.back() != '/' ? "/" : "") + "index.html", index)) return e;
  }
  out = file;
  return {};
}

responseWriter NewResponseWriter(ResponseWriter& writer, const models::Request& request, const std::string& directory,
                                 const std::string& notFoundScript) {
  return responseWriter(writer, request, directory, notFoundScript);
}

Headers& responseWriter::Header() { return w.Header(); }

void responseWriter::WriteHeader(int status) {
  if (headerOf(w.Header(), "Content-Type").rfind("text/html", 0) == 0) setNoCache(w.Header());
  // Without a fallback page a 404 stays a 404.
  if (status != 404 || rewritten || notFoundScript.empty()) {
    w.WriteHeader(status);
    return;
  }
  is404 = true;
}

size_t responseWriter::Write(const std::string& bytes) {
  if (!is404 || notFoundScript.empty() || rewritten) return w.Write(bytes);
  deleteHeader(w.Header(), "Content-Type");
  deleteHeader(w.Header(), "X-Content-Type-Options");
  setNoCache(w.Header());
  rewritten = true;
  // The fallback page of the root directory, through this same writer.
  File file;
  api::Response page;
  if (neuteredFileSystem(dir).Open("/" + notFoundScript, file) || file.dir || !file.regular ||
      !fileAnswer(file, page)) {
    notFound(*this);
  } else {
    emit(*this, page);
  }
  return bytes.size();
}

api::Response Serve(const std::string& root, const std::string& path,
                    const std::map<std::string, std::string>& headers, const std::string& notFoundScript) {
  models::Request request;
  request.path = path;
  request.headers = headers;
  api::Response answer;
  responseRecorder real(answer);
  responseWriter outer = NewResponseWriter(real, request, root, notFoundScript);
  etagWriter tags(outer, request);
  serveFiles(tags, request, neuteredFileSystem(root));
  tags.finish();
  real.finish();
  return answer;
}

}  // namespace orvanet::fileserver
