/*
 * Builds the metadata database for the nodes below datalayer/statistics/provider as one
 * FlatBuffers buffer and hands out a single shared Variant of it. An entry may carry sorted
 * children for fixed names, a wildcard entry for names known only at run time, and metadata.
 * FlatBuffers needs a table's parts finished before the table itself, so the code runs bottom-up,
 * from the deepest entries to the root; a new level has to be built before the entry that refers
 * to it.
 */
#include "provider_sysnodes.h"

#include <flatbuffers/flatbuffers.h>

#include <vector>

#include "metadata_db_generated.h"
#include "metadata_generated.h"

namespace comm::datalayer {

const Variant& providerStatisticsDatabase() {
  // Initialised on the first call only; C++ makes other threads wait until the initialiser is
  // done, so callers share one finished, constant value.
  static const Variant database = [] {
    flatbuffers::FlatBufferBuilder builder(2048);
    auto node = [&builder](const char* name, int8_t nodeClass, bool read, bool browse, const char* description,
                           flatbuffers::Offset<MetadataDB> wildcard = 0,
                           std::vector<flatbuffers::Offset<MetadataDB>>* children = nullptr, bool write = false,
                           const char* readType = nullptr) {
      const auto operations = CreateAllowedOperations(builder, read, write, false, false, browse);
      std::vector<flatbuffers::Offset<Reference>> references;
      // One type serves both directions: settings, which is writable, gets readType and writeType
      // with types/datalayer/bool8, while the read-only category entry gets readType alone.
      if (readType != nullptr) references.push_back(CreateReferenceDirect(builder, "readType", readType));
      if (readType != nullptr && write) references.push_back(CreateReferenceDirect(builder, "writeType", readType));
      const auto metadata = CreateMetadataDirect(builder, static_cast<NodeClass>(nodeClass), operations, description,
                                                 "", nullptr, DisplayFormat_Auto, nullptr, nullptr,
                                                 references.empty() ? nullptr : &references);
      // Sorts the caller's vector in place by key, which a binary search by name relies on, so the
      // lists below may name their entries in whatever order. Without children the offset is 0 and
      // the field is left out.
      const auto childs = children != nullptr ? builder.CreateVectorOfSortedTables(children) : 0;
      return CreateMetadataDB(builder, builder.CreateString(name), childs, wildcard, metadata);
    };
    auto leaf = [&node](const char* name, int8_t nodeClass, bool read, bool browse, const char* description) {
      return node(name, nodeClass, read, browse, description);
    };
    // packets/<direction> and packets/<direction>/<message type or "bytes">
    const auto perType = node("*", NodeClass_Variable, true, false,
                              "Messages of one type, or their bytes, in one direction");
    const auto perDirection = node("*", NodeClass_Variable, true, true, "Messages in one direction", perType);
    // timing/settings switches the measurement; timing/categories/<kind of request>
    const auto perCategory = node("*", NodeClass_Variable, true, false, "Response times of one kind of request", 0,
                                  nullptr, false, "types/scheduler/histogram");
    std::vector<flatbuffers::Offset<MetadataDB>> perTiming{
        node("categories", NodeClass_Folder, false, true, "Response times per kind of request", perCategory),
        node("settings", NodeClass_Variable, true, false, "Measurement of the response times on (true) or off", 0,
             nullptr, true, "types/datalayer/bool8"),
    };
    std::vector<flatbuffers::Offset<MetadataDB>> perProvider{
        node("packets", NodeClass_Folder, false, true, "Packet counters of the provider", perDirection),
        leaf("stats", NodeClass_Variable, true, false, "Statistics of a provider"),
        node("timing", NodeClass_Folder, false, true, "Response times of the provider", 0, &perTiming),
    };
    // Stands for the identity level: provider/abc/stats is matched by this entry and then by its
    // child stats. It carries no metadata of its own.
    const auto wildcard = CreateMetadataDB(builder, builder.CreateString("*"),
                                           builder.CreateVectorOfSortedTables(&perProvider));
    std::vector<flatbuffers::Offset<MetadataDB>> provider{
        CreateMetadataDB(builder, builder.CreateString("provider"), 0, wildcard)};
    std::vector<flatbuffers::Offset<MetadataDB>> statistics{
        CreateMetadataDB(builder, builder.CreateString("statistics"), builder.CreateVectorOfSortedTables(&provider))};
    std::vector<flatbuffers::Offset<MetadataDB>> datalayer{
        CreateMetadataDB(builder, builder.CreateString("datalayer"), builder.CreateVectorOfSortedTables(&statistics))};
    const auto root = CreateMetadataDB(builder, builder.CreateString(""), builder.CreateVectorOfSortedTables(&datalayer));
    // The file identifier goes into the buffer so that a reader can check which schema it holds.
    builder.Finish(root, MetadataDBIdentifier());
    Variant value;
    value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    return value;
  }();
  return database;
}

}  // namespace comm::datalayer
