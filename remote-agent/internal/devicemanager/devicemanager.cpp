#include "orvanet/devicemanager/devicemanager.h"

#include "orvanet/utils/std_log.h"

#include <functional>
#include <map>
#include <mutex>

namespace orvanet::devicemanager {
namespace {

using errors::Code;
using errors::Error;

std::mutex& factoryMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, DeviceFactory>& factories() {
  static std::map<std::string, DeviceFactory> table;
  return table;
}

Error notExist(const std::string& id) { return Error(Code::NotExist, "device with id: " + id + " does not exist"); }

class devicemanagerImpl final : public Devicemanager {
 public:
  devicemanagerImpl(repository::Repository& repository, commandmanager::CommandControlManager* commandcontroller)
      : repository(repository), commandcontroller(commandcontroller) {}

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
    // The device hands its portal client to the control when it starts.
    auto queue = std::make_shared<commandmanager::CommandQueue>(commandmanager::kCommandQueueSize);
    if (commandcontroller) commandcontroller->AddCommandControl(record.Id, nullptr, queue);
    std::unique_ptr<devices::Device> device;
    if (Error e = factory(record, queue, device)) return e;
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
    std::function<void(const std::string&, const std::string&, const std::string&)> diagnose;
    {
      std::lock_guard lock(mutex);
      for (const auto& [id, device] : devices) list.push_back(device->GetDeviceModel());
      check = certificateCheck;
      diagnose = diagnosis;
    }
    // Outside the lock: the check may retry for minutes.
    if (check) {
      for (size_t i = 0; i < list.size(); ++i) {
        if (Error e = check()) {
          if (diagnose) diagnose("0B0F011B", "0C6F002A", "error: " + e.message());
          return e;
        }
      }
    }
    records = std::move(list);
    return {};
  }

  void SetCertificateCheck(std::function<Error()> check,
                           std::function<void(const std::string&, const std::string&, const std::string&)> diag)
      override {
    std::lock_guard lock(mutex);
    certificateCheck = std::move(check);
    diagnosis = std::move(diag);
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

  using Devicemanager::UpdateRemoteAccessConnectionState;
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
  // The id of the first device marked as main device; empty with none.
  Error getMainDevice(std::string& id) {
    id.clear();
    std::vector<models::Device> records;
    const Error listed = GetAllDevices(records);
    if (records.empty()) {
      utils::logLine(std::string("no Devices! Error: ") + (listed ? listed.message() : std::string("<nil>")));
      return Error(Code::NotExist, "no devices found");
    }
    for (const auto& record : records) {
      if (!record.IsMainDevice) continue;
      if (record.Id.empty()) {
        utils::logLine("no Device! Error: <nil>");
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
  commandmanager::CommandControlManager* commandcontroller;
  std::function<Error()> certificateCheck;
  std::function<void(const std::string&, const std::string&, const std::string&)> diagnosis;
  std::mutex mutex;  // the device table and each device's calls
  std::map<std::string, std::unique_ptr<devices::Device>> devices;
};

}  // namespace

Error RegisterDeviceFactory(const std::string& type, DeviceFactory factory) {
  std::lock_guard lock(factoryMutex());
  if (factories().count(type) != 0) return Error(Code::Invalid, "factory for type " + type + " already registered");
  factories().emplace(type, std::move(factory));
  return {};
}

void UnregisterDeviceFactory(const std::string& type) {
  std::lock_guard lock(factoryMutex());
  factories().erase(type);
}

std::unique_ptr<Devicemanager> NewDeviceManager(repository::Repository& repository,
                                                commandmanager::CommandControlManager* commandManager) {
  return std::make_unique<devicemanagerImpl>(repository, commandManager);
}

}  // namespace orvanet::devicemanager
