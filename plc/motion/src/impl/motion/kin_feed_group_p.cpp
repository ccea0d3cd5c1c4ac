// Feed group of a kinematics, on or off.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_feed_group_p";
}

extern "C" void ml_kinfeedgroupp(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::kinOption(param, 88, FILE_NAME, &MotionCmdIf2KinOptT::kinFeedGroup,
                    [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                       MotionResult* result) {
                      static const char* const groups[] = {"FeedGroup XYZ", "FeedGroup XYZ_O", "FeedGroup XYZ_A",
                                                           "FeedGroup XYZ_O_A"};
                      const int16_t group = rd<int16_t>(rec, 80);
                      const int32_t perm = detail::permanence(rec, 82);
                      if (perm == 2)
                        PLC_MOV_MSG(FILE_NAME, "remove plc command option feedGroup( Kin= %s )", name);
                      else
                        PLC_MOV_MSG(FILE_NAME, "create permanent plc command option feedGroup( Kin= %s; feedGroup=%s )", name,
                                    group >= 0 && group <= 3 ? groups[group] : "FeedGroup undef");
                      const uint32_t value = perm == 2 ? 0u : static_cast<uint32_t>(static_cast<int32_t>(group));
                      *result = fn(h, &info, perm, name, value);
                      return true;
                    });
}
