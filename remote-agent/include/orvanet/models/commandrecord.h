#pragma once

// The command record of the REST API and the history entry of a command as
// commandhistory.yaml keeps it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "orvanet/models/command.h"
#include "orvanet/openapi/json.h"

namespace orvanet::models {

struct Command {
  std::string Id;
  std::string DeviceId;
  std::string CommandType;
  std::optional<CommandState> State;
  std::string SoftwareId;
  std::string ArtifactId;
  std::string Source;
  std::string Target;
  std::string CurrentSoftwareId;
  std::string NewSoftwareId;
  bool TunnelStateActive = false;
  int32_t Timestamp = 0;
  bool ServiceModeActive = false;
  std::string Authentication;
  std::optional<std::map<std::string, std::string>> Raw;

  static constexpr const char* jsonName = "Command";
  static constexpr auto jsonFields() {
    using json::field;
    using json::Omit;
    using C = Command;
    return std::make_tuple(
        field("id", &C::Id), field("deviceId", &C::DeviceId), field("commandType", &C::CommandType),
        field("state", &C::State, Omit::Empty), field("softwareId", &C::SoftwareId),
        field("artifactId", &C::ArtifactId, Omit::Empty), field("source", &C::Source), field("target", &C::Target),
        field("currentSoftwareId", &C::CurrentSoftwareId, Omit::Empty),
        field("newSoftwareId", &C::NewSoftwareId, Omit::Empty),
        field("tunnelStateActive", &C::TunnelStateActive, Omit::Empty), field("timestamp", &C::Timestamp, Omit::Empty),
        field("serviceModeActive", &C::ServiceModeActive, Omit::Empty),
        field("authentication", &C::Authentication, Omit::Empty), field("Raw", &C::Raw));
  }
};

// A pending command of the portal and the package-manager task that runs it.
struct InternalResponseCommandForDevice {
  std::string Cmd;
  std::string Id;
  std::string ArtifactId;
  std::string SoftwareId;
  std::string Source;
  std::string Target;
  std::string CurrentSoftwareId;
  std::string NewSoftwareId;
  std::string TunnelStateActive;
  std::string IPForWebServer;
  std::string ServiceModeActive;
  std::string Authentication;
  std::map<std::string, std::string> RawData;
  std::string TaskId;

  static constexpr const char* jsonName = "InternalResponseCommandForDevice";
  static constexpr auto jsonFields() {
    using json::field;
    using json::Omit;
    using R = InternalResponseCommandForDevice;
    return std::make_tuple(
        field("cmd", &R::Cmd), field("id", &R::Id), field("artifactId", &R::ArtifactId, Omit::Empty),
        field("softwareId", &R::SoftwareId, Omit::Empty), field("source", &R::Source, Omit::Empty),
        field("target", &R::Target, Omit::Empty), field("currentSoftwareId", &R::CurrentSoftwareId, Omit::Empty),
        field("newSoftwareId", &R::NewSoftwareId, Omit::Empty),
        field("tunnelStateActive", &R::TunnelStateActive, Omit::Empty), field("ipForWebServer", &R::IPForWebServer),
        field("serviceModeActive", &R::ServiceModeActive, Omit::Empty),
        field("authentication", &R::Authentication, Omit::Empty), field("raw", &R::RawData, Omit::Empty),
        field("TaskId", &R::TaskId));
  }
};

struct HistoryEntry {
  std::string Id;
  std::string DeviceID;
  json::Timestamp Timestamp;
  std::string Type;
  CommandState CommandStatus;
  std::optional<InternalResponseCommandForDevice> ResponseCommand;

  const std::optional<InternalResponseCommandForDevice>& GetResponseCommand() const { return ResponseCommand; }
  // The command record of the REST API.
  Command ConvertCommandObject() const;

  static constexpr const char* jsonName = "HistoryEntry";
  static constexpr auto jsonFields() {
    using json::field;
    using H = HistoryEntry;
    return std::make_tuple(field("Id", &H::Id), field("DeviceID", &H::DeviceID), field("Timestamp", &H::Timestamp),
                           field("Type", &H::Type), field("CommandStatus", &H::CommandStatus),
                           field("ResponseCommand", &H::ResponseCommand));
  }
};


}  // namespace orvanet::models
