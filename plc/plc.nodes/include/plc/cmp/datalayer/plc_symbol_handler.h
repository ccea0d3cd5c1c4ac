/*
 * Declares the single shared object through which a symbol path and a user handle lead to a value,
 * a description or a type address. A login yields the handle, and the path-based operations take
 * it to reach an interface handle, a node handle and variable information, from which type
 * descriptions are built. The value codec follows those descriptions to move data between a raw
 * memory image and a Variant, handing one encoder or decoder and a depth count down through
 * structs and arrays. Most methods return a uint32_t result code and fill reference parameters, so
 * a caller has to test the code before using the outputs.
 */
#pragma once
// The component's one gateway to the PLC runtime's symbol access: login of
// users for symbol access, resolution of symbol paths with the user's
// rights, symbol and type descriptions, the type maps and text
// conversions, registration of IEC types as data-layer types and the value
// access with its FlatBuffers codec. Every operation keeps its data on the
// stack; the members are the services the bundle hands over.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "comm/datalayer/variant.h"
#include "plc/cmp/datalayer/symbol_records.h"
#include "plc/runtime/plc_varacc.h"

namespace flatbuffers {
class Table;
}

namespace comm::datalayer {
// Declared by name alone, because below they appear just as pointers and references, which need no
// complete type. A member or parameter held by value would need the full headers here.
class IDataLayerFactory4;
class IProvider;
class IClient;
struct DatalayerCItf;
struct FlatbuffersCItf;
namespace genericfb {
class FbEncoder;
class FbDecoder;
}  // namespace genericfb

// The data layer's shared type addresses of value types.
struct MemoryMapHelper {
  static std::string toVariantString(VariantType type);
};
}  // namespace comm::datalayer

namespace plc::cmp::datalayer {

// The component's own value-access codes, above the runtime's OEM start.
inline constexpr uint32_t ERR_SYMACC_NO_INPUT = 0x8001;
// The codes run without a gap from 0x8001 to 0x8007, so the next free one is 0x8008. They come
// back in the same uint32_t as the runtime's results, so a number used by both could not be told
// apart.
inline constexpr uint32_t ERR_SYMACC_INVALID_INPUT = 0x8002;
inline constexpr uint32_t ERR_SYMACC_NO_TYPE_DESC = 0x8003;
inline constexpr uint32_t ERR_SYMACC_NO_OUTPUT = 0x8004;
inline constexpr uint32_t ERR_SYMACC_INVALID_OUTPUT = 0x8005;
inline constexpr uint32_t ERR_SYMACC_ENCODE_FAILED = 0x8006;
inline constexpr uint32_t ERR_SYMACC_SIZE_MISMATCH = 0x8007;
// Result of the schema conversion when a conversion or builder step failed.
inline constexpr uint32_t ERR_SCHEMA_CONVERSION = 7;

inline constexpr const char* DL_TYPE_REFERENCE_SUFFIX_INPUT = "_In";
inline constexpr const char* DL_TYPE_REFERENCE_SUFFIX_OUTPUT = "_Out";
// Both prefixes already end in a slash, so a part appended directly must not begin with one:
// "types/plc/app/" plus "App/T1" gives "types/plc/app/App/T1".
inline constexpr const char* DL_TYPE_PREFIX_APP = "types/plc/app/";
inline constexpr const char* DL_TYPE_PREFIX_EVENTS = "types/events/plc/";

// Deepest nesting of user types the codec follows (the codec's own depth).
inline constexpr uint32_t MAX_USERDEF_DEPTH = 64;

using comm::datalayer::MemoryMapHelper;

// Apart from setDataLayerFactory, the operations are const or static and so cannot store into the
// service pointers they read. A new method that keeps working data in a member would break this
// and let concurrent operations disturb one another.
class PlcSymbolHandler {
 public:
  // As a nested class it may reach the private members of the handler, including its destructor
  // and m_instance, which code outside the class cannot.
  class PlcSymbolHandlerGuard {
   public:
    virtual ~PlcSymbolHandlerGuard();
  };

  // The pointer stays owned by the class: the destructor is private, so a delete by a caller does
  // not compile.
  static PlcSymbolHandler* instance();

  PlcSymbolHandler(const PlcSymbolHandler&) = delete;
  PlcSymbolHandler& operator=(const PlcSymbolHandler&) = delete;

  // ---- Frame.
  void setDataLayerFactory(comm::datalayer::IDataLayerFactory4* factory);
  // The handle filled in here is what the path-based methods below expect as userHandle. Pair each
  // successful login with logoutSymbolAccess; that takes the handle by value, so the caller's own
  // copy keeps its old number and must not be used again.
  uint32_t loginSymbolAccess(const std::string& user, const std::string& password, uint64_t& handle) const;
  uint32_t logoutSymbolAccess(uint64_t handle) const;
  // Fills three outputs that belong together. The node handle has meaning only along with the
  // interface handle it came with, which is why later calls take the two side by side.
  uint32_t getVarNodeInterfaceAndInfo(const std::string& path, uint64_t userHandle, RTS_HANDLE& nodeItf,
                                      RTS_HANDLE& node, tagVariableInformationStruct3& varInfo) const;
  // The handle is itself the return value, so there is no separate result code to explain a failed
  // lookup.
  RTS_HANDLE getIecSymItfHandleOfApp(const std::string& application) const;
  uint32_t getAppName(RTS_HANDLE symItf, std::string& name) const;
  // The braces fill the id by position, interface handle first. Both parts have the same type
  // here, so swapping them would still compile and give a wrong id.
  static IecTypeId getIecTypeId(RTS_HANDLE symItf, RTS_HANDLE type) { return IecTypeId{symItf, type}; }
  static IecSymbolId getIecSymbolId(RTS_HANDLE symItf, RTS_HANDLE node) { return IecSymbolId{symItf, node}; }
  // This overload and the one for IecSymbolId are chosen by the id's type, so a type id and a
  // symbol id cannot be mixed up even though both carry an interface handle.
  static RTS_HANDLE getIecSymItfHandle(const IecTypeId& id) { return id.itfHandle; }
  static RTS_HANDLE getIectypeHandle(const IecTypeId& id) { return id.typeHandle; }
  static RTS_HANDLE getIecSymItfHandle(const IecSymbolId& id) { return id.itfHandle; }
  static RTS_HANDLE getIecSymbolHandle(const IecSymbolId& id) { return id.nodeHandle; }
  static AppSymbolType convertSymbolType(int32_t typeClass);

  // ---- Symbol information.
  uint32_t getSymbolInformation(const std::string& path, uint64_t userHandle, AppSymbolInfo& info) const;
  uint32_t getIecSymbolDesc(const std::string& path, uint64_t userHandle, IecSymbolDesc& desc, bool typeFlag) const;
  // Gives the three outputs of getVarNodeInterfaceAndInfo plus the schema and the symbol
  // description, the two things getOutputParameters and getInputParameters need besides the memory
  // image.
  uint32_t getVarNodeInfosFromSymbolInterface(const std::string& path, uint64_t userHandle, RTS_HANDLE& nodeItf,
                                              RTS_HANDLE& node, tagVariableInformationStruct3& varInfo,
                                              comm::datalayer::Variant& schema, IecSymbolDesc& desc) const;
  uint32_t getIecSymbolNodeType(const std::string& path, uint64_t userHandle, IecSymbolNodeType& nodeType) const;
  uint32_t getSymbolAccessRights(RTS_HANDLE nodeItf, RTS_HANDLE node, tagVariableInformationStruct3& varInfo,
                                 AppSymbolAccessRights& rights) const;
  static uint32_t convertNodeFlagsToSymbolCategory(uint32_t flags, IecSymbolCategory& category);
  uint32_t read3SAttribute(const std::string& attributeName, RTS_HANDLE nodeItf, RTS_HANDLE node,
                           std::string& value) const;
  // A bool leaves no room for a result code, so the caller sees just yes or no and not why a
  // lookup may have failed.
  bool isBaseEventType(uint32_t pouClass, RTS_HANDLE symItf, RTS_HANDLE typeHandle) const;

  // ---- Type descriptions.
  uint32_t getIecTypeDesc(const IecTypeId& typeId, IecTypeDesc& typeDesc, bool withDetails) const;
  void checkParameters(const IecTypeDesc& typeDesc, bool& hasInput, bool& hasOutput) const;
  void assignSymbolTypeName(AppSymbolType typeClass, std::string& name) const;

  // ---- Text and value-type conversions.
  uint32_t convertIecStringToUtf8String(const char* iec, std::string& utf8) const;
  uint32_t convertUtf8StringToIecString(const char* utf8, std::string& iec) const;
  uint32_t convertIecWstringToUtf8String(const uint16_t* wide, std::string& utf8) const;
  uint32_t convertUtf8StringToIecWstring(const char* utf8, std::u16string& wide) const;
  // Unlike the conversions above, this one and its counterpart write into memory the caller
  // provides, so size has to describe the destination truthfully.
  uint32_t convertIecWstringToIecString(const RTS_WCHAR* source, char* destination, RTS_SIZE size) const;
  uint32_t convertIecStringToIecWstring(const char* source, RTS_WCHAR* destination, RTS_SIZE size) const;
  static comm::datalayer::VariantType mapIecSymbolTypeToDlVariantBaseType(AppSymbolType type);
  static comm::datalayer::VariantType mapIecArraySymbolTypeToDlVariantArrayType(AppSymbolType type);

  // ---- Type registration and references.
  void registerIecTypes(const std::string& application) const;
  void handleIecType(const std::string& application, RTS_HANDLE symItf, RTS_HANDLE type) const;
  uint32_t registerIecTypeToDatalayer(const IecTypeId& typeId, IecSymbolParamSelection selection,
                                      const std::string& address) const;
  uint32_t registerDatalayerType(const std::string& address, const comm::datalayer::Variant& schema) const;
  void unregisterIecTypes(const std::string& application) const;
  uint32_t getRegisteredDatalayerTypesOfApp(const std::string& application, std::vector<std::string>& addresses) const;
  uint32_t unregisterDatalayerType(const std::string& address) const;
  uint32_t getRegisteredDatalayerType(const std::string& address, comm::datalayer::Variant& schema) const;
  // Needs just the two names and no instance, whereas the overload below starts from a type
  // description and works on the handler.
  static void getDlTypeReference(const std::string& application, const std::string& typeName, std::string& address);
  void getDlTypeReference(const IecTypeDesc& typeDesc, std::string& address) const;
  void getDlTypeReferenceFromPlcBaseType(const IecTypeDesc& typeDesc, std::string& address) const;
  void getDlTypeReferences(const IecSymbolDesc& symbolDesc, std::vector<IecSymbolMetadataTypeReference>& references) const;

  // ---- Value codec.
  uint32_t getOutputParameters(const IecSymbolDesc& symbolDesc, const comm::datalayer::Variant& schema,
                               const uint8_t* buffer, uint64_t length, comm::datalayer::Variant* out) const;
  uint32_t getInputParameters(const IecSymbolDesc& symbolDesc, const comm::datalayer::Variant& schema,
                              const comm::datalayer::Variant* in, uint8_t* buffer, uint64_t length) const;
  // The default depth of 0 is meant for the root call. A nested call has to pass its own level on,
  // because falling back to the default would restart the count and MAX_USERDEF_DEPTH would no
  // longer bound the recursion.
  uint32_t encodeStruct(const IecTypeDesc& typeDesc, comm::datalayer::genericfb::FbEncoder& encoder,
                        const uint8_t* buffer, uint64_t length, uint32_t depth = 0) const;
  // Decoding below the root passes along the table the decoder entered
  // last; fields are found through the decoder's own stack.
  uint32_t decodeStruct(const IecTypeDesc& typeDesc, comm::datalayer::genericfb::FbDecoder& decoder,
                        const flatbuffers::Table* table, uint8_t* buffer, uint64_t length,
                        uint32_t depth = 0) const;
  // Gets the integer base type instead of a type description, so the width of the value in the
  // image follows from baseType and has to fit within length.
  uint32_t encodeEnum(comm::datalayer::genericfb::FbEncoder& encoder, AppSymbolType baseType,
                      const std::string& fieldName, const uint8_t* valueImage, uint64_t length) const;
  uint32_t decodeEnum(comm::datalayer::genericfb::FbDecoder& decoder, AppSymbolType baseType,
                      const std::string& fieldName, uint8_t* valueImage, uint64_t length) const;

  // ---- Symbol read, write, call and event read.
  uint32_t getOrSetValueOfSymbol(const std::string& path, uint64_t userHandle, void* value, uint64_t& size,
                                 bool set) const;
  uint32_t executeRead(const std::string& path, uint64_t userHandle, comm::datalayer::Variant& out) const;
  uint32_t executeWrite(const std::string& path, uint64_t userHandle, const comm::datalayer::Variant& in) const;
  // The input is a pointer, where executeWrite takes a reference, so a call can be expressed
  // without any arguments.
  uint32_t executeCall(const std::string& path, uint64_t userHandle, const comm::datalayer::Variant* in,
                       comm::datalayer::Variant& out) const;
  // Works on a raw parameter image instead of Variants. The buffer is writable, so do not hand in
  // memory that must stay unchanged.
  uint32_t executeCall(const std::string& path, uint64_t userHandle, const IecSymbolId& symbolId, uint8_t* buffer,
                       uint64_t size) const;
  // Takes no path and no user handle: the event data is already in the buffer, and the type
  // description says how to read it.
  uint32_t executeEventRead(const std::string& typeAddress, IecTypeDesc typeDesc, const uint8_t* buffer,
                            uint64_t length, comm::datalayer::Variant& out) const;

 private:
  PlcSymbolHandler();
  ~PlcSymbolHandler() = default;

  uint32_t getIecTypeDescArray(RTS_HANDLE symItf, RTS_HANDLE type, IecTypeDesc& typeDesc) const;
  uint32_t getIecTypeDescEnum(RTS_HANDLE symItf, RTS_HANDLE type, IecTypeDesc& typeDesc) const;
  uint32_t getIecTypeDescUserDef(RTS_HANDLE symItf, RTS_HANDLE type, IecTypeDesc& typeDesc) const;
  uint32_t getIecTypeDescUserDefComponent(RTS_HANDLE symItf, RTS_HANDLE node, const IecTypeDesc& typeDesc,
                                          IecStructComponent& component) const;
  // The type description comes by value, so changes made to it here do not reach the caller, while
  // the component is filled in place.
  uint32_t getIecTypeDescUserDefComponentDetail(RTS_HANDLE symItf, RTS_HANDLE node, IecTypeDesc typeDesc,
                                                IecStructComponent& component) const;
  uint32_t getSymbolInformationTypeInformation(const std::string& path, AppSymbolInfo& info, RTS_HANDLE nodeItf,
                                               tagVariableInformationStruct3& varInfo, tagTypeDescAsUnion& typeDesc,
                                               RTS_HANDLE typeHandle) const;
  uint32_t interpretArraySymbolInformation(const std::string& path, AppSymbolInfo& info, RTS_HANDLE nodeItf,
                                           tagVariableInformationStruct3& varInfo,
                                           tagTypeDescAsUnion& typeDesc) const;
  // The names of the type's count members, from one description call; its
  // traces name `operation`, the caller's.
  [[gnu::visibility("hidden")]]
  uint32_t appendMemberNames(const std::string& path, AppSymbolInfo& info, RTS_HANDLE nodeItf,
                             RTS_HANDLE typeHandle, RTS_UI32 count, const char* operation) const;
  // Hidden visibility keeps the function out of the library's dynamic symbol table, so code in
  // another shared library cannot link to it.
  [[gnu::visibility("hidden")]]
  uint32_t appendEnumText(RTS_HANDLE nodeItf, RTS_HANDLE typeHandle, std::string& text) const;

  // The private codec helpers give depth no default, so the compiler forces the current level to
  // be passed on.
  uint32_t getOutputParameter(const IecStructComponent& component, comm::datalayer::genericfb::FbEncoder& encoder,
                              const uint8_t* buffer, uint64_t length, const IecTypeDesc& componentTypeDesc,
                              uint32_t depth) const;
  uint32_t getInputParameter(const IecStructComponent& component, comm::datalayer::genericfb::FbDecoder& decoder,
                             const flatbuffers::Table* table, uint8_t* buffer, uint64_t length,
                             const IecTypeDesc& componentTypeDesc, uint32_t depth) const;
  // No byte count is passed, unlike in getOutputParameter, so the extent of the read rests on the
  // component and array descriptions. They have to match the memory behind buffer.
  uint32_t getOutputParameterArray(const IecStructComponent& component, const IecTypeDesc& arrayTypeDesc,
                                   comm::datalayer::genericfb::FbEncoder& encoder, const uint8_t* buffer,
                                   uint32_t depth) const;
  uint32_t getInputParameterArray(const IecStructComponent& component, const IecTypeDesc& arrayTypeDesc,
                                  comm::datalayer::genericfb::FbDecoder& decoder, const flatbuffers::Table* table,
                                  uint8_t* buffer, uint32_t depth) const;
  // Strings nest no further types, so this helper and its input counterpart need no depth.
  uint32_t getOutputParameterArrayString(const IecStructComponent& component, const IecTypeDesc& arrayTypeDesc,
                                         const IecTypeDesc& elementTypeDesc,
                                         comm::datalayer::genericfb::FbEncoder& encoder, const uint8_t* buffer) const;
  uint32_t getInputParameterArrayString(const IecStructComponent& component, const IecTypeDesc& arrayTypeDesc,
                                        const IecTypeDesc& elementTypeDesc,
                                        comm::datalayer::genericfb::FbDecoder& decoder, uint8_t* buffer) const;
  uint32_t encodeArrayOfStruct(const IecTypeDesc& arrayTypeDesc, comm::datalayer::genericfb::FbEncoder& encoder,
                               const uint8_t* arrayImage, uint64_t arrayBytes, const std::string& fieldName,
                               uint32_t depth) const;
  uint32_t decodeArrayOfStruct(const IecTypeDesc& arrayTypeDesc, comm::datalayer::genericfb::FbDecoder& decoder,
                               const flatbuffers::Table* table, uint8_t* arrayImage, uint64_t arrayBytes,
                               const std::string& fieldName, uint32_t depth) const;

  // The members in their order. Those the bundle writes while node, event
  // and PLC task threads read them are atomics, loaded once per operation.
  std::atomic<comm::datalayer::IDataLayerFactory4*> m_dataLayerFactory{nullptr};

 public:
  // Public, unlike the factory, so code outside the class can store it directly. The changing
  // access labels keep the members in their declared order, which also fixes the order of
  // initialization.
  std::atomic<comm::datalayer::IProvider*> m_provider{nullptr};

 private:
  std::atomic<comm::datalayer::IClient*> m_client{nullptr};

 public:
  std::atomic<const comm::datalayer::DatalayerCItf*> m_datalayerCItf{nullptr};
  std::atomic<const comm::datalayer::FlatbuffersCItf*> m_flatbuffersCItf{nullptr};

 private:
  // The two leading apostrophes are part of the text, not a typing slip, and have to stay for the
  // name to match.
  const std::string m_commentAttribute = "''NORMAL__COMMENT";

  // Atomic because threads may ask for the instance at the same time.
  static std::atomic<PlcSymbolHandler*> m_instance;
};

// Element count of an array description: the product of its dimensions'
// lengths. Refuses more than three dimensions (ERR_NOT_SUPPORTED), an upper
// bound below the lower, a zero count and a product beyond 32 bits
// (ERR_PARAMETER).
[[gnu::visibility("hidden")]]
uint32_t arrayElementCount(uint32_t dimensions, const AppSymbolArrayRange* ranges, uint64_t& count);

}  // namespace plc::cmp::datalayer
