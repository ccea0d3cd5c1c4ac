#include "orvanet/setupconfig/setupconfig.h"

#include <vector>

namespace orvanet::setupconfig {
namespace {

class setupConfigManagerImpl final : public SetupConfig {
 public:
  setupConfigManagerImpl(devicemanager::Devicemanager& dm, commandmanager::CommandControlManager& cm,
                         categoriesmanager::Categoriesmanager& categories)
      : devicemanager(dm), commandmanager(cm), categoriesmngr(categories) {}

  errors::Error GetSetupConfig(SetupConfigurations& out) override {
    out.clear();
    out[kGeneric] = SetupConfiguration{};
    std::vector<models::Device> records;
    if (auto e = devicemanager.GetAllDevices(records)) return e;
    for (const auto& listed : records) {
      models::Device record;
      if (auto e = devicemanager.GetDevice(listed.Id, record)) return e;
      SetupConfiguration entry;
      entry.Url = record.Url;
      if (record.Tunnel) entry.Websocket = record.Tunnel->URL;
      if (auto policies = commandmanager.GetCommandPolicies(record.Id)) {
        for (const auto& p : *policies) entry.Policies[p.CommandType] = p.CommandAction;
      }
      if (auto categories = categoriesmngr.GetCategories(record.Id)) entry.Categories = *categories;
      out[records.size() == 1 ? std::string(kGeneric) : record.Id] = std::move(entry);
    }
    return {};
  }

  errors::Error SetSetupConfig(const SetupConfigurations* configurations) override {
    if (!configurations) return errors::Error(errors::Code::Invalid, "configuration is missing");
    std::vector<std::string> failures;
    for (const auto& [key, configuration] : *configurations) {
      std::vector<models::Device> selected;
      if (auto e = devicemanager.GetAllDevices(selected)) {
        failures.push_back(e.message());
        continue;
      }
      if (key != kGeneric) {
        models::Device record;
        if (auto e = devicemanager.GetDevice(key, record)) {
          failures.push_back(e.message());
          continue;
        }
        selected = {record};
      }
      for (auto record : selected) {
        record.Url = configuration.Url;
        if (!record.Tunnel) record.Tunnel = models::Tunnel{};
        record.Tunnel->URL = configuration.Websocket;

        std::vector<models::Policy> policies;
        if (auto current = commandmanager.GetCommandPolicies(record.Id)) {
          for (const auto& have : *current) {
            auto wanted = configuration.Policies.find(have.CommandType);
            if (wanted != configuration.Policies.end()) policies.push_back({have.CommandType, wanted->second});
          }
        }
        if (auto e = commandmanager.SetCommandPolicies(record.Id, policies)) {
          failures.push_back(e.message());
          continue;
        }
        models::Categories categories;
        const auto current = categoriesmngr.GetCategories(record.Id);
        if (current) {
          for (const auto& [name, category] : configuration.Categories) {
            if (current->count(name)) categories[name] = category;
          }
        }
        if (auto e = categoriesmngr.SetCategories(categories, record.Id)) {
          failures.push_back(e.message());
          continue;
        }
        models::Device answer;
        if (auto e = devicemanager.UpdateDevice(record, answer)) failures.push_back(e.message());
      }
    }
    if (failures.empty()) return {};
    std::string text;
    for (const auto& f : failures) text += (text.empty() ? "" : "\r\n") + f;
    return errors::Error(errors::Code::Invalid, text);
  }

 private:
  devicemanager::Devicemanager& devicemanager;
  commandmanager::CommandControlManager& commandmanager;
  categoriesmanager::Categoriesmanager& categoriesmngr;
};

}  // namespace

std::unique_ptr<SetupConfig> NewSetupConfigManager(devicemanager::Devicemanager& devicemanager,
                                                   commandmanager::CommandControlManager& commandmanager,
                                                   categoriesmanager::Categoriesmanager& categoriesmngr) {
  return std::make_unique<setupConfigManagerImpl>(devicemanager, commandmanager, categoriesmngr);
}

}  // namespace orvanet::setupconfig
