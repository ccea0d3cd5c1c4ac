#pragma once

// Client of the device's system information service: date and time,
// sensors, system data and the type plate.

#include <string>
#include <vector>

#include "orvanet/models/problem.h"
#include "orvanet/openapi/json.h"
#include "orvanet/openapi/package.h"

namespace systeminfo {

ORVANET_CLIENT_PACKAGE(.name = "systeminfo", .bodyMessageNewline = false);

using orvanet::json::field;
using orvanet::json::Omit;
using orvanet::models::Problem;

struct DateAndTime {
  std::string Date;
  std::string Time;
  std::string Timezone;
  bool TimeSynchronization = false;
  std::string NtpServer;
  static constexpr const char* jsonName = "DateAndTime";
  static constexpr auto jsonFields() {
    using R = DateAndTime;
    return std::make_tuple(field("Date", &R::Date, Omit::Empty), field("Time", &R::Time, Omit::Empty),
                           field("Timezone", &R::Timezone, Omit::Empty),
                           field("TimeSynchronization", &R::TimeSynchronization, Omit::Empty),
                           field("NtpServer", &R::NtpServer, Omit::Empty));
  }
};

struct Sensor {
  std::string Id;
  std::string Unit;
  float Value = 0;
  std::string Title;
  static constexpr const char* jsonName = "Sensor";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("Id", &Sensor::Id, Omit::Empty), field("Unit", &Sensor::Unit, Omit::Empty),
                           field("Value", &Sensor::Value, Omit::Empty), field("Title", &Sensor::Title, Omit::Empty));
  }
};

struct SystemInfo {
  std::string Hostname;
  std::string IpAddress;
  std::string OperatingSystem;
  std::string Architecture;
  std::string MACAddress;
  static constexpr const char* jsonName = "SystemInfo";
  static constexpr auto jsonFields() {
    using R = SystemInfo;
    return std::make_tuple(field("Hostname", &R::Hostname, Omit::Empty), field("IpAddress", &R::IpAddress, Omit::Empty),
                           field("OperatingSystem", &R::OperatingSystem, Omit::Empty),
                           field("Architecture", &R::Architecture, Omit::Empty),
                           field("MACAddress", &R::MACAddress, Omit::Empty));
  }
};

struct TypePlate {
  std::string Model;
  std::string Name;
  std::string SerialNumber;
  std::string MaterialIndex;
  std::string MaterialNumber;
  std::string TypeCode;
  std::string TypeCodeHeader;
  static constexpr const char* jsonName = "TypePlate";
  static constexpr auto jsonFields() {
    using R = TypePlate;
    return std::make_tuple(field("Model", &R::Model, Omit::Empty), field("Name", &R::Name, Omit::Empty),
                           field("SerialNumber", &R::SerialNumber, Omit::Empty),
                           field("MaterialIndex", &R::MaterialIndex, Omit::Empty),
                           field("MaterialNumber", &R::MaterialNumber, Omit::Empty),
                           field("TypeCode", &R::TypeCode, Omit::Empty),
                           field("TypeCodeHeader", &R::TypeCodeHeader, Omit::Empty));
  }
};

class APIClient;

class DeviceDateApiService {
 public:
  explicit DeviceDateApiService(APIClient* client) : client(client) {}
  ApiResult<DateAndTime> GetDeviceDateAndTime(const Context* ctx) const;
  ApiResult<std::vector<std::string>> GetTimezones(const Context* ctx) const;
  ApiResult<void> SetDeviceDate(const Context* ctx, const DateAndTime& date) const;

 private:
  APIClient* client;
};

class SensorsApiService {
 public:
  explicit SensorsApiService(APIClient* client) : client(client) {}
  ApiResult<Sensor> GetSensorData(const Context* ctx, const std::string& id) const;
  ApiResult<std::vector<Sensor>> GetSensors(const Context* ctx) const;

 private:
  APIClient* client;
};

class SystemInfoApiService {
 public:
  explicit SystemInfoApiService(APIClient* client) : client(client) {}
  ApiResult<SystemInfo> GetSystemInfo(const Context* ctx) const;

 private:
  APIClient* client;
};

class TypePlateApiService {
 public:
  explicit TypePlateApiService(APIClient* client) : client(client) {}
  ApiResult<TypePlate> GetTypePlate(const Context* ctx) const;

 private:
  APIClient* client;
};

class APIClient : public Core {
 public:
  explicit APIClient(std::shared_ptr<Configuration> cfg)
      : Core(std::move(cfg)), DeviceDateApi(this), SensorsApi(this), SystemInfoApi(this), TypePlateApi(this) {}
  APIClient(const APIClient&) = delete;
  APIClient& operator=(const APIClient&) = delete;
  DeviceDateApiService DeviceDateApi;
  SensorsApiService SensorsApi;
  SystemInfoApiService SystemInfoApi;
  TypePlateApiService TypePlateApi;
};

// "https://localhost/systeminfo/api/v1"
std::shared_ptr<Configuration> NewConfiguration();
std::shared_ptr<APIClient> NewAPIClient(std::shared_ptr<Configuration> cfg);

}  // namespace systeminfo
