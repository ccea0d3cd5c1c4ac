/*
 * Keeps certificates and keys in folders below a base path, loads them for TLS, and has CA
 * certificates copied between two applications through the certificate manager.
 * NewCertificateStore builds the object and then starts its background work: a first sync, a
 * periodic sync and a watcher on the CA folder. On a change the watcher runs a sync, rebuilds the
 * pool and sets it in the trust anchors that AddTlsConfig shares with its callers. The threads use
 * the store's members, so StopSync, which the destructor calls, joins them before those members
 * go.
 */
#include "orvanet/certificatestore/certificate_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <algorithm>

#include "orvanet/services/certificatemanager/certificatemanager.h"
#include "orvanet/utils/signals.h"
#include "orvanet/utils/std_log.h"
#include "../../internal/localservices/local_services.h"
#include <cstdio>
#include <cstdlib>

namespace orvanet::certificatestore {

namespace {

using errors::Code;
using errors::Error;

constexpr mode_t kPublicFolderMode = 0777;  // before the umask
constexpr mode_t kPrivateFolderMode = 0700;

std::string join(const std::string& folder, const std::string& name) { return CleanPath(folder + "/" + name); }

// A slash or .. could lead out of the folder, and a NUL would end the path early in C calls. For a
// refused name pathIn gives an empty path, which GetTlsCertificate turns into an error.
bool isOneElement(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::string pathIn(const std::string& folder, const std::string& name) {
  return isOneElement(name) ? join(folder, name) : std::string();
}

// Entries of one folder, sorted; false when it cannot be read.
bool readFolder(const std::string& path, std::vector<std::pair<std::string, bool>>& entries) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    // lstat does not follow links, so a link to a folder counts as a file and walk cannot run in a
    // circle.
    const bool isDir = ::lstat((path + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    entries.emplace_back(name, isDir);
  }
  ::closedir(dir);
  // readdir promises no order; sorting makes the lists repeatable.
  std::sort(entries.begin(), entries.end());
  return true;
}

void walk(const std::string& path, std::vector<std::string>& names) {
  std::vector<std::pair<std::string, bool>> entries;
  if (!readFolder(path, entries)) return;  // an unreadable folder adds nothing
  for (const auto& [name, isDir] : entries) {
    if (isDir) {
      walk(path + "/" + name, names);
    } else {
      names.push_back(name);
    }
  }
}

Error list(const utils::OsFunctions& os, const std::string& folder, std::vector<std::string>& names) {
  struct stat info {};
  // The caller's list is cleared only after Stat succeeds, so a failure here leaves it as it was.
  if (auto e = os.Stat(folder, info)) return e;
  names.clear();
  if (S_ISDIR(info.st_mode)) {
    walk(folder, names);
  } else {
    // A plain file gives its own name: for a/ca.pem, rfind gives 1 and substr(2) gives ca.pem.
    // Without a slash, npos + 1 wraps to 0 and the whole string is kept.
    names.push_back(folder.substr(folder.rfind('/') + 1));
  }
  return {};
}

std::string opensslError() {
  // Takes the oldest error in this thread's queue and drops the rest, which would otherwise be
  // blamed on a later call.
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "no PEM data";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// Never asks for a pass phrase: an encrypted key is refused, not prompted.
int noPassphrase(char*, int, int, void*) { return -1; }

// The TPM of the stores that name none; it has no state of its own.
tpm::Tpm& moduleTpmImpl() {
  static tpm::TpmImpl impl;
  return impl;
}

}  // namespace

// Works on the text alone and resolves no links. Empty parts and . are dropped, and .. takes back
// the part before it: /a/./b/../c gives /a/c. At the root .. has no effect, so /../x gives /x,
// while a relative ../x keeps it. An empty path stays empty, but a/.. gives a single dot.
std::string CleanPath(const std::string& path) {
  if (path.empty()) return path;
  const bool absolute = path.front() == '/';
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
  return out.empty() ? "." : out;
}

// Members are initialised in the order of their declaration, so basepath_ must be declared before
// the three paths joined from it. A null tpmWrapper is replaced by one that uses the process-wide
// TPM object.
certificateStoreImpl::certificateStoreImpl(const std::string& basepath, const utils::OsFunctions& os,
                                           std::shared_ptr<TpmWrapper> tpmWrapper, const utils::S2SHelper* s2s)
    : basepath_(os.ExpandEnv(basepath)),
      pathCertStore_(join(basepath_, "own/certs")),
      pathKeyStore_(join(basepath_, "own/private")),
      pathCACerts_(join(basepath_, "ca")),
      os_(os),
      tpmWrapper_(tpmWrapper ? std::move(tpmWrapper) : std::make_shared<tpmWrapperImpl>(moduleTpmImpl(), os)) {
  const std::pair<const std::string*, mode_t> folders[] = {
      {&pathCertStore_, kPublicFolderMode}, {&pathKeyStore_, kPrivateFolderMode}, {&pathCACerts_, kPublicFolderMode}};
  for (const auto& [folder, mode] : folders) {
    // A folder that cannot be made is logged and does not stop construction.
    if (auto e = os_.MkdirAll(*folder, mode)) utils::logLine(e.message());
  }
  sync_.s2s = s2s;
}

Error certificateStoreImpl::GetAllCaCertificates(std::vector<std::string>& names) const {
  return list(os_, pathCACerts_, names);
}
Error certificateStoreImpl::GetAllClientCertificates(std::vector<std::string>& names) const {
  return list(os_, pathCertStore_, names);
}
Error certificateStoreImpl::GetAllClientPrivatekeys(std::vector<std::string>& names) const {
  return list(os_, pathKeyStore_, names);
}

std::string certificateStoreImpl::GetPathOfCaCertificate(const std::string& name) const {
  return pathIn(pathCACerts_, name);
}
std::string certificateStoreImpl::GetPathOfClientCertificate(const std::string& name) const {
  return pathIn(pathCertStore_, name);
}
std::string certificateStoreImpl::GetPathOfClientPrivatekey(const std::string& name) const {
  return pathIn(pathKeyStore_, name);
}

// A key name ending in hsm goes to the TPM wrapper, any other is read as a PEM file. On the PEM
// path the result is built aside and moved to out at the end, so a failure leaves out untouched.
Error certificateStoreImpl::GetTlsCertificate(const std::string& keyName, const std::string& certName,
                                          TlsCertificate& out) const {
  const std::string keyPath = GetPathOfClientPrivatekey(keyName);
  const std::string certPath = GetPathOfClientCertificate(certName);
  if (keyPath.empty()) return Error(Code::Invalid, "invalid private key name \"" + keyName + "\"");
  if (certPath.empty()) return Error(Code::Invalid, "invalid certificate name \"" + certName + "\"");
  if (keyPath.size() >= 3 && keyPath.compare(keyPath.size() - 3, 3, "hsm") == 0) {
    std::printf("Load %s and %s\n", keyPath.c_str(), certPath.c_str());
    std::fflush(stdout);
    return tpmWrapper_->LoadTpmCert(keyPath, certPath, out);
  }

  std::string certPem;
  if (auto e = os_.ReadFile(certPath, certPem)) return e;
  std::string keyPem;
  if (auto e = os_.ReadFile(keyPath, keyPem)) return e;

  TlsCertificate result;
  {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(certPem.data(), static_cast<int>(certPem.size())),
                                                  BIO_free);
    // Reads block after block, so the order in the file becomes the order of the chain. Each X509
    // returned has to be freed, which shared_ptr does through X509_free.
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, noPassphrase, nullptr)) {
      result.chain.emplace_back(cert, X509_free);
    }
    ERR_clear_error();  // the end of the blocks is reported as an error
  }
  if (result.chain.empty()) return Error(Code::BadContent, "no certificate in " + certPath);

  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())),
                                                BIO_free);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr);
  if (key == nullptr) return Error(Code::BadContent, "no private key in " + keyPath + ": " + opensslError());
  // Ownership passes before the match test, so a mismatch frees the key too.
  result.privateKey.reset(key, EVP_PKEY_free);
  // The key has to match the first certificate; the rest of the chain is not compared with it.
  if (X509_check_private_key(result.chain.front().get(), key) != 1) {
    ERR_clear_error();
    return Error(Code::BadContent, "private key " + keyPath + " does not match certificate " + certPath);
  }
  out = std::move(result);
  return {};
}

// nullopt means that the folder could not be listed, an empty vector that it gave no usable
// certificate. A bad file is reported and passed over, so the other files still count.
std::optional<std::vector<std::shared_ptr<X509>>> certificateStoreImpl::getCaCertPool() const {
  std::lock_guard lock(poolMutex_);
  std::vector<std::string> names;
  // An Error tests true when it is set, so this branch is the failure.
  if (GetAllCaCertificates(names)) {
    std::printf("Cannot get ca certificates\n");
    std::fflush(stdout);
    return std::nullopt;
  }
  std::vector<std::shared_ptr<X509>> pool;
  for (const auto& name : names) {
    std::string content;
    if (os_.ReadFile(join(pathCACerts_, name), content)) {
      std::printf("Cannot read ca certificate %s\n", name.c_str());
      continue;
    }
    std::vector<std::shared_ptr<X509>> found;
    {
      std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())),
                                                    BIO_free);
      while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, noPassphrase, nullptr)) found.emplace_back(cert, X509_free);
    }
    ERR_clear_error();
    if (found.empty()) {
      std::printf("Cannot use ca certificate %s for validation\n", name.c_str());
      continue;
    }
    pool.insert(pool.end(), found.begin(), found.end());
  }
  std::fflush(stdout);
  return pool;
}

// Destroying a std::thread that is still joinable ends the program, so the threads are joined here
// at the latest.
certificateStoreImpl::~certificateStoreImpl() { StopSync(); }

// Swaps the ending: /k/dev.hsm becomes /k/dev.pub.
std::string tpmWrapperImpl::publicBlobPath(const std::string& keyPath) {
  if (keyPath.size() >= 3 && keyPath.compare(keyPath.size() - 3, 3, "hsm") == 0) {
    return keyPath.substr(0, keyPath.size() - 3) + "pub";
  }
  return keyPath + "pub";
}

Error tpmWrapperImpl::LoadTpmCert(const std::string& keyPath, const std::string& certPath, TlsCertificate& out) {
  tpm::TlsCertificate loaded;
  const std::string device = os_.ExpandEnv("$SNAP_DATA/tpm2-socket/tpm2.sock");
  if (Error e = tpm_.GetTlsCertificate(device, keyPath, publicBlobPath(keyPath), certPath, loaded)) return e;
  // A certificate file without certificates gives a certificate without a
  // chain, not an error: the handshake that presents it fails.
  out.chain = loaded.chain;
  out.privateKey = loaded.privateKey;
  out.signatureAlgorithm = loaded.signatureAlgorithm;
  return {};
}


void certificateStoreImpl::init() {
  const auto local = localservices::Get();
  auto localTrust = std::make_shared<openapi::TlsSettings>();
  localTrust->caFile = local.caFile;
  auto cfg = certificatemanagerclient::NewConfiguration();
  // Without a local host the configuration keeps its default host and scheme; the CA file applies
  // in both cases.
  if (!local.host.empty()) {
    cfg->Host = local.host;
    cfg->Scheme = "https";
  }
  openapi::HttpClientOptions options;
  options.tls = std::move(localTrust);
  cfg->HTTPClient = std::make_shared<openapi::StandardHttpClient>(options);
  SyncSettings sync;
  auto client = certificatemanagerclient::NewAPIClient(cfg);
  sync.certificatesAPI = certificatemanager::NewCertificatesApi(client);
  sync.tasksAPI = certificatemanager::NewTasksApi(client);
  // initSync replaces sync_ as a whole, so the helper stored by the constructor has to be carried
  // over.
  sync.s2s = sync_.s2s;
  sync.retryTimeout = local.retryDelay;
  initSync(std::move(sync));
}

std::shared_ptr<CertificateStore> NewCertificateStore(const std::string& basepath, const utils::OsFunctions& os,
                                                      std::shared_ptr<TpmWrapper> tpmWrapper,
                                                      const utils::S2SHelper& s2s) {
  auto store = std::make_shared<certificateStoreImpl>(basepath, os, std::move(tpmWrapper), &s2s);
  // The threads start only now, on a fully constructed store.
  store->init();
  return store;
}

std::string certificateStoreImpl::token() const {
  std::lock_guard lock(tokenMutex_);
  return token_;
}

// Called after a 401. If the token read through os_ equals the current one, it has just been
// refused, so the helper is asked for another; a failed read leads there too. When the helper is
// absent or fails, the old token stays.
void certificateStoreImpl::updateToken() {
  std::string fresh;
  const Error readError = os_.UpdateToken(fresh);
  if (readError || fresh == token()) {
    std::string fetched;
    if (Error e = sync_.s2s != nullptr ? sync_.s2s->S2SUpdateToken(fetched)
                                       : Error(Code::Invalid, "no service-token helper")) {
      std::printf("error reading token: %s\n", e.message().c_str());
      std::fflush(stdout);
      return;
    }
    fresh = fetched;
  }
  std::lock_guard lock(tokenMutex_);
  token_ = fresh;
}

// Returns true once a stop is requested, false when the time runs out. Thanks to the predicate, a
// stop requested earlier returns at once and a spurious wake-up goes on waiting.
bool certificateStoreImpl::waitStop(std::chrono::milliseconds d) {
  std::unique_lock lock(stopMutex_);
  return stopWake_.wait_for(lock, d, [this] { return stopSync_; });
}

// Requests a copy task for each CA certificate of src. It gives up silently when a stop is
// requested or the list cannot be had.
void certificateStoreImpl::syncCaCertificatesSrcDst(const std::string& src, const std::string& dst) {
  namespace cm = certificatemanagerclient;
  if (!sync_.certificatesAPI || !sync_.tasksAPI) return;
  std::vector<cm::Certificate> certificates;
  bool listed = false;
  for (int attempt = 0; attempt < 24; ++attempt) {
    // The first attempt does not wait, so 24 attempts have at most 23 waits between them.
    if (attempt > 0 && waitStop(sync_.retryTimeout)) return;
    const cm::Context ctx = cm::Context().withValue(cm::ContextAccessToken, token());
    auto r = sync_.certificatesAPI->GetCertificatesOfApplication(&ctx, src);
    const int status = r.response ? r.response->StatusCode : 0;
    if (!r.error && status == 200) {
      certificates = std::move(r.value);
      listed = true;
      break;
    }
    // The context is built anew in each attempt, so the next one uses the renewed token.
    if (status == 401) {
      updateToken();
      continue;
    }
    if (status == 404) break;  // certificates not found: no further attempt
  }
  if (!listed) return;
  for (const auto& cert : certificates) {
    // The flag or the category is enough to count as a CA; device.crt is left out even when marked
    // as one.
    if (cert.Name == "device.crt" || !(cert.IsCA || cert.Category == "ca")) continue;
    cm::Task task;
    task.Action = "copy";
    task.Parameters = {{"itemType", "certificate"},
                       {"dstCategory", "ca"},
                       {"itemId", cert.Id},
                       {"srcApplicationId", src},
                       {"dstApplicationId", dst}};
    cm::CreateTaskOpts opts;
    opts.Task = task;
    // One retry per certificate. A 401 on the second attempt still renews the token, which then
    // serves the next certificate.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (attempt > 0 && waitStop(sync_.retryTimeout)) return;
      const cm::Context ctx = cm::Context().withValue(cm::ContextAccessToken, token());
      auto r = sync_.tasksAPI->CreateTask(&ctx, &opts);
      const int status = r.response ? r.response->StatusCode : 0;
      if (!r.error || status == 400) break;  // 400: the copy is not needed
      if (status == 401) updateToken();
    }
  }
}

void certificateStoreImpl::syncCaCertificates() {
  syncCaCertificatesSrcDst("orvanet", "permanent");
  syncCaCertificatesSrcDst("permanent", "orvanet");
}

void certificateStoreImpl::initSync(SyncSettings settings) {
  // Has to come before the threads start, because they read sync_ without a lock.
  sync_ = std::move(settings);
  syncThreads_.emplace_back([this] { syncCaCertificates(); });
  // The callback only requests the stop and joins nothing; joining is left to StopSync.
  signal_.store(utils::NotifySignals([this](int) { closeStopSync(); }));
  syncThreads_.emplace_back([this] {
    while (!waitStop(sync_.syncInterval)) syncCaCertificates();
  });
  initCaWatcher();
}

bool certificateStoreImpl::initCaWatcher() {
  return watchCaFolder([this] { syncCaCertificates(); });
}

void certificateStoreImpl::closeStopSync() {
  {
    // Without this lock, a thread between its test of the flag and its sleep would miss the
    // notification.
    std::lock_guard lock(stopMutex_);
    stopSync_ = true;
  }
  stopWake_.notify_all();
  std::lock_guard lock(watchMutex_);
  if (watchFd_ >= 0) {
    // The byte is never read, so the pipe stays readable and a watcher busy with a sync still
    // finds it at its next poll.
    const char stop = 1;
    (void)!::write(watchWake_[1], &stop, 1);
  }
}

void certificateStoreImpl::StopSync() {
  // exchange(0) hands the registration out once, so a repeated call does not end it again.
  if (const int registration = signal_.exchange(0)) utils::StopSignals(registration);
  closeStopSync();
  stopWatcher();
  for (auto& t : syncThreads_) t.join();
  syncThreads_.clear();
}

void certificateStoreImpl::AddTlsConfig(const std::shared_ptr<openapi::TlsSettings>& config) {
  if (!config) return;
  // Held from reading the pool to the push_back: an update in between would miss this config and
  // leave it with the old pool. The lock order is tlsMutex_, then poolMutex_ inside getCaCertPool.
  std::lock_guard lock(tlsMutex_);
  if (!config->trustAnchors) config->trustAnchors = std::make_shared<openapi::TrustAnchors>();
  config->trustAnchors->set(getCaCertPool());
  tlsConfigs_.push_back(config->trustAnchors);
}

void certificateStoreImpl::updateTlsConfigs() {
  std::lock_guard lock(tlsMutex_);
  const auto pool = getCaCertPool();
  for (const auto& anchors : tlsConfigs_) anchors->set(pool);
}

// While a watcher exists, a further call returns true and drops its onChange. watchFd_ marks that
// state and is set only once both the watch and the pipe exist.
bool certificateStoreImpl::watchCaFolder(std::function<void()> onChange) {
  std::lock_guard lock(watchMutex_);
  if (watchFd_ >= 0) return true;
  const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return false;
  constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                               IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
  if (::inotify_add_watch(fd, pathCACerts_.c_str(), kEvents) < 0 || ::pipe2(watchWake_, O_CLOEXEC) != 0) {
    ::close(fd);
    return false;
  }
  watchFd_ = fd;
  const int wake = watchWake_[0];
  // The descriptors are captured by value, so the loop does not touch the members guarded by
  // watchMutex_.
  watcher_ = std::thread([this, fd, wake, onChange = std::move(onChange)] {
    char events[4096] __attribute__((aligned(__alignof__(inotify_event))));
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;  // stopped
      // One read can take in several events, which then cause a single round; their content is not
      // examined.
      const ssize_t n = ::read(fd, events, sizeof events);
      if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        return;  // the event stream ended
      }
      if (onChange) onChange();
      updateTlsConfigs();
    }
  });
  return true;
}

void certificateStoreImpl::stopWatcher() {
  std::thread watcher;
  {
    std::lock_guard lock(watchMutex_);
    if (watchFd_ < 0) return;
    const char stop = 1;
    (void)!::write(watchWake_[1], &stop, 1);
    // The thread is moved out and joined without the lock, so closeStopSync is not held up while
    // the watcher finishes a sync.
    watcher = std::move(watcher_);
  }
  if (watcher.joinable()) watcher.join();
  // The descriptors are closed only after the join, as the thread polls them until it ends.
  std::lock_guard lock(watchMutex_);
  ::close(watchFd_);
  ::close(watchWake_[0]);
  ::close(watchWake_[1]);
  watchFd_ = -1;
  watchWake_[0] = watchWake_[1] = -1;
}

}  // namespace orvanet::certificatestore
