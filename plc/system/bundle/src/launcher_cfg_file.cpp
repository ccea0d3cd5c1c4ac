// The runtime configuration file: the template merged into the application
// file, the multi-core entries and the socket adapters.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <memory>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <iniparser/iniparser.h>
}

#include "launcher.h"
#include "plc/system/datalayer_client.h"
#include "plc/system/rt_trace.h"

namespace plc::system {

namespace {

// iniparser turns names to lower case both when reading and when looking them up, so this spelling
// finds the stored "syscpumulticore:bindprocess.coreid".
constexpr const char* BIND_PROCESS_KEY = "SysCpuMultiCore:BindProcess.CoreID";
constexpr const char* IEC_CORE_SET_KEY = "syscpumulticore:ieccoreset";
constexpr const char* RUNTIME_DATA_SUBPATH = "plc/run/linux-gcc-aarch64";

// Lets every return path free the C dictionary. Strings from iniparser_getstring point into the
// dictionary and must not be used once it is gone.
struct DictFree {
  void operator()(dictionary* d) const { iniparser_freedict(d); }
};
using Dict = std::unique_ptr<dictionary, DictFree>;

// The error callback is global to iniparser, so it is set before each load. The result is null
// when the file cannot be opened or has a syntax error; callers have to test it.
Dict loadIni(const std::string& path) {
  iniparser_set_error_callback(&Launcher::traceParseError);
  return Dict(iniparser_load(path.c_str()));
}

std::string lower(const char* text) {
  std::string out(text ? text : "");
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char above 127 may be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The written form: sections in the reader's order, "key=value" lines, no
// comments, names in lower case.
std::string renderIni(const dictionary* d) {
  std::string out;
  int sections = iniparser_getnsec(d);
  // Without sections iniparser stores a key as ":name"; the part up to the colon is cut, so ":a"
  // with value "1" becomes "a=1".
  if (sections < 1) {
    // size is the number of allocated slots, not of entries, so unused slots with a null key turn
    // up and are skipped.
    for (int i = 0; i < d->size; ++i) {
      if (!d->key[i]) continue;
      const char* key = d->key[i];
      const char* colon = std::strchr(key, ':');
      out += lower(colon ? colon + 1 : key) + "=" + (d->val[i] ? d->val[i] : "") + "\n";
    }
    return out;
  }
  for (int s = 0; s < sections; ++s) {
    const char* name = iniparser_getsecname(d, s);
    if (!name) continue;
    std::string section = lower(name);
    out += "\n[" + section + "]\n";
    int count = iniparser_getsecnkeys(d, name);
    if (count > 0) {
      std::vector<const char*> keys(static_cast<size_t>(count));
      if (iniparser_getseckeys(d, name, keys.data())) {
        for (const char* key : keys) {
          if (!key) continue;
          const char* value = iniparser_getstring(d, key, nullptr);
          // The keys come back with their section in front. For "syssocket:adapter.0.name" the
          // section has 9 characters, so skipping 9 + 1 leaves "adapter.0.name".
          out += lower(key + section.size() + 1) + "=" + (value ? value : "") + "\n";
        }
      }
    }
    out += "\n";
  }
  out += "\n";
  return out;
}

// cannotOpen means the target could not be opened for writing at all; cannotClose stands for any
// failure after that, be it in writing, syncing, closing or renaming.
enum class WriteResult { ok, cannotOpen, cannotClose };

// write may take fewer bytes than asked. If it takes 5000 of 8192, the next round starts at byte
// 5000 with 3192 left. An interrupted call is repeated; a result of 0 counts as failure, so the
// loop cannot spin without progress.
bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The file is opened for writing as it stands (a directory or a file the
// process may not write cannot be); the text then goes to a file beside it,
// synced and renamed over it, so that a failed write keeps the previous
// file. Where no file can be made beside it, it is rewritten in place.
WriteResult writeFileAtomically(const std::string& path, const std::string& text) {
  // There is no O_TRUNC here: the old content has to survive until the rename. A file that does
  // not exist yet is created empty.
  int target = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (target < 0) return WriteResult::cannotOpen;
  struct stat st {};
  // mkstemp creates its file with mode 0600, so the target's permission bits are kept here and put
  // on the new file before the rename. Otherwise other users would lose their access with the
  // first rewrite.
  const mode_t mode = ::fstat(target, &st) == 0 ? (st.st_mode & 07777) : 0644;
  std::string tmp = path + ".XXXXXX";
  // mkstemp replaces the six X characters in place, so it needs a writable buffer with a
  // terminating zero.
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    // Truncating comes first, since a shorter text would otherwise leave the tail of the old one
    // behind. On this path the old content is gone as soon as the truncation succeeds.
    bool ok = ::ftruncate(target, 0) == 0 && writeAll(target, text);
    if (::close(target) != 0) ok = false;
    return ok ? WriteResult::ok : WriteResult::cannotClose;
  }
  ::close(target);
  fchmod(fd, mode);
  bool ok = writeAll(fd, text);
  // The data has to reach the disk before the rename does; after a power loss the final name could
  // otherwise refer to an empty or partial file.
  if (ok && fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(name.data(), path.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(name.data());
    return WriteResult::cannotClose;
  }
  std::string folder = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
  // A folder that cannot be opened does not fail the write, because the new content is already in
  // place under its final name.
  int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dirFd >= 0) {
    fsync(dirFd);
    ::close(dirFd);
  }
  return WriteResult::ok;
}

// Rewrites the file from the dictionary alone, so an entry removed with iniparser_unset disappears
// from the file too. A file that cannot be opened gives PLC_E_SYSTEM, any later failure
// PLC_E_SUBSYSTEM.
PlcStatus writePlcCfgFile(const dictionary* d, const std::string& path) {
  switch (writeFileAtomically(path, renderIni(d))) {
    case WriteResult::cannotOpen:
      PLC_TRACE_ERROR("Can't open plc configuration file '%s'", path.c_str());
      return PLC_E_SYSTEM;
    case WriteResult::cannotClose:
      PLC_TRACE_ERROR("Error while closing plc configuration file '%s'", path.c_str());
      return PLC_E_SUBSYSTEM;
    default:
      return PLC_S_OK;
  }
}

// The set is sorted and free of duplicates, so equal core sets give equal texts and can be
// compared as strings. Cores 3 and 2 give "{2,3}", an empty set gives "{}".
std::string coreSetText(const std::set<uint32_t>& cores) {
  std::string out = "{";
  bool first = true;
  for (uint32_t core : cores) {
    if (!first) out += ",";
    out += std::to_string(core);
    first = false;
  }
  return out + "}";
}

}  // namespace


// The persistence service's root path ends with its separator: nothing is
// inserted after it.
void Launcher::setActiveRootPath(const std::string& root) {
  // A root of "/data/solutions/active/" gives the runtime data path
  // "/data/solutions/active/plc/run/linux-gcc-aarch64".
  m_rootPath = root;
  m_runtimeDataPath = root + RUNTIME_DATA_SUBPATH;
}

int Launcher::traceParseError(const char* format, ...) {
  std::vector<char> text(128);
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  // vsnprintf returns the length the full text needs. A message of 200 characters does not fit
  // into 128, so the buffer grows to 216 and the text is formatted again. The arguments need a new
  // va_start, as the first call has used up the list.
  if (length >= static_cast<int>(text.size())) {
    text.resize(static_cast<size_t>(length) + 16);
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
  }
  // A negative length is a formatting error and leaves the buffer's content unreliable, so an
  // empty text is traced.
  if (length < 0) text[0] = '\0';
  PLC_TRACE_ERROR("Parse error in PLC configuration '%s': '%s'", "/plc_sysint.cfg", text.data());
  return 0;
}

// Each step that changes something loads the file anew and sees what the steps before it wrote.
// The merge has to stay first, because the multi-core steps act on entries already in the file,
// and the template may have just brought these in.
PlcStatus Launcher::updateCfgFile(const std::string& applicationFile, const std::string& templateFile) {
  PLC_TRACE_MESSAGE("Parse PLC configuration file...");
  PlcStatus status = mergeCfgFileWithTemplate(applicationFile, templateFile);
  if (status != PLC_S_OK) return status;
  PLC_TRACE_MESSAGE("Write environment settings to PLC configuration file...");
  if ((status = writeEnvironmentSettingsToCfgFile(applicationFile)) != PLC_S_OK) return status;
  PLC_TRACE_MESSAGE("Write MultiCore settings to PLC configuration file...");
  if ((status = writeMultiCoreSettingsToCfgFile(applicationFile)) != PLC_S_OK) return status;
  PLC_TRACE_MESSAGE("Check MultiCore configuration in PLC configuration file...");
  if ((status = writeCheckMultiCoreCfgFile(applicationFile)) != PLC_S_OK) return status;
  PLC_TRACE_MESSAGE("Write SysSock settings to PLC configuration file...");
  if ((status = writeSysSockSettingsToCfgFile(applicationFile)) != PLC_S_OK) return status;
  return PLC_S_OK;
}

PlcStatus Launcher::mergeCfgFileWithTemplate(const std::string& applicationFile, const std::string& templateFile) {
  PLC_TRACE_MESSAGE("Primary template PLC configuration file: '%s'", templateFile.c_str());
  PLC_TRACE_MESSAGE("Primary application PLC configuration file: '%s'", applicationFile.c_str());
  Dict tmpl = loadIni(templateFile);
  if (!tmpl) {
    PLC_TRACE_ERROR("Error on parsing of primary template PLC configuration file");
    return PLC_E_SUBSYSTEM;
  }
  PLC_TRACE_MESSAGE("Parsing of primary template PLC configuration file done");
  // The application file must exist by now; prepareLogicEnvironment copies it from the bundle when
  // there is none.
  Dict app = loadIni(applicationFile);
  if (!app) {
    PLC_TRACE_ERROR("Error on parsing of primary application PLC configuration file");
    return PLC_E_SUBSYSTEM;
  }
  PLC_TRACE_MESSAGE("Parsing of primary application PLC configuration file done");

  int sections = iniparser_getnsec(tmpl.get());
  PLC_TRACE_MESSAGE("Found '%d' sections in template PLC configuration file", sections);
  if (sections < 1) {
    m_activePlcCfgFile = applicationFile;
    return PLC_S_OK;
  }
  // The texts are read through pointers to the members, so the values at the time of the merge
  // count. With m_snapData "/var/data" the template value "@SNAP_DATA@/log" becomes
  // "/var/data/log".
  const std::pair<const char*, const std::string*> directives[] = {
      {"@SNAP_DATA@", &m_snapData}, {"@SNAP_COMMON@", &m_snapCommon}, {"@APP_DATA_PLC_RT@", &m_runtimeDataPath}};

  bool changed = false;
  for (int s = 0; s < sections; ++s) {
    const char* section = iniparser_getsecname(tmpl.get(), s);
    if (!section) continue;
    int count = iniparser_getsecnkeys(tmpl.get(), section);
    PLC_TRACE_MESSAGE("Found '%d' keys in section '%s' of template configuration file", count, section);
    if (count < 1) continue;
    std::vector<const char*> keys(static_cast<size_t>(count));
    // The array must have room for the count from iniparser_getsecnkeys. It is filled with
    // pointers into the template's dictionary, which stays alive for the whole merge.
    if (!iniparser_getseckeys(tmpl.get(), section, keys.data())) continue;
    for (const char* key : keys) {
      if (!key) continue;
      const char* templateValue = iniparser_getstring(tmpl.get(), key, nullptr);
      if (!templateValue) continue;
      PLC_TRACE_MESSAGE("Check template key:value '%s':'%s' regarding patch directive...", key, templateValue);
      std::string value(templateValue);
      bool patched = false;
      // All three labels are tried on the same value, and the first occurrence of each is
      // replaced.
      for (const auto& [label, replacement] : directives) {
        size_t at = value.find(label);
        if (at == std::string::npos) continue;
        PLC_TRACE_MESSAGE("Patch value '%s' by '%s'", templateValue, replacement->c_str());
        value.replace(at, std::strlen(label), *replacement);
        patched = true;
      }
      // A key the application file lacks is taken from the template. One it already has keeps its
      // value: with "a=1" in the template and "a=2" in the application file, 2 stays.
      if (!iniparser_find_entry(app.get(), key)) {
        // The section needs an entry of its own. renderIni walks the sections iniparser lists, so
        // a key whose section has no entry would not be written.
        if (!iniparser_find_entry(app.get(), section)) {
          PLC_TRACE_MESSAGE("App cfg file: write new section '%s'", section);
          iniparser_set(app.get(), section, nullptr);
        }
        PLC_TRACE_MESSAGE("App cfg file: write new key '%s': value '%s' ", key, value.c_str());
        iniparser_set(app.get(), key, value.c_str());
        changed = true;
      } else if (patched) {
        const char* appValue = iniparser_getstring(app.get(), key, "");
        if (value != appValue) {
          PLC_TRACE_MESSAGE("Key '%s': patch '%s' to '%s'", key, appValue, value.c_str());
          std::string copy = value;
          iniparser_set(app.get(), key, copy.c_str());
          changed = true;
        }
      }
    }
  }
  // A file that already matches is not rewritten, so it keeps its comments and layout, which
  // renderIni would drop.
  if (changed) {
    switch (writeFileAtomically(applicationFile, renderIni(app.get()))) {
      case WriteResult::cannotOpen:
        PLC_TRACE_ERROR("Can't open application configuration file '%s'", applicationFile.c_str());
        // The member must not name a file that does not hold the merged settings.
        m_activePlcCfgFile.clear();
        return PLC_E_SYSTEM;
      case WriteResult::cannotClose:
        PLC_TRACE_ERROR("Error while closing application configuration file '%s'", applicationFile.c_str());
        m_activePlcCfgFile.clear();
        return PLC_E_SUBSYSTEM;
      default:
        break;
    }
  }
  m_activePlcCfgFile = applicationFile;
  return PLC_S_OK;
}

PlcStatus Launcher::writeEnvironmentSettingsToCfgFile(const std::string&) { return PLC_S_OK; }

PlcStatus Launcher::writeMultiCoreSettingsToCfgFile(const std::string& file) {
  Dict d = loadIni(file);
  if (!d) {
    PLC_TRACE_ERROR("Error on parsing of PLC configuration file");
    return PLC_E_SUBSYSTEM;
  }
  // No entry means nothing to remove, and the file stays untouched.
  if (!iniparser_find_entry(d.get(), BIND_PROCESS_KEY)) return PLC_S_OK;
  PLC_TRACE_MESSAGE("Remove setting '%s'", BIND_PROCESS_KEY);
  iniparser_unset(d.get(), BIND_PROCESS_KEY);
  return writePlcCfgFile(d.get(), file);
}

PlcStatus Launcher::writeCheckMultiCoreCfgFile(const std::string& file) {
  if (!m_cpuCores) {
    // Without the service the sets are unknown: writing empty ones would
    // unbind every IEC task.
    return PLC_E_SUBSYSTEM;
  }
  common::systemhandler::CpuCoreSet iec = m_cpuCores->getIecCores();
  common::systemhandler::CpuCoreSet group = m_cpuCores->getTaskGroupCores();
  // A task group is given one core, the lowest of its set: cores 2 and 3 give "{2}", and an empty
  // set gives "{0}". The IEC value below lists all of its cores.
  std::string groupValue = "{" + std::to_string(group.cores.empty() ? 0u : *group.cores.begin()) + "}";
  std::string iecValue = coreSetText(iec.cores);

  Dict d = loadIni(file);
  if (!d) {
    PLC_TRACE_ERROR("Error on parsing of PLC configuration file");
    return PLC_E_SUBSYSTEM;
  }
  for (int n = 1; n <= 5; ++n) {
    std::string key = "syscpumulticore:taskgroup." + std::to_string(n) + ".coreset";
    if (!iniparser_find_entry(d.get(), key.c_str())) continue;
    if (groupValue != iniparser_getstring(d.get(), key.c_str(), "")) iniparser_set(d.get(), key.c_str(), groupValue.c_str());
  }
  if (!iniparser_find_entry(d.get(), IEC_CORE_SET_KEY)) return PLC_S_OK;
  if (iecValue == iniparser_getstring(d.get(), IEC_CORE_SET_KEY, "")) return PLC_S_OK;
  iniparser_set(d.get(), IEC_CORE_SET_KEY, iecValue.c_str());
  return writePlcCfgFile(d.get(), file);
}

PlcStatus Launcher::writeSysSockSettingsToCfgFile(const std::string& file) {
  Dict d = loadIni(file);
  if (!d) {
    PLC_TRACE_ERROR("Error on parsing of PLC configuration file");
    return PLC_E_SUBSYSTEM;
  }
  std::vector<std::string> interfaces;
  DatalayerClient::getInstance()->getNetworkInterfaceNames(interfaces);
  if (!interfaces.empty()) {
    std::string list;
    for (const auto& name : interfaces) list += name + ", ";
    PLC_TRACE_MESSAGE("Available network interfaces: %s", list.c_str());
  } else {
    PLC_TRACE_WARNING("No network interfaces available");
  }
  auto nameKey = [](size_t i) { return "SysSocket:Adapter." + std::to_string(i) + ".Name"; };
  auto enableKey = [](size_t i) { return "SysSocket:Adapter." + std::to_string(i) + ".EnableSetIpAndMask"; };
  std::vector<std::string> present;
  // Adapters are numbered from 0 without gaps, so the first number without a name ends the list.
  for (size_t i = 0;; ++i) {
    std::string key = nameKey(i);
    if (!iniparser_find_entry(d.get(), key.c_str())) break;
    present.emplace_back(iniparser_getstring(d.get(), key.c_str(), ""));
  }
  // Names and order both have to match. "eth0, eth1" against "eth1, eth0" differs and leads to a
  // rewrite, since the number in the key depends on the position.
  if (present == interfaces) return PLC_S_OK;
  // As in the merge, the section needs its own entry, or the adapter keys would be lost when the
  // file is written.
  if (!iniparser_find_entry(d.get(), "SysSocket")) iniparser_set(d.get(), "SysSocket", nullptr);
  // All old adapters go before the new ones are set. With three present and one interface now
  // available, adapters 1 and 2 would otherwise stay in the file. With no interface at all, none
  // is left.
  for (size_t i = 0; i < present.size(); ++i) {
    iniparser_unset(d.get(), nameKey(i).c_str());
    iniparser_unset(d.get(), enableKey(i).c_str());
  }
  for (size_t i = 0; i < interfaces.size(); ++i) {
    iniparser_set(d.get(), nameKey(i).c_str(), interfaces[i].c_str());
    iniparser_set(d.get(), enableKey(i).c_str(), "1");
  }
  return writePlcCfgFile(d.get(), file);
}

}  // namespace plc::system
