/*
 * Turns a state number into its name: the table argument picks one of three name lists, and the
 * number is the index into it.
 */
#include <cstdio>

#include "ml_functions.h"

namespace plc::cmp::motion {

void writeStateText(uint8_t* out, StateTable table, int32_t state) {
  static const char* const axis[] = {"DISABLED",        "STANDSTILL_PENDING",  "STANDSTILL", "HOMING",
                                     "DISCRETE_MOTION", "CONTINUOUS_MOTION",   "COORDINATED_MOTION",
                                     "SYNCHRONIZED_MOTION", "STOPPING",        "ABORTING",   "ERRORSTOP",
                                     "OUTDATED",        "GANTRY_SLAVE",        "STOPPED"};
  static const char* const group[] = {"DISABLED", "STANDBY", "MOVING", "STOPPING", "ERRORSTOP", "OUTDATED"};
  static const char* const command[] = {"CREATED", "INBUFFER", "PREPARED", "ACTIVE", "DONE", "ABORTED", "OUTDATED"};
  const char* const* names = table == StateTable::Axis ? axis : table == StateTable::Group ? group : command;
  // Must equal the lengths of the lists above; a name added there is not reached until its count
  // grows too.
  const int32_t count = table == StateTable::Axis ? 14 : table == StateTable::Group ? 6 : 7;
  char* text = reinterpret_cast<char*>(out);
  std::memset(text, 0, 51);
  // Printed as unsigned, so state -1 reads "Invalid (4294967295)".
  if (state >= 0 && state < count)
    std::snprintf(text, 51, "%s", names[state]);
  else
    std::snprintf(text, 51, "Invalid (%u)", static_cast<unsigned>(state));
}

}  // namespace plc::cmp::motion
