#pragma once
// Semantic tags of the job data commands publish and read. A datum's id is
// the pair of value type and tag, the same in every library.

#include "motion/core/job/named_type.h"

namespace motion::core {
class IObj;
namespace cmd {
class ICmd;
class IInsertCmdHelper;
class ISplitCmdHelper;
}  // namespace cmd
}  // namespace motion::core

namespace motion::core::job {

struct IObjPtr {};
struct ICmdPtr {};
struct IInsertCmdHelperPtr {};
struct ISplitCmdHelperPtr {};
struct ObjAxsData {};
struct ObjAxsCfg {};
struct ObjAxsStm {};

using IObjDatum = JobNamedType<IObj*, IObjPtr>;
using ICmdDatum = JobNamedType<cmd::ICmd*, ICmdPtr>;
using IInsertCmdHelperDatum = JobNamedType<cmd::IInsertCmdHelper*, IInsertCmdHelperPtr>;
using ISplitCmdHelperDatum = JobNamedType<cmd::ISplitCmdHelper*, ISplitCmdHelperPtr>;

}  // namespace motion::core::job
