/*
 * Turns the status of a failed connection into one line of text, choosing the likely cause from
 * the status, the parsed connection string and two flags for a key or token set outside it. A key
 * cut by "#" is reported first, whatever the status. Otherwise the scheme is tested, then the
 * status, and the text follows the status name.
 */
#include "comm/datalayer/connect_failure.h"

#include <openssl/crypto.h>

#include "comm/datalayer/dl_result.h"
#include "uri.h"

namespace comm::datalayer {

namespace {

constexpr const char* kKeyCut =
    "DL_INVALID_CONFIGURATION: the broker's public key is cut by a \"#\" in it (percent-encode it in publickey=..., "
    "\"#\" as %23)";

}  // namespace

std::string connectFailure(DlResult status, const std::string& connection, bool keySet, bool tokenSet) {
  uri record;
  const bool parsed = uriparse(connection.c_str(), &record) == 0 && record.scheme != nullptr;
  const std::string scheme = parsed ? record.scheme : "";
  const std::string host = parsed && record.host != nullptr && record.host[0] != '\0' ? record.host : "127.0.0.1";
  bool key = keySet, token = tokenSet;
  std::string sslport = "443";
  if (parsed && record.query != nullptr) {
    // The added "&" at both ends lets the first and last parameter match like those between, and
    // keeps a name that merely ends in "token" from matching.
    const std::string query = std::string("&") + record.query + "&";
    key = key || query.find("&publickey=") != std::string::npos;
    token = token || query.find("&token=") != std::string::npos;
    const size_t at = query.find("&sslport=");
    // For "&sslport=8443&" the value starts at 9 and the next "&" is at 13, so 13 - 0 - 9 = 4
    // characters are taken.
    if (at != std::string::npos) sslport = query.substr(at + 9, query.find('&', at + 9) - at - 9);
  }
  const bool user = parsed && record.user != nullptr;
  const bool cut = parsed && uriKeyCutByHash(record);
  // Must follow uriKeyCutByHash, which still reads the record; nothing below does.
  OPENSSL_cleanse(record.buffer, sizeof record.buffer);
  if (cut) return kKeyCut;
  std::string why;
  // A string that did not parse has an empty scheme and also ends here.
  if (scheme != "tcp") {
    why = "no broker answers there (is the host running, on this base directory?)";
  } else if (status == DlResult(DL_SEC_UNAUTHORIZED)) {
    why = "the user and password were refused by the identity manager at https://" + host + ":" + sslport;
  } else if (status == DlResult(DL_SEC_NOTOKEN)) {
    why = "the identity manager at https://" + host + ":" + sslport + " gave no token";
  } else if (status == DlResult(DL_CLIENT_NOT_CONNECTED) && !token) {
    why = user ? "the login at https://" + host + ":" + sslport +
                     " got no answer or its certificate cannot be verified (sslport=PORT of its identity manager; "
                     "SSL_CERT_FILE or SSL_CERT_DIR names the certificates to trust)"
               : "the token is missing (token=... or user:password@ in the connection string)";
  } else if (status == DlResult(DL_INVALID_CONFIGURATION)) {
    why = key ? "the broker's public key is not 40 characters (percent-encode it in publickey=...)"
              : "the broker's public key is missing (publickey=... in the connection string)";
  } else {
    why = "no broker answered with that public key: the key is not the running broker's (new at each start), "
          "or no broker listens there";
  }
  return std::string(status.toString()) + ": " + why;
}

}  // namespace comm::datalayer
