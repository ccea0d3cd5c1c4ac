// Joins motion objects so that their next commands start together, on the
// signals extension's slot.
#include <cstring>
#include <string>
#include <vector>

#include "ml_functions.h"
#include "ml_pattern.h"
#include "ml_signal.h"

namespace {
constexpr const char* FILE_NAME = "join_cmd";
}

extern "C" void ml_joincmd(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::CmdJudgement judge;
  judge.failDiag = &signal::refusal;
  detail::runCommandWith(
      param, 600, FILE_NAME, ObjectType::Axis,
      [](const MotionCmdIf2T& t) -> JoinCmdFn {
        return t.general != nullptr ? reinterpret_cast<JoinCmdFn>(t.general->joinCmd) : nullptr;
      },
      [](JoinCmdFn fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec, uint64_t* id,
         MotionResult* result) {
        const char* members[32];
        uint64_t count = 0;
        // The group ends at its first empty entry.
        for (; count < 32; ++count) {
          const char* entry = rdText(rec, 80 + 16 * count, 16);
          if (entry == nullptr) return false;
          if (entry[0] == 0) break;
          members[count] = entry;
        }
        const uint8_t syncStart = rdBool(rec, 592) ? 1 : 0;
        if (DebugTrace::getEnableStates().messages) {
          char group[32 * 16 + 1] = {};
          size_t len = 0;
          for (uint64_t i = 0; i < count; ++i) {
            const size_t n = std::strlen(members[i]);
            if (i > 0) group[len++] = ',';
            std::memcpy(group + len, members[i], n);
            len += n;
          }
          group[len] = 0;
          PLC_MOV_MSG(FILE_NAME, "create plc join cmd ( Object= %s, Group = %s, SyncStartNextCmd = %s ).", name, group,
                      syncStart ? "true" : "false");
        }
        const std::vector<std::string> group(members, members + count);
        *result = fn(h, &info, name, group, syncStart != 0, id);
        return true;
      },
      judge);
}
