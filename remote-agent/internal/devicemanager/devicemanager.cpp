#include "orvanet/devicemanager/devicemanager.h"

#include <functional>
#include <map>
#include <mutex>

#include "../localservices/local_services.h"
#include "devicemanager_seam.h"
#include "factory_table.h"
#include "orvanet/devicemanager/certificates.h"
#include "orvanet/deviceportal/deviceportal.h"
#include "orvanet/diagnostics/diagnostics.h"
#include "orvanet/openapi/http_client.h"
#include "orvanet/utils/std_log.h"

namespace orvanet::devicemanager {

namespace detail {
std::mutex& factoryMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, DeviceFactory>& factories() {
  static std::map<std::string, DeviceFactory> table;
  return table;
}
}  // namespace detail

namespace {

using detail::factories;
using detail::factoryMutex;
using errors::Code;
using errors::Error;

Error notExist(const std::string& id) { return Error(Code::NotExist, "device with id: " + id + " does not exist"); }

class devicemanagerImpl final : public Devicemanager {
 public:
  devicemanagerImpl(repository::Repository& repository, certificatestore::CertificateStore* certificateStore,
                    commandmanager::CommandControlManager* commandcontroller, const utils::OsFunctions& osFunctions,
                    const utils::S2SHelper& s2sHelper, categoriesmanager::Categoriesmanager* categoriesManager)
      : repository(repository),
        certificateStore(certificateStore),
        commandcontroller(commandcontroller),
        osFunctions(osFunctions),
        s2sHelper(s2sHelper),
        categoriesManager(categoriesManager) {
    // The certificate manager of the device, with an HTTPS client of its own.
    const auto local = localservices::Get();
    CertificateOptions options;
    options.host = local.host;
    auto trust = std::make_shared<openapi::TlsSettings>();
    trust->caFile = local.caFile;
    openapi::HttpClientOptions http;
    http.tls = std::move(trust);
    options.httpClient = std::make_shared<openapi::StandardHttpClient>(http);
    retryTimeout = local.retryDelay;
    options.retryDelay = retryTimeout;
    // The token file first, the authentication service when that fails or
    // still holds the token in use.
    options.fetchToken = [&osFunctions, &s2sHelper](std::string& token) {
      std::string read;
      if (!osFunctions.UpdateToken(read) && read != token) {
        token = read;
        return Error{};
      }
      return s2sHelper.S2SUpdateToken(token);
    };
    // At start the token file is taken as it reads; only a failed read asks
    // the authentication service.
    options.readToken = [&osFunctions, &s2sHelper](std::string& token) {
      if (!osFunctions.UpdateToken(token)) return Error{};
      return s2sHelper.S2SUpdateToken(token);
    };
    lookup = std::make_unique<CertificateLookup>(std::move(options));
    // The system information service, with an HTTPS client of its own: each
    // device made here reads its type plate through it.
    auto info = systeminfo::NewConfiguration();
    if (!local.host.empty()) {
      info->Host = local.host;
      info->Scheme = "https";
    }
    info->HTTPClient = std::make_shared<openapi::StandardHttpClient>(http);
    typePlateApi = systeminfo::NewTypePlateApi(systeminfo::NewAPIClient(info));
  }

  ~devicemanagerImpl() override {
    if (orvanet_devicemanager_forget_seam != nullptr) orvanet_devicemanager_forget_seam(this);
  }

  Error Init() override {
    ConfigurationOptions options;
    options.retryDelay = retryTimeout;
    options.store = certificateStore;
    options.os = &osFunctions;
    options.diagnosis = [this](const std::string& mainCode, const std::string& detailed, const std::string& text) {
      diagnose(mainCode, detailed, text);
    };
    std::vector<models::Device> records;
    if (Error e = ensureDeviceConfiguration(repository, *lookup, options, records)) return e;
    for (const auto& record : records) {
      if (Error e = AddDevice(record)) return e;
    }
    if (Error e = repository.StoreDevices(records)) return e;
    if (!commandcontroller) return {};
    return commandcontroller->Init();
  }

  Error AddDevice(const models::Device& record) override {
    std::lock_guard lock(mutex);
    if (devices.count(record.Id) != 0) {
      return Error(Code::Invalid, "device with id: " + record.Id + " already exists");
    }
    DeviceFactory factory;
    {
      std::lock_guard flock(factoryMutex());
      auto it = factories().find(kMainDeviceType);
      if (it != factories().end()) factory = it->second;
    }
    if (!factory) return Error(Code::Invalid, std::string("not device factory for type ") + kMainDeviceType);
    std::shared_ptr<deviceportal::Client> client;
    const seam::Replacements replacements = replaced();
    if (replacements.portalClient) client = replacements.portalClient(record);
    else if (certificateStore) client = deviceportal::NewClient(record, *certificateStore, retryTimeout, categoriesManager);
    if (!client) return Error(Code::Invalid, "cannot establish device portal connection");
    auto queue = std::make_shared<commandmanager::CommandQueue>(commandmanager::kCommandQueueSize);
    commandmanager::CommandControl* control =
        commandcontroller ? commandcontroller->AddCommandControl(record.Id, client, queue) : nullptr;
    std::unique_ptr<devices::Device> device;
    if (Error e = factory(record, client, certificateStore, control, queue, typePlateApi, device)) return e;
    if (!device) return Error(Code::Invalid, "device factory made no device");
    devices.emplace(record.Id, std::move(device));
    return {};
  }

  Error StoreDevices() override {
    std::lock_guard lock(mutex);
    return storeLocked();
  }

  Error RemoveDevice(const std::string& id) override {
    std::lock_guard lock(mutex);
    auto it = devices.find(id);
    if (it == devices.end()) return notExist(id);
    it->second->StopDevice();
    devices.erase(it);
    return storeLocked();
  }

  Error GetAllDevices(std::vector<models::Device>& records) override {
    records.clear();
    std::vector<models::Device> list;
    std::function<Error()> check;
    {
      std::lock_guard lock(mutex);
      for (const auto& [id, device] : devices) list.push_back(device->GetDeviceModel());
      check = replaced().ensureCertificates;
    }
    // Outside the lock: the lookups may retry for minutes.
    for (size_t i = 0; i < list.size(); ++i) {
      Error e;
      if (check) {
        e = check();
      } else {
        certificatemanagerclient::Certificate certificate;
        certificatemanagerclient::Key key;
        e = lookup->ensureCertificates(certificate, key);
      }
      if (e) {
        diagnose("0B0F011B", "0C6F002A", "error: " + e.message());
        return e;
      }
    }
    records = std::move(list);
    return {};
  }

  Error GetDevice(const std::string& id, models::Device& record) override {
    std::lock_guard lock(mutex);
    auto it = devices.find(id);
    if (it == devices.end()) return notExist(id);
    record = it->second->GetDeviceModel();
    return {};
  }

  Error UpdateDevice(const models::Device& input, models::Device& answer) override {
    std::lock_guard lock(mutex);
    auto it = devices.find(input.Id);
    if (it == devices.end()) return notExist(input.Id);
    models::Device record = input;
    if (record.Url.empty()) {
      std::string url;
      if (Error e = templateUrlLocked(url)) {
        answer = models::Device{};
        return e;
      }
      record.Url = url;
      // The part behind the first "https:", up to a second one.
      std::string rest;
      if (auto pos = url.find("https:"); pos != std::string::npos) {
        rest = url.substr(pos + 6);
        if (auto next = rest.find("https:"); next != std::string::npos) rest.resize(next);
      }
      if (!record.Tunnel) record.Tunnel = models::Tunnel{};
      record.Tunnel->URL = "wss:" + rest + "/";
    }
    const bool urlChanged = it->second->GetDeviceModel().Url != record.Url;
    const models::Device result = it->second->UpdateDevice(record, urlChanged);
    if (Error e = storeLocked()) return e;
    answer = result;
    return {};
  }

  Error ConfirmClaiming(const std::string& id) override {
    std::lock_guard lock(mutex);
    auto it = devices.find(id);
    if (it == devices.end()) return notExist(id);
    return it->second->ConfirmClaiming();
  }

  Error GetTemplateUrl(std::string& url) override {
    std::lock_guard lock(mutex);
    return templateUrlLocked(url);
  }

  models::RemoteAccess GetRemoteAccessConnectionState() override {
    std::string id;
    if (getMainDevice(id) || id.empty()) return {};
    std::lock_guard lock(mutex);
    auto it = devices.find(id);
    return it != devices.end() ? it->second->GetRemoteAccessConnectionState() : models::RemoteAccess{};
  }

  Error UpdateRemoteAccessConnectionState(const models::RemoteAccess* state, models::RemoteAccess& answer) override {
    answer = models::RemoteAccess{};
    if (!state) return Error(Code::Invalid, "input parameter not given");
    std::string id;
    if (Error e = getMainDevice(id)) return e;
    // Without a main device nothing changes, and that is no error.
    if (id.empty()) return {};
    std::lock_guard lock(mutex);
    auto it = devices.find(id);
    if (it == devices.end()) return {};
    answer = it->second->UpdateRemoteAccessConnectionState(state);
    return {};
  }

 private:
  // What a test program's hook replaces for this manager; none: nothing.
  seam::Replacements replaced() const {
    seam::Replacements r;
    if (orvanet_devicemanager_replacements_seam != nullptr) orvanet_devicemanager_replacements_seam(this, &r);
    return r;
  }

  void diagnose(const std::string& mainCode, const std::string& detailed, const std::string& text) {
    std::function<void(const std::string&, const std::string&, const std::string&)> sink;
    {
      std::lock_guard lock(mutex);
      sink = replaced().diagnosis;
    }
    if (sink) sink(mainCode, detailed, text);
    else diagnostics::New().DiagnosticsError("", mainCode, detailed, text);
  }

  // The id of the first device marked as main device; empty with none.
  Error getMainDevice(std::string& id) {
    id.clear();
    std::vector<models::Device> records;
    const Error listed = GetAllDevices(records);
    if (records.empty()) {
      utils::logLine(std::string("no Devices! Error: ") + (listed ? listed.message() : std::string()));
      return Error(Code::NotExist, "no devices found");
    }
    for (const auto& record : records) {
      if (!record.IsMainDevice) continue;
      if (record.Id.empty()) {
        utils::logLine("no Device! Error: ");
        return RemoveDevice(record.Id);
      }
      {
        std::lock_guard lock(mutex);
        if (devices.count(record.Id) == 0) {
          const Error e = notExist(record.Id);
          utils::logLine("no Device! Error: " + e.message());
          return e;
        }
      }
      id = record.Id;
      return {};
    }
    return {};
  }

  Error storeLocked() {
    std::vector<models::Device> records;
    for (const auto& [id, device] : devices) records.push_back(device->GetDeviceModel());
    return repository.StoreDevices(records);
  }

  Error templateUrlLocked(std::string& url) {
    std::vector<models::Device> records;
    if (Error e = repository.GetDevicesTemplate(records)) {
      return Error(e.code(), "error getting devices configuration template: " + e.message());
    }
    if (records.size() != 1) {
      return Error(Code::BadContent, "error getting devices configuration template: Number of entries not equal 1");
    }
    url = records.front().Url;
    return {};
  }

  repository::Repository& repository;
  certificatestore::CertificateStore* certificateStore;
  commandmanager::CommandControlManager* commandcontroller;
  std::map<std::string, std::unique_ptr<devices::Device>> devices;  // under mutex
  // The certificate manager's three operation groups and the service token.
  std::unique_ptr<CertificateLookup> lookup;
  // The type plate service of the system information client.
  std::shared_ptr<systeminfo::TypePlateApi> typePlateApi;
  std::chrono::milliseconds retryTimeout{5000};
  const utils::OsFunctions& osFunctions;
  const utils::S2SHelper& s2sHelper;
  categoriesmanager::Categoriesmanager* categoriesManager;
  std::mutex mutex;  // the device table and each device's calls
};

}  // namespace

Error RegisterDeviceFactory(const std::string& type, DeviceFactory factory) {
  std::lock_guard lock(factoryMutex());
  if (factories().count(type) != 0) return Error(Code::Invalid, "factory for type " + type + " already registered");
  factories().emplace(type, std::move(factory));
  return {};
}

std::unique_ptr<Devicemanager> NewDeviceManager(repository::Repository& repository,
                                                certificatestore::CertificateStore* certificateStore,
                                                commandmanager::CommandControlManager* commandManager,
                                                const utils::OsFunctions& osFunctions,
                                                const utils::S2SHelper& s2sHelper,
                                                categoriesmanager::Categoriesmanager* categoriesManager) {
  return std::make_unique<devicemanagerImpl>(repository, certificateStore, commandManager, osFunctions, s2sHelper,
                                             categoriesManager);
}

}  // namespace orvanet::devicemanager
