#pragma once

// The agent's TLS material in a folder tree: trusted CA certificates in
// "ca", client certificates in "own/certs", client private keys in
// "own/private". This part holds the folders, the listings, the name rule
// and the PEM key pairs; key files whose name ends in "hsm" are TPM key
// blobs, served through the TPM.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "orvanet/errors/error.h"
#include "orvanet/openapi/http_client.h"
#include "orvanet/tpm/tpm.h"
#include "orvanet/utils/s2s_helper.h"

namespace certificatemanager {
class CertificatesApi;
class TasksApi;
}
#include "orvanet/utils/os_functions.h"

namespace orvanet::certificatestore {

namespace seam {
struct Access;
}

// A client certificate with its chain (leaf first) and matching key.
struct TlsCertificate {
  std::vector<std::shared_ptr<X509>> chain;
  std::shared_ptr<EVP_PKEY> privateKey;
  // TPM keys: the one TLS signature scheme the key signs with; a TLS context
  // using the key must be limited to it (tpm::restrictToKeyScheme).
  std::string signatureAlgorithm;
};

// Keys held in the TPM: the public blob beside the private one, the TPM
// socket under $SNAP_DATA.
class TpmWrapper {
 public:
  virtual ~TpmWrapper() = default;
  virtual errors::Error LoadTpmCert(const std::string& keyPath, const std::string& certPath, TlsCertificate& out) = 0;
};

class tpmWrapperImpl final : public TpmWrapper {
 public:
  tpmWrapperImpl(tpm::Tpm& tpm, const utils::OsFunctions& os) : tpm_(tpm), os_(os) {}
  errors::Error LoadTpmCert(const std::string& keyPath, const std::string& certPath, TlsCertificate& out) override;

 private:
  friend struct seam::Access;
  // "device.hsm" gives "device.pub"; other names get "pub" appended.
  static std::string publicBlobPath(const std::string& keyPath);

  tpm::Tpm& tpm_;
  const utils::OsFunctions& os_;
};

// The background CA synchronisation against the device's certificate
// manager.
struct SyncSettings {
  std::shared_ptr<certificatemanager::CertificatesApi> certificatesAPI;
  std::shared_ptr<certificatemanager::TasksApi> tasksAPI;
  const utils::S2SHelper* s2s = nullptr;
  std::chrono::milliseconds syncInterval{300000};
  std::chrono::milliseconds retryTimeout{5000};
};


// The agent's TLS material as the other modules use it.
class CertificateStore {
 public:
  virtual ~CertificateStore() = default;
  // Registers a client configuration: its trust anchors are set to a fresh
  // CA pool now and replaced whenever the CA folder changes. Give it before
  // the settings are shared; settings without anchors get their own.
  virtual void AddTlsConfig(const std::shared_ptr<openapi::TlsSettings>& config) = 0;
  // File names anywhere below the folder, in the order of a sorted
  // depth-first walk; a missing folder gives the not-exist error.
  virtual errors::Error GetAllCaCertificates(std::vector<std::string>& names) const = 0;
  virtual errors::Error GetAllClientCertificates(std::vector<std::string>& names) const = 0;
  virtual errors::Error GetAllClientPrivatekeys(std::vector<std::string>& names) const = 0;
  // The folder joined with `name`; empty when `name` is not one path
  // element ("", ".", "..", or with a slash).
  virtual std::string GetPathOfCaCertificate(const std::string& name) const = 0;
  virtual std::string GetPathOfClientCertificate(const std::string& name) const = 0;
  virtual std::string GetPathOfClientPrivatekey(const std::string& name) const = 0;
  // The PEM certificate file (all certificates, the leaf first) and the PEM
  // key file (PKCS #1, PKCS #8 or SEC 1), which must match the leaf; keys
  // whose name ends in "hsm" through the TPM.
  virtual errors::Error GetTlsCertificate(const std::string& keyName, const std::string& certName,
                                          TlsCertificate& out) const = 0;
};

class certificateStoreImpl final : public CertificateStore {
 public:
  // Expands the environment in `basepath` and creates the three folders
  // (the private-key folder 0700, the others 0777 before the umask); a
  // failure is logged and creation goes on.
  certificateStoreImpl(const std::string& basepath, const utils::OsFunctions& os,
                       std::shared_ptr<TpmWrapper> tpmWrapper = nullptr, const utils::S2SHelper* s2s = nullptr);
  ~certificateStoreImpl() override;
  certificateStoreImpl(const certificateStoreImpl&) = delete;
  certificateStoreImpl& operator=(const certificateStoreImpl&) = delete;

  errors::Error GetAllCaCertificates(std::vector<std::string>& names) const override;
  errors::Error GetAllClientCertificates(std::vector<std::string>& names) const override;
  errors::Error GetAllClientPrivatekeys(std::vector<std::string>& names) const override;
  std::string GetPathOfCaCertificate(const std::string& name) const override;
  std::string GetPathOfClientCertificate(const std::string& name) const override;
  std::string GetPathOfClientPrivatekey(const std::string& name) const override;
  errors::Error GetTlsCertificate(const std::string& keyName, const std::string& certName,
                                  TlsCertificate& out) const override;
  void AddTlsConfig(const std::shared_ptr<openapi::TlsSettings>& config) override;

  // The trusted CA certificates of the CA folder; none when the folder
  // cannot be listed (the system's default anchors apply). A folder that
  // cannot be read adds no names (an empty pool). Files that cannot be read
  // or hold no PEM certificate are skipped with a printed line.
  std::optional<std::vector<std::shared_ptr<X509>>> getCaCertPool() const;
  // One pool, set as trust anchors of every registered configuration.
  void updateTlsConfigs();
  void updateToken();
  // The certificate manager's client on the local host, the
  // synchronisation and the CA folder watcher.
  void init();
  // Watches the CA folder (not its subfolders); every change runs the CA
  // synchronisation and then updateTlsConfigs. False when the folder cannot
  // be watched: the store runs without it.
  bool initCaWatcher();
  // "orvanet" to "permanent", then back.
  void syncCaCertificates();
  void syncCaCertificatesSrcDst(const std::string& src, const std::string& dst);

 private:
  friend struct seam::Access;

  // The first synchronisation at once, then one every syncInterval until
  // stopSync is closed (by StopSync, SIGINT or SIGTERM), and the CA folder
  // watcher.
  void initSync(SyncSettings settings);
  bool watchCaFolder(std::function<void()> onChange);
  // Closes stopSync: the periodic synchronisation ends, the watcher closes.
  void closeStopSync();
  // Ends the watcher; harmless when none runs.
  void stopWatcher();
  // Closes stopSync and waits for the background tasks; harmless twice.
  void StopSync();
  std::string token() const;
  // True when the stop came during the wait.
  bool waitStop(std::chrono::milliseconds d);

  std::string basepath_;
  std::string pathCertStore_;
  std::string pathKeyStore_;
  std::string pathCACerts_;
  const utils::OsFunctions& os_;
  mutable std::mutex poolMutex_;
  std::mutex tlsMutex_;
  std::vector<std::shared_ptr<openapi::TrustAnchors>> tlsConfigs_;  // under tlsMutex_
  std::mutex watchMutex_;
  int watchFd_ = -1;       // under watchMutex_
  int watchWake_[2] = {-1, -1};
  std::thread watcher_;
  std::shared_ptr<TpmWrapper> tpmWrapper_;
  mutable std::mutex tokenMutex_;
  std::string token_;  // under tokenMutex_
  SyncSettings sync_;
  std::mutex stopMutex_;
  std::condition_variable stopWake_;
  bool stopSync_ = false;  // under stopMutex_
  std::vector<std::thread> syncThreads_;
  std::atomic<int> signal_{0};  // the registration for SIGINT and SIGTERM
};

// A store on `basepath` (environment expanded, folders created) whose CA
// synchronisation with the device's certificate manager and CA folder
// watcher run from now on. The certificate manager is reached over HTTPS on
// ORVANET_LOCAL_HOST (default "localhost"), verified against the CA file
// ORVANET_LOCAL_CA; ORVANET_RETRY_DELAY_MS moves the retry delay.
std::shared_ptr<CertificateStore> NewCertificateStore(const std::string& basepath, const utils::OsFunctions& os,
                                                      std::shared_ptr<TpmWrapper> tpmWrapper,
                                                      const utils::S2SHelper& s2s);

// Repeated slashes folded, "." and ".." resolved ("" stays "").
std::string CleanPath(const std::string& path);

}  // namespace orvanet::certificatestore
