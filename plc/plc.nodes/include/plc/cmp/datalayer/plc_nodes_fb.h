#pragma once
// Conversion of IEC types of a PLC application into binary FlatBuffers
// schemas, built at run time with the generic schema builder. The table and
// field names chosen here are those the value codec and every data-layer
// client see.

#include <cstdint>
#include <string>
#include <vector>

#include <flatbuffers/reflection_generated.h>

#include "comm/datalayer/variant.h"
#include "plc/cmp/datalayer/symbol_records.h"

namespace comm::datalayer::genericfb {
class FbSchemaBuilder;
}

namespace plc::cmp::datalayer {

uint32_t convertIecTypeToFlatbufferSchema(const IecTypeId& typeId, IecSymbolParamSelection selection,
                                          comm::datalayer::Variant& schema);
uint32_t generateFlatbufferElements(const IecTypeDesc& typeDesc, comm::datalayer::genericfb::FbSchemaBuilder& builder,
                                    void* table, IecSymbolParamSelection selection);
uint32_t generateFlatbufferEnumElement(IecTypeDesc typeDesc, comm::datalayer::genericfb::FbSchemaBuilder& builder);
uint32_t checkUnknownTypes(comm::datalayer::genericfb::FbSchemaBuilder& builder,
                           const std::vector<IecStructComponent>& components);
uint32_t checkForTimeDatatype(AppSymbolType typeClass, const std::string& fieldName, void* table,
                              comm::datalayer::genericfb::FbSchemaBuilder& builder);
reflection::BaseType mapIecSymbolTypeToFbBaseType(AppSymbolType typeClass);

}  // namespace plc::cmp::datalayer
