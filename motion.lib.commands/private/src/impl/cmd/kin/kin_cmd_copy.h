#pragma once

#include <new>

#include "impl/cmd/new_or_null.h"
#include "motion/core/cmd/cmd_result.h"
#include "motion/core/cmd/kin/kin_cmd.h"
#include "motion/core/dia/i_dia.h"

namespace motion::core::cmd::kin {

// Hands out a copy built with newOrNull and filled from the saved record. A
// copy that memory cannot hold, also while its record is taken, is not
// handed out half-made: it is deleted and the answer is out of memory.
template <typename Command, typename Record>
CmdResult copyWithCmdData(Command* command, Record& record, IKinCmd*& copy) noexcept {
  if (command == nullptr) {
    return ERR_OUT_OF_MEMORY;
  }
  try {
    const CmdResult r = command->setCmdValues(&record, dia::CmdSourceInfo{}, nullptr, true);
    copy = command;
    return r;
  } catch (const std::bad_alloc&) {
    delete command;
    return ERR_OUT_OF_MEMORY;
  }
}

}  // namespace motion::core::cmd::kin
