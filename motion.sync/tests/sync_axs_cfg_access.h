#pragma once
// For tests: stores a configured limit or window as it is, past the
// setters' refusal, to reach the validation's own value checks.

#include "motion/sync/sync_axs_cfg.h"

namespace motion::sync {

struct SyncAxsCfgTestAccess {
  // 0 velNeg, 1 velPos, 2 acc, 3 dec, 4 jerkAcc, 5 jerkDec
  static void storeLimit(SyncAxsCfg& cfg, std::size_t index, double value) { cfg.m_lim[index].store(value); }
  static void storeWindow(SyncAxsCfg& cfg, double value) { cfg.m_syncWin.store(value); }
};

}  // namespace motion::sync
