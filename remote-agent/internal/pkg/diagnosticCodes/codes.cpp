#include "orvanet/diagnosticCodes/codes.h"

namespace orvanet::diagnosticCodes {

const std::map<std::string, std::string>& MainDiagnosisCodes() {
  static const std::map<std::string, std::string> codes{
      {"0B0F0101", "Getting client certificates failed"},
      {"0B0F0102", "Confirming claiming attempt failed"},
      {"0B0F0103", "Adding new command failed"},
      {"0B0F0104", "Getting command failed"},
      {"0B0F0105", "Getting commands failed"},
      {"0B0F0106", "Updating command failed"},
      {"0B0F0107", "Adding device failed"},
      {"0B0F0108", "Getting device failed"},
      {"0B0F0109", "Removing device failed"},
      {"0B0F010A", "Getting device policies failed"},
      {"0B0F010B", "Getting device policy failed"},
      {"0B0F010C", "Getting devices failed"},
      {"0B0F010D", "Setting device policies failed"},
      {"0B0F010E", "Updating device failed"},
      {"0B0F010F", "Getting remote access connection state failed"},
      {"0B0F0110", "Updating remote access connection state failed"},
      {"0B0F0111", "Getting connection state failed"},
      {"0B0F011C", "Getting setup configuration failed"},
      {"0B0F011D", "Setting setup configuration failed"},
      {"0B0F011E", "Getting device categories failed"},
      {"0B0F011F", "Setting device categories failed"},
      {"0B0F0118", "Getting claiming attempt failed"},
      {"0B0A0102", "Claiming attempt confirmed successfully"},
      {"0B0A0103", "New command added successfully"},
      {"0B0A0104", "Command updated successfully"},
      {"0B0A0105", "Device added successfully"},
      {"0B0A0106", "Device removed successfully"},
      {"0B0A0107", "Device policies set successfully"},
      {"0B0A0108", "Device updated successfully"},
      {"0B0A0109", "Policy updated successfully"},
      {"0B0A010A", "Remote access connection state changed successfully"},
      {"0B0F0112", "Updating command status failed"},
      {"0B0E0102", "Updating command status failed"},
      {"0B0A010B", "Command status updated successfully"},
      {"0B0A010C", "New command received from device portal"},
      {"0B0F0119", "Creating apphandler for commands failed"},
      {"0B0F0113", "Installing packages failed"},
      {"0B0F0114", "Receiving packages failed"},
      {"0B0A0110", "Try changing the service mode"},
      {"0B0A0111", "Service mode changed successfully"},
      {"0B0A0112", "Device categories set successfully"},
      {"0B0F0116", "Setting service mode failed"},
      {"0B0F0117", "Updating the context of package manager client failed"},
      {"0B0F011A", "Creating configuration file failed"},
      {"0B0F011B", "Reading all devices failed"},
  };
  return codes;
}

const std::map<std::string, std::string>& DetailedDiagnosisCodes() {
  static const std::map<std::string, std::string> codes{
      {kInternalUseOnly, "Internal use only"},
      {"0C64101E", "One of the provided arguments is invalid"},
      {"0C641020", "Cannot parse body data from request"},
      {"0C641022", "Cannot validate data"},
      {"0C64106E", "Something unexpected happened"},
      {"0C64108D", "Cannot read body data from request"},
      {"0C641044", "Cannot write data to HTTP response"},
      {"0C6F0023", "Getting claiming attempt is not supported at the moment"},
      {"0C6F0024", "Requested command not found"},
      {"0C6F0025", "Policies not found for device"},
      {"0C6F0026", "Commandtype not supported"},
      {"0C6F0027", "Device not found"},
      {"0C6F0028", "Invalid number of policy entries"},
      {"0C6F0029", "Converting data failed"},
      {"0C6F002C", "Check if claiming has already been activated in Ordix Device Portal"},
      {"0C6F002D", "Categories not found for device"},
      {"0C6F002A", "No certificates for Kelvane Orvanet found"},
  };
  return codes;
}

}  // namespace orvanet::diagnosticCodes
