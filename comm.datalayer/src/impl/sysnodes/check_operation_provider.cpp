/*
 * Answers a read of one fixed node with the operations that a given token permits on a given
 * address. The node registers itself on construction and unregisters on destruction; in between,
 * onRead decodes the question, asks the scope check and packs the result into a table.
 */
#include "check_operation_provider.h"

#include "allowed_operations_generated.h"
#include "check_operations_generated.h"
#include "sysnode_util.h"
#include "token_codec.h"
#include "token_scope_check.h"
#include "token_verifier.h"

namespace comm::datalayer {

namespace {
constexpr const char* kAddress = "datalayer/security/check-operations";
}  // namespace

CheckOperationProvider::CheckOperationProvider(IProvider* provider, TokenScopeCheck* check)
    : m_provider(provider), m_check(check) {
  if (m_provider != nullptr) m_provider->registerNode(kAddress, this);
}

CheckOperationProvider::~CheckOperationProvider() {
  if (m_provider != nullptr) m_provider->unregisterNode(kAddress);
}

void CheckOperationProvider::onRead(const std::string&, const Variant* data, const ResponseCallback& callback) {
  // Checks the input before GetRoot, which would read a missing or foreign buffer without
  // noticing.
  if (!sysnodes::isTable<CheckOperations>(data)) {
    callback(DL_INVALID_VALUE, nullptr);
    return;
  }
  const CheckOperations* question = flatbuffers::GetRoot<CheckOperations>(data->getData());
  const std::string address = question->address() != nullptr ? question->address()->str() : std::string();
  const std::string tokenText = question->token() != nullptr ? question->token()->str() : std::string();
  // Only decoded: whether the token is still valid is not asked here.
  const Variant token = TokenVerfier::convertTokenVariant(tokenText);
  // The record points into the token variant, which must therefore live until getAllowed has
  // returned.
  const Token* record = readToken(token);
  if (record == nullptr || m_check == nullptr) {
    callback(DL_INVALID_VALUE, nullptr);
    return;
  }
  const TokenScopeCheck::Allowed allowed = m_check->getAllowed(address, record);

  flatbuffers::FlatBufferBuilder builder(1024);
  AllowedOperationsBuilder table(builder);
  // Only departures are written: four operations when allowed, browse when refused. A token that
  // may just read and browse yields a table with read alone; the reader takes the rest from the
  // schema's defaults.
  if (allowed.read) table.add_read(true);
  if (allowed.write) table.add_write(true);
  if (allowed.create) table.add_create(true);
  if (allowed.remove) table.add_delete_(true);
  if (!allowed.browse) table.add_browse(false);
  builder.Finish(table.Finish());
  const Variant answer = sysnodes::finished(builder);
  callback(DL_OK, &answer);
}

}  // namespace comm::datalayer
