/*
 * Gives C++ callers, and C callers through two function tables, one place to create commands and
 * command options for axes and kinematics. An operation gets the source of the call and an
 * object's name; the shared steps are to find the object with a doInit function and to pass a data
 * container to createCommand or createCommandOpt. MotionCmdBase declares the whole set as pure
 * virtual functions, and the classes below it implement one group each until none is left open.
 * The system pointer that init stores and the tables it fills are the shared state, so init has to
 * come before the first operation.
 */
#pragma once
// The kernel's command interface object: the shared creation path of
// commands and options and the two command C tables, built as a chain of
// classes, one group of operations each. Every operation is const and
// answers a MotionResult; no exception leaves it.

#include <cstdint>
#include <memory>
#include <string>

#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/cmd/axs/axs_cmd_type.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/cmd/generic_cmd_option_factory.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/cmd/opt/cmd_opt_records.h"
#include "motion/core/ipo/ivaj_zone.h"
#include "motion/core/motion_result.h"
#include "motion/core/object_type.h"
#include "motion/core/unit.h"

namespace motion::core {
namespace cfg {
// The types declared here are used below through pointers and references alone, so a declaration
// is enough. Passing one by value to a function defined inline, or touching a member here, would
// need its full definition.
class IKinCfg;
struct SafeZone;
}
class IObj;
class IObjAxs;
class IObjKin;
class ISystem;
namespace cmd {
struct ProbeDataT;
namespace probe {
// An enum can be declared without its enumerators because its underlying type is fixed. The
// int32_t must match the full definition, or the two declarations conflict.
enum ProbeIndex : std::int32_t;
}  // namespace probe
namespace kin {
// The kind of path smoothing; polynomial transitions are the only one.
enum class RoundingType : std::uint32_t { POLY_TRANS = 0 };
}  // namespace kin
// The underlying type is 32 bits wide here, while getKinCircleDataUnits takes a meaning as 16
// bits, so a value changes its width on the way there.
enum class Meaning : std::uint32_t;

// The name of a pose meaning ("X", "AX1", ...); "Unknown meaning" outside them.
const char* meaningToString(Meaning meaning);
}  // namespace cmd

namespace bundle_if {

using dia::CmdSourceInfo;
using cmd::CmdOptPermType;
using cmd::axs::AxsCmdType;
using cmd::axs::CmdJogDir;
using cmd::axs::CmdPosAbsDir;
using cmd::kin::KinCmdType;
using cmd::kin::CmdTargetCOS;
using cmd::CmdTypeID;
using cmd::DynamicBreakLimitsT;
using cmd::DynamicLimitsT;
using cmd::CmdKinPosePair;
using cmd::CmdCircleDataPair;

// Success is not zero: a test such as "if (result)" is true for CMD_OK and for the errors alike.
// Compare with CMD_OK instead.
inline constexpr MotionResult CMD_OK = 0x100000;
inline constexpr MotionResult CMD_ERR_FAILED = 0xF0100001;
inline constexpr MotionResult CMD_ERR_NOT_FOUND = 0xF0100004;
inline constexpr MotionResult CMD_ERR_NO_COMMAND = 0xF0100006;
inline constexpr MotionResult CMD_ERR_STATE = 0xF010000B;
inline constexpr MotionResult CMD_ERR_INVALID = 0xF010000C;
inline constexpr MotionResult CMD_ERR_CATEGORY = 0xF0100011;
inline constexpr MotionResult CMD_ERR_BUFFER_FULL = 0xF0100013;

// Texts of the command types as traces and diagnoses print them.
[[gnu::visibility("hidden")]] const char* axsCmdTypeText(std::uint32_t type);
// These take the raw number rather than the enum, so a value held in a scoped enum has to be cast
// first. Hidden visibility keeps them out of the shared library's exported symbols: code in
// another library cannot link to them.
[[gnu::visibility("hidden")]] const char* kinCmdTypeText(std::uint32_t type);
[[gnu::visibility("hidden")]] const char* kinCmdOptTypeName(std::uint32_t type);
[[gnu::visibility("hidden")]] const char* cmdOptPermText(CmdOptPermType perm);

// The option types the kernel creates itself, numbered as the command
// library registers them.
using KinCmdOptType = cmd::kin::KinCmdOptType;

// Operations with a CmdOptPermType set options and return no id; the others return an id through a
// reference. The order of the virtual functions fixes their vtable slots, so inserting one in the
// middle breaks callers that are not rebuilt. No signature is marked noexcept, so each
// implementation has to keep exceptions in by itself.
class MotionCmdBase {
 public:
  MotionCmdBase();
  virtual ~MotionCmdBase();
  // Copying is ruled out because the object gives out pointers to its own member tables; callers
  // of a table stay tied to this one object.
  MotionCmdBase(const MotionCmdBase&) = delete;
  MotionCmdBase& operator=(const MotionCmdBase&) = delete;

  // For commands that are told apart by their type alone: no values, limits or coordinate system
  // go along.
  virtual MotionResult kinGroupCmd(const CmdSourceInfo& info, const char* name, KinCmdType type,
                                   std::uint64_t& id) const = 0;
  // The targets come without a count, so the array's length has to be right beforehand; the move
  // record holds KIN_POSE_ADD_AXES values. The coordinate system says how those values are to be
  // read.
  virtual MotionResult kinMoveCmd(const CmdSourceInfo& info, const char* name, KinCmdType type,
                                  const double* targets, CmdTargetCOS cos, const DynamicLimitsT& lim,
                                  std::uint64_t& id, bool buffered) const = 0;
  // An increment of 0 stands for the continuous jog in the jog record, so a caller that means a
  // stepped jog has to pass a value other than 0. As with the moves, the direction array has no
  // count.
  virtual MotionResult kinJogCmd(const CmdSourceInfo& info, const char* name, KinCmdType type, const double* dirs,
                                 CmdTargetCOS cos, double incr, const DynamicLimitsT& lim,
                                 std::uint64_t& id) const = 0;
  virtual MotionResult kinResetCmd(const CmdSourceInfo& info, const char* name, std::uint64_t& id) const = 0;
  // Takes no brake limit; kinAbortCmdEx is the form that lets the caller choose one. The brake
  // record starts with BRAKE_WITH_COMMANDED_LIMITS.
  virtual MotionResult kinAbortCmd(const CmdSourceInfo& info, const char* name, std::uint64_t& id) const = 0;
  virtual MotionResult kinInterruptCmd(const CmdSourceInfo& info, const char* name, std::uint64_t& id) const = 0;
  virtual MotionResult kinContinueCmd(const CmdSourceInfo& info, const char* name, std::uint64_t& id) const = 0;
  // There is no limits parameter, in line with the direct move's record, which has no field for
  // them either.
  virtual MotionResult kinMoveDirectCmd(const CmdSourceInfo& info, const char* name, KinCmdType type,
                                        const double* targets, CmdTargetCOS cos, std::uint64_t& id,
                                        bool buffered) const = 0;
  // The first of the option operations. The permission value decides how the option applies, and
  // PermOff stands for removing it. Both distances are plain doubles, so the compiler does not
  // notice if they are swapped.
  virtual MotionResult kinBlend(const CmdSourceInfo& info, CmdOptPermType perm, const char* name, double d1,
                                double d2) const = 0;
  virtual MotionResult kinPCS(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                              const char* setName) const = 0;
  virtual MotionResult kinPCSTool(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                  const char* setName) const = 0;
  virtual MotionResult kinMCS(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                              const char* setName) const = 0;
  // Axis operations take the buffered flag before the id, the kinematics moves after it. Mixing up
  // the two orders does not compile, because a bool cannot bind to the id's uint64_t reference.
  virtual MotionResult axsPosCmd(const CmdSourceInfo& info, const char* name, AxsCmdType type, double target,
                                 const DynamicLimitsT& lim, bool buffered, std::uint64_t& id) const = 0;
  virtual MotionResult axsJogCmd(const CmdSourceInfo& info, const char* name, AxsCmdType type, CmdJogDir dir,
                                 double incr, const DynamicLimitsT& lim, std::uint64_t& id) const = 0;
  virtual MotionResult axsPowerCmd(const CmdSourceInfo& info, const char* name, bool switchOn,
                                   std::uint64_t& id) const = 0;
  // Braking has a limits type of its own, DynamicBreakLimitsT, so the limits of a move cannot be
  // passed by mistake unless a conversion exists.
  virtual MotionResult axsAbortCmd(const CmdSourceInfo& info, const char* name, const DynamicBreakLimitsT& lim,
                                   std::uint64_t& id) const = 0;
  virtual MotionResult axsResetCmd(const CmdSourceInfo& info, const char* name, std::uint64_t& id) const = 0;
  // Both the axis and the kinematics are given by name as const char*. Swapped arguments compile,
  // and the mix-up can show only at run time, when the names are looked up.
  virtual MotionResult axsAddToKinCmd(const CmdSourceInfo& info, const char* name, const char* kin, bool buffered,
                                      std::uint64_t& id) const = 0;
  virtual MotionResult axsRemoveFromKinCmd(const CmdSourceInfo& info, const char* name,
                                           std::uint64_t& id) const = 0;
  virtual MotionResult axsAddToGantryCmd(const CmdSourceInfo& info, const char* name, const char* master,
                                         bool buffered, std::uint64_t& id) const = 0;
  virtual MotionResult axsRemoveFromGantryCmd(const CmdSourceInfo& info, const char* name,
                                              std::uint64_t& id) const = 0;
  virtual MotionResult axsInterruptCmd(const CmdSourceInfo& info, const char* name, std::uint64_t& id) const = 0;
  virtual MotionResult axsContinueCmd(const CmdSourceInfo& info, const char* name, std::uint64_t& id) const = 0;
  // Open form for commands that have no operation of their own: the type id chooses the command
  // and the container carries its data. A record is found by the data id formed from its record
  // and tag names, so the container has to hold it under exactly that pair.
  virtual MotionResult genericCmd(const CmdSourceInfo& info, const char* name, const CmdTypeID& type,
                                  const IContainer* data, bool buffered, std::uint64_t& id) const = 0;
  virtual MotionResult genericCmdOption(const CmdSourceInfo& info, const char* name, const CmdTypeID& type,
                                        CmdOptPermType perm, const IContainer* data) const = 0;
  // Although it sets a factor rather than starting a motion, the override returns an id as the
  // commands do, unlike the options.
  virtual MotionResult setOverride(const CmdSourceInfo& info, const char* name, double factor,
                                   std::uint64_t& id) const = 0;
  virtual MotionResult setErrorLevel(const CmdSourceInfo& info, const char* name, ErrLevel level,
                                     std::uint64_t& id) const = 0;
  virtual MotionResult kinSafeArea(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                   const char* zone) const = 0;
  virtual MotionResult kinContMotion(const CmdSourceInfo& info, CmdOptPermType perm, const char* name) const = 0;
  virtual MotionResult kinAxsDynLim(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                    const char* axis, const DynamicLimitsT& lim) const = 0;
  // The signature is that of a linear move, but the record behind it carries factors in place of
  // the limits. A velocity meant as an absolute value would therefore be read on the wrong scale.
  virtual MotionResult kinMoveDirectAsyncCmd(const CmdSourceInfo& info, const char* name, KinCmdType type,
                                             const double* targets, CmdTargetCOS cos, const DynamicLimitsT& lim,
                                             std::uint64_t& id, bool buffered) const = 0;
  // The target and the circle data are two separate lists, each with its own count. A count larger
  // than its array makes the reader run past the end.
  virtual MotionResult kinMove3DCircleCmd(const CmdSourceInfo& info, const char* name, const CmdKinPosePair* pairs,
                                          std::uint32_t count, const CmdCircleDataPair* circle,
                                          std::uint32_t circleCount, CmdTargetCOS cos, const DynamicLimitsT& lim,
                                          bool allowInvalidMeanings, std::uint64_t& id) const = 0;
  virtual MotionResult setAccOverride(const CmdSourceInfo& info, const char* name, double factor,
                                      std::uint64_t& id) const = 0;
  virtual MotionResult setCmdStreaming(const CmdSourceInfo& info, const char* name, bool on,
                                       std::uint64_t& id) const = 0;
  // Three doubles stand side by side, so their order is up to the caller; only the mode at the end
  // is type-checked.
  virtual MotionResult kinPolyTrans(const CmdSourceInfo& info, CmdOptPermType perm, const char* name, double d1,
                                    double d2, double d3, cmd::PolyTransMode mode) const = 0;
  // Two bools follow each other: driveVelMode first, then buffered. Swapped, they still compile,
  // and a call meant as buffered would change the velocity mode instead.
  virtual MotionResult axsVelCmd(const CmdSourceInfo& info, const char* name, double targetVel,
                                 const DynamicLimitsT& lim, bool driveVelMode, bool buffered,
                                 std::uint64_t& id) const = 0;
  // One operation covers both ends of contouring: isStart chooses between start and end. The
  // contour record has prepCmds as its single field, with 0 as default.
  virtual MotionResult kinContourCmd(const CmdSourceInfo& info, const char* name, bool isStart,
                                     std::uint32_t prepCmds, std::uint64_t& id) const = 0;
  // The brake limit is an interpolator enum whose range is 1 to 3 by its record's description. A
  // number that arrives from C has to be brought into that range before it is cast.
  virtual MotionResult kinAbortCmdEx(const CmdSourceInfo& info, const char* name, ipo::IVAJBrakeLimit brakeLimit,
                                     std::uint64_t& id) const = 0;
  virtual MotionResult kinInterruptCmdEx(const CmdSourceInfo& info, const char* name, ipo::IVAJBrakeLimit brakeLimit,
                                         std::uint64_t& id) const = 0;
  virtual MotionResult kinFeedGroup(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                    cfg::FeedGroup group) const = 0;
  // The probe data is passed by reference to a type that is only declared here, so a caller has to
  // include its definition to build one.
  virtual MotionResult axsProbeCmd(const CmdSourceInfo& info, const char* name, const char* source,
                                   cmd::probe::ProbeIndex index, const cmd::ProbeDataT& data,
                                   std::uint64_t& id) const = 0;
  virtual MotionResult axsProbeAbortCmd(const CmdSourceInfo& info, const char* name, const char* source,
                                        cmd::probe::ProbeIndex index, std::uint64_t& id) const = 0;
  // The position command with a direction added. The direction comes before the buffered flag, so
  // this is not the argument list of axsPosCmd with one more value at the end.
  virtual MotionResult axsPosCmdEx(const CmdSourceInfo& info, const char* name, AxsCmdType type, double target,
                                   const DynamicLimitsT& lim, CmdPosAbsDir dir, bool buffered,
                                   std::uint64_t& id) const = 0;
  virtual MotionResult kinActivePlane(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                      cmd::ActivePlane plane) const = 0;
  virtual MotionResult kinToolLengths(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                      const char* setName) const = 0;
  virtual MotionResult kinMoveCmdEx(const CmdSourceInfo& info, const char* name, const CmdKinPosePair* pairs,
                                    std::uint32_t count, CmdTargetCOS cos, const DynamicLimitsT& lim,
                                    std::uint64_t& id, bool buffered) const = 0;
  virtual MotionResult kinMoveDirectCmdEx(const CmdSourceInfo& info, const char* name, const CmdKinPosePair* pairs,
                                          std::uint32_t count, CmdTargetCOS cos, const DynamicLimitsT& lim,
                                          std::uint64_t& id, bool buffered) const = 0;
  virtual MotionResult kinMoveDirectAsyncCmdEx(const CmdSourceInfo& info, const char* name,
                                               const CmdKinPosePair* pairs, std::uint32_t count, CmdTargetCOS cos,
                                               const DynamicLimitsT& lim, std::uint64_t& id,
                                               bool buffered) const = 0;
  virtual MotionResult kinMove2DCircleCmd(const CmdSourceInfo& info, const char* name, KinCmdType type,
                                          const CmdKinPosePair* pairs, std::uint32_t count,
                                          const CmdCircleDataPair* circle, std::uint32_t circleCount,
                                          const DynamicLimitsT& lim, std::uint64_t& id) const = 0;
  // doStop makes this a switch: the same operation is called with true and with false, and the
  // brake limits have to be given in both cases.
  virtual MotionResult axsStopCmd(const CmdSourceInfo& info, const char* name, bool doStop,
                                  const DynamicBreakLimitsT& lim, std::uint64_t& id) const = 0;
  // Target torque and ramp are neighbouring doubles, so a swap goes unnoticed. The limits are
  // passed beside them and do not replace the ramp.
  virtual MotionResult axsTorqueCmd(const CmdSourceInfo& info, const char* name, double targetTrq, double trqRamp,
                                    const DynamicLimitsT& lim, std::uint64_t& id) const = 0;
  // Takes a switch where setOverride takes a factor; forcing and the factor are separate requests.
  virtual MotionResult forceOverrideTo100Percent(const CmdSourceInfo& info, const char* name, bool force,
                                                 std::uint64_t& id) const = 0;
  virtual MotionResult forceAccOverrideTo100Percent(const CmdSourceInfo& info, const char* name, bool force,
                                                    std::uint64_t& id) const = 0;
  // POLY_TRANS is the only rounding type, but the enum has a fixed uint32_t base, so a number cast
  // from C can hold other values without the compiler objecting.
  virtual MotionResult kinPathSmoothCmd(const CmdSourceInfo& info, const char* name, bool isStart, double eps,
                                        std::uint32_t prepCmds, cmd::kin::RoundingType roundingType,
                                        std::uint64_t& cmdId) const = 0;

  // Stores the system and fills both tables; 0x100000.
  MotionResult init(ISystem* system);

  // Points into this object and does not pass on ownership: a holder must not free the table or
  // use it after the object is gone. Fetching it before init is possible, since the address stays
  // the same, but its slots are then still empty.
  MotionCmdIfT* getMotionCmdIf() { return &m_if; }
  MotionCmdIf2T* getMotionCmdIf2() { return &m_if2; }

  // Turns a name into the axis a command is meant for and hands it back through the reference. The
  // kind of command type passed, axis or kinematics, picks the overload and with it the kind of
  // object. Test the result before using the pointer.
  MotionResult doInit(const CmdSourceInfo& info, const char* name, AxsCmdType axsType, IObjAxs*& axis) const;
  MotionResult doInit(const CmdSourceInfo& info, const char* name, KinCmdType kinType, IObjKin*& kin) const;
  // The same lookup for any object type, which is why it returns the general IObj. The caller says
  // whether a command or an option is being prepared, and can leave out the state check with
  // checkState.
  MotionResult doInitGeneric(const CmdSourceInfo& info, const char* cmdName, bool isOption, ObjectType type,
                             const char* name, IObj*& obj, bool checkState) const;
  // Takes the axis that doInit found, not a name, so the lookup has to come first. The container
  // is read through a pointer to const and stays the caller's to fill.
  MotionResult createCommand(const CmdSourceInfo& info, IObjAxs* axis, AxsCmdType type, const IContainer* data,
                             bool buffered, std::uint64_t& id) const;
  // Here the id comes before the buffered flag, the reverse of the axis overload; the first object
  // argument selects between the two.
  MotionResult createCommand(const CmdSourceInfo& info, IObjKin* kin, KinCmdType type, const IContainer* data,
                                std::uint64_t& id, bool buffered) const;
  // Gets both the option's name and its type number, which have to belong to the same option.
  // There is no id to return.
  MotionResult createCommandOpt(const CmdSourceInfo& info, IObj* obj, const char* optName, KinCmdOptType type,
                                const IContainer* data, CmdOptPermType perm) const;
  // Needs no type, data or permission: the object and the option's name are enough to tell what is
  // to go.
  MotionResult removeCommandOpt(const CmdSourceInfo& info, IObj* obj, const char* optName) const;

 protected:
  // Null until init has run. The pointer it returns is non-const even though the function is
  // const, which is how const operations can still change the objects of the system.
  ISystem* system() const { return m_system; }
  [[gnu::visibility("hidden")]] void wakePreparation() const;
  [[gnu::visibility("hidden")]] void wakeHighPrioPreparation() const;
  // Gives a plain pointer, so the caller borrows the factory and must not delete it.
  [[gnu::visibility("hidden")]] cmd::IGenericCmdFactory* genericCmdFactory() const;
  [[gnu::visibility("hidden")]] cmd::IGenericCmdOptionFactory* genericCmdOptionFactory() const;

 private:
  // Split by table: this one is for m_if, the second for m_if2. A new slot has to be filled in the
  // matching function, otherwise it keeps its zero from the initialiser.
  void fillCInterfaceStruct();
  void fillCInterfaceStruct2();

  // Held as a plain pointer, which does not keep the system alive; it has to outlive the use of
  // this object.
  ISystem* m_system = nullptr;
  // The braces set the tables to zero, so a slot called before init is a call through a null
  // pointer.
  MotionCmdIfT m_if{};
  MotionCmdIf2T m_if2{};
  // The group tables of the second interface are members too, so they live exactly as long as
  // m_if2 does.
  MotionCmdIf2GeneralT m_general{};
  MotionCmdIf2AxsT m_axs{};
  MotionCmdIf2SpareT m_spare{};
  MotionCmdIf2KinT m_kin{};
  MotionCmdIf2KinOptT m_kinOpt{};
};

// Implements the operations that are not bound to one kind of object: the overrides, error level,
// command streaming and the two generic forms. It stays abstract, since the axis and kinematics
// operations are still open. Being first in the chain, its generic option path can be used by the
// classes below.
class MotionCmdGeneral : public MotionCmdBase {
 public:
  MotionResult setOverride(const CmdSourceInfo& info, const char* name, double factor,
                           std::uint64_t& id) const override;
  MotionResult setAccOverride(const CmdSourceInfo& info, const char* name, double factor,
                              std::uint64_t& id) const override;
  MotionResult forceOverrideTo100Percent(const CmdSourceInfo& info, const char* name, bool force,
                                         std::uint64_t& id) const override;
  MotionResult forceAccOverrideTo100Percent(const CmdSourceInfo& info, const char* name, bool force,
                                            std::uint64_t& id) const override;
  MotionResult setErrorLevel(const CmdSourceInfo& info, const char* name, ErrLevel level,
                             std::uint64_t& id) const override;
  MotionResult setCmdStreaming(const CmdSourceInfo& info, const char* name, bool on,
                               std::uint64_t& id) const override;
  MotionResult genericCmd(const CmdSourceInfo& info, const char* name, const CmdTypeID& type,
                          const IContainer* data, bool buffered, std::uint64_t& id) const override;
  MotionResult genericCmdOption(const CmdSourceInfo& info, const char* name, const CmdTypeID& type,
                                CmdOptPermType perm, const IContainer* data) const override;
  // Works on an object that is already found, so a caller that has done its own lookup and checks
  // can enter the option path here instead of through genericCmdOption. The option's name is
  // passed as well as its type id.
  MotionResult handleCmdOptionInternal(const CmdSourceInfo& info, IObj* obj, const CmdTypeID& type,
                                       CmdOptPermType perm, const IContainer* data, const char* optName) const;

 private:
  // The common body for the velocity and the acceleration override; acc tells which of the two is
  // meant. A rule for the factor that goes in here covers both.
  [[gnu::visibility("hidden")]] MotionResult applyOverride(const CmdSourceInfo& info, const char* name, double factor, bool acc,
                             std::uint64_t& id) const;
  // The counterpart for forcing to 100 percent, with the same acc flag. The two bools stand
  // together, force before acc, so check their order at each call.
  [[gnu::visibility("hidden")]] MotionResult applyForce(const CmdSourceInfo& info, const char* name, bool force, bool acc,
                          std::uint64_t& id) const;
};

// Adds the single-axis operations on top of the general ones and leaves the kinematics ones open.
// Operations with similar data share the private helpers at the end, which take the command type
// as a plain number, so nothing but the caller makes sure that type and data belong together.
class MotionCmdAxs : public MotionCmdGeneral {
 public:
  MotionResult axsPosCmd(const CmdSourceInfo& info, const char* name, AxsCmdType type, double target,
                         const DynamicLimitsT& lim, bool buffered, std::uint64_t& id) const override;
  MotionResult axsPosCmdEx(const CmdSourceInfo& info, const char* name, AxsCmdType type, double target,
                           const DynamicLimitsT& lim, CmdPosAbsDir dir, bool buffered,
                           std::uint64_t& id) const override;
  MotionResult axsVelCmd(const CmdSourceInfo& info, const char* name, double targetVel, const DynamicLimitsT& lim,
                         bool driveVelMode, bool buffered, std::uint64_t& id) const override;
  MotionResult axsJogCmd(const CmdSourceInfo& info, const char* name, AxsCmdType type, CmdJogDir dir,
                         double incr, const DynamicLimitsT& lim, std::uint64_t& id) const override;
  MotionResult axsTorqueCmd(const CmdSourceInfo& info, const char* name, double targetTrq, double trqRamp,
                            const DynamicLimitsT& lim, std::uint64_t& id) const override;
  MotionResult axsAbortCmd(const CmdSourceInfo& info, const char* name, const DynamicBreakLimitsT& lim,
                           std::uint64_t& id) const override;
  MotionResult axsStopCmd(const CmdSourceInfo& info, const char* name, bool doStop, const DynamicBreakLimitsT& lim,
                          std::uint64_t& id) const override;
  MotionResult axsPowerCmd(const CmdSourceInfo& info, const char* name, bool switchOn,
                           std::uint64_t& id) const override;
  MotionResult axsResetCmd(const CmdSourceInfo& info, const char* name, std::uint64_t& id) const override;
  MotionResult axsRemoveFromKinCmd(const CmdSourceInfo& info, const char* name, std::uint64_t& id) const override;
  MotionResult axsRemoveFromGantryCmd(const CmdSourceInfo& info, const char* name,
                                      std::uint64_t& id) const override;
  MotionResult axsInterruptCmd(const CmdSourceInfo& info, const char* name, std::uint64_t& id) const override;
  MotionResult axsContinueCmd(const CmdSourceInfo& info, const char* name, std::uint64_t& id) const override;
  MotionResult axsAddToKinCmd(const CmdSourceInfo& info, const char* name, const char* kin, bool buffered,
                              std::uint64_t& id) const override;
  MotionResult axsAddToGantryCmd(const CmdSourceInfo& info, const char* name, const char* master, bool buffered,
                                 std::uint64_t& id) const override;
  MotionResult axsProbeCmd(const CmdSourceInfo& info, const char* name, const char* source,
                           cmd::probe::ProbeIndex index, const cmd::ProbeDataT& data,
                           std::uint64_t& id) const override;
  MotionResult axsProbeAbortCmd(const CmdSourceInfo& info, const char* name, const char* source,
                                cmd::probe::ProbeIndex index, std::uint64_t& id) const override;

 private:
  // For commands without data, such as power, reset, interrupt or continue; the type number is all
  // that separates them.
  [[gnu::visibility("hidden")]] MotionResult plainCmd(const CmdSourceInfo& info, const char* name, std::uint32_t type, bool buffered,
                        std::uint64_t& id) const;
  // Serves joining a kinematics and joining a gantry. Both records hold just an object name, so
  // otherType is needed to say what the second name must refer to: a kinematics in one case, a
  // master axis in the other.
  [[gnu::visibility("hidden")]] MotionResult addToCmd(const CmdSourceInfo& info, const char* name, const char* other, ObjectType otherType,
                        std::uint32_t type, bool buffered, std::uint64_t& id) const;
  // The index is a plain number here, while the public operations take the enum. Probe data is
  // required by reference, so a command without any, like the abort, has to bring an empty record
  // to use this helper.
  [[gnu::visibility("hidden")]] MotionResult probeCmd(const CmdSourceInfo& info, const char* name, const char* source, std::uint32_t index,
                        const cmd::ProbeDataT& data, std::uint32_t type, std::uint64_t& id) const;
  // Covers abort and stop, which both brake with DynamicBreakLimitsT. doStop has a meaning for the
  // stop alone; the abort has no such argument and has to pass a fixed value.
  [[gnu::visibility("hidden")]] MotionResult brakeCmd(const CmdSourceInfo& info, const char* name, std::uint32_t type, bool doStop,
                        const DynamicBreakLimitsT& lim, std::uint64_t& id) const;
};

// Implements the commands of kinematics: moves, jogs, circles, braking, contouring and path
// smoothing. Options are implemented one class further down, so from here they are reached by
// virtual call. checkKinLimits takes the limits by non-const reference, whereas the public moves
// receive them as const; a move therefore has to check and pass on a copy of its own.
class MotionCmdKin : public MotionCmdAxs {
 public:
  MotionResult kinGroupCmd(const CmdSourceInfo& info, const char* name, KinCmdType type,
                           std::uint64_t& id) const override;
  MotionResult kinMoveCmd(const CmdSourceInfo& info, const char* name, KinCmdType type, const double* targets,
                          CmdTargetCOS cos, const DynamicLimitsT& lim, std::uint64_t& id,
                          bool buffered) const override;
  MotionResult kinMoveDirectCmd(const CmdSourceInfo& info, const char* name, KinCmdType type,
                                const double* targets, CmdTargetCOS cos, std::uint64_t& id,
                                bool buffered) const override;
  MotionResult kinMoveDirectAsyncCmd(const CmdSourceInfo& info, const char* name, KinCmdType type,
                                     const double* targets, CmdTargetCOS cos, const DynamicLimitsT& lim,
                                     std::uint64_t& id, bool buffered) const override;
  // The Ex moves name each value by its meaning, so the caller lists just the values it has. The
  // record takes up to 25 pairs, which bounds the usable count.
  MotionResult kinMoveCmdEx(const CmdSourceInfo& info, const char* name, const CmdKinPosePair* pairs,
                            std::uint32_t count, CmdTargetCOS cos, const DynamicLimitsT& lim, std::uint64_t& id,
                            bool buffered) const override;
  MotionResult kinMoveDirectCmdEx(const CmdSourceInfo& info, const char* name, const CmdKinPosePair* pairs,
                                  std::uint32_t count, CmdTargetCOS cos, const DynamicLimitsT& lim,
                                  std::uint64_t& id, bool buffered) const override;
  MotionResult kinMoveDirectAsyncCmdEx(const CmdSourceInfo& info, const char* name, const CmdKinPosePair* pairs,
                                       std::uint32_t count, CmdTargetCOS cos, const DynamicLimitsT& lim,
                                       std::uint64_t& id, bool buffered) const override;
  MotionResult kinJogCmd(const CmdSourceInfo& info, const char* name, KinCmdType type, const double* dirs,
                         CmdTargetCOS cos, double incr, const DynamicLimitsT& lim, std::uint64_t& id) const override;
  MotionResult kinResetCmd(const CmdSourceInfo& info, const char* name, std::uint64_t& id) const override;
  MotionResult kinAbortCmd(const CmdSourceInfo& info, const char* name, std::uint64_t& id) const override;
  MotionResult kinInterruptCmd(const CmdSourceInfo& info, const char* name, std::uint64_t& id) const override;
  MotionResult kinAbortCmdEx(const CmdSourceInfo& info, const char* name, ipo::IVAJBrakeLimit brakeLimit,
                             std::uint64_t& id) const override;
  MotionResult kinInterruptCmdEx(const CmdSourceInfo& info, const char* name, ipo::IVAJBrakeLimit brakeLimit,
                                 std::uint64_t& id) const override;
  MotionResult kinContinueCmd(const CmdSourceInfo& info, const char* name, std::uint64_t& id) const override;
  MotionResult kinContourCmd(const CmdSourceInfo& info, const char* name, bool isStart, std::uint32_t prepCmds,
                             std::uint64_t& id) const override;
  MotionResult kinMove3DCircleCmd(const CmdSourceInfo& info, const char* name, const CmdKinPosePair* pairs,
                                  std::uint32_t count, const CmdCircleDataPair* circle, std::uint32_t circleCount,
                                  CmdTargetCOS cos, const DynamicLimitsT& lim, bool allowInvalidMeanings,
                                  std::uint64_t& id) const override;
  // Has no coordinate system parameter, unlike the 3D circle, but takes a command type, which the
  // 3D circle does without.
  MotionResult kinMove2DCircleCmd(const CmdSourceInfo& info, const char* name, KinCmdType type,
                                  const CmdKinPosePair* pairs, std::uint32_t count, const CmdCircleDataPair* circle,
                                  std::uint32_t circleCount, const DynamicLimitsT& lim,
                                  std::uint64_t& id) const override;
  MotionResult kinPathSmoothCmd(const CmdSourceInfo& info, const char* name, bool isStart, double eps,
                                std::uint32_t prepCmds, cmd::kin::RoundingType roundingType,
                                std::uint64_t& cmdId) const override;

 protected:
  // Path smoothing is made of the ContMotion and PolyTrans options and
  // command streaming; these check whether it may start or take a new
  // request, and issue the three.
  bool checkKinPathSmoothFirstStartCondition(IObjKin* kin, KinCmdOptType activeOpt, std::string& text) const;
  // The check for a kinematics on which smoothing already runs, as opposed to the first start
  // above. It compares the requested option with the active one and also looks at prepCmds. If it
  // returns false, detail and text hold the reason for the diagnosis.
  bool checkKinPathSmoothReCommandingCondition(IObjKin* kin, std::uint32_t prepCmds, KinCmdOptType requestedOpt,
                                               KinCmdOptType activeOpt, std::uint32_t& detail,
                                               std::string& text) const;
  // Runs after the checks and does not replace them. alreadyActive tells it whether this is a
  // first start or a repeated request, and isStart whether smoothing is switched on or off.
  MotionResult pathSmoothCallSubCommands(IObjKin* kin, const CmdSourceInfo& info, const char* name, bool isStart,
                                         double eps, std::uint32_t prepCmds, KinCmdOptType optType,
                                         std::uint64_t& cmdId, bool alreadyActive) const;
  // Shared by the moves: checks of the target, the pairs and the limits.
  [[gnu::visibility("hidden")]] MotionResult checkKinLimits(IObj* obj, const CmdSourceInfo& info, DynamicLimitsT& lim, bool factors) const;
  // Circle data: the unit a value of that meaning is commanded in (false
  // with the text when it has none), all pairs to SI in place (false at the
  // first that cannot be), and the same with the diagnosis on failure.
  bool getKinCircleDataUnits(std::uint16_t meaning, const cfg::IKinCfg& kinCfg, Unit& unit,
                             std::string& errorText) const;
  // Conversion is in place and stops at the first failure, so after false the earlier pairs are
  // already in SI and the rest are not. Do not use or convert such data again: 100 mm becomes 0.1
  // m, and a second pass would make it 0.0001.
  bool kinCircleDataToSI(const cfg::IKinCfg& kinCfg, cmd::CmdCircleData& circleData, std::string& errorText) const;
  // Adds the diagnosis to the conversion above: main code and source of the call go into the
  // message. The circle data comes first here, before the configuration, the other way round from
  // kinCircleDataToSI.
  bool convertKinCircleDataToSI(cmd::CmdCircleData& circleData, const cfg::IKinCfg& kinCfg, dia::IDia* dia,
                                std::uint32_t mainCode, const CmdSourceInfo& info) const;

 private:
  [[gnu::visibility("hidden")]] MotionResult plainKinCmd(const CmdSourceInfo& info, const char* name, std::uint32_t type,
                           std::uint64_t& id, const char* fn) const;
  // Shared by abort and interrupt, with and without a chosen brake limit. The limit arrives as a
  // number, so the forms without one have to supply a valid value.
  [[gnu::visibility("hidden")]] MotionResult brakeKinCmd(const CmdSourceInfo& info, const char* name, std::uint32_t type,
                           std::uint32_t brakeLimit, std::uint64_t& id, const char* fn) const;
  // The limits are a pointer here, not a reference as in moveCmdEx, which leaves room for the
  // direct move that has none. factors marks limits that are factors, as the asynchronous direct
  // move uses them; they must not be treated as physical values.
  [[gnu::visibility("hidden")]] MotionResult moveCmd(const CmdSourceInfo& info, const char* name, std::uint32_t type, std::uint32_t typeA,
                       std::uint32_t typeB, const double* targets, std::int32_t cos, const DynamicLimitsT* lim,
                       bool factors, std::uint64_t& id, bool buffered, const char* fn) const;
  // The counterpart of moveCmd for (value, meaning) pairs. The count is widened from 32 to 64 bits
  // on the way in, which loses nothing.
  [[gnu::visibility("hidden")]] MotionResult moveCmdEx(const CmdSourceInfo& info, const char* name, std::uint32_t type,
                         const CmdKinPosePair* pairs, std::uint64_t count, std::int32_t cos,
                         const DynamicLimitsT& lim, bool factors, std::uint64_t& id, bool buffered,
                         const char* fn) const;
  // One body for both circles, with plane to tell them apart. The 2D form has neither a coordinate
  // system nor allowInvalidMeanings in its signature, so it has to pass fixed values for them.
  [[gnu::visibility("hidden")]] MotionResult circleCmd(const CmdSourceInfo& info, const char* name, std::uint32_t type, const CmdKinPosePair* pairs,
                         std::uint64_t count, const CmdCircleDataPair* circle, std::uint64_t circleCount,
                         std::int32_t cos, const DynamicLimitsT& lim, bool allowInvalidMeanings,
                         std::uint64_t& id, bool plane, const char* fn) const;
  // Starts from the kinematics object instead of its configuration. It too works on the caller's
  // circle data, so the values have another unit afterwards.
  [[gnu::visibility("hidden")]] bool circleToSI(IObjKin* kin, cmd::CmdCircleData& circleData, const CmdSourceInfo& info) const;
};

// Implements the option operations and with them the last open functions, so from here on the
// chain can be instantiated. Options that name a set go through setOptPrologue, which needs the
// permission value because a set name may be missing for PermOff. The helpers return the object
// through a reference, for the checks and the creation that follow.
class MotionCmdKinOpt : public MotionCmdKin {
 public:
  MotionResult kinBlend(const CmdSourceInfo& info, CmdOptPermType perm, const char* name, double d1,
                        double d2) const override;
  MotionResult kinPCS(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                      const char* setName) const override;
  MotionResult kinPCSTool(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                          const char* setName) const override;
  MotionResult kinMCS(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                      const char* setName) const override;
  MotionResult kinSafeArea(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                           const char* zone) const override;
  MotionResult kinContMotion(const CmdSourceInfo& info, CmdOptPermType perm, const char* name) const override;
  // Names two objects: the kinematics that carries the option and the axis whose limits it
  // changes.
  MotionResult kinAxsDynLim(const CmdSourceInfo& info, CmdOptPermType perm, const char* name, const char* axis,
                            const DynamicLimitsT& lim) const override;
  MotionResult kinPolyTrans(const CmdSourceInfo& info, CmdOptPermType perm, const char* name, double d1, double d2,
                            double d3, cmd::PolyTransMode mode) const override;
  MotionResult kinFeedGroup(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                            cfg::FeedGroup group) const override;
  MotionResult kinActivePlane(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                              cmd::ActivePlane plane) const override;
  MotionResult kinToolLengths(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                              const char* setName) const override;

 private:
  // Name check, the set name when a label is given, the received trace, the lookup.
  [[gnu::visibility("hidden")]] MotionResult optionPrologue(const CmdSourceInfo& info, const char* name, const char* optName,
                              const std::string& received, IObj*& obj, const char* label = nullptr,
                              const char* setName = nullptr) const;
  // The common start of the options naming a set: a set name is needed
  // unless the option is switched off.
  [[gnu::visibility("hidden")]] MotionResult setOptPrologue(const CmdSourceInfo& info, CmdOptPermType perm, const char* name, const char* setName,
                              const char* option, const char* label, const std::string& received,
                              IObj*& obj) const;
  // Serves kinPCS and kinPCSTool; tool selects the second. The checks for named sets below belong
  // before the option is created, since they compare the set with the kinematics.
  MotionResult createPCSOption(const CmdSourceInfo& info, CmdOptPermType perm, const char* name, const char* setName,
                               bool tool) const;
  MotionResult createToolLengthsOption(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                       const char* setName) const;
  // The checks of a named set or group against the kinematics; each sends
  // its own diagnosis. Groups are followed to a depth that ends a group
  // listing itself.
  bool validatePCSUnits(const CmdSourceInfo& info, IObj* kin, const char* kinName, const std::string& name,
                        int depth = 0) const;
  // Takes the name of a set or of a group. The work on one set is left to
  // validatePCSRelativeSingle.
  bool validatePCSRelative(const CmdSourceInfo& info, IObj* kin, const std::string& name) const;
  // Compares one set with the expected flag. Calling it with the same flag for each set of a group
  // is what finds a group with mixed sets; the group's name goes along with the set's.
  bool validatePCSRelativeSingle(const CmdSourceInfo& info, IObj* kin, const std::string& set, bool expected,
                                 const std::string& group) const;
  // The depth starts at 0 by default, so outside callers leave it out. A recursive call has to
  // pass depth + 1: for group A listing B and B listing A the depth runs 0, 1, 2 and so on up to
  // the limit, while a call without it would start at 0 again and never end.
  bool validateToolDataUnits(const CmdSourceInfo& info, IObj* kin, const std::string& name, int depth = 0) const;
  // Static, since it works on its arguments alone: the zone is read and the container changed in
  // place. The name is passed separately from the zone.
  static void addSafeZoneToContainer(const cfg::SafeZone& zone, const std::string& name,
                                     cmd::OptionSafeZonesT& container);
  // Changes the container in place as well, but takes it as the first argument, not the last. It
  // has no return value, so a caller cannot learn from it whether the name was there.
  static void searchAndDeleteSafeZoneName(cmd::OptionSafeZonesT& container, const std::string& name);
  // Creates (or, for PermOff, removes) one of the kinematics options
  // through the generic option path.
  [[gnu::visibility("hidden")]] MotionResult kinOption(const CmdSourceInfo& info, IObj* obj, const char* option, CmdOptPermType perm,
                         const IContainer* data) const;
};

// Adds nothing of its own; it gives the complete chain one name, so users do not depend on which
// class comes last.
class MotionCmd : public MotionCmdKinOpt {};

}  // namespace bundle_if
}  // namespace motion::core
