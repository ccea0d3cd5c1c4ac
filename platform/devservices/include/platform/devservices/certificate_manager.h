#pragma once

// Stand-in of the device's certificate manager under
// "/certificate-manager/api/v2": applications "orvanet" and "permanent" with
// certificates and keys, copy tasks that really copy between applications
// (400 for a certificate the destination holds already),
// and a bearer-token check (401 for a wrong token). An application can be
// kept as files in a certificate store folder: copies into it are written
// there, and items whose file was removed are no longer listed.

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/devservices/stand_in.h"

namespace platform::devservices {

struct StoredCertificate {
  std::string id;
  std::string category;  // "ca", "own", ...
  std::string name;
  std::string commonName;
  bool isCA = false;
  std::string content;  // uploaded bytes
};

struct StoredKey {
  std::string id;
  std::string category;
  std::string name;
  std::string content;
};

class CertificateManager : public StandIn {
 public:
  explicit CertificateManager(TestCa& ca);

  // The token every request must carry as bearer token.
  void setAccessToken(const std::string& token);
  void addCertificate(const std::string& application, const StoredCertificate& cert);
  void addKey(const std::string& application, const StoredKey& key);
  // The serial number every certificate of the application is listed with
  // (default "01").
  void setSerialNumber(const std::string& application, const std::string& serial);
  // Keeps the application as files below `folder` (a certificate store:
  // "ca/", "own/certs/", "own/private/").
  void setStoreFolder(const std::string& application, const std::string& folder);
  std::vector<StoredCertificate> certificates(const std::string& application) const;
  std::vector<StoredKey> keys(const std::string& application) const;
  // Bodies of the tasks received, as JSON.
  std::vector<nlohmann::json> tasks() const;

 private:
  bool authorised(const Call& call, httplib::Response& r);
  struct App {
    std::vector<StoredCertificate> certs;
    std::vector<StoredKey> keys;
  };
  std::string m_token;
  std::map<std::string, App> m_apps;
  std::map<std::string, std::string> m_serials;
  nlohmann::json listed(const std::string& application, const StoredCertificate& cert) const;  // under the lock
  // Under the lock: the file of an item of a folder-kept application ("" when
  // it has none), the items whose file is gone dropped, a copy written.
  std::string fileOf(const std::string& application, const std::string& kind, const std::string& name) const;
  void dropRemoved(const std::string& application);
  bool writeCopy(const std::string& path, const std::string& content) const;
  std::map<std::string, std::string> m_folders;
  // Copies keep the serial number they were listed with: (application, id).
  std::map<std::pair<std::string, std::string>, std::string> m_copySerials;
  std::vector<nlohmann::json> m_tasks;
  int m_taskSerial = 0;
};

nlohmann::json certificateJson(const StoredCertificate& cert);

}  // namespace platform::devservices
