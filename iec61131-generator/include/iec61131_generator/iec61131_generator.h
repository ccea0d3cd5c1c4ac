#pragma once

// IEC 61131-3 Structured Text output of the schema compiler: a data type per
// enum and union, a function block per struct and table and one file per
// method of those blocks. The generated code calls the PLC library
// `flatbuffers` of the PLC runtime.

#include <string>
#include <unordered_set>

#include <flatbuffers/code_generators.h>
#include <flatbuffers/idl.h>

namespace flatbuffers {

// Writes the files of the parsed schema below path (put unchanged in front
// of every file name). false at the first file that cannot be written, or
// when the schema holds what the generator cannot write safely (a compiled
// schema from outside: see CheckSchema).
bool GenerateIEC61131(const Parser& parser, const std::string& path, const std::string& file_name);

namespace iec61131 {

class IEC61131Generator : public BaseGenerator {
 public:
  IEC61131Generator(const Parser& parser, const std::string& path, const std::string& file_name);
  ~IEC61131Generator() override = default;

  bool generate() override;
  bool GenerateStructs();

  static std::string GenNameSpace(const Namespace& ns);
  std::string EscapeKeyword(const std::string& name) const;
  static void BeginFile(const std::string& name_space_name, bool needs_includes, std::string* code);
  bool SaveMethod(const Definition& def, const std::string& text, const std::string& name) const;
  static std::string GenTypeGet(const Type& type);
  static std::string GenGetter(const Type& type);

  // Function-block declarations.
  void GenStruct(const StructDef& struct_def, std::string* code) const;
  void BeginType(const StructDef& struct_def, std::string* code) const;

  // Builders.
  void NewRootTypeFromBuffer(const StructDef& struct_def, std::string* code, std::string* name) const;
  void InitializeExisting(const StructDef& struct_def, std::string* code, std::string* name) const;
  void GenStructBuilder(const StructDef& struct_def, std::string* code, std::string* name) const;
  // Writes add<Field> and the vector builders itself; leaves end<name>.
  bool GenTableBuilders(const StructDef& struct_def, std::string* code, std::string* name) const;
  void BuildVectorOfTable(const FieldDef& field, std::string* code, std::string* name) const;
  void BuildVectorOfTable2(const FieldDef& field, std::string* code, std::string* name) const;
  void BuildSortedVectorOfTable(const FieldDef& field, std::string* code, std::string* name) const;

  // Accessors. GenStructAccessor writes the first method of a string field
  // itself and returns whether that write succeeded.
  bool GenStructAccessor(const StructDef& struct_def, const FieldDef& field, std::string* code,
                         std::string* name) const;
  void GetVectorLen(const FieldDef& field, std::string* code, std::string* name) const;
  void GetStartOfTable1(const StructDef& struct_def, std::string* code, std::string* name) const;
  void GetStartOfTable2(const StructDef& struct_def, std::string* code, std::string* name) const;

  // Verifier.
  void GenerateVerifierPublic(const StructDef& struct_def, std::string* code, std::string* name) const;
  void GenerateVerifier(const StructDef& struct_def, std::string* code, std::string* name) const;

 private:
  // The data type of an enum or union, and the methods bound to the type
  // that GenerateStructs writes itself.
  [[gnu::visibility("hidden")]] void GenEnum(const EnumDef& enum_def, std::string* code) const;
  [[gnu::visibility("hidden")]] void GenInit(const StructDef& struct_def, std::string* code, std::string* name) const;
  [[gnu::visibility("hidden")]] void GenKeysCompare(const StructDef& struct_def, const FieldDef& field, std::string* code,
                      std::string* name) const;
  [[gnu::visibility("hidden")]] void GenExtension(const StructDef& struct_def, std::string* code, std::string* name) const;

  // Refuses only what the generator itself could not handle safely: names
  // that would break a file name, missing references, structs whose builder
  // would contain itself. Empty when acceptable, else the reason.
  [[gnu::visibility("hidden")]] std::string CheckSchema() const;

  [[gnu::visibility("hidden")]] std::string OwnName(const Definition& def) const;
  [[gnu::visibility("hidden")]] std::string RefName(const Definition& def) const;
  [[gnu::visibility("hidden")]] static std::string CompareName(const Definition& def);

  void GetScalarFieldOfTable(const FieldDef& field, std::string* code, std::string* name) const;
  void GetScalarFieldOfStruct(const FieldDef& field, std::string* code, std::string* name) const;
  // name_space: the namespace prefix of the referenced (element) type.
  void GetStructFieldOfTable(const StructDef& struct_def, const FieldDef& field, const std::string& name_space,
                             std::string* code, std::string* name) const;
  void GetStructFieldOfStruct(const StructDef& struct_def, const FieldDef& field, const std::string& name_space,
                              std::string* code, std::string* name) const;
  void GetMemberOfVectorOfNonStruct(const FieldDef& field, std::string* code, std::string* name) const;
  void GetMemberOfVectorOfStruct(const StructDef& struct_def, const FieldDef& field, const std::string& name_space,
                                 std::string* code, std::string* name) const;
  void GetMemberOfVectorOfUnion(const FieldDef& field, std::string* code, std::string* name) const;
  void StructBuilderArgs(const StructDef& struct_def, const std::string& prefix, std::string* code) const;
  void StructBuilderBody(const StructDef& struct_def, const std::string& prefix, std::string* code) const;

  std::string namespace_prefix_;
  std::unordered_set<std::string> keywords_;
};

}  // namespace iec61131
}  // namespace flatbuffers
