#pragma once

// Client of the device's package manager: installed packages with their
// details and manifests, uploads, the package store, settings and the
// asynchronous tasks that install, update, remove, start and stop.

#include <any>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "orvanet/openapi/json.h"
#include "orvanet/openapi/package.h"

namespace packagemanagerclient {

ORVANET_CLIENT_PACKAGE(.name = "packagemanagerclient");

using orvanet::json::field;
using orvanet::json::Omit;
using orvanet::json::Timestamp;
using orvanet::openapi::OpenFile;
using PackageTypes = std::string;
using SnapDaemonType = std::string;

struct MenuItem {
  std::string Id;
  std::string Icon;
  std::string Title;
  std::string Description;
  std::string Link;
  std::string Target;
  std::vector<std::string> Permissions;
  std::vector<MenuItem> Items;
  static constexpr const char* jsonName = "MenuItem";
  static constexpr auto jsonFields() {
    using R = MenuItem;
    return std::make_tuple(field("id", &R::Id, Omit::Empty), field("icon", &R::Icon, Omit::Empty),
                           field("title", &R::Title, Omit::Empty), field("description", &R::Description, Omit::Empty),
                           field("link", &R::Link, Omit::Empty), field("target", &R::Target, Omit::Empty),
                           field("permissions", &R::Permissions, Omit::Empty), field("items", &R::Items, Omit::Empty));
  }
};

struct PackageManifestMenus {
  std::vector<MenuItem> Sidebar, Settings, System, Overview;
  static constexpr const char* jsonName = "PackageManifestMenus";
  static constexpr auto jsonFields() {
    using R = PackageManifestMenus;
    return std::make_tuple(field("sidebar", &R::Sidebar, Omit::Empty), field("settings", &R::Settings, Omit::Empty),
                           field("system", &R::System, Omit::Empty), field("overview", &R::Overview, Omit::Empty));
  }
};

struct ProxyMapping {
  std::string Name, Url, Binding;
  static constexpr const char* jsonName = "ProxyMapping";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("name", &ProxyMapping::Name, Omit::Empty), field("url", &ProxyMapping::Url, Omit::Empty),
                           field("binding", &ProxyMapping::Binding, Omit::Empty));
  }
};

using ProxyMappingList = std::vector<ProxyMapping>;

struct PackageManifestServices {
  ProxyMappingList ProxyMapping;
  static constexpr const char* jsonName = "PackageManifestServices";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("proxyMapping", &PackageManifestServices::ProxyMapping, Omit::Empty));
  }
};

struct CommandExecution {
  std::string Method, Url;
  static constexpr const char* jsonName = "CommandExecution";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("method", &CommandExecution::Method, Omit::Empty), field("url", &CommandExecution::Url));
  }
};

struct Command {
  std::string Id, Subject, Url;
  CommandExecution Execution;
  static constexpr const char* jsonName = "Command";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("id", &Command::Id), field("subject", &Command::Subject),
                           field("url", &Command::Url, Omit::Empty), field("execution", &Command::Execution));
  }
};

struct PackageManifestCommandsActiveConfiguration {
  std::vector<Command> Save, Load;
  static constexpr const char* jsonName = "PackageManifestCommandsActiveConfiguration";
  static constexpr auto jsonFields() {
    using R = PackageManifestCommandsActiveConfiguration;
    return std::make_tuple(field("save", &R::Save, Omit::Empty), field("load", &R::Load, Omit::Empty));
  }
};

struct PackageManifestCommands {
  PackageManifestCommandsActiveConfiguration ActiveConfiguration;
  static constexpr const char* jsonName = "PackageManifestCommands";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("activeConfiguration", &PackageManifestCommands::ActiveConfiguration));
  }
};

struct Document {
  std::string Type, Name, Url, Description;
  static constexpr const char* jsonName = "Document";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("type", &Document::Type, Omit::Empty), field("name", &Document::Name, Omit::Empty),
                           field("url", &Document::Url, Omit::Empty),
                           field("description", &Document::Description, Omit::Empty));
  }
};

struct AppDirectory {
  std::string Name, Description, Icon;
  std::vector<std::string> Scopes;
  bool CopyOnLoad = false;
  static constexpr const char* jsonName = "AppDirectory";
  static constexpr auto jsonFields() {
    using R = AppDirectory;
    return std::make_tuple(field("name", &R::Name), field("description", &R::Description, Omit::Empty),
                           field("icon", &R::Icon, Omit::Empty), field("scopes", &R::Scopes, Omit::Empty),
                           field("copyOnLoad", &R::CopyOnLoad, Omit::Empty));
  }
};

struct PackageManifestConfiguration {
  std::vector<AppDirectory> AppDirectories;
  static constexpr const char* jsonName = "PackageManifestConfiguration";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("appDirectories", &PackageManifestConfiguration::AppDirectories, Omit::Empty));
  }
};

struct KelvaneOrvanet {
  std::vector<std::string> Commands;
  static constexpr const char* jsonName = "KelvaneOrvanet";
  static constexpr auto jsonFields() { return std::make_tuple(field("commands", &KelvaneOrvanet::Commands, Omit::Empty)); }
};

struct Apps {
  packagemanagerclient::KelvaneOrvanet KelvaneOrvanet;
  static constexpr const char* jsonName = "Apps";
  static constexpr auto jsonFields() { return std::make_tuple(field("kelvane-orvanet", &Apps::KelvaneOrvanet)); }
};

struct PackageManifest {
  std::string Id;
  PackageManifestMenus Menus;
  PackageManifestServices Services;
  PackageManifestCommands Commands;
  std::vector<Document> Documentation;
  PackageManifestConfiguration Configuration;
  bool Required = false;
  packagemanagerclient::Apps Apps;
  static constexpr const char* jsonName = "PackageManifest";
  static constexpr auto jsonFields() {
    using R = PackageManifest;
    return std::make_tuple(field("id", &R::Id, Omit::Empty), field("menus", &R::Menus), field("services", &R::Services),
                           field("commands", &R::Commands), field("documentation", &R::Documentation, Omit::Empty),
                           field("configuration", &R::Configuration), field("required", &R::Required, Omit::Empty),
                           field("apps", &R::Apps));
  }
};

struct Release {
  std::string Version, Location;
  static constexpr const char* jsonName = "Release";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("version", &Release::Version), field("location", &Release::Location));
  }
};

// The members "id" to "appType" that installed, available and detailed
// packages share.
struct PackageBase {
  std::string Id, Name, Description, Summary, Icon, Vendor, Link;
  PackageTypes Type;
  bool Installed = false;
  std::string Title, AppType;
  static constexpr auto baseFields() {
    using R = PackageBase;
    return std::make_tuple(field("id", &R::Id, Omit::Empty), field("name", &R::Name, Omit::Empty),
                           field("description", &R::Description, Omit::Empty),
                           field("summary", &R::Summary, Omit::Empty), field("icon", &R::Icon, Omit::Empty),
                           field("vendor", &R::Vendor, Omit::Empty), field("link", &R::Link, Omit::Empty),
                           field("type", &R::Type, Omit::Empty), field("installed", &R::Installed, Omit::Empty),
                           field("title", &R::Title, Omit::Empty), field("appType", &R::AppType, Omit::Empty));
  }
};

struct InstalledPackage : PackageBase {
  bool Required = false;
  bool Enabled = false;
  packagemanagerclient::Release Release;
  static constexpr const char* jsonName = "InstalledPackage";
  static constexpr auto jsonFields() {
    using R = InstalledPackage;
    return std::tuple_cat(baseFields(), std::make_tuple(field("required", &R::Required, Omit::Empty),
                                                        field("enabled", &R::Enabled, Omit::Empty),
                                                        field("release", &R::Release)));
  }
};

struct AvailablePackage : PackageBase {
  std::vector<Release> Releases;
  static constexpr const char* jsonName = "AvailablePackage";
  static constexpr auto jsonFields() {
    return std::tuple_cat(baseFields(), std::make_tuple(field("releases", &AvailablePackage::Releases, Omit::Empty)));
  }
};

struct SnapApplication {
  std::string Name;
  std::vector<std::string> Aliases;
  std::string CommonId;
  SnapDaemonType Daemon;
  std::string DesktopFile;
  bool Active = false;
  static constexpr const char* jsonName = "SnapApplication";
  static constexpr auto jsonFields() {
    using R = SnapApplication;
    return std::make_tuple(field("name", &R::Name, Omit::Empty), field("aliases", &R::Aliases, Omit::Empty),
                           field("common-id", &R::CommonId, Omit::Empty), field("daemon", &R::Daemon, Omit::Empty),
                           field("desktop-file", &R::DesktopFile, Omit::Empty), field("active", &R::Active, Omit::Empty));
  }
};

struct Snap : PackageBase {
  std::vector<SnapApplication> Apps;
  std::string Broken;
  bool Devmode = false;
  bool Jailmode = false;
  int32_t InstalledSize = 0;
  Timestamp InstallDate;
  std::string Developer;
  std::string TrackingChannel;
  bool Trymode = false;
  static constexpr const char* jsonName = "Snap";
  static constexpr auto jsonFields() {
    using R = Snap;
    return std::tuple_cat(
        baseFields(),
        std::make_tuple(field("apps", &R::Apps, Omit::Empty), field("broken", &R::Broken, Omit::Empty),
                        field("devmode", &R::Devmode, Omit::Empty), field("jailmode", &R::Jailmode, Omit::Empty),
                        field("installed-size", &R::InstalledSize, Omit::Empty), field("install-date", &R::InstallDate),
                        field("developer", &R::Developer, Omit::Empty),
                        field("tracking-channel", &R::TrackingChannel, Omit::Empty),
                        field("trymode", &R::Trymode, Omit::Empty)));
  }
};

struct StoreState {
  bool Reachable = false;
  int32_t RoundTripTime = 0;
  static constexpr const char* jsonName = "StoreState";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("reachable", &StoreState::Reachable), field("roundTripTime", &StoreState::RoundTripTime));
  }
};

struct Settings {
  bool AllowUnknownApps = false;
  static constexpr const char* jsonName = "Settings";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("allowUnknownApps", &Settings::AllowUnknownApps, Omit::Empty));
  }
};

struct Problem {
  std::string Type, Title;
  int32_t Status = 0;
  std::string Detail, Instance, Code, MainDiagnosisCode, DetailedDiagnosisCode, DynamicDescription, Severity;
  std::vector<std::string> Links;
  std::map<std::string, std::map<std::string, orvanet::json::Value>> MoreInfo;
  static constexpr const char* jsonName = "Problem";
  static constexpr auto jsonFields() {
    using R = Problem;
    return std::make_tuple(
        field("type", &R::Type), field("title", &R::Title), field("status", &R::Status, Omit::Empty),
        field("detail", &R::Detail, Omit::Empty), field("instance", &R::Instance, Omit::Empty),
        field("code", &R::Code, Omit::Empty), field("mainDiagnosisCode", &R::MainDiagnosisCode, Omit::Empty),
        field("detailedDiagnosisCode", &R::DetailedDiagnosisCode, Omit::Empty),
        field("dynamicDescription", &R::DynamicDescription, Omit::Empty), field("severity", &R::Severity, Omit::Empty),
        field("links", &R::Links, Omit::Empty), field("moreInfo", &R::MoreInfo, Omit::Empty));
  }
};

struct OneOfTasks {
  std::string Id, State;
  int32_t Progress = 0;
  std::string Eta, Action;
  std::map<std::string, std::string> Parameters;
  Problem Result;
  static constexpr const char* jsonName = "OneOfTasks";
  static constexpr auto jsonFields() {
    using R = OneOfTasks;
    return std::make_tuple(field("id", &R::Id, Omit::Empty), field("state", &R::State, Omit::Empty),
                           field("progress", &R::Progress, Omit::Empty), field("eta", &R::Eta, Omit::Empty),
                           field("action", &R::Action, Omit::Empty), field("parameters", &R::Parameters, Omit::Empty),
                           field("result", &R::Result));
  }
};

struct GetPackageByIdOpts {
  std::optional<std::string> Query;
};
struct InstallPackageFromUploadOpts {
  std::optional<std::any> File;  // accepted only holding an OpenFile
  std::optional<bool> Update;
};
struct UpdateSettingsOpts {
  std::optional<std::any> Settings;
};
struct CreateTaskOpts {
  std::optional<std::any> OneOfTasks;
};

class APIClient;

class ManifestsApiService {
 public:
  explicit ManifestsApiService(APIClient* client) : client(client) {}
  ApiResult<std::vector<PackageManifest>> GetManifests(const Context* ctx) const;

 private:
  APIClient* client;
};

class PackagesApiService {
 public:
  explicit PackagesApiService(APIClient* client) : client(client) {}
  ApiResult<InstalledPackage> GetPackageById(const Context* ctx, const std::string& packageId,
                                             const GetPackageByIdOpts* opts) const;
  ApiResult<Snap> GetPackageDetailsById(const Context* ctx, const std::string& packageId) const;
  // The icon's bytes as received.
  ApiResult<std::string> GetPackageIcon(const Context* ctx, const std::string& packageId) const;
  ApiResult<PackageManifest> GetPackageManifestById(const Context* ctx, const std::string& packageId) const;
  ApiResult<std::vector<InstalledPackage>> GetPackages(const Context* ctx) const;
  ApiResult<void> InstallPackageFromUpload(const Context* ctx, InstallPackageFromUploadOpts* opts) const;

 private:
  APIClient* client;
};

class SettingsApiService {
 public:
  explicit SettingsApiService(APIClient* client) : client(client) {}
  ApiResult<Settings> GetSettings(const Context* ctx) const;
  ApiResult<void> UpdateSettings(const Context* ctx, const UpdateSettingsOpts* opts) const;

 private:
  APIClient* client;
};

class StoreApiService {
 public:
  explicit StoreApiService(APIClient* client) : client(client) {}
  ApiResult<std::vector<AvailablePackage>> FindStorePackages(const Context* ctx, const std::string& query) const;
  ApiResult<AvailablePackage> GetStorePackageById(const Context* ctx, const std::string& packageId) const;
  ApiResult<StoreState> GetStoreState(const Context* ctx) const;

 private:
  APIClient* client;
};

class TasksApiService {
 public:
  explicit TasksApiService(APIClient* client) : client(client) {}
  ApiResult<OneOfTasks> CreateTask(const Context* ctx, const CreateTaskOpts* opts) const;
  ApiResult<OneOfTasks> GetTask(const Context* ctx, const std::string& taskId) const;
  ApiResult<std::vector<OneOfTasks>> GetTasks(const Context* ctx) const;

 private:
  APIClient* client;
};

class APIClient : public Core {
 public:
  explicit APIClient(std::shared_ptr<Configuration> cfg)
      : Core(std::move(cfg)), ManifestsApi(this), PackagesApi(this), SettingsApi(this), StoreApi(this), TasksApi(this) {}
  APIClient(const APIClient&) = delete;
  APIClient& operator=(const APIClient&) = delete;
  ManifestsApiService ManifestsApi;
  PackagesApiService PackagesApi;
  SettingsApiService SettingsApi;
  StoreApiService StoreApi;
  TasksApiService TasksApi;
};

// "http://localhost/package-manager/api/v1"; the agent sets Host and Scheme
// ("https") over it.
std::shared_ptr<Configuration> NewConfiguration();
std::shared_ptr<APIClient> NewAPIClient(std::shared_ptr<Configuration> cfg);

}  // namespace packagemanagerclient
