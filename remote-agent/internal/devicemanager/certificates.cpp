#include "orvanet/devicemanager/certificates.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <thread>

namespace orvanet::devicemanager {

using errors::Code;
using errors::Error;
namespace cm = certificatemanagerclient;

CertificateLookup::CertificateLookup(CertificateOptions o) : options(std::move(o)) {
  auto cfg = cm::NewConfiguration();
  if (!options.host.empty()) {
    cfg->Host = options.host;
    cfg->Scheme = "https";
  }
  if (options.httpClient) cfg->HTTPClient = options.httpClient;
  auto client = cm::NewAPIClient(cfg);
  certificatesAPI = certificatemanager::NewCertificatesApi(client);
  keysAPI = certificatemanager::NewKeysApi(client);
  tasksAPI = certificatemanager::NewTasksApi(client);
  std::string fresh;
  const auto& read = options.readToken ? options.readToken : options.fetchToken;
  if (read) {
    if (Error e = read(fresh)) std::printf("error reading token: %s\n", e.message().c_str());
  }
  token = fresh;
}

cm::Context CertificateLookup::context() {
  std::lock_guard lock(mutex);
  return cm::Context().withValue(cm::ContextAccessToken, token);
}

Error CertificateLookup::refreshToken() {
  // The current token goes in: a token file that still holds it sends the
  // source on to the authentication service.
  std::string fresh;
  {
    std::lock_guard lock(mutex);
    fresh = token;
  }
  Error e = options.fetchToken ? options.fetchToken(fresh) : Error(Code::Invalid, "no service token source");
  if (e) {
    std::printf("error updating token: %s\n", e.message().c_str());
    return e;
  }
  std::lock_guard lock(mutex);
  token = fresh;
  return Error(Code::Remote, "unauthorized, refreshing service token");
}

namespace {

// Lists with the lookup's retries: 401 refreshes the token, 404 stops.
template <class F>
Error listWithRetries(const CertificateOptions& options, const char* notFound, std::function<Error()> refresh, F call) {
  Error last;
  for (int i = 0; i < options.attempts; ++i) {
    if (i > 0) std::this_thread::sleep_for(options.retryDelay);
    auto r = call();
    if (!r.error && r.response && r.response->StatusCode == 200) return {};
    if (!r.response) {
      last = Error(Code::Remote, r.error.message());
      continue;
    }
    const int status = r.response->StatusCode;
    if (status == 401) {
      last = refresh();
      continue;
    }
    if (status == 404) return Error(Code::NotExist, notFound);
    last = Error(Code::Remote, "unhandled http request error. Status code: " + std::to_string(status));
  }
  return last;
}

}  // namespace

Error CertificateLookup::checkCertificate(const std::string& application, std::optional<cm::Certificate>& certificate,
                                          std::optional<cm::Certificate>& ca) {
  certificate.reset();
  ca.reset();
  std::vector<cm::Certificate> list;
  Error e = listWithRetries(options, "certificates not found", [this] { return refreshToken(); }, [&] {
    auto c = context();
    auto r = certificatesAPI->GetCertificatesOfApplication(&c, application);
    if (!r.error) list = r.value;
    return r;
  });
  if (e) return e;
  std::optional<cm::Certificate> device, fallback;
  for (const auto& item : list) {
    if (item.Name == "device-ca.crt") ca = item;
    else if (item.Name == "device.crt" && item.Subject.CommonName.rfind("urn:", 0) == 0) device = item;
    else if (item.Name == "devicePortalDeviceCert_undeletable.pem") fallback = item;
  }
  certificate = device ? device : fallback;
  if (!certificate && !ca) return Error(Code::NotExist, "No certificate found for " + application);
  return {};
}

Error CertificateLookup::checkKey(const std::string& application, bool forDeviceCertificate,
                                  std::optional<cm::Key>& key) {
  key.reset();
  std::vector<cm::Key> list;
  Error e = listWithRetries(options, "keys not found", [this] { return refreshToken(); }, [&] {
    auto c = context();
    auto r = keysAPI->GetKeysOfApplication(&c, application);
    if (!r.error) list = r.value;
    return r;
  });
  if (e) return e;
  const std::string wanted = forDeviceCertificate ? "device.hsm" : "devicePortalDeviceKey_undeletable.pem";
  for (const auto& item : list) {
    if (item.Name == wanted) {
      key = item;
      return {};
    }
  }
  return Error(Code::NotExist, "No key found for " + application);
}

Error CertificateLookup::copyTask(const std::string& itemId, const std::string& itemType) {
  cm::Task task;
  task.Action = "copy";
  task.Parameters = {{"dstCategory", "own"},
                     {"itemId", itemId},
                     {"itemType", itemType},
                     {"srcApplicationId", kPermanentApplication},
                     {"dstApplicationId", kOwnApplication}};
  cm::CreateTaskOpts opts;
  opts.Task = task;
  auto c = context();
  auto r = tasksAPI->CreateTask(&c, &opts);
  if (r.error) return Error(Code::Remote, r.error.message());
  return {};
}

Error CertificateLookup::getKey(bool copy, bool forDeviceCertificate, std::optional<cm::Key>& key) {
  if (!checkKey(kOwnApplication, forDeviceCertificate, key) && key) return {};
  if (Error e = checkKey(kPermanentApplication, forDeviceCertificate, key)) return e;
  if (copy && key) return copyTask(key->Id, "key");
  return {};
}

Error CertificateLookup::ensureCertificates(cm::Certificate& certificate, cm::Key& key) {
  std::optional<cm::Certificate> cert, ca;
  if (checkCertificate(kOwnApplication, cert, ca) || !cert) {
    if (Error e = checkCertificate(kPermanentApplication, cert, ca)) return e;
    if (!cert) return Error(Code::NotExist, std::string("No certificate found for ") + kPermanentApplication);
    if (Error e = copyTask(cert->Id, "certificate")) return e;
  }
  std::optional<cm::Key> k;
  if (Error e = getKey(true, cert->Name == "device.crt", k)) return e;
  std::optional<cm::Certificate> own, ownCa;
  if (checkCertificate(kOwnApplication, own, ownCa) || !ownCa) {
    std::optional<cm::Certificate> perm, permCa;
    if (!checkCertificate(kPermanentApplication, perm, permCa) && permCa) {
      if (copyTask(permCa->Id, "certificate")) std::printf("Cannot copy ca certificate\n");
    }
  }
  certificate = *cert;
  key = *k;
  return {};
}

bool CertificateLookup::compareClientCertificates() {
  std::optional<cm::Certificate> own, ca, permanent;
  if (checkCertificate(kOwnApplication, own, ca) || !own) {
    std::printf("no certificates found in: %s\n", kOwnApplication);
    return false;
  }
  if (checkCertificate(kPermanentApplication, permanent, ca) || !permanent) {
    std::printf("no certificates found in \"%s\". do not delete application certificates\n", kPermanentApplication);
    return true;
  }
  if (own->Serialnumber != permanent->Serialnumber) return false;
  std::optional<cm::Key> key;
  if (getKey(false, own->Name == "device.crt", key)) {
    std::printf("no key found on device\n");
    return false;
  }
  return true;
}

Error createConfiguration(repository::Repository& repository, const cm::Certificate& cert, const cm::Key& key,
                          std::vector<models::Device>& records) {
  std::vector<models::Device> list;
  if (Error e = repository.GetDevicesTemplate(list)) {
    return Error(e.code(), "error getting devices configuration template: " + e.message());
  }
  if (list.size() != 1) {
    return Error(Code::Invalid, "error getting devices configuration template: Number of entries not equal 1");
  }
  list[0].Id = cert.Subject.CommonName;
  list[0].Privatekey = key.Name;
  list[0].Certificate = cert.Name;
  if (Error e = repository.StoreDevices(list)) return e;
  records = std::move(list);
  return {};
}

Error deleteClientCertificateAndKey(const certificatestore::CertificateStore& store, const utils::OsFunctions& os,
                                    const models::Device& record) {
  const bool certificateGone = !os.Remove(store.GetPathOfClientCertificate(record.Certificate));
  const bool keyGone = !os.Remove(store.GetPathOfClientPrivatekey(record.Privatekey));
  if (!certificateGone || !keyGone) return Error(Code::Invalid, "error in deleteClientCertificateAndKey");
  return {};
}

namespace {

// False (and the main device taken out) when its certificates must be made anew.
bool checkCertificatesIdentical(CertificateLookup& lookup, const ConfigurationOptions& options,
                                std::vector<models::Device>& records) {
  if (records.empty()) return false;
  auto main = std::find_if(records.begin(), records.end(), [](const models::Device& r) { return r.IsMainDevice; });
  if (main == records.end() || lookup.compareClientCertificates()) return true;
  std::printf(
      "Application and permanent certificates are different. Application certificates are now deleted and newly "
      "copied from permanent certificates\n");
  if (options.store != nullptr && options.os != nullptr) {
    if (Error e = deleteClientCertificateAndKey(*options.store, *options.os, *main)) {
      std::printf("%s\n", e.message().c_str());
    }
  }
  records.erase(main);
  return false;
}

}  // namespace

Error ensureDeviceConfiguration(repository::Repository& repository, CertificateLookup& lookup,
                                const ConfigurationOptions& options, std::vector<models::Device>& records) {
  auto diagnose = [&options](const std::string& mainCode, const std::string& detailed, const std::string& text) {
    if (options.diagnosis) options.diagnosis(mainCode, detailed, "error: " + text);
  };
  records.clear();
  const bool read = !repository.GetDevices(records);
  if (!read) records.clear();
  if (checkCertificatesIdentical(lookup, options, records) && read) return {};
  std::string all = "All attempts fail:";
  std::mt19937 random(std::random_device{}());
  for (int attempt = 1; attempt <= 3; ++attempt) {
    if (attempt > 1) {
      const auto extra = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 100)(random));
      const auto delay = options.retryDelay * (attempt - 1) + extra;
      if (options.sleep) options.sleep(delay);
      else std::this_thread::sleep_for(delay);
    }
    certificatemanagerclient::Certificate certificate;
    certificatemanagerclient::Key key;
    Error e = lookup.ensureCertificates(certificate, key);
    if (e) {
      diagnose("0B0F011A", "0C6F002A", e.message());
    } else {
      std::vector<models::Device> made;
      e = createConfiguration(repository, certificate, key, made);
      if (!e) {
        records = std::move(made);
        return {};
      }
    }
    diagnose("0B0F011A", "Internal use only", e.message());
    all += "\n#" + std::to_string(attempt) + ": " + e.message();
  }
  records.clear();
  return Error(Code::Invalid, all);
}

}  // namespace orvanet::devicemanager
