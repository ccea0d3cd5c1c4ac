// Symbol handler: frame, symbol information, type descriptions, text and
// value-type conversions, type registration and type references.
#include "plc/cmp/datalayer/plc_symbol_handler.h"

#include <cfenv>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include <utf8.h>

#include "comm/datalayer/datalayer_c_itf.h"
#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"
#include "plc/cmp/datalayer/plc_nodes.h"
#include "plc/cmp/datalayer/plc_nodes_fb.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "plc/cmp/datalayer/runtime_settings_provider.h"
#include "plc/system/plc_status.h"
#include "plc_nodes_imports.h"

namespace plc::cmp::datalayer {

using comm::datalayer::Variant;
using comm::datalayer::VariantType;
using plc::system::rtsResultToString;

namespace {

// Goes along with the type class queries in this code. Their answer can be the enum class, while
// the type description of the same type carries the class of the enum's underlying type, so both
// are asked where the difference matters.
constexpr int TYPE_CLASS_FLAGS = 4;
constexpr RTS_UI32 EXCEPTION_CLASS_ACCESS = 0x51;
constexpr RTS_UI32 NODE_TYPE_FOLDER = 0x131C;
constexpr RTS_UI32 NODE_TYPE_OTHER = 0x060D;
constexpr RTS_UI32 POU_FUNCTION_BLOCK = 512;
constexpr RTS_UI32 POU_METHOD = 1024;
// Member handle arrays up to this count sit on the stack: 64 members use the fixed array, 65 make
// the caller allocate one on the heap.
constexpr size_t FIXED_MEMBERS = 64;

// Releases a variable information exactly once on every way out.
class VarInfoRelease {
 public:
  // Keeps the address, not a copy, so the structure must be declared before the guard and outlive
  // it. Create the guard only once the information has been initialised, because
  // getVarNodeInterfaceAndInfo has already cleaned up when it reports an error.
  explicit VarInfoRelease(tagVariableInformationStruct3& info) : m_info(&info) {}
  ~VarInfoRelease() { release(); }
  // Clearing the pointer makes a second call do nothing, so a method may release early by hand and
  // still let the destructor run.
  void release() {
    if (m_info != nullptr) PLC_NODES_CALL(IecVarAccExitVarInfo, m_info);
    m_info = nullptr;
  }
  void keep() { m_info = nullptr; }

 private:
  tagVariableInformationStruct3* m_info;
};

// Changes one occurrence at most and leaves text without it as it is: with '#' and '/', "A#B#C"
// becomes "A/B#C".
void replaceFirst(std::string& text, char from, char to) {
  if (const size_t at = text.find(from); at != std::string::npos) text[at] = to;
}

// Two values count as no handle, null and the runtime's own invalid marker, so a test against null
// alone would let the marker through.
bool validHandle(RTS_HANDLE h) { return h != nullptr && h != RTS_INVALID_HANDLE; }

// An error trace of a helper or lambda, under the name of the operation it
// serves: the records name the operation a log reader knows.
#define PLC_NODES_TRACE_ERROR_OF(operation, ...)                                                              \
  do {                                                                                                      \
    if (::plc::cmp::datalayer::g_rtTrace.isEnabled(::plc::cmp::datalayer::TraceLevel::error))               \
      ::plc::cmp::datalayer::g_rtTrace.write(::plc::cmp::datalayer::TraceLevel::error, PLC_NODES_TRACE_FILE, \
                                             operation, __LINE__, __VA_ARGS__);                              \
  } while (0)

// The result goes into a "%s" of the trace calls, where a null pointer would be undefined
// behaviour; hence the fallback text.
const char* dlName(uint32_t code) {
  const char* name = comm::datalayer::DlResult(code).toString();
  return name != nullptr ? name : "unknown";
}

}  // namespace

// ------------------------------------------------------------------ frame

std::atomic<PlcSymbolHandler*> PlcSymbolHandler::m_instance{nullptr};

// Runs at static destruction, since the guard is a local static of instance(). The exchange takes
// the pointer out before the delete, so the shared pointer does not go on naming a dead object. If
// nothing was created, it deletes null, which does nothing.
PlcSymbolHandler::PlcSymbolHandlerGuard::~PlcSymbolHandlerGuard() { delete m_instance.exchange(nullptr); }

PlcSymbolHandler::PlcSymbolHandler() = default;

// Double-checked creation. The first load avoids the lock once the object exists. The second load,
// under the lock, catches a thread that created it while this one was waiting, which would
// otherwise lead to two objects. The release store pairs with the acquire loads, so a thread that
// sees the pointer also sees the constructed object.
PlcSymbolHandler* PlcSymbolHandler::instance() {
  static std::mutex creation;
  static PlcSymbolHandlerGuard guard;
  PlcSymbolHandler* object = m_instance.load(std::memory_order_acquire);
  if (object != nullptr) return object;
  std::lock_guard<std::mutex> lock(creation);
  object = m_instance.load(std::memory_order_acquire);
  if (object == nullptr) {
    object = new PlcSymbolHandler();
    m_instance.store(object, std::memory_order_release);
  }
  return object;
}

// A null factory also clears the client, so there is none without a factory. The two members are
// separate atomics: another thread may for a moment read the new factory together with the
// previous client.
void PlcSymbolHandler::setDataLayerFactory(comm::datalayer::IDataLayerFactory4* factory) {
  m_dataLayerFactory.store(factory);
  // The factory owns its clients: an older one is not released here.
  m_client.store(factory != nullptr ? factory->createClient("intern") : nullptr);
}

// The cast to unsigned lets one comparison catch both ends of the range: -1 becomes 4294967295 and
// is reported as unsupported, like any value above the maximum. The maximum itself is still
// accepted, so tables indexed with the result need an entry for it.
AppSymbolType PlcSymbolHandler::convertSymbolType(int32_t typeClass) {
  const uint32_t value = static_cast<uint32_t>(typeClass);
  return value <= APP_SYMBOL_TYPE_MAX_TYPE ? static_cast<AppSymbolType>(value) : APP_SYMBOL_TYPE_UNSUPPORTED;
}

uint32_t PlcSymbolHandler::loginSymbolAccess(const std::string& user, const std::string& password,
                                             uint64_t& handle) const {
  // Set before anything can fail, so the caller finds 0 on each error path. A real handle is
  // written only after the runtime has reported success.
  handle = 0;
  if (!importsComplete()) return ERR_NOTINITIALIZED;
  RTS_RESULT result = ERR_OK;
  // The runtime answers twice, with the handle as return value and the status through the pointer.
  // The status alone decides whether the login worked.
  const RTS_UINTPTR value = PLC_NODES_CALL(UserMgrLogin, user.c_str(), password.c_str(), &result);
  if (result != ERR_OK) {
    // The password is never traced.
    PLC_NODES_TRACE_ERROR("Could not login user '%s', handle '%d' ('%s')", user.c_str(), static_cast<int>(value),
                          rtsResultToString(result));
    return result;
  }
  handle = value;
  // The handle is cut to int for the trace, so a wide handle may appear there as a different
  // number from the one the caller holds.
  PLC_NODES_TRACE_MESSAGE("loginSymbolAccess  user '%s', handle '%d'", user.c_str(), static_cast<int>(value));
  return ERR_OK;
}

uint32_t PlcSymbolHandler::logoutSymbolAccess(uint64_t handle) const {
  if (!importsComplete()) return ERR_NOTINITIALIZED;
  PLC_NODES_TRACE_MESSAGE("logoutSymbolAccess  handle '%d'", static_cast<int>(handle));
  const RTS_RESULT result = PLC_NODES_CALL(UserMgrLogout, static_cast<RTS_UINTPTR>(handle));
  if (result != ERR_OK)
    PLC_NODES_TRACE_ERROR("Could not logout user with handle '%d' ('%s')", static_cast<int>(handle),
                          rtsResultToString(result));
  return result;
}

// On ERR_OK the variable information is initialised and belongs to the caller, who must end it
// with IecVarAccExitVarInfo, usually through VarInfoRelease. On any error there is nothing left to
// release: either the initialisation did not succeed or it was undone here. The user handle enters
// the information at initialisation, so the node lookup works on behalf of that login.
uint32_t PlcSymbolHandler::getVarNodeInterfaceAndInfo(const std::string& path, uint64_t userHandle,
                                                      RTS_HANDLE& nodeItf, RTS_HANDLE& node,
                                                      tagVariableInformationStruct3& varInfo) const {
  if (!importsComplete()) return ERR_NOTINITIALIZED;
  RTS_RESULT result =
      PLC_NODES_CALL(IecVarAccInitVarInfo2, &varInfo, sizeof varInfo, static_cast<RTS_UINTPTR>(userHandle));
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Could not initialize information structure of symbol '%s' ('%s')", path.c_str(),
                          rtsResultToString(result));
    return result;
  }
  nodeItf = RTS_INVALID_HANDLE;
  result = ERR_OK;
  node = PLC_NODES_CALL(IecVarAccGetNode3, path.c_str(), &nodeItf, &varInfo, &result);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Could not get access node of symbol '%s' ('%s')", path.c_str(), rtsResultToString(result));
    // Undoes the initialisation above. Callers return at once on an error and set up their guard
    // only after success, so without this call the information would stay open.
    PLC_NODES_CALL(IecVarAccExitVarInfo, &varInfo);
    return result;
  }
  return ERR_OK;
}

RTS_HANDLE PlcSymbolHandler::getIecSymItfHandleOfApp(const std::string& application) const {
  if (!importsComplete()) return RTS_INVALID_HANDLE;
  RTS_RESULT result = ERR_OK;
  // The walk ends at the runtime's invalid handle, not at a status code. The advance sits in the
  // loop header, so the continue below still moves on to the next interface after a failed name
  // query.
  for (RTS_HANDLE itf = PLC_NODES_CALL(IecVarAccGetFirstInterface, &result); itf != RTS_INVALID_HANDLE;
       itf = PLC_NODES_CALL(IecVarAccGetNextInterface, itf, &result)) {
    char buffer[129];
    std::memset(buffer, 0, sizeof buffer);
    const RTS_RESULT nameResult = PLC_NODES_CALL(IecVarAccGetApplicationName, itf, buffer, 128);
    if (nameResult != ERR_OK) {
      PLC_NODES_TRACE_ERROR("Failed to get application name of symbol interface");
      continue;
    }
    // The runtime is offered 128 of the 129 bytes. The last one ends the string in any case, so
    // the comparison below cannot run past the buffer.
    buffer[128] = '\0';
    // The name must match exactly, and the first interface that does wins.
    if (application == buffer) return itf;
  }
  return RTS_INVALID_HANDLE;
}

uint32_t PlcSymbolHandler::getAppName(RTS_HANDLE symItf, std::string& name) const {
  name.clear();
  if (!importsComplete()) return ERR_NOTINITIALIZED;
  char buffer[128];
  std::memset(buffer, 0, sizeof buffer);
  const RTS_RESULT result = PLC_NODES_CALL(IecVarAccGetApplicationName, symItf, buffer, 127);
  if (result != ERR_OK)
    PLC_NODES_TRACE_ERROR("Failed to get application name from symbol interface (%s)", rtsResultToString(result));
  // Runs after a failed query too, so the name is meaningful only with ERR_OK. The buffer was
  // zeroed and strnlen stops at 127, so a name that fills the offered space is still bounded.
  name.assign(buffer, strnlen(buffer, 127));
  return result;
}

// ------------------------------------------------------ symbol information

uint32_t PlcSymbolHandler::convertNodeFlagsToSymbolCategory(uint32_t flags, IecSymbolCategory& category) {
  // The low 16 bits must hold no flag or exactly one. Bit n gives category n + 1: 0x20 is bit 5
  // and gives 6, and no bit gives 0. A combination such as 0x03 is refused and leaves the category
  // unchanged. Bit 16 is masked out here and read by the callers themselves, so 0x10008 still
  // gives category 4.
  switch (flags & 0xFFFFu) {
    case 0x00: category = 0; return ERR_OK;
    case 0x01: category = 1; return ERR_OK;
    case 0x02: category = 2; return ERR_OK;
    case 0x04: category = 3; return ERR_OK;
    case 0x08: category = 4; return ERR_OK;
    case 0x10: category = 5; return ERR_OK;
    case 0x20: category = 6; return ERR_OK;
    case 0x40: category = 7; return ERR_OK;
    default:
      PLC_NODES_TRACE_ERROR("unknown node flags: 0x%04x", flags);
      // getIecSymbolDesc turns this code into ERR_FAILED, while getIecTypeDescUserDefComponent
      // hands it on unchanged.
      return 4;
  }
}

// Folds two runtime ranges into one run of values: 0 to 3 stay, 8 to 11 move down by four, so 8
// becomes 4 and 11 becomes 7. Anything else, such as 5 or 12, gives no access and ERR_NO_OBJECT.
// If the query itself fails, the rights argument is not touched.
uint32_t PlcSymbolHandler::getSymbolAccessRights(RTS_HANDLE nodeItf, RTS_HANDLE node,
                                                 tagVariableInformationStruct3& varInfo, AppSymbolAccessRights& rights) const {
  RTS_RESULT result = ERR_OK;
  const RTS_UI32 value = PLC_NODES_CALL(IecVarAccGetAccessRights2, nodeItf, node, &varInfo, 1, &result);
  if (result != ERR_OK) return result;
  if (value <= 3) {
    rights = static_cast<AppSymbolAccessRights>(value);
    return ERR_OK;
  }
  if (value >= 8 && value <= 11) {
    rights = static_cast<AppSymbolAccessRights>(value - 4);
    return ERR_OK;
  }
  rights = APP_SYMBOL_ACCESS_NONE;
  return ERR_NO_OBJECT;
}

// Extends the text instead of replacing it, so the type name must already be there: "Color" with
// two values becomes "Color : (Red:=0,Green:=1)". If the query fails, nothing is appended. Success
// with a null table or a count of 0 gives " : ()".
uint32_t PlcSymbolHandler::appendEnumText(RTS_HANDLE nodeItf, RTS_HANDLE typeHandle, std::string& text) const {
  RTS_I16 count = 0;
  RTS_RESULT result = ERR_OK;
  PlcEnumValue* values = PLC_NODES_CALL(IecVarAccGetEnumValues, nodeItf, typeHandle, &count, &result);
  if (result != ERR_OK) return result;
  text += " : (";
  for (RTS_I16 i = 0; values != nullptr && i < count; ++i) {
    if (i > 0) text += ",";
    text += values[i].pszName != nullptr ? values[i].pszName : "";
    text += ":=";
    text += std::to_string(static_cast<uint64_t>(values[i].value));
  }
  text += ")";
  return ERR_OK;
}

// Second half of a two-step query. The caller has read the member count from a first description;
// this method supplies an array of that size and asks again for the handles. Names are added to
// the children already present, and those added before a failure stay. The operation name is
// passed in so that traces show the calling method.
uint32_t PlcSymbolHandler::appendMemberNames(const std::string& path, AppSymbolInfo& info, RTS_HANDLE nodeItf,
                                             RTS_HANDLE typeHandle, RTS_UI32 count, const char* operation) const {
  PlcTypeDesc desc;
  RTS_HANDLE fixed[FIXED_MEMBERS];
  std::unique_ptr<RTS_HANDLE[]> allocated;
  RTS_HANDLE* members = fixed;
  // The allocated array is owned by the unique_ptr and must live until the names are read, since
  // the description only points to it.
  if (count > FIXED_MEMBERS) {
    allocated = std::make_unique<RTS_HANDLE[]>(count);
    members = allocated.get();
  }
  // The description works as input here: the cleared structure tells the runtime how many handles
  // fit and where they go.
  std::memset(&desc, 0, sizeof desc);
  desc.u.userdef.numMembers = count;
  desc.u.userdef.phMembers = members;
  const RTS_RESULT result = PLC_NODES_CALL(IecVarAccGetTypeDesc, nodeItf, typeHandle, &desc);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR_OF(operation, "Could not get type description of symbol '%s' ('%s')", path.c_str(),
                             rtsResultToString(result));
    return result;
  }
  // Takes the smaller of the reported and the offered count. With 5 offered and 7 reported, 5 are
  // read; with 3 reported, the two unwritten entries are not touched.
  const RTS_UI32 filled = desc.u.userdef.numMembers < count ? desc.u.userdef.numMembers : count;
  for (RTS_UI32 i = 0; i < filled; ++i) {
    RTS_RESULT nameResult = ERR_OK;
    const char* name = PLC_NODES_CALL(IecVarAccGetNodeName, nodeItf, members[i], &nameResult);
    // Success with a null name is turned into an error, because building a std::string from null
    // is undefined.
    if (nameResult == ERR_OK && name == nullptr) nameResult = ERR_NO_OBJECT;
    if (nameResult != ERR_OK) {
      PLC_NODES_TRACE_ERROR_OF(operation, "Could not get name of sub element '%d' of symbol '%s' ('%s')",
                               static_cast<int>(i), path.c_str(), rtsResultToString(nameResult));
      return nameResult;
    }
    info.children.emplace_back(name);
  }
  return ERR_OK;
}

uint32_t PlcSymbolHandler::getSymbolInformationTypeInformation(const std::string& path, AppSymbolInfo& info,
                                                               RTS_HANDLE nodeItf,
                                                               tagVariableInformationStruct3& varInfo,
                                                               tagTypeDescAsUnion& typeDesc,
                                                               RTS_HANDLE typeHandle) const {
  // The caller must have set info.type from the description, as that value picks the branch. An
  // enum does not show up here as such: its description names the underlying type, so it lands in
  // the default branch and is recognised there.
  switch (info.type) {
    case APP_SYMBOL_TYPE_ARRAY:
      return interpretArraySymbolInformation(path, info, nodeItf, varInfo, typeDesc);
    case APP_SYMBOL_TYPE_STRING:
    case APP_SYMBOL_TYPE_WSTRING:
      info.size = typeDesc.size;
      info.typeName = info.type == APP_SYMBOL_TYPE_STRING ? "STRING" : "WSTRING";
      return ERR_OK;
    case APP_SYMBOL_TYPE_USERDEF: {
      info.elementCount = typeDesc.u.userdef.numMembers;
      info.size = typeDesc.size;
      RTS_RESULT result = ERR_OK;
      const char* name = PLC_NODES_CALL(IecVarAccGetTypeName, nodeItf, typeHandle, &result);
      if (result == ERR_NOT_SUPPORTED) {
        // A runtime without type names is no failure: the generic word stands in and the members
        // are still listed below.
        info.typeName = "USERDEF";
      } else if (result != ERR_OK) {
        PLC_NODES_TRACE_ERROR("Could not get type name of symbol '%s' ('%s')", path.c_str(), rtsResultToString(result));
        return result;
      } else if (name == nullptr) {
        // Ends the type information; the symbol goes on with the generic
        // name and its child walk, and the caller releases once.
        PLC_NODES_TRACE_ERROR("Invalid type name of symbol '%s' ('nullptr')", path.c_str());
        info.typeName = "USERDEF";
        return ERR_OK;
      } else {
        info.typeName = name;
      }
      // This status goes straight to getSymbolInformation, which carries on after
      // ERR_NOT_SUPPORTED and gives up on any other error.
      return appendMemberNames(path, info, nodeItf, typeHandle, typeDesc.u.userdef.numMembers, __func__);
    }
    default: {
      info.size = typeDesc.size;
      RTS_RESULT result = ERR_OK;
      const AppSymbolType cls =
          convertSymbolType(PLC_NODES_CALL(IecVarAccGetTypeClassFromType, nodeItf, typeHandle, TYPE_CLASS_FLAGS, &result));
      // The class query tells an enum from a plain value of its base type. For an enum based on
      // INT, info.type arrives as INT; INT then moves to enumBaseType and the type becomes ENUM.
      if (result == ERR_OK && cls == APP_SYMBOL_TYPE_ENUM) {
        info.enumBaseType = info.type;
        info.type = APP_SYMBOL_TYPE_ENUM;
        RTS_RESULT nameResult = ERR_OK;
        const char* name = PLC_NODES_CALL(IecVarAccGetTypeName, nodeItf, typeHandle, &nameResult);
        if (nameResult == ERR_NOT_SUPPORTED) {
          info.typeName = "ENUM";
        } else if (nameResult != ERR_OK) {
          PLC_NODES_TRACE_ERROR("Could not get type name of symbol '%s' ('%s')", path.c_str(),
                                rtsResultToString(nameResult));
          return nameResult;
        } else if (name == nullptr) {
          PLC_NODES_TRACE_ERROR("Invalid type name of symbol '%s' ('nullptr')", path.c_str());
          info.typeName = "ENUM";
          return ERR_OK;
        } else {
          // Both names are kept because typeName is extended with the value list next, while
          // enumTypeName stays the bare name.
          info.enumTypeName = name;
          info.typeName = name;
        }
        return appendEnumText(nodeItf, typeHandle, info.typeName);
      }
      assignSymbolTypeName(info.type, info.typeName);
      // The basic type name is filled in even when the class query failed; its status still goes
      // back, so the caller decides whether the symbol can be described further.
      return result;
    }
  }
}

// Describes the array through its element type: an enum element brings its value list, a
// structured element its member names as children, and any other element just its type name. The
// caller must have set elementCount to 1, because the count is multiplied into it.
uint32_t PlcSymbolHandler::interpretArraySymbolInformation(const std::string& path, AppSymbolInfo& info,
                                                           RTS_HANDLE nodeItf, tagVariableInformationStruct3& varInfo,
                                                           tagTypeDescAsUnion& typeDesc) const {
  (void)varInfo;
  info.size = typeDesc.size;
  RTS_HANDLE elementType = typeDesc.u.array.hElementType;
  PlcTypeDesc elementDesc;
  std::memset(&elementDesc, 0, sizeof elementDesc);
  RTS_RESULT result = PLC_NODES_CALL(IecVarAccGetTypeDesc, nodeItf, elementType, &elementDesc);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Could not get sub type of symbol '%s' ('%s')", path.c_str(), rtsResultToString(result));
    return result;
  }
  // Counts and strides come from the dimensions: refuse what three ranges
  // cannot describe.
  const uint32_t dimensions = typeDesc.u.array.dimensions < 0 ? 4u : static_cast<uint32_t>(typeDesc.u.array.dimensions);
  AppSymbolArrayRange ranges[3];
  // Copies all three ranges whatever the dimension count; readers take just the leading ones that
  // the count covers.
  for (uint32_t d = 0; d < 3; ++d) ranges[d] = {typeDesc.u.array.ranges[d].lower, typeDesc.u.array.ranges[d].upper};
  uint64_t count = 1;
  uint32_t layout = arrayElementCount(dimensions, ranges, count);
  // Element counts are signed 32-bit products: a larger one is refused, not wrapped.
  if (layout == ERR_OK && count > static_cast<uint64_t>(INT32_MAX)) layout = ERR_PARAMETER;
  if (uint32_t r = layout; r != ERR_OK) {
    // ERR_NOT_SUPPORTED would let the caller go on with the bad layout.
    return ERR_PARAMETER;
  }
  // Kept as one step so that each branch can run it after its name and member queries. A branch
  // that leaves early skips it, and info then still has no dimensions and an element count of 1.
  // It relies on the layout check above having bounded the dimension count.
  auto fillDimensions = [&] {
    info.dimensionCount = dimensions;
    for (uint32_t d = 0; d < dimensions; ++d) info.ranges[d] = ranges[d];
    info.elementCount *= count;
  };
  RTS_RESULT classResult = ERR_OK;
  const AppSymbolType cls =
      convertSymbolType(PLC_NODES_CALL(IecVarAccGetTypeClassFromType, nodeItf, elementType, TYPE_CLASS_FLAGS, &classResult));
  bool nameMissing = false;  // ends the type information, as for a scalar
  const char* const operation = __func__;
  // Builds "ARRAY OF X" from the element's type name, or from the generic word if the runtime has
  // no names. A null name also returns ERR_OK but sets nameMissing, so callers must test both the
  // result and the flag.
  auto elementName = [&](const char* generic, std::string& out) -> uint32_t {
    RTS_RESULT nameResult = ERR_OK;
    const char* name = PLC_NODES_CALL(IecVarAccGetTypeName, nodeItf, elementType, &nameResult);
    if (nameResult == ERR_NOT_SUPPORTED) {
      out = std::string("ARRAY OF ") + generic;
      return ERR_OK;
    }
    if (nameResult != ERR_OK) {
      PLC_NODES_TRACE_ERROR_OF(operation, "Could not get type name of symbol '%s' ('%s')", path.c_str(),
                               rtsResultToString(nameResult));
      return nameResult;
    }
    if (name == nullptr) {
      PLC_NODES_TRACE_ERROR_OF(operation, "Invalid type name of symbol '%s' ('nullptr')", path.c_str());
      out = std::string("ARRAY OF ") + generic;
      nameMissing = true;
      return ERR_OK;
    }
    out = std::string("ARRAY OF ") + name;
    return ERR_OK;
  };
  if (classResult == ERR_OK && cls == APP_SYMBOL_TYPE_ENUM) {
    // The element description names the underlying type, as it does for a single enum value, so it
    // supplies the base type while the element type is recorded as ENUM.
    info.enumBaseType = convertSymbolType(elementDesc.typeClass);
    info.elementType = APP_SYMBOL_TYPE_ENUM;
    if (uint32_t r = elementName("ENUM", info.typeName); r != ERR_OK || nameMissing) return r;
    // The status is held back so that the dimensions are filled in even when the enum values could
    // not be read.
    const uint32_t enumResult = appendEnumText(nodeItf, elementType, info.typeName);
    fillDimensions();
    return enumResult;
  }
  info.elementType = convertSymbolType(elementDesc.typeClass);
  if (info.elementType == APP_SYMBOL_TYPE_USERDEF) {
    if (uint32_t r = elementName("USERDEF", info.typeName); r != ERR_OK || nameMissing) return r;
    if (uint32_t r = appendMemberNames(path, info, nodeItf, elementType, elementDesc.u.userdef.numMembers, __func__);
        r != ERR_OK)
      return r;
    fillDimensions();
    return ERR_OK;
  }
  std::string element;
  assignSymbolTypeName(info.elementType, element);
  info.typeName = "ARRAY OF " + element;
  fillDimensions();
  // Returns the status of the class query: the basic element data is complete by now, and the
  // caller accepts ERR_NOT_SUPPORTED but stops at other errors.
  return classResult;
}

// Collects rights, type, comment and children for one path. A failed rights or type query leaves
// the defaults and the work goes on, whereas an impossible rights value or an error while
// interpreting the type ends it. After such an error info may be partly filled, so use it only
// with ERR_OK.
uint32_t PlcSymbolHandler::getSymbolInformation(const std::string& path, uint64_t userHandle,
                                                AppSymbolInfo& info) const {
  if (path.empty()) {
    PLC_NODES_TRACE_WARNING("Invalid argument. 'symbol' is empty");
    return ERR_PARAMETER;
  }
  info.name = path;
  info.type = APP_SYMBOL_TYPE_NONE;
  info.enumBaseType = APP_SYMBOL_TYPE_NONE;
  info.elementType = APP_SYMBOL_TYPE_NONE;
  info.typeName.clear();
  info.comment.clear();
  info.children.clear();
  // Must be 1, not 0: a scalar counts as one element, and the array branch multiplies its count
  // into this value.
  info.elementCount = 1;
  info.size = 0;
  info.accessRights = APP_SYMBOL_ACCESS_NONE;
  info.dimensionCount = 0;
  info.ranges = {};

  RTS_HANDLE nodeItf = RTS_INVALID_HANDLE;
  RTS_HANDLE node = RTS_INVALID_HANDLE;
  tagVariableInformationStruct3 varInfo;
  std::memset(&varInfo, 0, sizeof varInfo);
  if (uint32_t r = getVarNodeInterfaceAndInfo(path, userHandle, nodeItf, node, varInfo); r != ERR_OK) return r;
  VarInfoRelease release(varInfo);

  RTS_RESULT rightsResult = ERR_OK;
  const RTS_UI32 rights = PLC_NODES_CALL(IecVarAccGetAccessRights2, nodeItf, node, &varInfo, 1, &rightsResult);
  // Unlike getSymbolAccessRights, a failed query is tolerated here and leaves the rights at none.
  // The mapping is the same: 0 to 3 stay, and 8 to 11 become 4 to 7.
  if (rightsResult == ERR_OK) {
    if (rights <= 3) {
      info.accessRights = static_cast<AppSymbolAccessRights>(rights);
    } else if (rights >= 8 && rights <= 11) {
      info.accessRights = static_cast<AppSymbolAccessRights>(rights - 4);
    } else {
      PLC_NODES_TRACE_ERROR("Invalid access right '%d' of symbol '%s'", static_cast<int>(rights), path.c_str());
      return ERR_NO_OBJECT;
    }
  }

  RTS_RESULT typeResult = ERR_OK;
  RTS_HANDLE typeHandle = PLC_NODES_CALL(IecVarAccGetTypeNode3, nodeItf, node, &varInfo, &typeResult);
  if (typeResult == ERR_OK) {
    PlcTypeDesc typeDesc;
    std::memset(&typeDesc, 0, sizeof typeDesc);
    // Without a type description the type stays NONE, and the symbol is still reported with its
    // comment and children.
    if (PLC_NODES_CALL(IecVarAccGetTypeDesc, nodeItf, typeHandle, &typeDesc) == ERR_OK) {
      info.type = convertSymbolType(typeDesc.typeClass);
      const uint32_t r = getSymbolInformationTypeInformation(path, info, nodeItf, varInfo, typeDesc, typeHandle);
      if (r != ERR_OK && r != ERR_NOT_SUPPORTED) return r;
    }
  }

  // A symbol without a comment is normal, so the error code is dropped and the comment is left
  // empty.
  if (read3SAttribute(m_commentAttribute, nodeItf, node, info.comment) != ERR_OK) info.comment.clear();

  RTS_RESULT result = ERR_OK;
  RTS_HANDLE child = PLC_NODES_CALL(IecVarAccBrowseDown3, nodeItf, node, &varInfo, 0, &result);
  // Only the runtime's invalid handle (all bits set) ends a walk; any other
  // handle is a child the runtime answers for.
  if (child == RTS_INVALID_HANDLE && result == ERR_FAILED) return ERR_OK;
  if (child == RTS_INVALID_HANDLE || result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Could not find symbol '%s' ('%s')", path.c_str(), rtsResultToString(result));
    return result;
  }
  // Each round adds the current child before asking for the next, so the first child from the step
  // down is included. As above, an invalid handle with ERR_FAILED marks the regular end.
  for (;;) {
    RTS_RESULT nameResult = ERR_OK;
    const char* name = PLC_NODES_CALL(IecVarAccGetNodeName, nodeItf, child, &nameResult);
    if (nameResult != ERR_OK || name == nullptr) {
      if (nameResult == ERR_OK) nameResult = ERR_NO_OBJECT;
      PLC_NODES_TRACE_ERROR("Could not get node name ('%s')", rtsResultToString(nameResult));
      return nameResult;
    }
    info.children.emplace_back(name);
    RTS_RESULT nextResult = ERR_OK;
    RTS_HANDLE next = PLC_NODES_CALL(IecVarAccBrowseGetNext3, nodeItf, child, &varInfo, 0, &nextResult);
    if (next == RTS_INVALID_HANDLE) {
      if (nextResult == ERR_FAILED || nextResult == ERR_OK) {
        if (nextResult == ERR_FAILED) break;
        // Invalid handle with success: its name query ends the walk.
        child = next;
        continue;
      }
      // Any other status with an invalid handle is a broken walk and goes to the caller; the
      // children found so far stay in info.
      return nextResult;
    }
    // A usable handle with an error status ends the list quietly: that handle is not added and the
    // result is still ERR_OK.
    if (nextResult != ERR_OK) break;
    child = next;
  }
  return ERR_OK;
}

// Builds the description that other calls work from later, notably
// getVarNodeInfosFromSymbolInterface, which compares the node handle stored here. Here the rights
// must be readable, in contrast to getSymbolInformation. The type flag decides whether the sizes
// and offsets of structure members are determined too.
uint32_t PlcSymbolHandler::getIecSymbolDesc(const std::string& path, uint64_t userHandle, IecSymbolDesc& desc,
                                            bool typeFlag) const {
  if (path.empty()) {
    PLC_NODES_TRACE_WARNING("Invalid argument. 'symbol' is empty");
    return ERR_PARAMETER;
  }
  desc.path = path;
  RTS_HANDLE nodeItf = RTS_INVALID_HANDLE;
  RTS_HANDLE node = RTS_INVALID_HANDLE;
  tagVariableInformationStruct3 varInfo;
  std::memset(&varInfo, 0, sizeof varInfo);
  if (uint32_t r = getVarNodeInterfaceAndInfo(path, userHandle, nodeItf, node, varInfo); r != ERR_OK) return r;
  VarInfoRelease release(varInfo);
  desc.id = getIecSymbolId(nodeItf, node);
  if (uint32_t r = getSymbolAccessRights(nodeItf, node, varInfo, desc.accessRights); r != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Invalid access right of symbol '%s'", path.c_str());
    return r;
  }
  RTS_RESULT result = ERR_OK;
  RTS_HANDLE typeHandle = PLC_NODES_CALL(IecVarAccGetTypeNode3, nodeItf, node, &varInfo, &result);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to get type handle of symbol '%s'", path.c_str());
    return result;
  }
  // The remaining queries need just the handles, so the information is given back before the type
  // description, which may open others of its own. The guard has nothing left to do afterwards.
  release.release();
  const RTS_UI32 flags = PLC_NODES_CALL(IecVarAccGetNodeFlags, nodeItf, node, &result);
  if (result != ERR_OK) return result;
  // Replaces the mapping's own error code with ERR_FAILED; the type description at the end is
  // treated the same way.
  if (convertNodeFlagsToSymbolCategory(flags, desc.category) != ERR_OK) return ERR_FAILED;
  // Bit 16 is independent of the category: flags of 0x10008 give category 4 and set this member.
  desc.nodeFlagBit16 = (flags & 0x10000u) != 0;
  (void)read3SAttribute(m_commentAttribute, nodeItf, node, desc.comment);
  return getIecTypeDesc(getIecTypeId(nodeItf, typeHandle), desc.typeDesc, typeFlag) != ERR_OK ? ERR_FAILED : ERR_OK;
}

// Needs a description filled earlier by getIecSymbolDesc. On success the variable information is
// open and the caller must end it; on each error path nothing remains to be released. The schema
// is looked up first, so a symbol whose type is not registered fails before a node is opened.
uint32_t PlcSymbolHandler::getVarNodeInfosFromSymbolInterface(const std::string& path, uint64_t userHandle,
                                                              RTS_HANDLE& nodeItf, RTS_HANDLE& node,
                                                              tagVariableInformationStruct3& varInfo,
                                                              Variant& schema, IecSymbolDesc& desc) const {
  if (path.empty()) {
    PLC_NODES_TRACE_WARNING("Invalid argument. 'symbol' is empty");
    return ERR_PARAMETER;
  }
  std::string address;
  getDlTypeReference(desc.typeDesc, address);
  if (getRegisteredDatalayerType(address, schema) != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to get flatbuffer schema of type reference '%s'", address.c_str());
    return ERR_FAILED;
  }
  // The interface comes from the stored description. The one found by the fresh lookup goes into a
  // local and is not returned.
  nodeItf = desc.id.itfHandle;
  RTS_HANDLE ownItf = RTS_INVALID_HANDLE;
  if (uint32_t r = getVarNodeInterfaceAndInfo(path, userHandle, ownItf, node, varInfo); r != ERR_OK) return r;
  // The path is resolved again and must still lead to the node in the description. A different
  // handle means the description no longer belongs to this symbol, so access through it is
  // refused.
  if (node != desc.id.nodeHandle) {
    PLC_NODES_TRACE_ERROR("Mismatch of handle of symbol '%s'", path.c_str());
    PLC_NODES_CALL(IecVarAccExitVarInfo, &varInfo);
    return ERR_PARAMETER;
  }
  return ERR_OK;
}

uint32_t PlcSymbolHandler::getIecSymbolNodeType(const std::string& path, uint64_t userHandle,
                                                IecSymbolNodeType& nodeType) const {
  // Given a value before the first check, so the caller has a defined node type even when an error
  // is returned.
  nodeType = IEC_SYMBOL_NODE_TYPE_VALUE;
  if (path.empty()) {
    PLC_NODES_TRACE_WARNING("Invalid argument. 'symbol' is empty");
    return ERR_PARAMETER;
  }
  RTS_HANDLE nodeItf = RTS_INVALID_HANDLE;
  RTS_HANDLE node = RTS_INVALID_HANDLE;
  tagVariableInformationStruct3 varInfo;
  std::memset(&varInfo, 0, sizeof varInfo);
  if (uint32_t r = getVarNodeInterfaceAndInfo(path, userHandle, nodeItf, node, varInfo); r != ERR_OK) return r;
  VarInfoRelease release(varInfo);
  RTS_RESULT result = ERR_OK;
  const RTS_UI32 type = PLC_NODES_CALL(IecVarAccGetNodeType, nodeItf, node, &result);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to get node type of symbol '%s' ('%s')", path.c_str(), rtsResultToString(result));
    return result;
  }
  // Only the two known codes are told apart; each other code the runtime reports counts as a value
  // node.
  nodeType = type == NODE_TYPE_FOLDER ? IEC_SYMBOL_NODE_TYPE_FOLDER
             : type == NODE_TYPE_OTHER ? IEC_SYMBOL_NODE_TYPE_OTHER
                                       : IEC_SYMBOL_NODE_TYPE_VALUE;
  return ERR_OK;
}

// Takes the first attribute that contains the name anywhere in its text and returns what follows
// the next ":=". For the name "unit", the text "unit:=mm" gives "mm". If nothing usable is found
// among the attributes, the value is cleared and ERR_NO_OBJECT returned; on the earlier exits the
// value is left untouched, so a caller should start with an empty one.
uint32_t PlcSymbolHandler::read3SAttribute(const std::string& attributeName, RTS_HANDLE nodeItf, RTS_HANDLE node,
                                           std::string& value) const {
  if (attributeName.empty()) {
    PLC_NODES_TRACE_WARNING("Invalid argument. 'attributeName' is empty");
    return ERR_PARAMETER;
  }
  // This tests for null only. The runtime's invalid marker is a different value and passes on to
  // the query below.
  if (nodeItf == nullptr) {
    PLC_NODES_TRACE_WARNING("Invalid argument. 'nodeitf' is empty");
    return ERR_PARAMETER;
  }
  if (node == nullptr) {
    PLC_NODES_TRACE_WARNING("Invalid argument. 'node' is empty");
    return ERR_PARAMETER;
  }
  if (!importsComplete()) return ERR_NOTINITIALIZED;
  RTS_RESULT result = ERR_OK;
  const RTS_UI16 count = PLC_NODES_CALL(IecVarAccGetNumOfAttributes, nodeItf, node, &result);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Could not number of attributes ('%s')", rtsResultToString(result));
    return ERR_NOTHING_TO_DO;
  }
  if (count == 0) return ERR_NOTHING_TO_DO;
  std::string text;
  size_t at = std::string::npos;
  for (int index = 0; index < count; ++index) {
    RTS_RESULT attributeResult = ERR_OK;
    const char* attribute = PLC_NODES_CALL(IecVarAccGetAttributeByIndex, nodeItf, node, index, &attributeResult);
    // One unreadable attribute does not end the search; the others may still hold the name.
    if (attributeResult != ERR_OK || attribute == nullptr) continue;
    text = attribute;
    at = text.find(attributeName);
    if (at != std::string::npos) break;
  }
  if (at == std::string::npos) {
    PLC_NODES_TRACE_ERROR("Could not find attribute '%s'", attributeName.c_str());
    value.clear();
    return ERR_NO_OBJECT;
  }
  // Cutting the text at the match makes sure that a ":=" in front of the name is not taken for its
  // own: in "a:=1 unit:=mm" the value is "mm", not "1 unit:=mm".
  const std::string tail = text.substr(at);
  const size_t assign = tail.find(":=");
  if (assign == std::string::npos) {
    PLC_NODES_TRACE_ERROR("Invalid attribute value '%s'", tail.c_str());
    value.clear();
    return ERR_NO_OBJECT;
  }
  // Skips the two characters of ":=". If nothing follows them, the value is empty and the call
  // still succeeds.
  value = tail.substr(assign + 2);
  return ERR_OK;
}

// True for a function block whose direct base type has a name ending in "BaseEventType", so a name
// with a prefix in front matches as well. Only one level is looked at: a block derived from such a
// derived block does not qualify unless its own base has that ending.
bool PlcSymbolHandler::isBaseEventType(uint32_t pouClass, RTS_HANDLE symItf, RTS_HANDLE typeHandle) const {
  if (pouClass != POU_FUNCTION_BLOCK || !importsComplete()) return false;
  RTS_RESULT result = ERR_OK;
  if (PLC_NODES_CALL(IecVarAccIsDerivedType, symItf, typeHandle, &result) == 0) return false;
  RTS_HANDLE base = PLC_NODES_CALL(IecVarAccGetDerivedBaseType, symItf, typeHandle, &result);
  const char* name = PLC_NODES_CALL(IecVarAccGetTypeName, symItf, base, &result);
  if (name == nullptr) return false;
  const std::string text(name);
  static const std::string suffix = "BaseEventType";
  // The size test comes first because the subtraction would wrap for a name shorter than the
  // suffix.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// ------------------------------------------------------ type descriptions

void PlcSymbolHandler::assignSymbolTypeName(AppSymbolType typeClass, std::string& name) const {
  // Indexed directly by the enum value, so the order must follow AppSymbolType entry by entry, and
  // the table must reach up to MAX_TYPE, which the check below lets through. A type added in the
  // middle of the enum needs its name at the same place here.
  static const char* const NAMES[] = {
      "BOOL",   "BIT",      "BYTE",      "WORD",    "DWORD",     "LWORD",    "SINT",        "INT",
      "DINT",   "LINT",     "USINT",     "UINT",    "UDINT",     "ULINT",    "REAL",        "LREAL",
      "STRING", "WSTRING",  "TIME",      "DATE",    "DATEANDTIME", "TIMEOFDAY", "POINTER",  "REFERENCE",
      "SUBRANGE", "ENUM",   "ARRAY",     "PARAMS",  "USERDEF",   "NONE",     "ANY",         "ANYBIT",
      "ANYDATE", "ANYINT",  "ANYNUM",    "ANYREAL", "LAZY",      "LTIME",    "BITCONST",    "UXINT",
      "XWORD",  "XINT",     "XSTRING",   "VARLENARRAY", "ANYSTRING", "VECTOR", "LDATE",     "LDATEANDTIME",
      "LTIMEOFDAY", "INTERFACE_IEC", "MAX_TYPE"};
  if (typeClass <= APP_SYMBOL_TYPE_MAX_TYPE) {
    name = NAMES[typeClass];
    return;
  }
  // These classes lie above MAX_TYPE and are not part of the table, so they are named one by one.
  switch (typeClass) {
    case APP_SYMBOL_TYPE_OTHER: name = "OTHER"; return;
    case APP_SYMBOL_TYPE_PROGRAM: name = "PROGRAM"; return;
    case APP_SYMBOL_TYPE_FUNCTION: name = "FUNCTION"; return;
    case APP_SYMBOL_TYPE_FUNCTION_BLOCK: name = "FUNCTION_BLOCK"; return;
    case APP_SYMBOL_TYPE_STRUCTURE: name = "STRUCTURE"; return;
    case APP_SYMBOL_TYPE_APPLICATION: name = "APPLICATION"; return;
    default: name = "UNSUPPORTED"; return;
  }
}

// Decides which parameter groups exist. An in-out component counts for both, so a single one of
// them sets both flags; components of other categories have no influence.
void PlcSymbolHandler::checkParameters(const IecTypeDesc& typeDesc, bool& hasInput, bool& hasOutput) const {
  hasInput = false;
  hasOutput = false;
  for (const IecStructComponent& c : typeDesc.components) {
    if (c.category == IEC_SYMBOL_CATEGORY_INPUT) hasInput = true;
    if (c.category == IEC_SYMBOL_CATEGORY_OUTPUT) hasOutput = true;
    if (c.category == IEC_SYMBOL_CATEGORY_INOUT) hasInput = hasOutput = true;
  }
}

// Central type query, also called for elements, members and methods. It fills the common part and
// then leaves arrays, structures and enums to their own method. Missing imports give
// ERR_NOTINITIALIZED, failed queries made here ERR_PARAMETER. A missing type name is no error: the
// name then keeps what the caller passed in.
uint32_t PlcSymbolHandler::getIecTypeDesc(const IecTypeId& typeId, IecTypeDesc& typeDesc, bool withDetails) const {
  if (!importsComplete()) return ERR_NOTINITIALIZED;
  RTS_HANDLE symItf = typeId.itfHandle;
  RTS_HANDLE type = typeId.typeHandle;
  // Stored first because getIecTypeDescUserDefComponent reads it from the description to decide
  // whether to determine sizes and offsets.
  typeDesc.withDetails = withDetails;
  PlcTypeDesc desc;
  std::memset(&desc, 0, sizeof desc);
  RTS_RESULT result = PLC_NODES_CALL(IecVarAccGetTypeDesc, symItf, type, &desc);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to get type description (%s) for %s, symItfHandle = %p, typeHandle = %p",
                          rtsResultToString(result), typeDesc.name.c_str(), symItf, type);
    return ERR_PARAMETER;
  }
  // Asked in addition to the description, whose class for an enum is the underlying type. The two
  // answers together give the type ENUM and its base type.
  const RTS_I32 cls = PLC_NODES_CALL(IecVarAccGetTypeClassFromType, symItf, type, TYPE_CLASS_FLAGS, &result);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to get type class (%s), symItfHandle = %p, typeHandle = %p", rtsResultToString(result),
                          symItf, type);
    return ERR_PARAMETER;
  }
  const AppSymbolType own = convertSymbolType(desc.typeClass);
  RTS_RESULT nameResult = ERR_OK;
  const char* name = PLC_NODES_CALL(IecVarAccGetTypeName, symItf, type, &nameResult);
  const RTS_UI32 pouClass = PLC_NODES_CALL(IecVarAccGetPOUClass, symItf, type, &result);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to get pou class (%u), symItfHandle = %p, typeHandle = %p", result, symItf, type);
    return ERR_PARAMETER;
  }
  typeDesc.id = typeId;
  if (nameResult == ERR_OK && name != nullptr) {
    typeDesc.name = name;
    // Turns the first '#' into a path separator, since the name becomes part of a type address:
    // "Block#Run" becomes "Block/Run".
    replaceFirst(typeDesc.name, '#', '/');
  }
  if (cls == APP_SYMBOL_TYPE_ENUM) {
    typeDesc.type = APP_SYMBOL_TYPE_ENUM;
    typeDesc.enumBaseType = own;
  } else {
    typeDesc.type = own;
    typeDesc.enumBaseType = APP_SYMBOL_TYPE_NONE;
  }
  typeDesc.pouClass = pouClass;
  switch (typeDesc.type) {
    case APP_SYMBOL_TYPE_ARRAY: {
      const uint32_t r = getIecTypeDescArray(symItf, type, typeDesc);
      if (r != ERR_OK) return r;
      IecTypeDesc element;
      // Arrays of structures and enums get a name derived from the element, "Color" giving
      // "ArrayOfColor", because they are registered under that name. Others keep the runtime's
      // name. If the element cannot be described, the array is still returned without the derived
      // name.
      if (getIecTypeDesc(typeDesc.elementTypeId, element, false) == ERR_OK &&
          (element.type == APP_SYMBOL_TYPE_USERDEF || element.type == APP_SYMBOL_TYPE_ENUM))
        typeDesc.name = "ArrayOf" + element.name;
      return r;
    }
    case APP_SYMBOL_TYPE_USERDEF:
      return getIecTypeDescUserDef(symItf, type, typeDesc);
    case APP_SYMBOL_TYPE_ENUM:
      return getIecTypeDescEnum(symItf, type, typeDesc);
    default:
      return ERR_OK;
  }
}

// Records the size, the element type and the ranges. The element itself is not described here,
// just identified, so callers ask for it through elementTypeId when they need it.
uint32_t PlcSymbolHandler::getIecTypeDescArray(RTS_HANDLE symItf, RTS_HANDLE type, IecTypeDesc& typeDesc) const {
  PlcTypeDesc desc;
  std::memset(&desc, 0, sizeof desc);
  const RTS_RESULT result = PLC_NODES_CALL(IecVarAccGetTypeDesc, symItf, type, &desc);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to get type description (%s) for %s, symItfHandle = %p, typeHandle = %p",
                          rtsResultToString(result), typeDesc.name.c_str(), symItf, type);
    return ERR_PARAMETER;
  }
  typeDesc.size = desc.size;
  typeDesc.sizeWord2 = desc.size2;
  typeDesc.elementTypeId = getIecTypeId(symItf, desc.u.array.hElementType);
  // At most three ranges are kept, also for more dimensions; the value
  // codec checks every range against the image before it moves a byte.
  const uint32_t dimensions = desc.u.array.dimensions < 0 ? 4u : static_cast<uint32_t>(desc.u.array.dimensions);
  // The count and the stored ranges can differ: five dimensions give a dimensionCount of 5 but
  // three ranges, and a negative count gives 4 and three. Loop over ranges by its own size, not by
  // dimensionCount.
  const uint32_t kept = dimensions < 3 ? dimensions : 3;
  AppSymbolArrayRange ranges[3];
  for (uint32_t d = 0; d < 3; ++d) ranges[d] = {desc.u.array.ranges[d].lower, desc.u.array.ranges[d].upper};
  typeDesc.dimensionCount = dimensions;
  typeDesc.ranges.assign(ranges, ranges + kept);
  return ERR_OK;
}

uint32_t PlcSymbolHandler::getIecTypeDescEnum(RTS_HANDLE symItf, RTS_HANDLE type, IecTypeDesc& typeDesc) const {
  PlcTypeDesc desc;
  std::memset(&desc, 0, sizeof desc);
  RTS_RESULT result = PLC_NODES_CALL(IecVarAccGetTypeDesc, symItf, type, &desc);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to get type description (%s) for %s, symItfHandle = %p, typeHandle = %p",
                          rtsResultToString(result), typeDesc.name.c_str(), symItf, type);
    return ERR_PARAMETER;
  }
  typeDesc.size = desc.size;
  typeDesc.sizeWord2 = desc.size2;
  RTS_I16 count = 0;
  PlcEnumValue* values = PLC_NODES_CALL(IecVarAccGetEnumValues, symItf, type, &count, &result);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to get enum values (%s), symItfHandle = %p, typeHandle = %p",
                          rtsResultToString(result), symItf, type);
    return ERR_PARAMETER;
  }
  // Cleared after the query succeeded, so a reused description does not mix old and new values. A
  // null table gives an empty list, and a value without a name is kept with an empty one.
  typeDesc.enumValues.clear();
  for (RTS_I16 i = 0; values != nullptr && i < count; ++i)
    typeDesc.enumValues.push_back(IecEnumValue{values[i].pszName != nullptr ? values[i].pszName : "", values[i].value});
  return ERR_OK;
}

// Asks for the description twice, first for the number of members, then with an array that
// receives their handles. One member that cannot be described fails the whole type, and the
// components added before it remain in the description.
uint32_t PlcSymbolHandler::getIecTypeDescUserDef(RTS_HANDLE symItf, RTS_HANDLE type, IecTypeDesc& typeDesc) const {
  PlcTypeDesc desc;
  std::memset(&desc, 0, sizeof desc);
  RTS_RESULT result = PLC_NODES_CALL(IecVarAccGetTypeDesc, symItf, type, &desc);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to get type description (%s) for %s, symItfHandle = %p, typeHandle = %p",
                          rtsResultToString(result), typeDesc.name.c_str(), symItf, type);
    return ERR_PARAMETER;
  }
  typeDesc.size = desc.size;
  typeDesc.sizeWord2 = desc.size2;
  const RTS_UI32 count = desc.u.userdef.numMembers;
  RTS_HANDLE fixed[FIXED_MEMBERS];
  std::unique_ptr<RTS_HANDLE[]> allocated;
  RTS_HANDLE* members = fixed;
  if (count > FIXED_MEMBERS) {
    allocated = std::make_unique<RTS_HANDLE[]>(count);
    members = allocated.get();
  }
  // Cleared again so that the second request carries just the count and the array, with nothing
  // left over from the first answer.
  std::memset(&desc, 0, sizeof desc);
  desc.u.userdef.numMembers = count;
  desc.u.userdef.phMembers = members;
  result = PLC_NODES_CALL(IecVarAccGetTypeDesc, symItf, type, &desc);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to get type description (%s) for %s, symItfHandle = %p, typeHandle = %p",
                          rtsResultToString(result), typeDesc.name.c_str(), symItf, type);
    return ERR_PARAMETER;
  }
  // The runtime may report another count on the second call; only the
  // handles it wrote into the array are used.
  const RTS_UI32 filled = desc.u.userdef.numMembers < count ? desc.u.userdef.numMembers : count;
  typeDesc.components.clear();
  uint64_t base = 0;
  for (RTS_UI32 i = 0; i < filled; ++i) {
    IecStructComponent component;
    if (uint32_t r = getIecTypeDescUserDefComponent(symItf, members[i], typeDesc, component); r != ERR_OK) return r;
    // Offsets count from the first component; one the runtime reports
    // before it lies outside every image, which the value access refuses.
    if (i == 0) base = component.offset;
    component.offset -= base;
    typeDesc.components.push_back(std::move(component));
  }
  return ERR_OK;
}

// Fills name, type id, category and flag bit from the node. The type is only identified, not
// described, so a structure nested in another does not cause recursion here.
uint32_t PlcSymbolHandler::getIecTypeDescUserDefComponent(RTS_HANDLE symItf, RTS_HANDLE node,
                                                          const IecTypeDesc& typeDesc,
                                                          IecStructComponent& component) const {
  RTS_RESULT result = ERR_OK;
  const char* name = PLC_NODES_CALL(IecVarAccGetNodeName, symItf, node, &result);
  if (result == ERR_OK && name == nullptr) result = ERR_NO_OBJECT;
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to get node name (%u), symItfHandle = %p, typeHandle = %p", result, symItf,
                          typeDesc.id.typeHandle);
    return ERR_PARAMETER;
  }
  component.name = name;
  RTS_HANDLE type = PLC_NODES_CALL(IecVarAccGetTypeNode, symItf, node, &result);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to get type node (%u), symItfHandle = %p, typeHandle = %p", result, symItf,
                          typeDesc.id.typeHandle);
    return ERR_PARAMETER;
  }
  component.typeId = getIecTypeId(symItf, type);
  const RTS_UI32 flags = PLC_NODES_CALL(IecVarAccGetNodeFlags, symItf, node, &result);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to get node flags (%u), symItfHandle = %p, nodeHandle = %p", result, symItf, node);
    return ERR_PARAMETER;
  }
  if (uint32_t r = convertNodeFlagsToSymbolCategory(flags, component.category); r != ERR_OK) return r;
  component.nodeFlagBit16 = (flags & 0x10000u) != 0;
  // Zero means that the layout was not determined. Only a description requested with details has
  // real values here, so do not compute addresses from one made without them.
  component.offset = 0;
  component.size = 0;
  component.nativeSize = 0;
  if (typeDesc.withDetails) return getIecTypeDescUserDefComponentDetail(symItf, node, typeDesc, component);
  return ERR_OK;
}

// Adds size, native size and offset to a component that already has its name, which the exception
// trace uses. The offset is the runtime's raw value; getIecTypeDescUserDef makes it relative to
// the first member.
uint32_t PlcSymbolHandler::getIecTypeDescUserDefComponentDetail(RTS_HANDLE symItf, RTS_HANDLE node,
                                                                IecTypeDesc typeDesc,
                                                                IecStructComponent& component) const {
  RTS_RESULT result = ERR_OK;
  const RTS_SIZE size = PLC_NODES_CALL(IecVarAccGetSize, symItf, node, &result);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to get size of node (%u), symItfHandle = %p, nodeHandle = %p", result, symItf, node);
    return ERR_PARAMETER;
  }
  component.size = size;
  tagVariableInformationStruct3 varInfo;
  std::memset(&varInfo, 0, sizeof varInfo);
  result = PLC_NODES_CALL(IecVarAccInitVarInfo2, &varInfo, sizeof varInfo, reinterpret_cast<RTS_UINTPTR>(node));
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to init varInfo (%u), symItfHandle = %p, nodeHandle = %p", result, symItf, node);
    return ERR_PARAMETER;
  }
  // Covers each return below, including the one after an exception.
  VarInfoRelease release(varInfo);
  const RTS_SIZE nativeSize = PLC_NODES_CALL(IecVarAccGetNativeSize, symItf, node, &varInfo, &result);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to get native size of node (%u), symItfHandle = %p, nodeHandle = %p", result, symItf,
                          node);
    return ERR_PARAMETER;
  }
  component.nativeSize = nativeSize;
  // A fault inside the frame may leave the floating-point environment
  // changed; it is put back as it was.
  std::fenv_t environment;
  std::fegetenv(&environment);
  PlcExceptFrame frame{};
  // The offset query runs inside a runtime exception frame, because it may fault. The frame opened
  // here has to be closed by SysExceptCatchException on the same object, so nothing may return or
  // throw between the two calls.
  PLC_NODES_CALL(SysExceptTry, &frame);
  RTS_RESULT offsetResult = ERR_OK;
  const RTS_SIZE offset = PLC_NODES_CALL(IecVarAccGetClientOffset, symItf, node, &offsetResult);
  // Closes the frame and also tells whether an exception was caught. After one, offsetResult and
  // offset mean nothing, so this branch leaves without looking at them.
  if (PLC_NODES_CALL(SysExceptCatchException, &frame, EXCEPTION_CLASS_ACCESS) == ERR_EXCEPTION) {
    std::fesetenv(&environment);
    PLC_NODES_TRACE_ERROR("Exception on get address of '%s' [%s]", component.name.c_str(), typeDesc.name.c_str());
    return ERR_PARAMETER;
  }
  // Checked only now, after the frame is closed; returning earlier would leave the frame active on
  // a stack that is gone.
  if (offsetResult != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to get address of node (%u), symItfHandle = %p, typeHandle = %p", offsetResult,
                          symItf, typeDesc.id.typeHandle);
    return ERR_PARAMETER;
  }
  component.offset = offset;
  return ERR_OK;
}

// --------------------------------------------- text and value conversions

namespace {

// ISO 8859-1 bytes to UTF-8.
uint32_t latin1ToUtf8(const char* iec, size_t length, std::string& utf8) {
  // An empty input leaves the target as it was instead of clearing it, so callers should pass an
  // empty string.
  if (length == 0) return ERR_OK;
  std::string out;
  out.reserve(4 * length);
  for (size_t i = 0; i < length; ++i) {
    const auto b = static_cast<unsigned char>(iec[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      // Bytes from 0x80 need two in UTF-8: 0xE4 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x24 = 0xA4. Each
      // byte is a code point of its own, so no input can fail.
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  utf8 = std::move(out);
  return ERR_OK;
}

uint32_t wideToUtf8(const uint16_t* wide, size_t units, std::string& utf8) {
  try {
    // Appends to the target, so text from before the call stays in front. Invalid UTF-16, such as
    // a lone surrogate, makes the library throw, and what was converted up to that point remains
    // in the target. The parameter of the same name does not hide the library, since name lookup
    // before "::" ignores variables.
    utf8::utf16to8(wide, wide + units, std::back_inserter(utf8));
  } catch (const std::exception& e) {
    PLC_NODES_TRACE_ERROR("Failed to convert IEC WString to UTF-8 string with '%s'", e.what());
    return ERR_FAILED;
  }
  return ERR_OK;
}

}  // namespace

uint32_t PlcSymbolHandler::convertIecStringToUtf8String(const char* iec, std::string& utf8) const {
  return latin1ToUtf8(iec, std::strlen(iec), utf8);
}

// Works in two passes: the first checks the sequence lengths and counts the characters, the second
// decodes. The target is assigned only at the end, so it keeps its content on failure. The input
// must not be null and must end with a zero byte.
uint32_t PlcSymbolHandler::convertUtf8StringToIecString(const char* utf8, std::string& iec) const {
  const auto* in = reinterpret_cast<const unsigned char*>(utf8);
  auto fail = [&] {
    PLC_NODES_TRACE_ERROR("Failed to convert UTF-8 string to IEC string");
    return ERR_TYPE_MISMATCH;
  };
  // Count by lead bytes; a sequence cut short by the terminator fails.
  size_t count = 0;
  for (size_t i = 0; in[i] != 0;) {
    const unsigned char lead = in[i];
    // The lead byte gives the sequence length: 0x41 is 1, 0xC3 is 2, 0xE2 is 3. A byte such as
    // 0x80, which cannot start a sequence, gives 0 and fails.
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0) return fail();
    for (size_t k = 1; k < length; ++k)
      if (in[i + k] == 0) return fail();
    i += length;
    ++count;
  }
  std::string out(count, '\0');
  size_t o = 0;
  for (size_t i = 0; in[i] != 0;) {
    const unsigned char lead = in[i];
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
    // Takes the payload bits of the lead byte, then six from each following byte: 0xC3 0xA4 gives
    // 3, then 3 * 64 + 0x24 = 0xE4. The length needs no zero case here, as the first pass has
    // refused those bytes.
    uint32_t code = length == 1 ? lead : length == 2 ? (lead & 0x1Fu) : length == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (in[i + k] & 0x3Fu);
    // An IEC character has one byte, so code points above 0xFF cannot be represented: the euro
    // sign, 0x20AC, fails the whole conversion instead of being replaced.
    if (code > 0xFF) return fail();
    out[o++] = static_cast<char>(code);
    i += length;
  }
  iec.assign(out.c_str());
  return ERR_OK;
}

// Counts up to the terminating zero unit, which the caller must guarantee, and hands over the
// length without it.
uint32_t PlcSymbolHandler::convertIecWstringToUtf8String(const uint16_t* wide, std::string& utf8) const {
  size_t units = 0;
  while (wide[units] != 0) ++units;
  return wideToUtf8(wide, units, utf8);
}

uint32_t PlcSymbolHandler::convertUtf8StringToIecWstring(const char* utf8, std::u16string& wide) const {
  const size_t length = std::strlen(utf8);
  try {
    // Appends to the target, so pass an empty string to get just this text. Invalid UTF-8 makes
    // the library throw, which becomes ERR_FAILED here; units written before that point stay.
    utf8::utf8to16(utf8, utf8 + length, std::back_inserter(wide));
  } catch (const std::exception& e) {
    PLC_NODES_TRACE_ERROR("Failed to convert UTF-8 string to IEC WString with '%s'", e.what());
    return ERR_FAILED;
  }
  return ERR_OK;
}

// The conversion itself is left to the runtime, which gets the size as passed in and must not be
// told more than the destination holds. Null pointers are refused before the import check, so they
// give ERR_PARAMETER even when the runtime functions are not available.
uint32_t PlcSymbolHandler::convertIecWstringToIecString(const RTS_WCHAR* source, char* destination,
                                                        RTS_SIZE size) const {
  if (source == nullptr) {
    PLC_NODES_TRACE_WARNING("Invalid argument. 'source' is nullptr");
    return ERR_PARAMETER;
  }
  if (destination == nullptr) {
    PLC_NODES_TRACE_WARNING("Invalid argument. 'destination' is nullptr");
    return ERR_PARAMETER;
  }
  if (!importsComplete()) return ERR_NOTINITIALIZED;
  const RTS_RESULT result = PLC_NODES_CALL(CMUtlCWToStr, source, destination, size);
  if (result != ERR_OK) PLC_NODES_TRACE_ERROR("Could not convert from 'wchar' (std::uint16_t) to 'char'");
  return result;
}

uint32_t PlcSymbolHandler::convertIecStringToIecWstring(const char* source, RTS_WCHAR* destination,
                                                        RTS_SIZE size) const {
  if (source == nullptr) {
    PLC_NODES_TRACE_WARNING("Invalid argument. 'source' is nullptr");
    return ERR_PARAMETER;
  }
  if (destination == nullptr) {
    PLC_NODES_TRACE_WARNING("Invalid argument. 'destination' is nullptr");
    return ERR_PARAMETER;
  }
  if (!importsComplete()) return ERR_NOTINITIALIZED;
  const RTS_RESULT result = PLC_NODES_CALL(CMUtlStrToCW, source, destination, size);
  if (result != ERR_OK) PLC_NODES_TRACE_ERROR("Could not convert from 'char' to 'wchar' (std::uint16_t)");
  return result;
}

VariantType PlcSymbolHandler::mapIecSymbolTypeToDlVariantBaseType(AppSymbolType type) {
  // Built once, on first use. Several IEC types share a variant type, so the mapping cannot be
  // reversed: BOOL and BIT both give BOOL8, STRING and WSTRING both STRING. Enums and structures
  // give FLATBUFFERS; to get a basic type for an enum, pass its base type.
  static const std::map<AppSymbolType, VariantType> map = {
      {APP_SYMBOL_TYPE_BOOL, VariantType::BOOL8},         {APP_SYMBOL_TYPE_BIT, VariantType::BOOL8},
      {APP_SYMBOL_TYPE_BYTE, VariantType::UINT8},         {APP_SYMBOL_TYPE_WORD, VariantType::UINT16},
      {APP_SYMBOL_TYPE_DWORD, VariantType::UINT32},       {APP_SYMBOL_TYPE_LWORD, VariantType::UINT64},
      {APP_SYMBOL_TYPE_SINT, VariantType::INT8},          {APP_SYMBOL_TYPE_INT, VariantType::INT16},
      {APP_SYMBOL_TYPE_DINT, VariantType::INT32},         {APP_SYMBOL_TYPE_LINT, VariantType::INT64},
      {APP_SYMBOL_TYPE_USINT, VariantType::UINT8},        {APP_SYMBOL_TYPE_UINT, VariantType::UINT16},
      {APP_SYMBOL_TYPE_UDINT, VariantType::UINT32},       {APP_SYMBOL_TYPE_ULINT, VariantType::UINT64},
      {APP_SYMBOL_TYPE_REAL, VariantType::FLOAT32},       {APP_SYMBOL_TYPE_LREAL, VariantType::FLOAT64},
      {APP_SYMBOL_TYPE_STRING, VariantType::STRING},      {APP_SYMBOL_TYPE_WSTRING, VariantType::STRING},
      {APP_SYMBOL_TYPE_TIME, VariantType::UINT32},        {APP_SYMBOL_TYPE_DATE, VariantType::TIMESTAMP},
      {APP_SYMBOL_TYPE_DATEANDTIME, VariantType::TIMESTAMP}, {APP_SYMBOL_TYPE_TIMEOFDAY, VariantType::UINT32},
      {APP_SYMBOL_TYPE_ENUM, VariantType::FLATBUFFERS},   {APP_SYMBOL_TYPE_USERDEF, VariantType::FLATBUFFERS},
      {APP_SYMBOL_TYPE_LTIME, VariantType::UINT64},       {APP_SYMBOL_TYPE_LDATE, VariantType::TIMESTAMP},
      {APP_SYMBOL_TYPE_LDATEANDTIME, VariantType::TIMESTAMP}, {APP_SYMBOL_TYPE_LTIMEOFDAY, VariantType::UINT64},
  };
  const auto it = map.find(type);
  // Types without an entry, such as arrays, pointers and references, give UNKNOWN; arrays are
  // mapped by the element type through the method below.
  return it != map.end() ? it->second : VariantType::UNKNOWN;
}

VariantType PlcSymbolHandler::mapIecArraySymbolTypeToDlVariantArrayType(AppSymbolType type) {
  // Takes the element type, not the type of the array: INT gives ARRAY_INT16. Keep it in step with
  // the scalar map above. Enum and structure elements give FLATBUFFERS here too, since the whole
  // array is then described by one schema.
  static const std::map<AppSymbolType, VariantType> map = {
      {APP_SYMBOL_TYPE_BOOL, VariantType::ARRAY_BOOL8},     {APP_SYMBOL_TYPE_BIT, VariantType::ARRAY_BOOL8},
      {APP_SYMBOL_TYPE_BYTE, VariantType::ARRAY_UINT8},     {APP_SYMBOL_TYPE_WORD, VariantType::ARRAY_UINT16},
      {APP_SYMBOL_TYPE_DWORD, VariantType::ARRAY_UINT32},   {APP_SYMBOL_TYPE_LWORD, VariantType::ARRAY_UINT64},
      {APP_SYMBOL_TYPE_SINT, VariantType::ARRAY_INT8},      {APP_SYMBOL_TYPE_INT, VariantType::ARRAY_INT16},
      {APP_SYMBOL_TYPE_DINT, VariantType::ARRAY_INT32},     {APP_SYMBOL_TYPE_LINT, VariantType::ARRAY_INT64},
      {APP_SYMBOL_TYPE_USINT, VariantType::ARRAY_UINT8},    {APP_SYMBOL_TYPE_UINT, VariantType::ARRAY_UINT16},
      {APP_SYMBOL_TYPE_UDINT, VariantType::ARRAY_UINT32},   {APP_SYMBOL_TYPE_ULINT, VariantType::ARRAY_UINT64},
      {APP_SYMBOL_TYPE_REAL, VariantType::ARRAY_FLOAT32},   {APP_SYMBOL_TYPE_LREAL, VariantType::ARRAY_FLOAT64},
      {APP_SYMBOL_TYPE_STRING, VariantType::ARRAY_STRING},  {APP_SYMBOL_TYPE_WSTRING, VariantType::ARRAY_STRING},
      {APP_SYMBOL_TYPE_TIME, VariantType::ARRAY_UINT32},    {APP_SYMBOL_TYPE_DATE, VariantType::ARRAY_TIMESTAMP},
      {APP_SYMBOL_TYPE_DATEANDTIME, VariantType::ARRAY_TIMESTAMP}, {APP_SYMBOL_TYPE_TIMEOFDAY, VariantType::ARRAY_UINT32},
      {APP_SYMBOL_TYPE_ENUM, VariantType::FLATBUFFERS},     {APP_SYMBOL_TYPE_USERDEF, VariantType::FLATBUFFERS},
      {APP_SYMBOL_TYPE_LTIME, VariantType::ARRAY_UINT64},   {APP_SYMBOL_TYPE_LDATE, VariantType::ARRAY_TIMESTAMP},
      {APP_SYMBOL_TYPE_LDATEANDTIME, VariantType::ARRAY_TIMESTAMP}, {APP_SYMBOL_TYPE_LTIMEOFDAY, VariantType::ARRAY_UINT64},
  };
  const auto it = map.find(type);
  return it != map.end() ? it->second : VariantType::UNKNOWN;
}

}  // namespace plc::cmp::datalayer

namespace comm::datalayer {

std::string MemoryMapHelper::toVariantString(VariantType type) {
  static const std::map<VariantType, std::string> map = {
      {VariantType::BOOL8, "types/datalayer/bool8"},
      {VariantType::INT8, "types/datalayer/int8"},
      {VariantType::UINT8, "types/datalayer/uint8"},
      {VariantType::INT16, "types/datalayer/int16"},
      {VariantType::UINT16, "types/datalayer/uint16"},
      {VariantType::INT32, "types/datalayer/int32"},
      {VariantType::UINT32, "types/datalayer/uint32"},
      {VariantType::INT64, "types/datalayer/int64"},
      {VariantType::UINT64, "types/datalayer/uint64"},
      {VariantType::FLOAT32, "types/datalayer/float32"},
      {VariantType::FLOAT64, "types/datalayer/float64"},
      {VariantType::STRING, "types/datalayer/string"},
      {VariantType::ARRAY_BOOL8, "types/datalayer/array-of-bool8"},
      {VariantType::ARRAY_INT8, "types/datalayer/array-of-int8"},
      {VariantType::ARRAY_UINT8, "types/datalayer/array-of-uint8"},
      {VariantType::ARRAY_INT16, "types/datalayer/array-of-int16"},
      {VariantType::ARRAY_UINT16, "types/datalayer/array-of-uint16"},
      {VariantType::ARRAY_INT32, "types/datalayer/array-of-int32"},
      {VariantType::ARRAY_UINT32, "types/datalayer/array-of-uint32"},
      {VariantType::ARRAY_INT64, "types/datalayer/array-of-int64"},
      {VariantType::ARRAY_UINT64, "types/datalayer/array-of-uint64"},
      {VariantType::ARRAY_FLOAT32, "types/datalayer/array-of-float32"},
      {VariantType::ARRAY_FLOAT64, "types/datalayer/array-of-float64"},
      {VariantType::ARRAY_STRING, "types/datalayer/array-of-string"},
      {VariantType::RAW, "types/datalayer/raw"},
      {VariantType::TIMESTAMP, "types/datalayer/timestamp"},
      {VariantType::ARRAY_TIMESTAMP, "types/datalayer/array-of-timestamp"},
      {VariantType::EMPTY, "types/datalayer/empty"},
  };
  const auto it = map.find(type);
  // FLATBUFFERS has no entry, so structured types end up here as unknown; their address comes from
  // the registered schema instead.
  return it != map.end() ? it->second : std::string("types/datalayer/unknown");
}

}  // namespace comm::datalayer

namespace plc::cmp::datalayer {

// ------------------------------------------------------ type registration

void PlcSymbolHandler::getDlTypeReference(const std::string& application, const std::string& typeName,
                                          std::string& address) {
  address.clear();
  // An empty name gives an empty address, which callers such as getDlTypeReferences take to mean
  // that there is no application address.
  if (typeName.empty()) return;
  address = std::string(DL_TYPE_PREFIX_APP) + application + "/" + typeName;
  // Acts on the whole address after it is put together. A name from getIecTypeDesc has already
  // lost its first '#', so a second one is replaced here: "A#B#C" arrives as "A/B#C" and leaves as
  // "A/B/C".
  replaceFirst(address, '#', '/');
}

// Goes through the application's types by index. An application without a symbol interface is
// normal and is only noted. A type that cannot be fetched ends the run, with the types before it
// staying registered, while one that cannot be described is skipped by handleIecType.
void PlcSymbolHandler::registerIecTypes(const std::string& application) const {
  RTS_HANDLE symItf = getIecSymItfHandleOfApp(application);
  if (!validHandle(symItf)) {
    PLC_NODES_TRACE_MESSAGE("Application '%s' has no symbol interface", application.c_str());
    return;
  }
  RTS_RESULT result = ERR_OK;
  const RTS_UI32 count = PLC_NODES_CALL(IecVarAccGetNumOfTypes, symItf, &result);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to get number of types of application '%s'", application.c_str());
    return;
  }
  for (RTS_UI32 index = 0; index < count; ++index) {
    RTS_HANDLE type = PLC_NODES_CALL(IecVarAccGetTypeNodeByIndex, symItf, index, &result);
    if (result != ERR_OK) {
      PLC_NODES_TRACE_ERROR("Failed to get type node of application '%s'", application.c_str());
      return;
    }
    handleIecType(application, symItf, type);
  }
}

// Registers what belongs to one type: first the parameter schemas of its methods, then the type
// itself if it is an enum, a structure or an event block, or an array that needs a schema of its
// own. A plain function block thus contributes only its methods. Results of the single
// registrations are ignored, so one failure does not stop the others.
void PlcSymbolHandler::handleIecType(const std::string& application, RTS_HANDLE symItf, RTS_HANDLE type) const {
  IecTypeDesc desc;
  if (getIecTypeDesc(getIecTypeId(symItf, type), desc, false) != ERR_OK) return;
  const bool isEvent = isBaseEventType(desc.pouClass, symItf, type);
  if (desc.type != APP_SYMBOL_TYPE_ENUM && desc.type != APP_SYMBOL_TYPE_ARRAY && desc.type != APP_SYMBOL_TYPE_USERDEF &&
      desc.pouClass != POU_FUNCTION_BLOCK)
    return;
  for (const IecStructComponent& component : desc.components) {
    IecTypeDesc method;
    // A component whose type cannot be described ends the work on the whole type, so its own
    // schema is not registered either.
    if (getIecTypeDesc(component.typeId, method, false) != ERR_OK) return;
    // All three conditions must hold, because a structure member is a USERDEF as well; the POU
    // class and the category tell a method from data.
    if (method.type != APP_SYMBOL_TYPE_USERDEF || method.pouClass != POU_METHOD ||
        component.category != IEC_SYMBOL_CATEGORY_METHOD)
      continue;
    std::string address;
    getDlTypeReference(application, method.name, address);
    bool hasInput = false;
    bool hasOutput = false;
    checkParameters(method, hasInput, hasOutput);
    PLC_NODES_TRACE_ERROR("Adding method: %s, is %i, input: %i, output: %d from: %s, reference: %s", method.name.c_str(),
                          static_cast<int>(method.type), hasInput ? 1 : 0, hasOutput ? 1 : 0, desc.name.c_str(),
                          address.c_str());
    // Inputs and outputs get separate schemas under the method's address with different suffixes.
    // getDlTypeReferences builds the same addresses, so the two must change together. A method
    // without parameters gets no schema.
    if (hasInput) (void)registerIecTypeToDatalayer(method.id, IEC_PARAM_SELECTION_INPUTS, address + DL_TYPE_REFERENCE_SUFFIX_INPUT);
    if (hasOutput)
      (void)registerIecTypeToDatalayer(method.id, IEC_PARAM_SELECTION_OUTPUTS, address + DL_TYPE_REFERENCE_SUFFIX_OUTPUT);
  }
  if (desc.type == APP_SYMBOL_TYPE_ENUM || (desc.type == APP_SYMBOL_TYPE_USERDEF && desc.pouClass != POU_FUNCTION_BLOCK) ||
      isEvent) {
    std::string address;
    getDlTypeReference(application, desc.name, address);
    // An event block is registered twice, under the application's address and under the event
    // prefix. unregisterIecTypes searches both places.
    if (isEvent) {
      (void)registerIecTypeToDatalayer(desc.id, IEC_PARAM_SELECTION_EVENT, address);
      (void)registerIecTypeToDatalayer(desc.id, IEC_PARAM_SELECTION_EVENT,
                                       std::string(DL_TYPE_PREFIX_EVENTS) + application + "/" + desc.name);
    } else {
      (void)registerIecTypeToDatalayer(desc.id, IEC_PARAM_SELECTION_ALL, address);
    }
  }
  if (desc.type == APP_SYMBOL_TYPE_ARRAY) {
    IecTypeDesc element;
    if (getIecTypeDesc(desc.elementTypeId, element, false) != ERR_OK) return;
    // Arrays of elements that have a basic flatbuffer type use the shared array types and need no
    // schema. Enums are named separately because an array of them is registered whatever their
    // base type is.
    if (mapIecSymbolTypeToFbBaseType(element.type) == reflection::None || element.type == APP_SYMBOL_TYPE_ENUM) {
      std::string address;
      getDlTypeReference(application, desc.name, address);
      (void)registerIecTypeToDatalayer(desc.id, IEC_PARAM_SELECTION_ALL, address);
    }
  }
}

// A schema that cannot be built is not registered, and its error code goes back unchanged. On
// success the result is that of the registration.
uint32_t PlcSymbolHandler::registerIecTypeToDatalayer(const IecTypeId& typeId, IecSymbolParamSelection selection,
                                                      const std::string& address) const {
  Variant schema;
  const uint32_t result = convertIecTypeToFlatbufferSchema(typeId, selection, schema);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to get fb schema, symItfHandle = %p, typeHandle = %p", typeId.itfHandle,
                          typeId.typeHandle);
    return result;
  }
  return registerDatalayerType(address, schema);
}

uint32_t PlcSymbolHandler::registerDatalayerType(const std::string& address, const Variant& schema) const {
  // Loaded once into a local, so that the checks and the call use the same pointer even if another
  // thread replaces the member in between.
  const comm::datalayer::DatalayerCItf* itf = m_datalayerCItf.load();
  if (itf == nullptr) {
    PLC_NODES_TRACE_ERROR("Datalayer C interface is not available");
    return ERR_PENDING;
  }
  // The interface is a table of function pointers in which an entry may be empty, so the entry is
  // tested before it is called. The codes differ: ERR_PENDING for no interface at all,
  // ERR_NOTINITIALIZED for one without this function.
  if (itf->registerTypeVariant == nullptr) {
    PLC_NODES_TRACE_ERROR("Datalayer C interface does not support function 'registerTypeVariant()'");
    return ERR_NOTINITIALIZED;
  }
  if (itf->registerTypeVariant(m_provider.load(), address.c_str(), schema) != comm::datalayer::DL_OK)
    return ERR_PARAMETER;
  PLC_NODES_TRACE_MESSAGE("Registered datalayer type '%s'", address.c_str());
  return ERR_OK;
}

// Counterpart of registerDatalayerType with the same checks and error codes. The schema may be
// used only with ERR_OK. A type that is not registered gives ERR_PARAMETER, which
// getDlTypeReferences uses as an existence test.
uint32_t PlcSymbolHandler::getRegisteredDatalayerType(const std::string& address, Variant& schema) const {
  const comm::datalayer::DatalayerCItf* itf = m_datalayerCItf.load();
  if (itf == nullptr) {
    PLC_NODES_TRACE_ERROR("Datalayer C interface is not available");
    return ERR_PENDING;
  }
  if (itf->getRegisteredTypeVariant == nullptr) {
    PLC_NODES_TRACE_ERROR("Datalayer C interface does not support function 'getRegisteredTypeVariant()'");
    return ERR_NOTINITIALIZED;
  }
  const comm::datalayer::DlResult result = itf->getRegisteredTypeVariant(m_provider.load(), address.c_str(), schema);
  if (result != comm::datalayer::DL_OK) {
    PLC_NODES_TRACE_ERROR("Failed to get registered datalayer type '%s' (%s)", address.c_str(),
                          dlName(static_cast<uint32_t>(result)));
    return ERR_PARAMETER;
  }
  return ERR_OK;
}

namespace {

// The provider's registered paths that begin with `begin`, in its order.
uint32_t registeredPathsBelow(comm::datalayer::IProvider* provider, const std::string& begin,
                              std::vector<std::string>& addresses) {
  // Cleared before any check, so after a failure the list is empty and does not keep the paths of
  // an earlier call. unregisterIecTypes depends on this, because it uses one list twice and
  // ignores the result.
  addresses.clear();
  if (provider == nullptr) return ERR_PARAMETER;
  Variant paths;
  if (provider->getRegisteredNodePaths(paths) != comm::datalayer::DL_OK ||
      paths.getType() != VariantType::ARRAY_STRING)
    return ERR_PARAMETER;
  const char* const* table = paths.getStringTable();
  // The comparison covers just the length of the prefix. Callers end it with "/", so a search for
  // application "App" does not pick up the types of "App2".
  for (size_t i = 0; table != nullptr && i < paths.getCount(); ++i)
    if (table[i] != nullptr && std::strncmp(table[i], begin.c_str(), begin.size()) == 0) addresses.emplace_back(table[i]);
  return ERR_OK;
}

}  // namespace

void PlcSymbolHandler::unregisterIecTypes(const std::string& application) const {
  std::vector<std::string> addresses;
  (void)getRegisteredDatalayerTypesOfApp(application, addresses);
  // A type that cannot be removed is traced and skipped, so the others are still unregistered.
  for (const std::string& address : addresses) (void)unregisterDatalayerType(address);
  // Event schemas live under their own prefix: a re-downloaded application
  // must not keep a stale one.
  (void)registeredPathsBelow(m_provider.load(), std::string(DL_TYPE_PREFIX_EVENTS) + application + "/", addresses);
  for (const std::string& address : addresses) (void)unregisterDatalayerType(address);
}

uint32_t PlcSymbolHandler::getRegisteredDatalayerTypesOfApp(const std::string& application,
                                                            std::vector<std::string>& addresses) const {
  return registeredPathsBelow(m_provider.load(), std::string(DL_TYPE_PREFIX_APP) + application + "/", addresses);
}

uint32_t PlcSymbolHandler::unregisterDatalayerType(const std::string& address) const {
  comm::datalayer::IProvider* provider = m_provider.load();
  // A missing provider is turned into a result code, so it takes the same trace and error path as
  // a refused removal.
  const comm::datalayer::DlResult result =
      provider != nullptr ? provider->unregisterType(address) : comm::datalayer::DlResult(comm::datalayer::DL_RESOURCE_UNAVAILABLE);
  if (result != comm::datalayer::DL_OK) {
    PLC_NODES_TRACE_ERROR("Failed to unregister datalayer type '%s' (%s)", address.c_str(),
                          dlName(static_cast<uint32_t>(result)));
    return ERR_PARAMETER;
  }
  return ERR_OK;
}

// -------------------------------------------------------- type references

void PlcSymbolHandler::getDlTypeReference(const IecTypeDesc& typeDesc, std::string& address) const {
  // An empty address is the answer for "no application type", covering a failed name query, basic
  // types and enums shown by their base type. Callers test for it instead of a status.
  address.clear();
  std::string application;
  const uint32_t result = getAppName(typeDesc.id.itfHandle, application);
  PLC_NODES_TRACE_MESSAGE("getAppName for TypeReference result: %i for app: %s", static_cast<int>(result),
                          application.c_str());
  if (result != ERR_OK) return;
  AppSymbolType elementType = APP_SYMBOL_TYPE_UNSUPPORTED;
  // Only an array has dimensions. For other types the element type stays UNSUPPORTED, so the tests
  // on it below do not match.
  if (typeDesc.dimensionCount != 0) {
    IecTypeDesc element;
    if (getIecTypeDesc(typeDesc.elementTypeId, element, false) == ERR_OK) elementType = element.type;
  }
  // Only types that are registered have an application address; a basic
  // value (or an array of them) is referenced by its shared type address.
  const bool registrable =
      typeDesc.type == APP_SYMBOL_TYPE_ENUM || typeDesc.type == APP_SYMBOL_TYPE_USERDEF ||
      (typeDesc.type == APP_SYMBOL_TYPE_ARRAY &&
       (elementType == APP_SYMBOL_TYPE_USERDEF || elementType == APP_SYMBOL_TYPE_ENUM));
  if (!registrable) return;
  const bool enumsAsTables =
      RuntimeSettingsProvider::instance().getSymbolSettingsEnumRepresentation() == VariantType::FLATBUFFERS;
  // Enums, and arrays of them, have an application address only while the setting represents them
  // as flatbuffers. Otherwise the address stays empty and getDlTypeReferences falls back to the
  // base type, so an enum based on INT is then referenced as int16. Structures do not depend on
  // the setting.
  if (enumsAsTables || (typeDesc.type != APP_SYMBOL_TYPE_ENUM && elementType != APP_SYMBOL_TYPE_ENUM))
    getDlTypeReference(application, typeDesc.name, address);
}

void PlcSymbolHandler::getDlTypeReferenceFromPlcBaseType(const IecTypeDesc& typeDesc, std::string& address) const {
  // Remains the answer if the element type of an array cannot be read, so the address is not empty
  // on any path.
  address = "types/datalayer/unknown";
  if (typeDesc.type != APP_SYMBOL_TYPE_ARRAY) {
    // An enum is referenced by its base type, because ENUM itself maps to FLATBUFFERS, which has
    // no shared address. The same holds for array elements below: an array of INT gives
    // "types/datalayer/array-of-int16".
    const AppSymbolType cls = typeDesc.type == APP_SYMBOL_TYPE_ENUM ? typeDesc.enumBaseType : typeDesc.type;
    address = MemoryMapHelper::toVariantString(mapIecSymbolTypeToDlVariantBaseType(cls));
    return;
  }
  IecTypeDesc element;
  if (getIecTypeDesc(typeDesc.elementTypeId, element, false) != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Failed to get type description!");
    return;
  }
  const AppSymbolType cls = element.type == APP_SYMBOL_TYPE_ENUM ? element.enumBaseType : element.type;
  address = MemoryMapHelper::toVariantString(mapIecArraySymbolTypeToDlVariantArrayType(cls));
}

// Chooses the address first, the application's schema or else a shared basic type, and then the
// names under which it is published. Events give one eventType, types with parameters give
// readInType or readOutType or both, and the rest gives readType and writeType with the same
// address. The list may stay empty.
void PlcSymbolHandler::getDlTypeReferences(const IecSymbolDesc& symbolDesc,
                                           std::vector<IecSymbolMetadataTypeReference>& references) const {
  references.clear();
  const IecTypeDesc& type = symbolDesc.typeDesc;
  std::string address;
  getDlTypeReference(type, address);
  bool basic = false;
  if (address.empty()) {
    getDlTypeReferenceFromPlcBaseType(type, address);
    basic = true;
    if (address.empty()) return;
  }
  const bool isEvent = isBaseEventType(type.pouClass, symbolDesc.id.itfHandle, type.id.typeHandle);
  if (!basic) {
    Variant schema;
    // A method is exempt from the lookup because its schemas are registered only under the
    // suffixed addresses, not under this one. For other symbols a missing schema ends the work,
    // which also covers function blocks that are not events.
    if (symbolDesc.category != IEC_SYMBOL_CATEGORY_METHOD && getRegisteredDatalayerType(address, schema) != ERR_OK) {
      PLC_NODES_TRACE_MESSAGE("The searched type reference: %s does not exist!", address.c_str());
      return;
    }
    // Selects the symbols that go on to the parameter check: those without a category, methods,
    // structures and arrays. For what is left, enums get their read and write type at once and
    // function blocks get no reference.
    const bool toParameters = symbolDesc.category == IEC_SYMBOL_CATEGORY_NONE ||
                              symbolDesc.category == IEC_SYMBOL_CATEGORY_METHOD ||
                              (type.type == APP_SYMBOL_TYPE_USERDEF && type.pouClass != POU_FUNCTION_BLOCK) ||
                              type.type == APP_SYMBOL_TYPE_ARRAY;
    if (!toParameters) {
      if (type.type == APP_SYMBOL_TYPE_ENUM) {
        references.push_back({"readType", address});
        references.push_back({"writeType", address});
      }
      return;
    }
  }
  bool hasInput = false;
  bool hasOutput = false;
  checkParameters(type, hasInput, hasOutput);
  // Must come before the parameter check: an event block may have inputs or outputs of its own,
  // but is published only with its event schema. The address matches the second one registered in
  // handleIecType.
  if (isEvent) {
    std::string application;
    const uint32_t result = getAppName(type.id.itfHandle, application);
    PLC_NODES_TRACE_MESSAGE("getAppName for TypeReference result: %i for app: %s", static_cast<int>(result),
                            application.c_str());
    if (result == ERR_OK)
      references.push_back({"eventType", std::string(DL_TYPE_PREFIX_EVENTS) + application + "/" + type.name});
    return;
  }
  // With both groups two entries result, input first; a method with outputs only gets just
  // readOutType. The suffixes are those used at registration.
  if (hasInput) {
    references.push_back({"readInType", address + DL_TYPE_REFERENCE_SUFFIX_INPUT});
    if (hasOutput) references.push_back({"readOutType", address + DL_TYPE_REFERENCE_SUFFIX_OUTPUT});
  } else if (hasOutput) {
    references.push_back({"readOutType", address + DL_TYPE_REFERENCE_SUFFIX_OUTPUT});
  } else {
    references.push_back({"readType", address});
    references.push_back({"writeType", address});
  }
}

}  // namespace plc::cmp::datalayer
