// Settings of the runtime's configuration file. Read once at start-up with
// the ini reader; every change writes the whole file back atomically in
// the layout the PLC system's launcher writes.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

extern "C" {
#include <iniparser/iniparser.h>
}

#include "internal.h"

namespace plcrt::detail {
namespace {

struct Section {
  std::string name;  // "" holds entries before the first section
  std::vector<std::pair<std::string, std::string>> entries;
};

struct Settings {
  std::mutex mutex;
  bool loaded = false;
  std::string path;
  std::vector<Section> sections;
};

Settings& st() {
  static Settings s;
  return s;
}

std::string lower(const char* text) {
  std::string s(text);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string g_parseError;
__attribute__((format(printf, 1, 2))) int collectParseError(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (g_parseError.empty()) g_parseError = text;
  return 0;
}

Section* findSection(const std::string& name) {
  for (auto& s : st().sections)
    if (s.name == name) return &s;
  return nullptr;
}

std::string* findValue(const std::string& section, const std::string& key) {
  Section* s = findSection(section);
  if (s == nullptr) return nullptr;
  for (auto& [k, v] : s->entries)
    if (k == key) return &v;
  return nullptr;
}

bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Temporary file, fsync, rename, fsync of the folder: a crash leaves the old
// or the new file, never a half-written one.
RTS_RESULT save() {
  std::string text;
  for (auto& s : st().sections) {
    if (s.name.empty()) {
      for (auto& [k, v] : s.entries) text += k + "=" + v + "\n";
      continue;
    }
    text += "\n[" + s.name + "]\n";
    for (auto& [k, v] : s.entries) text += k + "=" + v + "\n";
    text += "\n";
  }
  if (!st().sections.empty() && !(st().sections.size() == 1 && st().sections[0].name.empty())) text += "\n";
  const std::string& path = st().path;
  std::string tmp = path + ".tmp." + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return ERR_FILE_ERROR;
  bool ok = writeAll(fd, text) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return ERR_FILE_ERROR;
  }
  auto slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return ERR_OK;
}

RTS_RESULT checkArgs(const char* section, const char* key) {
  if (!validName(section) || !validName(key, 255)) return ERR_PARAMETER;
  return ERR_OK;
}

}  // namespace

RTS_RESULT loadSettings(const std::string& path, std::string& why) {
  if (access(path.c_str(), R_OK) != 0) {
    why = "configuration file '" + path + "' cannot be read: " + strerror(errno);
    return ERR_FILE_ERROR;
  }
  std::lock_guard lock(st().mutex);
  g_parseError.clear();
  iniparser_set_error_callback(collectParseError);
  dictionary* d = iniparser_load(path.c_str());
  iniparser_set_error_callback(nullptr);
  if (d == nullptr) {
    why = "configuration file '" + path + "' is malformed" + (g_parseError.empty() ? "" : ": " + g_parseError);
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    return ERR_FILE_ERROR;
  }
  std::vector<Section> sections;
  for (ssize_t i = 0; i < d->size; ++i) {
    if (d->key[i] == nullptr) continue;
    std::string key = d->key[i];
    auto colon = key.find(':');
    if (colon == std::string::npos && d->val[i] == nullptr) {
      sections.push_back(Section{key, {}});
      continue;
    }
    std::string sec = colon == std::string::npos ? "" : key.substr(0, colon);
    std::string k = colon == std::string::npos ? key : key.substr(colon + 1);
    auto it = std::find_if(sections.begin(), sections.end(), [&](auto& s) { return s.name == sec; });
    if (it == sections.end()) {
      sections.push_back(Section{sec, {}});
      it = sections.end() - 1;
    }
    it->entries.emplace_back(k, d->val[i] != nullptr ? d->val[i] : "");
  }
  iniparser_freedict(d);
  st().sections = std::move(sections);
  st().path = path;
  st().loaded = true;
  return ERR_OK;
}

void clearSettings() {
  std::lock_guard lock(st().mutex);
  st().sections.clear();
  st().loaded = false;
}

bool settingString(const std::string& section, const std::string& key, std::string& value) {
  std::lock_guard lock(st().mutex);
  std::string* v = findValue(lower(section.c_str()), lower(key.c_str()));
  if (v == nullptr) return false;
  value = *v;
  return true;
}

}  // namespace plcrt::detail

using namespace plcrt::detail;

extern "C" {

RTS_RESULT SettgGetIntValue(const char* section, const char* key, RTS_I32* pValue, RTS_I32 defaultValue, int cached) {
  (void)cached;
  if (pValue == nullptr) return ERR_PARAMETER;
  *pValue = defaultValue;
  if (RTS_RESULT r = checkArgs(section, key); r != ERR_OK) return r;
  std::lock_guard lock(st().mutex);
  if (!st().loaded) return ERR_NOTINITIALIZED;
  std::string* v = findValue(lower(section), lower(key));
  if (v == nullptr) return ERR_FAILED;
  errno = 0;
  char* end = nullptr;
  long long n = strtoll(v->c_str(), &end, 0);
  if (end == v->c_str() || *end != '\0' || errno != 0 || n < INT32_MIN || n > static_cast<long long>(UINT32_MAX))
    return ERR_TYPE_MISMATCH;
  *pValue = static_cast<RTS_I32>(n);
  return ERR_OK;
}

RTS_RESULT SettgSetIntValue(const char* section, const char* key, RTS_I32 value, int base) {
  if (RTS_RESULT r = checkArgs(section, key); r != ERR_OK) return r;
  char text[32];
  if (base == 16)
    snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  else
    snprintf(text, sizeof text, "%d", value);
  return SettgSetStringValue(section, key, text, static_cast<RTS_I32>(strlen(text)));
}

RTS_RESULT SettgGetStringValue(const char* section, const char* key, char* buffer, RTS_I32* pLength, const char* defaultValue,
                               int cached) {
  (void)cached;
  if (pLength == nullptr || (buffer != nullptr && *pLength <= 0)) return ERR_PARAMETER;
  if (RTS_RESULT r = checkArgs(section, key); r != ERR_OK) return r;
  std::string value;
  RTS_RESULT result = ERR_OK;
  {
    std::lock_guard lock(st().mutex);
    if (!st().loaded) return ERR_NOTINITIALIZED;
    std::string* v = findValue(lower(section), lower(key));
    if (v != nullptr) {
      value = *v;
    } else {
      result = ERR_FAILED;
      long n = defaultValue != nullptr ? checkedLength(defaultValue, 4095) : 0;
      if (n < 0) return ERR_PARAMETER;
      if (defaultValue != nullptr) value = defaultValue;
    }
  }
  if (buffer == nullptr) {
    *pLength = static_cast<RTS_I32>(value.size() + 1);
    return result;
  }
  size_t room = static_cast<size_t>(*pLength);
  size_t n = std::min(value.size(), room - 1);
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  *pLength = static_cast<RTS_I32>(n);
  if (result == ERR_OK && n < value.size()) result = ERR_BUFFERSIZE;
  return result;
}

RTS_RESULT SettgSetStringValue(const char* section, const char* key, const char* value, RTS_I32 length) {
  if (RTS_RESULT r = checkArgs(section, key); r != ERR_OK) return r;
  if (checkedLength(value, 4095) < 0 || length < 0) return ERR_PARAMETER;
  if (std::strpbrk(value, "\r\n") != nullptr) return ERR_PARAMETER;  // would break the file's lines
  std::lock_guard lock(st().mutex);
  if (!st().loaded) return ERR_NOTINITIALIZED;
  std::string sec = lower(section), k = lower(key);
  std::string* v = findValue(sec, k);
  std::string old;
  bool existed = v != nullptr;
  if (existed) {
    if (*v == value) return ERR_OK;
    old = *v;
    *v = value;
  } else {
    Section* s = findSection(sec);
    if (s == nullptr) {
      st().sections.push_back(Section{sec, {}});
      s = &st().sections.back();
    }
    s->entries.emplace_back(k, value);
  }
  RTS_RESULT r = save();
  if (r != ERR_OK) {
    // Memory and file stay the same.
    if (existed) {
      *findValue(sec, k) = old;
    } else {
      Section* s = findSection(sec);
      s->entries.pop_back();
    }
  }
  return r;
}

RTS_RESULT SettgRemoveKey(const char* section, const char* key) {
  if (RTS_RESULT r = checkArgs(section, key); r != ERR_OK) return r;
  std::lock_guard lock(st().mutex);
  if (!st().loaded) return ERR_NOTINITIALIZED;
  Section* s = findSection(lower(section));
  if (s == nullptr) return ERR_NO_OBJECT;
  std::string k = lower(key);
  auto it = std::find_if(s->entries.begin(), s->entries.end(), [&](auto& e) { return e.first == k; });
  if (it == s->entries.end()) return ERR_NO_OBJECT;
  auto saved = *it;
  auto pos = it - s->entries.begin();
  s->entries.erase(it);
  RTS_RESULT r = save();
  if (r != ERR_OK) s->entries.insert(s->entries.begin() + pos, saved);
  return r;
}

}  // extern "C"
