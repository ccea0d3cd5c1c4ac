#pragma once

// Client of the data layer's REST service on the device: server settings,
// nodes by address, retain memory, subscriptions and registered types.

#include <any>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "orvanet/openapi/json.h"
#include "orvanet/openapi/package.h"

namespace tessarineclient {

ORVANET_CLIENT_PACKAGE(.name = "tessarineclient", .preparePeriod = true);

using orvanet::json::field;
using orvanet::json::Omit;
using AnyValue = orvanet::json::Value;
using MemoryType = std::string;
using CommDatalayerProperties = std::string;
using ReflectionBaseType = std::string;

// ---------------------------------------------------------------- values

struct BrowseData {
  std::string Type;
  std::vector<std::string> Value;
  static constexpr const char* jsonName = "BrowseData";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("type", &BrowseData::Type), field("value", &BrowseData::Value, Omit::Empty));
  }
};

struct DlString {
  std::string Type, Value;
  static constexpr const char* jsonName = "DlString";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("type", &DlString::Type), field("value", &DlString::Value));
  }
};

struct DluInt32 {
  std::string Type;
  int32_t Value = 0;  // signed, as the service's description has it
  static constexpr const char* jsonName = "DluInt32";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("type", &DluInt32::Type), field("value", &DluInt32::Value));
  }
};

struct CommDatalayerServerSettings {
  int32_t ServerIdlePingTimeout = 0;
  int32_t ServerWaitResponseTimeout = 0;
  static constexpr const char* jsonName = "CommDatalayerServerSettings";
  static constexpr auto jsonFields() {
    using R = CommDatalayerServerSettings;
    return std::make_tuple(field("serverIdlePingTimeout", &R::ServerIdlePingTimeout, Omit::Empty),
                           field("serverWaitResponseTimeout", &R::ServerWaitResponseTimeout, Omit::Empty));
  }
};

struct ServerSettings {
  std::string Type;
  CommDatalayerServerSettings Value;
  static constexpr const char* jsonName = "ServerSettings";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("type", &ServerSettings::Type), field("value", &ServerSettings::Value));
  }
};

struct Retainstats {
  int32_t Total = 0, Free = 0, Used = 0, BiggestFree = 0, SyncCounter = 0, LastUsed = 0;
  std::string Info;
  static constexpr const char* jsonName = "Retainstats";
  static constexpr auto jsonFields() {
    using R = Retainstats;
    return std::make_tuple(field("total", &R::Total, Omit::Empty), field("free", &R::Free, Omit::Empty),
                           field("used", &R::Used, Omit::Empty), field("biggestFree", &R::BiggestFree, Omit::Empty),
                           field("syncCounter", &R::SyncCounter, Omit::Empty),
                           field("lastUsed", &R::LastUsed, Omit::Empty), field("info", &R::Info, Omit::Empty));
  }
};

struct RetainStats {
  std::string Type;
  Retainstats Value;
  static constexpr const char* jsonName = "RetainStats";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("type", &RetainStats::Type), field("value", &RetainStats::Value));
  }
};

struct Memory {
  MemoryType Type;
  std::string Id;
  int32_t SizeBytes = 0;
  static constexpr const char* jsonName = "Memory";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("type", &Memory::Type, Omit::Empty), field("id", &Memory::Id, Omit::Empty),
                           field("sizeBytes", &Memory::SizeBytes, Omit::Empty));
  }
};

struct Data {
  std::string Type;
  std::map<std::string, AnyValue> Value;
  std::string Schema;
  static constexpr const char* jsonName = "Data";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("type", &Data::Type), field("value", &Data::Value, Omit::Empty),
                           field("schema", &Data::Schema, Omit::Empty));
  }
};

struct OneOfDataMetaDataBrowseData {
  std::string Type;
  AnyValue Value;
  std::string Schema;
  static constexpr const char* jsonName = "OneOfDataMetaDataBrowseData";
  static constexpr auto jsonFields() {
    using R = OneOfDataMetaDataBrowseData;
    return std::make_tuple(field("type", &R::Type), field("value", &R::Value, Omit::Empty),
                           field("schema", &R::Schema, Omit::Empty));
  }
};

struct Problem {
  std::string Type, Title;
  int32_t Status = 0;
  std::string Detail, Instance, Code, MainDiagnosisCode, DetailedDiagnosisCode, DynamicDescription, Severity;
  std::vector<std::string> Links;
  std::map<std::string, std::map<std::string, AnyValue>> MoreInfo;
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

// ---------------------------------------------------------------- subscriptions

struct SseEvent {
  float Id = 0;
  std::string Event;
  static constexpr const char* jsonName = "SseEvent";
  static constexpr auto jsonFields() { return std::make_tuple(field("id", &SseEvent::Id), field("event", &SseEvent::Event)); }
};

struct Subscriptionsettings {
  int32_t MinimumPublishInterval = 0, MinimumSampleInterval = 0, MaximumBufferSize = 0, MinimumErrorInterval = 0;
  static constexpr const char* jsonName = "Subscriptionsettings";
  static constexpr auto jsonFields() {
    using R = Subscriptionsettings;
    return std::make_tuple(field("minimumPublishInterval", &R::MinimumPublishInterval, Omit::Empty),
                           field("minimumSampleInterval", &R::MinimumSampleInterval, Omit::Empty),
                           field("maximumBufferSize", &R::MaximumBufferSize, Omit::Empty),
                           field("minimumErrorInterval", &R::MinimumErrorInterval, Omit::Empty));
  }
};

struct SubscriptionSettings {
  std::string Type;
  Subscriptionsettings Value;
  static constexpr const char* jsonName = "SubscriptionSettings";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("type", &SubscriptionSettings::Type), field("value", &SubscriptionSettings::Value));
  }
};

struct CommDatalayerProperty {
  CommDatalayerProperties RuleType;
  static constexpr const char* jsonName = "CommDatalayerProperty";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("rule_type", &CommDatalayerProperty::RuleType, Omit::Empty));
  }
};

struct CommDatalayerSubscriptionProperties {
  std::string Id;
  int32_t KeepaliveInterval = 0, PublishInterval = 0;
  std::vector<CommDatalayerProperty> Rules;
  int32_t ErrorInterval = 0;
  static constexpr const char* jsonName = "CommDatalayerSubscriptionProperties";
  static constexpr auto jsonFields() {
    using R = CommDatalayerSubscriptionProperties;
    return std::make_tuple(field("id", &R::Id), field("keepaliveInterval", &R::KeepaliveInterval, Omit::Empty),
                           field("publishInterval", &R::PublishInterval, Omit::Empty),
                           field("rules", &R::Rules, Omit::Empty), field("errorInterval", &R::ErrorInterval, Omit::Empty));
  }
};

struct CommDatalayerSubscriptionData {
  CommDatalayerSubscriptionProperties Properties;
  std::vector<std::string> Nodes;
  static constexpr const char* jsonName = "CommDatalayerSubscriptionData";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("properties", &CommDatalayerSubscriptionData::Properties, Omit::Empty),
                           field("nodes", &CommDatalayerSubscriptionData::Nodes, Omit::Empty));
  }
};

struct SubscriptionData {
  std::string Type;
  CommDatalayerSubscriptionData Value;
  static constexpr const char* jsonName = "SubscriptionData";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("type", &SubscriptionData::Type), field("value", &SubscriptionData::Value));
  }
};

struct SubscriptionProperties {
  std::string Type;
  CommDatalayerSubscriptionProperties Value;
  static constexpr const char* jsonName = "SubscriptionProperties";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("type", &SubscriptionProperties::Type), field("value", &SubscriptionProperties::Value));
  }
};

struct DlarString {
  std::string Type;
  std::vector<std::string> Value;
  static constexpr const char* jsonName = "DlarString";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("type", &DlarString::Type), field("value", &DlarString::Value));
  }
};

// ---------------------------------------------------------------- type schemas

struct ReflectionKeyValue {
  std::string Key, Value;
  static constexpr const char* jsonName = "ReflectionKeyValue";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("key", &ReflectionKeyValue::Key), field("value", &ReflectionKeyValue::Value, Omit::Empty));
  }
};

struct ReflectionType {
  ReflectionBaseType BaseType, Element;
  int32_t Index = 0;
  static constexpr const char* jsonName = "ReflectionType";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("base_type", &ReflectionType::BaseType, Omit::Empty),
                           field("element", &ReflectionType::Element, Omit::Empty),
                           field("index", &ReflectionType::Index, Omit::Empty));
  }
};

struct ReflectionField {
  std::string Name;
  ReflectionType Type;
  int32_t Id = 0, Offset = 0, DefaultInteger = 0;
  float DefaultReal = 0;
  bool Deprecated = false, Required = false, Key = false;
  std::vector<ReflectionKeyValue> Attributes;
  std::vector<std::string> Documentation;
  static constexpr const char* jsonName = "ReflectionField";
  static constexpr auto jsonFields() {
    using R = ReflectionField;
    return std::make_tuple(field("name", &R::Name), field("type", &R::Type), field("id", &R::Id, Omit::Empty),
                           field("offset", &R::Offset, Omit::Empty),
                           field("default_integer", &R::DefaultInteger, Omit::Empty),
                           field("default_real", &R::DefaultReal, Omit::Empty),
                           field("deprecated", &R::Deprecated, Omit::Empty), field("required", &R::Required, Omit::Empty),
                           field("key", &R::Key, Omit::Empty), field("attributes", &R::Attributes, Omit::Empty),
                           field("documentation", &R::Documentation, Omit::Empty));
  }
};

struct ReflectionObject {
  std::string Name;
  std::vector<ReflectionField> Fields;
  bool IsStruct = false;
  int32_t Minalign = 0, Bytesize = 0;
  std::vector<ReflectionKeyValue> Attributes;
  std::vector<std::string> Documentation;
  static constexpr const char* jsonName = "ReflectionObject";
  static constexpr auto jsonFields() {
    using R = ReflectionObject;
    return std::make_tuple(field("name", &R::Name), field("fields", &R::Fields),
                           field("is_struct", &R::IsStruct, Omit::Empty), field("minalign", &R::Minalign, Omit::Empty),
                           field("bytesize", &R::Bytesize, Omit::Empty), field("attributes", &R::Attributes, Omit::Empty),
                           field("documentation", &R::Documentation, Omit::Empty));
  }
};

struct ReflectionEnumVal {
  std::string Name;
  int32_t Value = 0;
  ReflectionObject Object;
  ReflectionType UnionType;
  std::vector<std::string> Documentation;
  static constexpr const char* jsonName = "ReflectionEnumVal";
  static constexpr auto jsonFields() {
    using R = ReflectionEnumVal;
    return std::make_tuple(field("name", &R::Name), field("value", &R::Value, Omit::Empty),
                           field("object", &R::Object, Omit::Empty), field("union_type", &R::UnionType, Omit::Empty),
                           field("documentation", &R::Documentation, Omit::Empty));
  }
};

struct ReflectionEnum {
  std::string Name;
  std::vector<ReflectionEnumVal> Values;
  bool IsUnion = false;
  ReflectionType UnderlyingType;
  std::vector<ReflectionKeyValue> Attributes;
  std::vector<std::string> Documentation;
  static constexpr const char* jsonName = "ReflectionEnum";
  static constexpr auto jsonFields() {
    using R = ReflectionEnum;
    return std::make_tuple(field("name", &R::Name), field("values", &R::Values),
                           field("is_union", &R::IsUnion, Omit::Empty), field("underlying_type", &R::UnderlyingType),
                           field("attributes", &R::Attributes, Omit::Empty),
                           field("documentation", &R::Documentation, Omit::Empty));
  }
};

struct ReflectionRpcCall {
  std::string Name;
  ReflectionObject Request, Response;
  std::vector<ReflectionKeyValue> Attributes;
  std::vector<std::string> Documentation;
  static constexpr const char* jsonName = "ReflectionRpcCall";
  static constexpr auto jsonFields() {
    using R = ReflectionRpcCall;
    return std::make_tuple(field("name", &R::Name), field("request", &R::Request), field("response", &R::Response),
                           field("attributes", &R::Attributes, Omit::Empty),
                           field("documentation", &R::Documentation, Omit::Empty));
  }
};

struct ReflectionService {
  std::string Name;
  std::vector<ReflectionRpcCall> Calls;
  std::vector<ReflectionKeyValue> Attributes;
  std::vector<std::string> Documentation;
  static constexpr const char* jsonName = "ReflectionService";
  static constexpr auto jsonFields() {
    using R = ReflectionService;
    return std::make_tuple(field("name", &R::Name), field("calls", &R::Calls, Omit::Empty),
                           field("attributes", &R::Attributes, Omit::Empty),
                           field("documentation", &R::Documentation, Omit::Empty));
  }
};

struct Reflection {
  std::vector<ReflectionObject> Objects;
  std::vector<ReflectionEnum> Enums;
  std::string FileIdent, FileExt;
  ReflectionObject RootTable;
  std::vector<ReflectionService> Services;
  static constexpr const char* jsonName = "Reflection";
  static constexpr auto jsonFields() {
    using R = Reflection;
    return std::make_tuple(field("objects", &R::Objects), field("enums", &R::Enums),
                           field("file_ident", &R::FileIdent, Omit::Empty), field("file_ext", &R::FileExt, Omit::Empty),
                           field("root_table", &R::RootTable, Omit::Empty), field("services", &R::Services, Omit::Empty));
  }
};

// ---------------------------------------------------------------- options

struct PutDatalayerServerSettingsOpts {
  std::optional<std::any> ServerSettings;
};
struct CreateNodeOpts {
  std::optional<std::any> Data;
};
struct UpdateNodeOpts {
  std::optional<std::any> Data;
};
struct CreateRetainChunkOpts {
  std::optional<std::any> Memory;
};
struct ReadNodeOpts {
  std::optional<std::string> Type_;
};
struct CreateSubscriptionOpts {
  std::optional<std::any> UNKNOWNBASETYPE;
};
struct ChangeSubscriptionOpts {
  std::optional<std::any> UNKNOWNBASETYPE;
};
struct EventsGetOpts {
  std::optional<int32_t> PublishIntervalMs;
};
struct SetSubscriptionSettingsOpts {
  std::optional<std::any> SubscriptionSettings;
};

// ---------------------------------------------------------------- services

class APIClient;

class DatalayerApiService {
 public:
  explicit DatalayerApiService(APIClient* client) : client(client) {}
  ApiResult<BrowseData> GetNodeNames(const Context* ctx) const;
  ApiResult<BrowseData> GetRealtimeNodeNames(const Context* ctx) const;
  ApiResult<DlString> GetPublicKey(const Context* ctx) const;
  ApiResult<ServerSettings> GetDatalayerServerSettings(const Context* ctx) const;
  ApiResult<ServerSettings> PutDatalayerServerSettings(const Context* ctx,
                                                       const PutDatalayerServerSettingsOpts* opts) const;

 private:
  APIClient* client;
};

class GenericApiService {
 public:
  explicit GenericApiService(APIClient* client) : client(client) {}
  ApiResult<void> CreateNode(const Context* ctx, const std::string& nodeName, const CreateNodeOpts* opts) const;
  ApiResult<OneOfDataMetaDataBrowseData> ReadNode(const Context* ctx, const std::string& nodeName,
                                                  const ReadNodeOpts* opts) const;
  ApiResult<void> UpdateNode(const Context* ctx, const std::string& nodeName, const UpdateNodeOpts* opts) const;
  ApiResult<void> DeleteNode(const Context* ctx, const std::string& nodeName) const;

 private:
  APIClient* client;
};

class RetainApiService {
 public:
  explicit RetainApiService(APIClient* client) : client(client) {}
  ApiResult<Memory> CreateRetainChunk(const Context* ctx, const CreateRetainChunkOpts* opts) const;
  ApiResult<void> DeleteRetainChunk(const Context* ctx, const std::string& chunkName) const;
  ApiResult<RetainStats> GetRetainStats(const Context* ctx) const;
  ApiResult<DluInt32> GetRetainStatsTotal(const Context* ctx) const;
  ApiResult<DluInt32> GetRetainStatsFree(const Context* ctx) const;
  ApiResult<DluInt32> GetRetainStatsUsed(const Context* ctx) const;
  ApiResult<DluInt32> GetRetainStatsBiggestFree(const Context* ctx) const;
  ApiResult<DluInt32> GetRetainStatsSyncCounter(const Context* ctx) const;
  ApiResult<DluInt32> GetRetainStatsLastUsed(const Context* ctx) const;
  ApiResult<DlString> GetRetainStatsInfo(const Context* ctx) const;

 private:
  APIClient* client;
};

class SubscriptionApiService {
 public:
  explicit SubscriptionApiService(APIClient* client) : client(client) {}
  ApiResult<void> CreateSubscription(const Context* ctx, const CreateSubscriptionOpts* opts) const;
  ApiResult<void> ChangeSubscription(const Context* ctx, const std::string& subscriptionName,
                                     const ChangeSubscriptionOpts* opts) const;
  ApiResult<void> DeleteSubscription(const Context* ctx, const std::string& subscriptionName) const;
  ApiResult<std::vector<SseEvent>> EventsGet(const Context* ctx, const std::string& nodes,
                                             const EventsGetOpts* opts) const;
  ApiResult<std::vector<SseEvent>> EventsSubscriptionNameGet(const Context* ctx,
                                                             const std::string& subscriptionName) const;
  ApiResult<SubscriptionSettings> GetSubscriptionSettings(const Context* ctx) const;
  ApiResult<SubscriptionSettings> SetSubscriptionSettings(const Context* ctx,
                                                          const SetSubscriptionSettingsOpts* opts) const;

 private:
  APIClient* client;
};

class SubscriptionInformationApiService {
 public:
  explicit SubscriptionInformationApiService(APIClient* client) : client(client) {}
  ApiResult<SubscriptionData> GetClientSubscription(const Context* ctx, const std::string& clientName,
                                                    const std::string& subscriptionName) const;
  ApiResult<DlarString> GetClientSubscriptionNodes(const Context* ctx, const std::string& clientName,
                                                   const std::string& subscriptionName) const;
  ApiResult<SubscriptionProperties> GetClientSubscriptionProperties(const Context* ctx, const std::string& clientName,
                                                                    const std::string& subscriptionName) const;

 private:
  APIClient* client;
};

class TypesApiService {
 public:
  explicit TypesApiService(APIClient* client) : client(client) {}
  ApiResult<Reflection> ReadTypeNode(const Context* ctx, const std::string& typeName) const;

 private:
  APIClient* client;
};

class APIClient : public Core {
 public:
  explicit APIClient(std::shared_ptr<Configuration> cfg)
      : Core(std::move(cfg)),
        DatalayerApi(this),
        GenericApi(this),
        RetainApi(this),
        SubscriptionApi(this),
        SubscriptionInformationApi(this),
        TypesApi(this) {}
  APIClient(const APIClient&) = delete;
  APIClient& operator=(const APIClient&) = delete;
  DatalayerApiService DatalayerApi;
  GenericApiService GenericApi;
  RetainApiService RetainApi;
  SubscriptionApiService SubscriptionApi;
  SubscriptionInformationApiService SubscriptionInformationApi;
  TypesApiService TypesApi;
};

// "http://localhost/automation/api/v2"; the agent sets Host and Scheme
// ("https") over it.
std::shared_ptr<Configuration> NewConfiguration();
std::shared_ptr<APIClient> NewAPIClient(std::shared_ptr<Configuration> cfg);

}  // namespace tessarineclient
