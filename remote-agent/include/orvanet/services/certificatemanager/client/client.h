#pragma once

// Client of the device's certificate manager: applications, their
// certificates and keys, and copy tasks between applications.

#include <any>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "orvanet/models/problem.h"
#include "orvanet/openapi/json.h"
#include "orvanet/openapi/package.h"

namespace certificatemanagerclient {

ORVANET_CLIENT_PACKAGE(.name = "certificatemanagerclient");

using orvanet::json::field;
using orvanet::json::Omit;
using orvanet::models::Problem;
using orvanet::openapi::OpenFile;

struct Application {
  std::string Id;
  std::string Name;
  std::string Description;
  static constexpr const char* jsonName = "Application";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("id", &Application::Id, Omit::Empty), field("name", &Application::Name, Omit::Empty),
                           field("description", &Application::Description, Omit::Empty));
  }
};

struct DistinguishedName {
  std::string Country;
  std::string State;
  std::string Locality;
  std::string Organization;
  std::string OrganizationalUnit;
  std::string CommonName;
  std::string StreetAddress;
  std::string PostalCode;
  std::string SerialNumber;
  static constexpr const char* jsonName = "DistinguishedName";
  static constexpr auto jsonFields() {
    using R = DistinguishedName;
    return std::make_tuple(field("country", &R::Country, Omit::Empty), field("state", &R::State, Omit::Empty),
                           field("locality", &R::Locality, Omit::Empty),
                           field("organization", &R::Organization, Omit::Empty),
                           field("organizationalUnit", &R::OrganizationalUnit, Omit::Empty),
                           field("commonName", &R::CommonName, Omit::Empty),
                           field("streetAddress", &R::StreetAddress, Omit::Empty),
                           field("postalCode", &R::PostalCode, Omit::Empty),
                           field("serialNumber", &R::SerialNumber, Omit::Empty));
  }
};

struct Certificate {
  std::string Id;
  std::string Category;
  std::string Name;
  std::string Version;
  std::string Serialnumber;
  std::string Signaturealgorithm;
  std::string Hashalgorithm;
  DistinguishedName Issuer;
  int64_t Validfrom = 0;
  int64_t Validto = 0;
  DistinguishedName Subject;
  std::string Publickey;
  std::string Publickeyparameters;
  bool IsCA = false;
  std::string Validity;
  static constexpr const char* jsonName = "Certificate";
  static constexpr auto jsonFields() {
    using R = Certificate;
    return std::make_tuple(
        field("id", &R::Id), field("category", &R::Category), field("name", &R::Name, Omit::Empty),
        field("version", &R::Version, Omit::Empty), field("serialnumber", &R::Serialnumber, Omit::Empty),
        field("signaturealgorithm", &R::Signaturealgorithm, Omit::Empty),
        field("hashalgorithm", &R::Hashalgorithm, Omit::Empty), field("issuer", &R::Issuer),
        field("validfrom", &R::Validfrom, Omit::Empty), field("validto", &R::Validto, Omit::Empty),
        field("subject", &R::Subject), field("publickey", &R::Publickey, Omit::Empty),
        field("publickeyparameters", &R::Publickeyparameters, Omit::Empty), field("isCA", &R::IsCA),
        field("validity", &R::Validity, Omit::Empty));
  }
};

struct Key {
  std::string Id;
  std::string Category;
  std::string Type;
  std::string Algorithm;
  int32_t Length = 0;
  std::string Name;
  static constexpr const char* jsonName = "Key";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("id", &Key::Id, Omit::Empty), field("category", &Key::Category, Omit::Empty),
                           field("type", &Key::Type, Omit::Empty), field("algorithm", &Key::Algorithm, Omit::Empty),
                           field("length", &Key::Length, Omit::Empty), field("name", &Key::Name, Omit::Empty));
  }
};

struct Task {
  std::string Id;
  std::string State;
  int32_t Progress = 0;
  std::string Action;
  std::map<std::string, std::string> Parameters;
  static constexpr const char* jsonName = "Task";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("id", &Task::Id, Omit::Empty), field("state", &Task::State, Omit::Empty),
                           field("progress", &Task::Progress, Omit::Empty), field("action", &Task::Action, Omit::Empty),
                           field("parameters", &Task::Parameters, Omit::Empty));
  }
};

// The certificate upload: the form parts "file" and "category".
struct InlineObject {
  std::optional<OpenFile> File;
  std::string Category;
};
// The key upload, the same parts.
struct InlineObject1 {
  std::optional<OpenFile> File;
  std::string Category;
};

struct AddCertificateToApplicationOpts {
  std::optional<std::any> InlineObject;
};
struct AddKeyToApplicationOpts {
  std::optional<std::any> InlineObject1;
};
struct CreateTaskOpts {
  std::optional<std::any> Task;
};

class APIClient;

class ApplicationsApiService {
 public:
  explicit ApplicationsApiService(APIClient* client) : client(client) {}
  ApiResult<std::vector<Application>> GetAllApplications(const Context* ctx) const;
  ApiResult<Application> GetApplication(const Context* ctx, const std::string& applicationId) const;

 private:
  APIClient* client;
};

class CertificatesApiService {
 public:
  explicit CertificatesApiService(APIClient* client) : client(client) {}
  ApiResult<std::vector<Certificate>> AddCertificateToApplication(const Context* ctx, const std::string& applicationId,
                                                                  const AddCertificateToApplicationOpts* opts) const;
  ApiResult<Certificate> GetCertificateOfApplication(const Context* ctx, const std::string& applicationId,
                                                     const std::string& certificateId) const;
  ApiResult<std::vector<Certificate>> GetCertificatesOfApplication(const Context* ctx,
                                                                   const std::string& applicationId) const;
  ApiResult<void> RemoveCertificateFromApplication(const Context* ctx, const std::string& applicationId,
                                                   const std::string& certificateId) const;

 private:
  APIClient* client;
};

class KeysApiService {
 public:
  explicit KeysApiService(APIClient* client) : client(client) {}
  ApiResult<Key> AddKeyToApplication(const Context* ctx, const std::string& applicationId,
                                     const AddKeyToApplicationOpts* opts) const;
  ApiResult<void> DeleteKeyFromApplication(const Context* ctx, const std::string& applicationId,
                                           const std::string& keyId) const;
  ApiResult<Key> GetKeyOfApplication(const Context* ctx, const std::string& applicationId,
                                     const std::string& keyId) const;
  ApiResult<std::vector<Key>> GetKeysOfApplication(const Context* ctx, const std::string& applicationId) const;

 private:
  APIClient* client;
};

class TasksApiService {
 public:
  explicit TasksApiService(APIClient* client) : client(client) {}
  ApiResult<Task> CreateTask(const Context* ctx, const CreateTaskOpts* opts) const;

 private:
  APIClient* client;
};

class APIClient : public Core {
 public:
  explicit APIClient(std::shared_ptr<Configuration> cfg)
      : Core(std::move(cfg)), ApplicationsApi(this), CertificatesApi(this), KeysApi(this), TasksApi(this) {}
  APIClient(const APIClient&) = delete;
  APIClient& operator=(const APIClient&) = delete;
  ApplicationsApiService ApplicationsApi;
  CertificatesApiService CertificatesApi;
  KeysApiService KeysApi;
  TasksApiService TasksApi;
};

// "https://localhost/certificate-manager/api/v2"
std::shared_ptr<Configuration> NewConfiguration();
std::shared_ptr<APIClient> NewAPIClient(std::shared_ptr<Configuration> cfg);

}  // namespace certificatemanagerclient
