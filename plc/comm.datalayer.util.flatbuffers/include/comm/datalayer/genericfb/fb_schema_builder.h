#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "comm/datalayer/genericfb/fb_base.h"

namespace comm::datalayer::genericfb {

struct SbObjectT;
struct SbEnumT;

// A type name that was defined or referred to. Base type None: used as a
// field's type, not defined yet; 18: used as a union member's type, not
// defined yet; Obj, Union or an integer type: defined.
struct SbTypeT : reflection::TypeT {
  SbObjectT* objectDef = nullptr;
  SbEnumT* enumDef = nullptr;
};

struct SbObjectT : reflection::ObjectT {
  int32_t sortedIndex = -1;
};

struct SbEnumT : reflection::EnumT {
  int32_t sortedIndex = -1;
};

// Definitions by name and in order of addition; owns them.
template <typename T>
class SymbolTable {
 public:
  virtual ~SymbolTable() = default;

  // Appends and maps the name; true when the name was mapped already (the
  // entry is then kept unmapped).
  bool add(const std::string& name, std::unique_ptr<T> entry) {
    T* raw = entry.get();
    entries.push_back(std::move(entry));
    return !byName.emplace(name, raw).second;
  }

  std::map<std::string, T*> byName;
  std::vector<std::unique_ptr<T>> entries;
};

// Builds a binary schema ("BFBS") from type descriptions that exist only at
// run time. Definitions are handed out as handles owned by the builder. A
// builder is filled, finished once and destroyed; it belongs to one thread.
class FbSchemaBuilder : public FbBase {
 public:
  static const std::map<reflection::BaseType, uint32_t> BASE_TYPE_SIZES_MAP;

  FbSchemaBuilder();
  // Unqualified names get this namespace in front when finishing.
  explicit FbSchemaBuilder(const std::string& nameSpace);
  ~FbSchemaBuilder() override;

  void setDeclarationFile(const std::string& file);
  DlResult addTypeDeclarationFile(const std::string& typeName, const std::string& file);
  DlResult addTypeNameSubstitution(const std::string& typeName, const std::string& replacement);

  DlResult addStructure(const std::string& name, void** handle, const std::vector<std::string>& documentation = {});
  DlResult addStructureField(void* handle, const std::string& name, reflection::BaseType type,
                             const std::string& typeName, bool isVector, bool isOptional,
                             const std::vector<std::string>& documentation = {},
                             const std::vector<reflection::KeyValueT>& attributes = {});
  DlResult addStructureWithSingleField(const std::string& objectName, const std::string& typeName);
  DlResult addStructureFieldAttribute(void* handle, const std::string& fieldName, const std::string& key,
                                      const std::string& value);
  DlResult addStructureFieldDocumentation(void* handle, const std::string& fieldName,
                                          const std::vector<std::string>& documentation);
  DlResult addStructureFieldDefaultValue(void* handle, const std::string& fieldName, int64_t value);
  DlResult addStructureFieldDefaultValue(void* handle, const std::string& fieldName, double value);
  DlResult addTypeAttribute(const std::string& typeName, const std::string& key, const std::string& value);

  DlResult addEnum(const std::string& name, void** handle, reflection::BaseType type,
                   const std::vector<std::string>& documentation = {});
  DlResult addEnumFieldInternal(void* handle, const std::string& name, int64_t value,
                                const std::vector<std::string>& documentation = {});
  DlResult addEnumField(void* handle, const std::string& name, const Variant& value,
                        const std::vector<std::string>& documentation = {});
  bool checkEnumFieldType(VariantType type, void* handle);
  DlResult convertToBitFlagsEnum(const std::string& name, reflection::BaseType type);
  DlResult addUnion(const std::string& name, void** handle, const std::vector<std::string>& documentation = {});
  DlResult addUnionField(void* handle, const std::string& name, reflection::BaseType type,
                         const std::string& typeName, bool isArray,
                         const std::vector<std::string>& documentation = {},
                         const std::vector<reflection::KeyValueT>& attributes = {});

  // Appends every name used but not defined, in byte-wise order.
  DlResult getUnknownTypes(std::vector<std::string>& types);
  // Completes the definitions and writes the verified binary schema.
  DlResult finish(Variant& schema);

  static std::string escapeInvalidCharacters(const std::string& text);

 private:
  // Base type of a name used as a union member's type and not defined yet.
  static constexpr reflection::BaseType UNION_MEMBER_PLACEHOLDER = static_cast<reflection::BaseType>(18);

  class EnumValBuilder;

  DlResult addFieldInternal(SbObjectT* object, const std::string& name, const reflection::TypeT* type,
                            reflection::FieldT** field);
  DlResult getFieldFromStructDef(void* handle, const std::string& name, reflection::FieldT** field);
  [[gnu::visibility("hidden")]] SbTypeT* addType(const std::string& name, reflection::BaseType base);

  DlResult finishSchema();
  DlResult finishObject(SbObjectT& object);
  DlResult finishEnum(SbEnumT& enumDef);
  std::string getFullyQualifiedName(const std::string& name) const;
  void storeObjectName(const std::string& name);
  void serializeSchema();
  template <typename T>
  static void assignIndices(const std::vector<std::unique_ptr<T>>& definitions);
  template <typename T>
  static bool compareName(const T* a, const T* b);
  flatbuffers::Offset<::reflection::Object> serializeObject(const SbObjectT& object);
  flatbuffers::Offset<::reflection::Field> serializeField(const reflection::FieldT& field);
  flatbuffers::Offset<::reflection::Type> serializeType(const reflection::TypeT& type);
  flatbuffers::Offset<::reflection::Enum> serializeEnum(const SbEnumT& enumDef);
  flatbuffers::Offset<::reflection::EnumVal> serializeEnumVal(const reflection::EnumValT& value);
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<::reflection::KeyValue>>> serializeAttributes(
      const std::vector<std::unique_ptr<reflection::KeyValueT>>& attributes);
  [[gnu::visibility("hidden")]]
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>> serializeDocumentation(
      const std::vector<std::string>& documentation);
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<::reflection::SchemaFile>>> serializeSchemaFbsFiles();
  void collectIncludeFilesFromType(const reflection::TypeT* type, const std::string& declarationFile,
                                   std::vector<std::string>& includes) const;
  [[gnu::visibility("hidden")]] const std::string& declarationFileOf(const SbTypeT& entry) const;

  SymbolTable<SbTypeT> typeTable;
  SymbolTable<SbObjectT> objectTable;
  SymbolTable<SbEnumT> enumTable;
  SbObjectT* rootObject = nullptr;
  flatbuffers::FlatBufferBuilder builder;
  std::unordered_map<std::string, std::string> nameSubstitutions;
  std::unordered_set<std::string> objectShortNames;
  std::string nameSpace;
  std::string declarationFile;
  const std::string unionTypeSuffix = "_type";
  uint64_t advancedFeatures = 0;
  bool m_finished = false;
};

}  // namespace comm::datalayer::genericfb
