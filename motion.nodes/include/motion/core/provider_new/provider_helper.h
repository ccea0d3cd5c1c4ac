/*
 * Static functions work on the address text of a node and answer requests through the callback
 * they are given, so they need no object and share no state. Nodes and the backup manager call
 * them directly, while ProviderHelperT offers the same functions as plain pointers. The diagnosis
 * constants supply the main and detail codes that go into the error answers. Name checking is the
 * one routine with its body here; the others are declared only, so their signatures and those of
 * the table must be changed together.
 */
#pragma once
// Taking motion node addresses apart, the name rules of motion objects and
// sets, the error answers and the metadata of every motion node.

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"
#include "motion/core/object_type.h"
#include "motion/core/obj_factory.h"

namespace motion::core {
class IObj;
class IDiagCollector;
class IMotionSys;
}  // namespace motion::core

namespace motion::core::provider_new {

using DlResponseCallback = std::function<void(comm::datalayer::DlResult, const comm::datalayer::Variant*)>;

// The metadata record of a node.
struct MetaDataInfo {
  // In a default-built record the strings are empty and nodeClass and flags are 0, so no operation
  // is announced until flags is set. A node that can be read and written has bits 0 and 1 set,
  // which gives flags = 3.
  std::string description;
  std::string descriptionUrl;
  std::string bfbsPath;
  std::int8_t nodeClass = 0;
  // Bit 0 read, 1 write, 2 create, 3 delete.
  std::uint32_t flags = 0;
};

inline constexpr std::uint32_t MAIN_DIAG_AXS_CFG = 0x090F0051;
inline constexpr std::uint32_t MAIN_DIAG_KIN_CFG = 0x090F0052;
inline constexpr std::uint32_t MAIN_DIAG_SYS_CFG = 0x090F0053;
// The backup manager's source defines its own constant MAIN with this same value, so a change here
// does not reach the diagnoses raised there.
inline constexpr std::uint32_t MAIN_DIAG_SAVE_LOAD = 0x090F0054;
inline constexpr std::uint32_t MAIN_DIAG_NODE = 0x090F2001;
inline constexpr std::uint32_t MAIN_DIAG_INTERFACE = 0x090F2040;
// The detail code for answers without a more specific one, such as the invalid address answer of
// NodeStateDoubleSub when it is browsed.
inline constexpr std::uint32_t DETAIL_DIAG_DEFAULT = 0x0C570101;

struct ProviderHelper {
  // At most 16 bytes; first a letter or a byte of 0xC0 and above; then
  // letters, digits, "_" or bytes of 0x80 and above.
  static bool checkObjectName(const std::string& name) {
    // The limit counts bytes, not characters. A letter that takes two bytes in UTF-8 counts twice,
    // so eight such letters fill the 16 bytes and a ninth is refused.
    if (name.empty() || name.size() > 16) {
      return false;
    }
    auto letter = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // The casts to unsigned char matter: where char is signed, a byte such as 0xC3 would be
    // negative and fail the comparison with 0xC0.
    const auto first = static_cast<unsigned char>(name[0]);
    // The start is stricter than the rest: "Axis_1" passes, "1Axis" and "_Axis" do not. Bytes 0x80
    // to 0xBF are UTF-8 continuation bytes, which cannot start a character, so they are accepted
    // from the second byte on.
    if (!letter(first) && first < 0xC0) {
      return false;
    }
    for (std::size_t i = 1; i < name.size(); ++i) {
      const auto c = static_cast<unsigned char>(name[i]);
      // Neither "/" nor "." gets through, so an accepted name stays a single path element.
      // BackupRestoreMgr::makePersistent relies on this when it builds file names to delete.
      if (!letter(c) && !(c >= '0' && c <= '9') && c != '_' && c < 0x80) {
        return false;
      }
    }
    return true;
  }

  static bool isNumber(const std::string& text);
  static bool checkName(const std::string& name);
  static bool getObjectType(const std::string& address, ObjectType& type);
  // Picks the main diagnosis code from the address, so shared node code can report an error
  // without knowing which kind of object it serves.
  static std::uint32_t getConfigMainDiag(const std::string& address);
  static bool getAxisName(const std::string& address, std::string& name);
  static bool getKinName(const std::string& address, std::string& name);
  static bool getObjectName(const std::string& address, std::string& name);
  static bool getLastSubNodeOfAddress(const std::string& address, std::string& last);
  static bool exchangeLastSubNodeOfAddress(const std::string& address, const std::string& last, std::string& out);
  static bool extractWildcardContentFromAddress(const std::string& address, const std::string& element,
                                                std::string& content);
  // Gives the address of a node's type. The backup manager reads that address to get the binary
  // schema it needs for loading a file.
  static std::string getTypeString(const std::string& address);
  static bool isAddressForOrientationUnit(const std::string& address);
  static bool getLastMotionDiag(const IMotionSys* motionSys, const char* address, std::uint32_t& mainCode,
                                std::uint32_t& detailedCode, std::string& text);
  static bool stringToUInt64(const std::string& text, std::uint64_t& value, std::string& error);

  // Error answers; always true.
  static bool sendDlErrorResponse(const DlResponseCallback& callback, comm::datalayer::DlResult result,
                                  std::uint32_t mainCode, std::uint32_t detailedCode, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  // The V forms take an argument list already started, and the caller keeps the matching va_start
  // and va_end. The 0 in their format attribute tells the compiler that there are no arguments to
  // check, only the format string.
  static bool sendDlErrorResponseV(const DlResponseCallback& callback, comm::datalayer::DlResult result,
                                   std::uint32_t mainCode, std::uint32_t detailedCode, const char* format,
                                   va_list args) __attribute__((format(printf, 5, 0)));
  // The numbers in the format attribute are parameter positions counted from 1, and a static
  // member has no hidden first parameter. The extra object moves the format from 5 to 6 and the
  // arguments from 6 to 7; adding a parameter means moving them again.
  static bool sendDlErrorResponse(IObj* object, const DlResponseCallback& callback, comm::datalayer::DlResult result,
                                  std::uint32_t mainCode, std::uint32_t detailedCode, const char* format, ...)
      __attribute__((format(printf, 6, 7)));
  static bool sendDlErrorResponseV(IObj* object, const DlResponseCallback& callback,
                                   comm::datalayer::DlResult result, std::uint32_t mainCode,
                                   std::uint32_t detailedCode, const char* format, va_list args)
      __attribute__((format(printf, 6, 0)));
  static bool sendDlErrorResponse(const DlResponseCallback& callback, comm::datalayer::DlResult result,
                                  std::uint32_t mainCode, std::uint32_t detailedCode,
                                  const IDiagCollector& collector, const char* format, ...)
      __attribute__((format(printf, 6, 7)));
  static bool sendDlErrorResponseV(const DlResponseCallback& callback, comm::datalayer::DlResult result,
                                   std::uint32_t mainCode, std::uint32_t detailedCode,
                                   const IDiagCollector& collector, const char* format, va_list args)
      __attribute__((format(printf, 6, 0)));

  // Metadata answers (DL_OK with a Metadata table).
  static void createMetaData3(const std::string& address, const std::string& rwType, const std::string& createType,
                              const MetaDataInfo& info, const DlResponseCallback& callback, const std::string& unit,
                              bool browse, const std::string& createOutType);
  // The short form takes one type where the long form takes separate types for read and write,
  // create, and the output of create. The createMetaData pair below differs from this pair in
  // taking no address.
  static void createMetaData3(const std::string& address, const std::string& type, const MetaDataInfo& info,
                              const DlResponseCallback& callback, const std::string& unit, bool browse);
  static void createMetaData(const std::string& rwType, const std::string& createType, const MetaDataInfo& info,
                             const DlResponseCallback& callback, const std::string& unit, bool browse,
                             const std::string& createOutType);
  static void createMetaData(const std::string& type, const MetaDataInfo& info, const DlResponseCallback& callback,
                             const std::string& unit, bool browse);
};

bool stringEndsWith(const std::string& text, const std::string& suffix);
std::string determineSaveNodeFromAddress(const std::string& address);

// The provider helper functions as a creatable function table of the object
// factory (type 5), for libraries that do not link this one. The order of
// the members is an interface: users call them by position.
class ProviderHelperT : public IAmCreatable {
 public:
  // The function pointers have no initialisers, so the constructor has to set every one. A member
  // added without an entry there would be called through an indeterminate pointer.
  ProviderHelperT();
  ~ProviderHelperT() override = default;
  IAmCreatable* createNew() const override;
  const char* getID() const override;

  bool (*getAxisName)(const std::string&, std::string&);
  bool (*getKinName)(const std::string&, std::string&);
  bool (*getObjectName)(const std::string&, std::string&);
  bool (*getObjectType)(const std::string&, ObjectType&);
  bool (*checkObjectName)(const std::string&);
  bool (*checkName)(const std::string&);
  // The numbers in these names do not follow the names in ProviderHelper. By signature, 1 and 2
  // are the short and long createMetaData, and 3 and 4 are the short and long createMetaData3.
  void (*createMetaData1Impl)(const std::string&, const MetaDataInfo&, const DlResponseCallback&,
                              const std::string&, bool);
  void (*createMetaData2Impl)(const std::string&, const std::string&, const MetaDataInfo&,
                              const DlResponseCallback&, const std::string&, bool, const std::string&);
  std::string (*getTypeString)(const std::string&);
  bool (*isNumber)(const std::string&);
  bool (*getLastSubNodeOfAddress)(const std::string&, std::string&);
  bool (*extractWildcardContentFromAddress)(const std::string&, const std::string&, std::string&);
  // By signature, 1 is the plain error answer, 2 the one with a diagnosis collector and 3 the one
  // with an object in front. Calls through these pointers still have their format strings checked,
  // because the attribute is repeated on the pointer.
  bool (*sendDlErrorResponse1Impl)(const DlResponseCallback&, comm::datalayer::DlResult, std::uint32_t,
                                   std::uint32_t, const char*, ...) __attribute__((format(printf, 5, 6)));
  bool (*sendDlErrorResponse2Impl)(const DlResponseCallback&, comm::datalayer::DlResult, std::uint32_t,
                                   std::uint32_t, const IDiagCollector&, const char*, ...)
      __attribute__((format(printf, 6, 7)));
  bool (*sendDlErrorResponse3Impl)(IObj*, const DlResponseCallback&, comm::datalayer::DlResult, std::uint32_t,
                                   std::uint32_t, const char*, ...) __attribute__((format(printf, 6, 7)));
  std::uint32_t (*getConfigMainDiag)(const std::string&);
  bool (*getLastMotionDiag)(const IMotionSys*, const char*, std::uint32_t&, std::uint32_t&, std::string&);
  bool (*isAddressForOrientationUnit)(const std::string&);
  // These two stand at the end, after members unrelated to metadata. Moving them up beside the
  // first pair would shift the position of everything between.
  void (*createMetaData3Impl)(const std::string&, const std::string&, const MetaDataInfo&,
                              const DlResponseCallback&, const std::string&, bool);
  void (*createMetaData4Impl)(const std::string&, const std::string&, const std::string&, const MetaDataInfo&,
                              const DlResponseCallback&, const std::string&, bool, const std::string&);
};

inline constexpr char PROVIDER_HELPER_T_ID[] = "motion::core::provider_new::ProviderHelperT";
inline constexpr char PARAMETER_HELPER_T_ID[] = "motion::core::provider_new::ParameterHelperT";

}  // namespace motion::core::provider_new
