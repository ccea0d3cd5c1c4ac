/*
 * Decides from the JSON Web Token in an HTTP request whether the request may go on. The token is
 * taken from the header or the query, its claims are parsed, its signature is checked with the
 * identity manager's public key, and then expiry and scopes are judged. A failure before the scope
 * check gives a 401 problem, a missing scope a 403, and no problem means access is granted. The
 * public key is fetched over HTTP and kept for a set period in a source shared by the whole
 * process, behind a mutex. ParseClaims alone proves nothing about who issued a token; only the
 * full sequence does.
 */
#include "orvanet/jwtmanage/jwtmanage.h"

#include "../internal/localservices/local_services.h"
#include "jwtmanage_seam.h"
#include "orvanet/jlogger/jlogger.h"

#include <httplib.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <chrono>
#include <limits>
#include <nlohmann/json.hpp>

namespace orvanet::jwtmanage {
namespace {

errors::Error invalidToken() { return errors::Error(errors::Code::Invalid, "Invalid token"); }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The '=' sign is not among these, so a token with base64 padding is refused in the header.
bool isTokenChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '+' || c == '/';
}

// For the value 1.5 the text reads: parsing "1.5": not an unsigned 64-bit integer.
errors::Error integerError(const nlohmann::json& value, const char* kind) {
  return errors::Error(errors::Code::Invalid, std::string("parsing \"") + value.dump() + "\": not " + kind);
}

// Numbers stay integers only when their text was one; a fraction, an
// exponent or a value out of range arrives here as a float.
errors::Error readUnsigned(const nlohmann::json& value, uint64_t& out) {
  // The JSON library stores integer text without a minus sign as unsigned, so 5 passes while -5
  // and 5.0 do not.
  if (value.is_number_unsigned()) {
    out = value.get<uint64_t>();
    return {};
  }
  return integerError(value, "an unsigned 64-bit integer");
}

errors::Error readSigned(const nlohmann::json& value, int64_t& out) {
  // is_number_integer is also true for unsigned values; without the second test a value above the
  // signed range would be converted here instead of reaching the range check below.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    out = value.get<int64_t>();
    return {};
  }
  // 9223372036854775807 is the largest value accepted; one more falls through to the error.
  if (value.is_number_unsigned() && value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    out = static_cast<int64_t>(value.get<uint64_t>());
    return {};
  }
  return integerError(value, "a signed 64-bit integer");
}

// Seconds since 1970 as a point in time of whole seconds.
errors::Error readTime(const nlohmann::json& value, std::chrono::sys_seconds& out) {
  int64_t seconds = 0;
  if (auto e = readSigned(value, seconds)) return e;
  out = std::chrono::sys_seconds(std::chrono::seconds(seconds));
  return {};
}

// Keeps the token out of the trace line: "/a?x=1&token=abc&y=2" becomes "/a?x=1&token=&y=2". Order
// and separators of the other parameters are preserved.
std::string withoutTokenQuery(const std::string& uri) {
  auto q = uri.find('?');
  if (q == std::string::npos) return uri;
  std::string out = uri.substr(0, q);
  std::string query = uri.substr(q + 1);
  std::string kept;
  size_t start = 0;
  bool first = true;
  // The comparison includes equality so that an empty last part counts: for "a&" the second round
  // starts at 2, the size, and keeps the trailing '&'.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string part = query.substr(start, end - start);
    // The parameter stays, its value does not.
    if (part == "token" || part.rfind("token=", 0) == 0) part = "token=";
    if (!first) kept += '&';
    kept += part;
    first = false;
    start = end + 1;
  }
  return out + "?" + kept;
}

}  // namespace

// Takes the unpadded URL alphabet only. A length of 4n+1 is refused because its last character
// would bring just 6 bits, less than a byte. After a false return, out may hold the bytes decoded
// so far.
bool DecodeBase64Url(const std::string& text, std::string& out) {
  out.clear();
  if (text.size() % 4 == 1) return false;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '-') v = 62;
    else if (c == '_') v = 63;
    else return false;
    buffer = (buffer << 6) | static_cast<uint32_t>(v);
    bits += 6;
    // "TQ" gives 19 and 16, so buffer is 1232 with 12 bits; shifting by 4 yields 77, 'M', and the
    // 4 left-over bits are zero. "TR" leaves a 1 there and is refused, so two spellings cannot
    // decode to the same bytes.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  // Left-over bits of the last character must be zero.
  return (buffer & ((1u << bits) - 1)) == 0;
}

// One common scope is enough. The device-wide scope passes whatever the list holds, even an empty
// one; a token without scopes never passes.
bool Jwtclaims::ValidScopes(const std::vector<std::string>& scopes) const {
  for (const auto& own : Scope) {
    if (own == kDeviceWideScope) return true;
    for (const auto& accepted : scopes) {
      if (own == accepted) return true;
    }
  }
  return false;
}

// Compared in whole seconds, so that no expiry overflows the clock's finer
// unit; for a whole-second expiry that is the same as against the moment.
bool Jwtclaims::ValidExpire() const {
  // The comparison is strict: with an expiry of 100, a clock at 99.9 floors to 99 and passes,
  // while 100.0 already fails.
  return Expired > std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

// A header that is present decides alone: if it is malformed, the query is not tried. The token is
// empty after an error.
errors::Error ParseTokenFromHTTPRequest(const models::Request& request, std::string& token) {
  token.clear();
  const std::string header = request.header("authorization");
  if (!header.empty()) {
    // Eight characters are "Bearer", one whitespace character and at least one token character.
    // The scheme is matched with exact case, and a second space fails the character check below.
    if (header.size() < 8 || header.compare(0, 6, "Bearer") != 0 || !isSpace(header[6])) return invalidToken();
    for (size_t i = 7; i < header.size(); ++i) {
      if (!isTokenChar(header[i])) return invalidToken();
    }
    token = header.substr(7);
    return {};
  }
  auto it = request.query.find("token");
  // A query token is not checked for its characters here; decoding its three parts later refuses
  // whatever lies outside the base64url alphabet.
  if (it == request.query.end() || it->second.empty()) {
    return errors::Error(errors::Code::Invalid, "No authorization token provided");
  }
  token = it->second;
  return {};
}

// Reads the claims without checking signature or expiry, which RequestAuthorized does afterwards.
// The result is built in a local object and moved out at the end, so after an error claims is
// empty, not half filled.
errors::Error ParseClaims(const std::string& token, Jwtclaims& claims) {
  claims = {};
  const size_t first = token.find('.');
  if (first == std::string::npos) return invalidToken();
  const size_t second = token.find('.', first + 1);
  // Exactly two dots are allowed. For "a.b.c" they sit at 1 and 3, and the payload is the one
  // character from position 2.
  if (second == std::string::npos || token.find('.', second + 1) != std::string::npos) return invalidToken();
  std::string payloadText;
  if (!DecodeBase64Url(token.substr(first + 1, second - first - 1), payloadText)) {
    return errors::Error(errors::Code::Invalid, "illegal base64 data in token payload");
  }
  nlohmann::json payload;
  try {
    payload = nlohmann::json::parse(payloadText);
  } catch (const nlohmann::json::exception& e) {
    return errors::Error(errors::Code::Invalid, e.what());
  }
  if (!payload.is_object()) {
    // A payload that is no object is the decoder's own error.
    try {
      (void)payload.get<nlohmann::json::object_t>();
    } catch (const nlohmann::json::exception& e) {
      // The conversion above throws for anything but an object, and the library's own message
      // becomes the error text.
      return errors::Error(errors::Code::Invalid, e.what());
    }
  }
  auto text = [&](const char* name, std::string& out) {
    auto it = payload.find(name);
    if (it == payload.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  Jwtclaims parsed;
  // These three must be present as strings, but an empty string is accepted.
  if (!text("name", parsed.Name) || !text("id", parsed.ID) || !text("nonce", parsed.Nonce)) return invalidToken();
  // An absent or null scope leaves the list empty, which still parses but is never granted access;
  // one entry that is not a string refuses the whole token.
  if (auto it = payload.find("scope"); it != payload.end() && !it->is_null()) {
    if (!it->is_array()) return invalidToken();
    for (const auto& s : *it) {
      if (!s.is_string()) return invalidToken();
      parsed.Scope.push_back(s.get<std::string>());
    }
  }
  // One claim after the other: each is present and read before the next.
  auto number = [&](const char* name) -> const nlohmann::json* {
    auto it = payload.find(name);
    // The pointer refers into payload, so it is valid only while payload lives unchanged.
    return it == payload.end() || !it->is_number() ? nullptr : &*it;
  };
  const nlohmann::json* plchandle = number("plchandle");
  if (plchandle == nullptr) return invalidToken();
  // A missing or non-numeric claim gives the general "Invalid token"; a number of the wrong kind,
  // such as 1.5, gives the more exact message from readUnsigned.
  if (auto e = readUnsigned(*plchandle, parsed.PlcHandle)) return e;
  const nlohmann::json* exp = number("exp");
  if (exp == nullptr) return invalidToken();
  if (auto e = readTime(*exp, parsed.Expired)) return e;
  const nlohmann::json* iat = number("iat");
  if (iat == nullptr) return invalidToken();
  if (auto e = readTime(*iat, parsed.Issued)) return e;
  (void)text("remoteauth", parsed.RemoteAuth);
  claims = std::move(parsed);
  return {};
}

// ---- signature ---------------------------------------------------------------

struct VerifyKey::Impl {
  EVP_PKEY* key = nullptr;
  bool rsa = false;
  // Impl owns the OpenSSL key. Freeing a null key is allowed, so an Impl that never got one can be
  // destroyed too.
  ~Impl() { EVP_PKEY_free(key); }
};

// Defined here because Impl must be a complete type where it is destroyed.
VerifyKey::~VerifyKey() = default;

// Returns either a key with error cleared, or null with error set. RSA keys and EC keys on one
// curve are accepted, the two kinds Verify can handle.
std::shared_ptr<VerifyKey> VerifyKey::FromPem(const std::string& pem, errors::Error& error) {
  // The BIO reads pem's memory in place without copying it, so it is used up and freed before the
  // function returns.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  if (!key) {
    error = errors::Error(errors::Code::BadContent, "no public key in the signing key");
    return nullptr;
  }
  std::shared_ptr<VerifyKey> out(new VerifyKey());
  out->impl_ = std::make_unique<Impl>();
  // From here on the Impl owns the key, so the early returns below release it along with out.
  out->impl_->key = key;
  if (EVP_PKEY_is_a(key, "RSA")) {
    out->impl_->rsa = true;
  } else if (EVP_PKEY_is_a(key, "EC")) {
    char group[64] = {0};
    size_t length = 0;
    // prime256v1 is OpenSSL's name for P-256, the curve ES256 is defined on; the two 32-byte
    // halves that Verify expects depend on it.
    if (EVP_PKEY_get_utf8_string_param(key, "group", group, sizeof group, &length) != 1 ||
        std::string(group) != "prime256v1") {
      error = errors::Error(errors::Code::BadContent, "signing key of an unsupported curve");
      return nullptr;
    }
  } else {
    error = errors::Error(errors::Code::BadContent, "signing key of an unsupported type");
    return nullptr;
  }
  error = {};
  return out;
}

// Returns true only if the signature matches signingInput under this key. An unsuitable algorithm,
// a wrong length and an OpenSSL failure all give false alike.
bool VerifyKey::Verify(const std::string& algorithm, const std::string& signingInput,
                       const std::string& signature) const {
  // The key decides the algorithms; "none" and HMAC never pass.
  const bool pss = algorithm == "PS256";
  // The algorithm name comes from the token itself, so the sender chooses it. An RSA key accepts
  // RS256 and PS256, an EC key ES256 alone.
  if (impl_->rsa ? (algorithm != "RS256" && !pss) : algorithm != "ES256") return false;
  std::string der = signature;
  if (!impl_->rsa) {
    // A token carries an ES256 signature as r and s, 32 bytes each, but OpenSSL verifies the DER
    // form, so the pair is re-encoded below.
    if (signature.size() != 64) return false;
    ECDSA_SIG* sig = ECDSA_SIG_new();
    BIGNUM* r = BN_bin2bn(reinterpret_cast<const unsigned char*>(signature.data()), 32, nullptr);
    BIGNUM* s = BN_bin2bn(reinterpret_cast<const unsigned char*>(signature.data()) + 32, 32, nullptr);
    // On success the signature object takes over r and s; only when that did not happen must they
    // be freed one by one.
    if (!sig || !r || !s || ECDSA_SIG_set0(sig, r, s) != 1) {
      BN_free(r);
      BN_free(s);
      ECDSA_SIG_free(sig);
      return false;
    }
    unsigned char* out = nullptr;
    // With out null, OpenSSL allocates the buffer itself, so it has to be released with
    // OPENSSL_free after the copy.
    int length = i2d_ECDSA_SIG(sig, &out);
    ECDSA_SIG_free(sig);
    if (length <= 0) return false;
    der.assign(reinterpret_cast<char*>(out), static_cast<size_t>(length));
    OPENSSL_free(out);
  }
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_PKEY_CTX* pctx = nullptr;
  // pctx belongs to ctx and is released with it.
  bool ok = ctx && EVP_DigestVerifyInit(ctx, &pctx, EVP_sha256(), nullptr, impl_->key) == 1;
  if (ok && impl_->rsa) {
    // PS256 uses a salt as long as the digest, 32 bytes for SHA-256. The salt length applies to
    // PSS padding only, so the padding is set first.
    ok = EVP_PKEY_CTX_set_rsa_padding(pctx, pss ? RSA_PKCS1_PSS_PADDING : RSA_PKCS1_PADDING) == 1 &&
         (!pss || EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_DIGEST) == 1);
  }
  // Only 1 means a match; 0 and negative results count as failure.
  ok = ok && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(der.data()), der.size(),
                              reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size()) == 1;
  EVP_MD_CTX_free(ctx);
  return ok;
}

namespace {

class IdmKeySource final : public KeySource {
 public:
  explicit IdmKeySource(IdmKeySourceOptions options) : options_(std::move(options)) {}

  std::shared_ptr<VerifyKey> Key() override {
    // Held during the fetch as well, so callers that arrive meanwhile wait for its outcome instead
    // of each sending a request at the same time.
    std::lock_guard lock(mutex_);
    const auto now = options_.now();
    // With a keep of ten minutes, a key fetched at 12:00 is served until just before 12:10. The
    // age counts from before the request was sent.
    if (key_ && now < fetched_ + options_.keep) return key_;
    // A failed fetch leaves fetched_ as it was, so the next call tries again at once. Until one
    // succeeds Key returns null, and signatureHolds refuses the token.
    auto fresh = fetch();
    if (fresh) {
      key_ = fresh;
      fetched_ = now;
    } else if (key_ && now >= fetched_ + options_.keep) {
      key_.reset();  // an old key is not trusted past its period
    }
    return key_;
  }

 private:
  // Returns null on every failure without saying why; the error text from FromPem is dropped as
  // well.
  std::shared_ptr<VerifyKey> fetch() {
    httplib::Client client(options_.baseUrl);
    if (!client.is_valid()) return nullptr;
    client.enable_server_certificate_verification(true);
    if (!options_.caFile.empty()) client.set_ca_cert_path(options_.caFile.c_str());
    // Each limit covers its own phase, so a fetch can take longer than one timeout in total, and
    // other callers of Key wait that long too.
    client.set_connection_timeout(options_.timeout);
    client.set_read_timeout(options_.timeout);
    client.set_write_timeout(options_.timeout);
    auto result = client.Get(options_.path);
    if (!result || result->status != 200 || result->body.size() > 64 * 1024) return nullptr;
    // The false argument makes malformed JSON yield a discarded value instead of an exception; the
    // object test below then rejects it.
    auto body = nlohmann::json::parse(result->body, nullptr, false);
    if (!body.is_object() || !body.contains("pem") || !body["pem"].is_string()) return nullptr;
    errors::Error error;
    return VerifyKey::FromPem(body["pem"].get<std::string>(), error);
  }

  IdmKeySourceOptions options_;
  std::mutex mutex_;
  std::shared_ptr<VerifyKey> key_;
  // Has a meaning only while key_ is set; both are read and written under mutex_.
  std::chrono::steady_clock::time_point fetched_{};
};

// Expects a token with its two dots, which ParseClaims has checked before. For "a.b.c" the signed
// text is "a.b", in its encoded form as received.
bool signatureHolds(const std::string& token, KeySource& keys) {
  const size_t first = token.find('.');
  const size_t last = token.rfind('.');
  std::string headerText, signature;
  if (!DecodeBase64Url(token.substr(0, first), headerText)) return false;
  if (!DecodeBase64Url(token.substr(last + 1), signature)) return false;
  auto header = nlohmann::json::parse(headerText, nullptr, false);
  if (!header.is_object() || !header.contains("alg") || !header["alg"].is_string()) return false;
  // Asked for only after header and signature have decoded, so a malformed token causes no request
  // to the identity manager.
  auto key = keys.Key();
  return key && key->Verify(header["alg"].get<std::string>(), token.substr(0, last), signature);
}

}  // namespace

std::unique_ptr<KeySource> NewIdmKeySource(IdmKeySourceOptions options) {
  return std::make_unique<IdmKeySource>(std::move(options));
}

namespace {

// The package's identity-manager logger, made when the program starts.
const std::shared_ptr<jlogger::JLogger> identityManagerLogger = jlogger::NewJLogger();

struct Package {
  std::mutex mutex;
  std::shared_ptr<KeySource> keys;  // the identity manager's, made at first use
};

Package& package() {
  static Package p;
  return p;
}

// The local service settings are read once, when the source is made; later changes to them have no
// effect. An empty setting leaves the default of IdmKeySourceOptions in place.
std::shared_ptr<KeySource> packageKeys() {
  auto& p = package();
  std::lock_guard lock(p.mutex);
  if (!p.keys) {
    const auto local = localservices::Get();
    IdmKeySourceOptions options;
    if (!local.idmUrl.empty()) options.baseUrl = local.idmUrl;
    if (!local.idmCaFile.empty()) options.caFile = local.idmCaFile;
    p.keys = NewIdmKeySource(std::move(options));
  }
  return p.keys;
}

std::function<void(const std::string&)> packageTrace() {
  return [](const std::string& text) {
    // The text contains a user name and a URI, so it is passed as an argument: a '%' in it must
    // not be read as a format directive.
    if (identityManagerLogger) identityManagerLogger->TraceError("%s", text.c_str());
  };
}

}  // namespace

std::optional<errors::Problem> RequestAuthorized(const models::Request& request,
                                                 const std::vector<std::string>& acceptedScopes,
                                                 std::optional<Jwtclaims>& claims) {
  std::shared_ptr<KeySource> keys;
  std::function<void(const std::string&)> trace;
  // The hook may fill both, one or neither; whatever is still empty afterwards falls back to the
  // package's own.
  if (orvanet_jwtmanage_replacements_seam != nullptr) orvanet_jwtmanage_replacements_seam(&keys, &trace);
  if (!keys) keys = packageKeys();
  if (!trace) trace = packageTrace();
  return seam::RequestAuthorized(request, acceptedScopes, *keys, claims, trace);
}

namespace seam {

// Returns nothing when access is granted. The claims are also filled in on a 403, so a caller has
// to test the returned problem, not whether claims has a value.
std::optional<errors::Problem> RequestAuthorized(const models::Request& request,
                                                 const std::vector<std::string>& acceptedScopes, KeySource& keys,
                                                 std::optional<Jwtclaims>& claims,
                                                 const std::function<void(const std::string&)>& trace) {
  claims.reset();
  auto unauthorized = [] {
    return errors::NewProblem("Unauthorized", 401, errors::kMainHttpClientError, errors::kDetailedUnauthorized,
                              errors::MainDiagnosisCodes(), errors::DetailedDiagnosisCodes());
  };
  std::string token;
  // An error converts to true here. Its reason is dropped, so the client gets the same 401 for a
  // missing, malformed, forged or expired token.
  if (ParseTokenFromHTTPRequest(request, token)) return unauthorized();
  Jwtclaims parsed;
  if (ParseClaims(token, parsed)) return unauthorized();
  if (!signatureHolds(token, keys) || !parsed.ValidExpire()) return unauthorized();
  // Worked out before the move below, which leaves parsed without its scopes.
  const bool granted = parsed.ValidScopes(acceptedScopes);
  claims = std::move(parsed);
  if (granted) return std::nullopt;
  if (trace) {
    trace("User " + claims->Name + " tried to access resource " + withoutTokenQuery(request.uri) +
          " without proper permission");
  }
  return errors::NewProblem("Forbidden", 403, errors::kMainHttpClientError, errors::kDetailedForbidden,
                            errors::MainDiagnosisCodes(), errors::DetailedDiagnosisCodes());
}

}  // namespace seam

}  // namespace orvanet::jwtmanage
