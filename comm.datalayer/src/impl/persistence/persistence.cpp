// Persistence store: lifecycle, the path rule and the confinement of paths.

#include "persistence.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/iclient.h"
#include "persistence_constants.h"
#include "persistence_trace.h"

namespace comm::datalayer {

namespace {

// Both kinds of slash count where generateAbsPath() cuts a path that starts with '.' or '~'; the
// other steps here split at '/' alone.
constexpr const char* kSeparators = "/\\";

// Needs the whole path to exist, since realpath() resolves each segment. On failure `out` keeps
// its old value and errno still holds the reason, which basePathFor() puts in its trace.
bool realPath(const std::string& path, std::string& out) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) {
    return false;
  }
  out = buffer;
  return true;
}

std::string workingDirectory() {
  std::string cwd;
  return realPath(".", cwd) ? cwd : std::string();
}

// Records the refusal and hands back its code, so a caller can return the result directly. `path`
// is what was asked for, `link` the prefix of it that turned out to be a link.
DlResult refuseLink(const std::string& path, const std::string& link) {
  PersistenceDiag::instance()->setLastError(PST_ERR_REALPATH, DL_INVALID_VALUE,
                                            "Path '" + path + "' passes the link '" + link + "'");
  return DL_INVALID_VALUE;
}

// The size test keeps "/" itself from shrinking to an empty text.
std::string withoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

}  // namespace

// Each result ends in '/', so names can be appended directly. A set but empty value, or one of
// slashes only, gives "/"; the link check and the descriptor walk both treat that base as no
// folder of their own.
std::string Persistence::basePathFor(const char* snapCommon) {
  if (snapCommon != nullptr) {
    // Split at "/" and drop empty segments, so "/var/x//y/" and "var/x/y"
    // name the same folder.
    std::string base = "/";
    const std::string value(snapCommon);
    size_t pos = 0;
    while (pos <= value.size()) {
      const size_t next = value.find('/', pos);
      const size_t end = next == std::string::npos ? value.size() : next;
      if (end > pos) {
        base += value.substr(pos, end - pos) + "/";
      }
      if (next == std::string::npos) {
        break;
      }
      pos = next + 1;
    }
    return base;
  }
  std::string cwd;
  if (!realPath("./", cwd)) {
    PST_TRACE_ERR("Getting real path failed with '%s'", FileSystemHelper::getErrorAsString(errno, "").c_str());
    return "./";
  }
  return cwd + "/";
}

// The folder set by the hook wins over SNAP_COMMON. The hook is a weak symbol, so its address is
// null unless a program defines it and must be tested before the call. With an unresolvable
// working directory the base is "./" and the root stays the same "./", without the configuration
// folder appended.
Persistence::Persistence(DatalayerSystem* system) : m_system(system) {
  std::optional<std::string> folder;
  if (m_system != nullptr && nodebusPersistenceBaseFolder != nullptr) {
    nodebusPersistenceBaseFolder(m_system->getBrokerBindNode(BindNode::BASE_PATH).c_str(), &folder);
  }
  m_basePath = basePathFor(folder ? folder->c_str() : std::getenv("SNAP_COMMON"));
  m_rootPath = m_basePath == "./" ? m_basePath : m_basePath + PERSISTENCE_ACTIVE_CONFIG_PATH;
  PST_TRACE_MSG("Root path: %s", m_rootPath.c_str());
  m_converter = m_system != nullptr ? m_system->jsonConverter() : nullptr;
}

Persistence::~Persistence() = default;

void Persistence::start() {
  IDataLayerFactory* factory = m_system != nullptr ? m_system->factory() : nullptr;
  // Without a system or factory a null client is stored, which checkClientAvailable() then
  // reports. The release store pairs with the acquire load in client(), so a thread that sees the
  // pointer also sees the object set up behind it.
  m_client.store(factory != nullptr ? factory->createClient("intern") : nullptr, std::memory_order_release);
}

// Only drops the pointer; the client object is not destroyed here.
void Persistence::stop() { m_client.store(nullptr, std::memory_order_release); }

void Persistence::setDatalayerClient(IClient* client) { m_client.store(client, std::memory_order_release); }

DlResult Persistence::getRootPath(std::string& root) const {
  root = m_rootPath;
  return DL_OK;
}

DlResult Persistence::getLastError(PersistenceDetailDiag& out) const {
  PersistenceDiag::instance()->getLastError(out);
  return DL_OK;
}

DlResult Persistence::persistNvram() const {
  // Without a system there is no retain memory to write.
  return m_system != nullptr ? m_system->persistNvram() : DlResult(DL_RT_INVALID_RETAIN);
}

bool Persistence::checkClientAvailable() const {
  if (client() == nullptr) {
    PST_TRACE_ERR("Client not available");
    return false;
  }
  return true;
}

// Turns a path into an absolute one by its first characters: '.' or '~' resolves against the
// working directory, a leading slash or a drive form like "c:" stays as it is, and the rest is put
// below the root or the base folder. ".." segments may remain in the result, and confinement is
// left to resolvePath() and buildConfinedPath(). `createFolder` matters only for the '.' and '~'
// forms.
DlResult Persistence::generateAbsPath(std::string& path, bool createFolder, bool rootFlag) const {
  if (!path.empty() && (path[0] == '.' || path[0] == '~')) {
    // Relative to the working directory; '~' is a folder name here.
    const size_t sep = path.find_last_of(kSeparators);
    // Only the folder part is resolved, so the file itself need not exist: with working directory
    // "/w", "./a/f.json" splits into "./a" and "/f.json" and becomes "/w/a/f.json". A text without
    // a separator is taken as a folder as a whole and has to exist.
    const std::string folder = sep == std::string::npos ? path : path.substr(0, sep);
    if (createFolder && !FileSystemHelper::createDir(folder)) {
      return DL_CREATION_FAILED;
    }
    std::string resolved;
    if (!realPath(folder, resolved)) {
      PersistenceDiag::instance()->setLastError(PST_ERR_REALPATH, DL_SUBMODULE_FAILURE,
                                                "Getting real path failed with");
      return DL_SUBMODULE_FAILURE;
    }
    path = sep == std::string::npos ? resolved : resolved + path.substr(sep);
    return DL_OK;
  }
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
    return DL_OK;
  }
  if (path.size() > 1 && path[1] == ':') {
    return DL_OK;
  }
  // No separator is added between prefix and path; the base folder already ends in one.
  path = (rootFlag ? m_rootPath : m_basePath) + path;
  return DL_OK;
}

DlResult Persistence::buildAbsoulutePath(const std::string& base, const std::string& path, std::string& out) const {
  // Only a plain relative path is accepted, because generateAbsPath() would let the other forms
  // leave `base`. A ".." further inside, as in "a/../../b", still passes here and is caught by the
  // area check in buildConfinedPath().
  if (path.empty() || path[0] == '.' || path[0] == '/' || path[0] == '\\' || path[0] == '~' ||
      (path.size() > 1 && path[1] == ':')) {
    return DL_INVALID_VALUE;
  }
  std::string result;
  DlResult r;
  // A named configuration lies below the base folder, not below the root: base "cfg" and path
  // "a/f" give the base folder plus "cfg/a/f". With an empty `base` the path goes below the root.
  if (!base.empty()) {
    result = base + "/" + path;
    r = generateAbsPath(result, false, false);
  } else {
    result = path;
    r = generateAbsPath(result, false, true);
  }
  // Negative results are failures; `out` is then left untouched.
  if (static_cast<int32_t>(r) >= 0) {
    out = result;
  }
  return r;
}

void Persistence::setFileExtension(const std::string& extension, std::string& path) const {
  const std::string ending = "." + extension;
  if (path.find(ending) == std::string::npos) {
    path += ending;
  }
}

void Persistence::removeFileExtension(std::string& text) const {
  const size_t pos = text.rfind('.');
  if (pos != std::string::npos) {
    text.resize(pos);
  }
}

// Works on the text alone, without touching the file system: "/a/./b//../c/" becomes "/a/c". The
// result has no trailing slash except for "/" itself, which the prefix comparisons elsewhere
// depend on. Relative paths are refused, and `out` is written only on success.
bool Persistence::normalise(const std::string& path, std::string& out) {
  if (path.empty() || path[0] != '/') {
    return false;
  }
  std::vector<std::string> segments;
  size_t pos = 0;
  while (pos < path.size()) {
    const size_t next = path.find('/', pos);
    const size_t end = next == std::string::npos ? path.size() : next;
    const std::string segment = path.substr(pos, end - pos);
    if (segment == "..") {
      if (segments.empty()) {
        return false;
      }
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    pos = end + 1;
  }
  std::string result;
  for (const auto& segment : segments) {
    result += "/" + segment;
  }
  out = result.empty() ? std::string("/") : result;
  return true;
}

// Cuts segments off the end until the remaining front resolves, collecting them in `rest`. If only
// "/d" exists and links to "/e", "/d/new/f" is cut to "/d/new", then "/d", and the result is
// "/e/new/f".
std::string Persistence::realLocation(const std::string& path) {
  std::string existing = path;
  std::string rest;
  std::string resolved;
  while (!realPath(existing, resolved)) {
    const size_t sep = existing.rfind('/');
    if (sep == std::string::npos) {
      return path;
    }
    rest = existing.substr(sep) + rest;
    existing = sep == 0 ? std::string("/") : existing.substr(0, sep);
  }
  // `rest` starts with '/', so joining it to a resolved "/" would give a double slash that no
  // prefix test matches.
  if (resolved == "/") {
    return rest.empty() ? resolved : rest;
  }
  return resolved + rest;
}

bool Persistence::linkAtOrBelowBase(const std::string& normalPath, std::string& link) const {
  // Links above the base are the system's; at or below it, whoever may
  // write there could send the store's files anywhere.
  std::string base;
  if (m_basePath.empty() || m_basePath[0] != '/' || !normalise(m_basePath, base) || base == "/") {
    return false;
  }
  // The slash after the base keeps siblings out: "/var/xy" is not below "/var/x".
  if (normalPath != base && normalPath.rfind(base + "/", 0) != 0) {
    return false;
  }
  size_t end = base.size();
  for (;;) {
    // Tests one prefix more per round, from the base to the full path: for base "/var/x" and path
    // "/var/x/a/f" the lengths are 6, 8 and 10. lstat() is needed because stat() would report the
    // link's target.
    const std::string prefix = normalPath.substr(0, end);
    struct stat info {};
    if (::lstat(prefix.c_str(), &info) != 0) {
      return false;  // the rest does not exist yet
    }
    if (S_ISLNK(info.st_mode)) {
      link = prefix;
      return true;
    }
    if (end >= normalPath.size()) {
      return false;
    }
    const size_t next = normalPath.find('/', end + 1);
    end = next == std::string::npos ? normalPath.size() : next;
  }
}

// Opens the folder in one of two ways: by name when it lies outside the base, or segment by
// segment from the base's descriptor. isInside() looks at names at one moment; this walk refuses
// links again while opening, so a folder exchanged for a link after that check is still caught.
DlResult Persistence::openFolderOf(const std::string& pathText, bool create, folder::Fd& dir,
                                   std::string& name) const {
  if (nodebusPersistencePathChecked != nullptr) {
    nodebusPersistencePathChecked(pathText.c_str());
  }
  // Walked by its normal form: no "." or ".." is opened.
  std::string path;
  const size_t sep = normalise(pathText, path) ? path.rfind('/') : std::string::npos;
  // Refuses a path without a last segment, which after normalising is only "/", along with a path
  // that cannot be normalised.
  if (sep == std::string::npos || sep + 1 >= path.size()) {
    PersistenceDiag::instance()->setLastError(PST_ERR_REALPATH, DL_INVALID_VALUE,
                                              "Path '" + pathText + "' names no file");
    return DL_INVALID_VALUE;
  }
  const std::string folderText = sep == 0 ? std::string("/") : path.substr(0, sep);
  name = path.substr(sep + 1);
  const DlResult failed = create ? DL_CREATION_FAILED : DL_INVALID_VALUE;
  const auto recordErrno = [&](int err) {
    // A link met while creating is an open failure, not a failed mkdir, so ELOOP keeps the open
    // code even when `create` is set.
    const PersistenceErrorCodes code = create && err != ELOOP ? PST_ERR_MKDIR : PST_ERR_OPEN_FILE;
    PersistenceDiag::instance()->setLastError(code, failed, static_cast<uint32_t>(err),
                                              FileSystemHelper::getErrorAsString(err, ""));
  };
  std::string base;
  const bool walked = !m_basePath.empty() && m_basePath[0] == '/' && normalise(m_basePath, base) && base != "/" &&
                      (folderText == base || folderText.rfind(base + "/", 0) == 0);
  if (!walked) {
    // Outside a base of its own nothing is the store's to guard.
    if (create && !FileSystemHelper::createDir(folderText)) {
      return DL_CREATION_FAILED;
    }
    dir = folder::Fd(::open(folderText.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
      recordErrno(errno);
      return failed;
    }
    return DL_OK;
  }
  // Folders above the base are the system's and may be links; the base
  // itself and everything below it may not.
  if (create && !FileSystemHelper::dirExists(base) && !FileSystemHelper::createDir(base)) {
    return DL_CREATION_FAILED;
  }
  folder::Fd current(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!current.valid()) {
    // errno is saved first because lstat() may overwrite it. The lstat() is needed since opening a
    // link with O_DIRECTORY and O_NOFOLLOW together can fail with ENOTDIR instead of ELOOP.
    const int err = errno;
    struct stat info {};
    if (err == ELOOP || (::lstat(base.c_str(), &info) == 0 && S_ISLNK(info.st_mode))) {
      return refuseLink(path, base);
    }
    recordErrno(err);
    return failed;
  }
  // `pos` stands on the slash before the next segment: with base "/var/x" and folder "/var/x/a/b"
  // it goes 6, 8, 10 and opens "a", then "b" inside "a". When the folder is the base itself the
  // loop does not run and the base's descriptor is returned.
  size_t pos = base.size();
  while (pos < folderText.size()) {
    const size_t next = folderText.find('/', pos + 1);
    const size_t end = next == std::string::npos ? folderText.size() : next;
    const std::string component = folderText.substr(pos + 1, end - pos - 1);
    folder::Fd child;
    int err = 0;
    if (!folder::openChild(current.get(), component, create, child, err)) {
      if (err == ELOOP) {
        return refuseLink(path, folderText.substr(0, end));
      }
      recordErrno(err);
      return failed;
    }
    // The parent's descriptor must stay open until the child has been opened relative to it; only
    // then is it replaced.
    current = std::move(child);
    pos = end;
  }
  dir = std::move(current);
  return DL_OK;
}

// Opens the parent with openFolderOf() and the last segment with openChild(), so that segment is
// held to the no-link rule too. For the base folder itself the parent lies outside the base and is
// opened by name, yet a base that is a link is still refused.
DlResult Persistence::openFolder(const std::string& path, bool create, folder::Fd& dir) const {
  folder::Fd parent;
  std::string name;
  const DlResult opened = openFolderOf(path, create, parent, name);
  if (static_cast<int32_t>(opened) < 0) {
    return opened;
  }
  int err = 0;
  if (!folder::openChild(parent.get(), name, create, dir, err)) {
    if (err == ELOOP) {
      return refuseLink(path, path);
    }
    const DlResult failed = create ? DL_CREATION_FAILED : DL_INVALID_VALUE;
    PersistenceDiag::instance()->setLastError(create ? PST_ERR_MKDIR : PST_ERR_OPEN_FILE, failed,
                                              static_cast<uint32_t>(err), FileSystemHelper::getErrorAsString(err, ""));
    return failed;
  }
  return DL_OK;
}

// Missing folders on the way are created. The link test and the replacement both use the same
// descriptor, so they concern the same folder even if its path is renamed in between.
DlResult Persistence::writeStoreFile(const std::string& path, FileAccess access,
                                     const std::function<bool(int fd)>& fill) const {
  folder::Fd dir;
  std::string name;
  const DlResult opened = openFolderOf(path, true, dir, name);
  if (static_cast<int32_t>(opened) < 0) {
    return opened;
  }
  // The rename would replace a planted link, not follow it; still, the
  // store does not take over a name someone made a link.
  if (folder::isLinkAt(dir.get(), name)) {
    return refuseLink(path, path);
  }
  const size_t sep = path.rfind('/');
  if (!folder::replaceAt(dir.get(), path.substr(0, sep), name, access, fill)) {
    return DL_CREATION_FAILED;
  }
  return DL_OK;
}

DlResult Persistence::readStoreFile(const std::string& path, std::string& out) const {
  folder::Fd dir;
  std::string name;
  const DlResult opened = openFolderOf(path, false, dir, name);
  if (static_cast<int32_t>(opened) < 0) {
    return opened;
  }
  if (!folder::readAt(dir.get(), name, out)) {
    // readAt() returns only success or failure, so the reason is taken from the last error it
    // recorded. For ELOOP that record is overwritten by one that names the link.
    PersistenceDetailDiag detail;
    PersistenceDiag::instance()->getLastError(detail);
    if (detail.errNbr == ELOOP) {
      (void)refuseLink(path, path);
    }
    return DL_INVALID_VALUE;
  }
  return DL_OK;
}

// A refusal always records its reason. A root of "./" cannot be normalised, so with it every path
// checked against the root is refused.
bool Persistence::isInside(const std::string& path, const std::string& area) const {
  const std::string& areaPath = area.empty() ? m_rootPath : area;
  std::string normalPath;
  std::string normalArea;
  bool inside = normalise(path, normalPath) && normalise(areaPath, normalArea);
  std::string link;
  // Has to come before the real locations are compared: realpath() follows links, so a link whose
  // target lies inside the area would otherwise pass.
  if (inside && linkAtOrBelowBase(normalPath, link)) {
    PersistenceDiag::instance()->setLastError(PST_ERR_REALPATH, DL_INVALID_VALUE,
                                              "Path '" + path + "' passes the link '" + link + "'");
    return false;
  }
  if (inside) {
    const std::string realArea = withoutTrailingSeparator(realLocation(normalArea));
    const std::string realPathText = realLocation(normalPath);
    // An area of "/" needs its own case, since adding a slash gives "//", which no path starts
    // with. Elsewhere that slash keeps "/s/cfg2/f" out of the area "/s/cfg".
    inside = realArea == "/" || realPathText == realArea || realPathText.rfind(realArea + "/", 0) == 0;
  }
  if (!inside) {
    PersistenceDiag::instance()->setLastError(PST_ERR_REALPATH, DL_INVALID_VALUE,
                                              "Path '" + path + "' lies outside '" + areaPath + "'");
  }
  return inside;
}

// `path` changes only on success; the rule works on a copy, so the messages can still quote the
// text as it was given.
DlResult Persistence::resolvePath(std::string& path, bool createFolder, bool rootFlag, const std::string& area) const {
  if (!path.empty() && (path[0] == '.' || path[0] == '~')) {
    // Checked before the rule may create folders in the working directory.
    const std::string candidate = workingDirectory() + "/" + path;
    if (!isInside(candidate, area)) {
      return DL_INVALID_VALUE;
    }
  }
  std::string resolved = path;
  const DlResult r = generateAbsPath(resolved, createFolder, rootFlag);
  if (static_cast<int32_t>(r) < 0) {
    return r;
  }
  std::string normal;
  // Forms the rule passes through unchanged, such as "c:/x" or a leading backslash, end here
  // because they do not start with '/'.
  if (!normalise(resolved, normal)) {
    PersistenceDiag::instance()->setLastError(PST_ERR_REALPATH, DL_INVALID_VALUE,
                                              "Path '" + path + "' is not a path of this system");
    return DL_INVALID_VALUE;
  }
  if (!isInside(normal, area)) {
    return DL_INVALID_VALUE;
  }
  path = normal;
  return DL_OK;
}

// Two checks in turn: the configuration folder must lie inside the base folder, then the file
// inside that configuration folder. With "cfg" and "x/../../other/f" the path normalises to
// "other/f" below the base, which is outside "cfg" and refused.
DlResult Persistence::buildConfinedPath(const std::string& configurationFolder, const std::string& relativePath,
                                        std::string& out, std::string& area) const {
  std::string absolute;
  const DlResult r = buildAbsoulutePath(configurationFolder, relativePath, absolute);
  if (static_cast<int32_t>(r) < 0) {
    return r;
  }
  std::string folder;
  if (!configurationFolder.empty()) {
    // A request may name any configuration below the shared data folder.
    std::string named = configurationFolder;
    const DlResult rf = generateAbsPath(named, false, false);
    if (static_cast<int32_t>(rf) < 0) {
      return rf;
    }
    if (!normalise(named, folder) || !isInside(folder, m_basePath)) {
      // `folder` is still empty only when normalise() failed, which records nothing itself; in the
      // other case isInside() has already recorded the reason and must not be overwritten.
      if (folder.empty()) {
        PersistenceDiag::instance()->setLastError(PST_ERR_REALPATH, DL_INVALID_VALUE,
                                                  "Path '" + configurationFolder + "' is not a path of this system");
      }
      return DL_INVALID_VALUE;
    }
  }
  std::string normal;
  // Without a configuration folder `folder` is empty, which isInside() reads as the root. The same
  // empty text is returned as `area`, so later calls confine the path to the root as well.
  if (!normalise(absolute, normal) || !isInside(normal, folder)) {
    return DL_INVALID_VALUE;
  }
  out = normal;
  area = folder;
  return DL_OK;
}

}  // namespace comm::datalayer
