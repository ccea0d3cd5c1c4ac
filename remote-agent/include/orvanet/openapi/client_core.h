#pragma once

// The REST client core shared by the agent's client packages. Each package
// instantiates it with a tag type of its own (`ClientCore<Tag>`), so that the
// request-context keys, the `BasicAuth` record and the error record of one
// package are distinct types from those of another, while the code exists
// once.
//
// Every operation returns an `ApiResult`: its result where it has one, the
// HTTP answer (absent when building or sending failed) and an `Error`, whose
// 32-bit code tells the kind of failure and whose `as<GenericOpenAPIError>()`
// gives the package's error record.

#include <any>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "orvanet/openapi/json.h"

namespace orvanet::openapi {

template <class Tag>
class ClientCore;

// ---------------------------------------------------------------- errors

enum class ErrorCode : int32_t {
  Ok = 0,
  InvalidArgument = 1,   // an argument or option of the wrong kind, an id too long
  RequestBuild = 2,      // the request could not be built (URL, body, form, header)
  Transport = 3,         // connection refused, reset, TLS failure
  Timeout = 4,           // connect or read time-out, the exchange's limit, or the context's deadline
  BodyTooLarge = 5,      // the answer's body exceeded the client's bound
  Status = 6,            // an answer with status 300 or more
  Decode = 7,            // a success answer that could not be decoded
  Cancelled = 8,         // the request context was cancelled
  Tls = 9,               // the server's certificate was refused
};

// The part of every package's GenericOpenAPIError that does not depend on
// the package.
class ApiErrorBase {
 public:
  virtual ~ApiErrorBase() = default;
  const std::string& Error() const { return error_; }
  const std::string& Body() const { return body_; }
  const std::any& Model() const { return model_; }

 protected:
  ApiErrorBase(std::string body, std::string error) : body_(std::move(body)), error_(std::move(error)) {}
  std::string body_;
  std::string error_;
  std::any model_;

  template <class Tag>
  friend class ClientCore;
};

template <class Tag>
class GenericOpenAPIError final : public ApiErrorBase {
 public:
  GenericOpenAPIError(std::string body, std::string error) : ApiErrorBase(std::move(body), std::move(error)) {}
};

class Error {
 public:
  Error() = default;
  Error(ErrorCode code, std::string message) : code_(code), message_(std::move(message)) {}
  Error(ErrorCode code, std::shared_ptr<const ApiErrorBase> api)
      : code_(code), message_(api ? api->Error() : std::string()), api_(std::move(api)) {}

  explicit operator bool() const { return code_ != ErrorCode::Ok; }
  ErrorCode code() const { return code_; }
  int32_t value() const { return static_cast<int32_t>(code_); }
  const std::string& message() const { return message_; }
  // The package's error record when the failure is one.
  template <class E>
  const E* as() const {
    return dynamic_cast<const E*>(api_.get());
  }
  const ApiErrorBase* api() const { return api_.get(); }

 private:
  ErrorCode code_ = ErrorCode::Ok;
  std::string message_;
  std::shared_ptr<const ApiErrorBase> api_;
};

// ---------------------------------------------------------------- context

template <class Tag>
struct ContextKey {
  std::string name;
  std::string String() const { return "auth " + name; }
};

// The request context: keyed values, a deadline and cancellation. Copies
// share the cancellation.
class Context {
 public:
  Context() : cancelled_(std::make_shared<std::atomic<bool>>(false)) {}

  template <class Tag>
  Context withValue(const ContextKey<Tag>& key, std::any value) const {
    Context copy = *this;
    copy.values_[{std::type_index(typeid(Tag)), key.name}] = std::move(value);
    return copy;
  }
  Context withDeadline(std::chrono::steady_clock::time_point deadline) const {
    Context copy = *this;
    copy.deadline_ = deadline;
    return copy;
  }

  template <class Tag>
  const std::any* value(const ContextKey<Tag>& key) const {
    auto it = values_.find({std::type_index(typeid(Tag)), key.name});
    return it == values_.end() ? nullptr : &it->second;
  }

  void cancel() const { cancelled_->store(true); }
  bool cancelled() const { return cancelled_->load(); }
  const std::optional<std::chrono::steady_clock::time_point>& deadline() const { return deadline_; }
  // Cancelled or past the deadline; the error says which.
  Error done() const;

 private:
  std::map<std::pair<std::type_index, std::string>, std::any> values_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

template <class Tag>
struct BasicAuth {
  std::string UserName;
  std::string Password;
};

struct OAuthToken {
  std::string TokenType;
  std::string AccessToken;
};

// What may be stored under the "token" key (as a shared_ptr).
class TokenSource {
 public:
  virtual ~TokenSource() = default;
  virtual Error Token(OAuthToken& out) = 0;
};

// ---------------------------------------------------------------- HTTP

// Header fields in order; names compare without regard to case.
class Headers {
 public:
  void add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }
  void set(const std::string& name, std::string value);
  void remove(const std::string& name);
  // First value, empty when missing.
  std::string get(const std::string& name) const;
  std::vector<std::string> values(const std::string& name) const;
  bool has(const std::string& name) const;
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

struct Url {
  std::string scheme;
  std::string userinfo;
  std::string host;  // host, with ":port" where one was given
  std::string path;  // escaped, as written
  std::string query; // escaped, without "?"
  std::string fragment;

  static bool parse(const std::string& text, Url& out, std::string& error);
  std::string hostname() const;
  // The port given, or 443/80 by scheme.
  int port() const;
  // Path and query as they go into the request line.
  std::string requestUri() const;
  std::string toString() const;
};

struct HttpResponse;

// Looks at each piece of an answer's body as it arrives; false (with a
// message) ends the exchange, for answers that must not grow without limit
// in one piece (an event stream's events).
using BodyCheck = std::function<bool(const HttpResponse& response, const char* data, size_t length, std::string& error)>;

// Hands a request's body over in pieces while it is sent: each call fills
// `piece` with the next one, an empty piece ends the body; false when the
// body cannot be had (the exchange then fails).
using BodySource = std::function<bool(std::string& piece)>;

struct HttpRequest {
  std::string method;
  Url url;
  Headers header;
  std::string body;
  bool hasBody = false;
  std::optional<Context> context;
  BodyCheck bodyCheck;
  // In place of `body`: sent with this length when it is given, else in
  // chunks. Used by StandardHttpClient::Stream.
  BodySource bodySource;
  std::optional<uint64_t> bodySourceLength;
  // The request line's target when it is no path (a CONNECT's authority,
  // "*"): sent as it stands, in place of the URL's path and query.
  std::optional<std::string> target;
};

struct HttpResponse {
  int StatusCode = 0;
  std::string Status;  // "404 Not Found", as received
  Headers Header;
  std::string Body;    // the answer's body, read whole (by callAPI)
};

// Sends one request and reads the whole answer under the client's bound.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual Error Do(const HttpRequest& request, HttpResponse& response, std::string& body) = 0;
};

// ---------------------------------------------------------------- configuration

// Shared by the client made from it and its creator. Change it only while no
// operation of the client runs: nothing here is locked.
class Configuration {
 public:
  Configuration(std::string basePath, std::string userAgent);

  std::string BasePath;
  std::string Host;
  std::string Scheme;
  std::map<std::string, std::string> DefaultHeader;
  std::string UserAgent;
  std::shared_ptr<HttpClient> HTTPClient;

  void AddDefaultHeader(const std::string& name, const std::string& value);
};

// "OpenAPI-Generator/1.0.0/cpp", the same in every package.
extern const char* const kUserAgent;

// ---------------------------------------------------------------- bodies

// A request body: text, bytes, or a value with a JSON form (record, map,
// list) or a plain scalar.
// Writes the JSON value `v` as XML element(s) named `name`: members as child
// elements in their order, list items as repeated elements, null as nothing.
void xmlWrite(std::string& out, const std::string& name, const json::Parsed& v);

// XML text of a record (element named after the record type, its fields as
// child elements) or of a list of them; false with the writer's message.
template <class T>
bool xmlMarshal(const T& value, std::string& out, std::string& error) {
  std::string text;
  if (!json::marshal(value, text, error)) return false;
  json::Parsed v;
  if (!json::parse(text, v, error)) return false;
  out.clear();
  if constexpr (json::IsVector<T>::value) {
    using E = typename T::value_type;
    const std::string name = [] {
      if constexpr (json::IsRecord<E>) return std::string(E::jsonName);
      return std::string("value");
    }();
    for (const auto& item : v) xmlWrite(out, name, item);
  } else if constexpr (json::IsRecord<T>) {
    xmlWrite(out, T::jsonName, v);
  } else {
    xmlWrite(out, "value", v);
  }
  return true;
}

class Body {
 public:
  enum class Kind { None, Text, Bytes, Record, List, Scalar };

  Body() = default;
  static Body text(std::string text);
  static Body bytes(std::string bytes);
  static Body scalar(std::string text);
  template <class T>
  static Body json(const T& value) {
    Body b;
    b.kind_ = json::IsVector<T>::value ? Kind::List : Kind::Record;
    b.writer_ = [value](std::string& out, std::string& error) { return json::marshal(value, out, error); };
    b.xmlWriter_ = [value](std::string& out, std::string& error) { return xmlMarshal(value, out, error); };
    return b;
  }

  Kind kind() const { return kind_; }
  bool present() const { return kind_ != Kind::None; }
  const std::string& data() const { return data_; }
  bool writeJson(std::string& out, std::string& error) const {
    return writer_ ? writer_(out, error) : (error = "no JSON form", false);
  }
  bool writeXml(std::string& out, std::string& error) const {
    return xmlWriter_ ? xmlWriter_(out, error) : (error = "no XML form", false);
  }

 private:
  Kind kind_ = Kind::None;
  std::string data_;
  std::function<bool(std::string&, std::string&)> writer_;
  std::function<bool(std::string&, std::string&)> xmlWriter_;
};

using Values = std::map<std::string, std::vector<std::string>>;

// ---------------------------------------------------------------- helpers

std::string selectHeaderContentType(const std::vector<std::string>& types);
std::string selectHeaderAccept(const std::vector<std::string>& types);
bool contains(const std::vector<std::string>& list, const std::string& text);
// Query-component escaping: letters, digits, "-_.~" stay, blank is "+",
// every other byte "%XX".
std::string queryEscape(std::string_view text);
bool queryUnescape(std::string_view text, std::string& out);
std::string encodeQuery(const Values& values);
// "content-type" -> "Content-Type".
std::string canonicalHeaderKey(std::string_view name);
// Replaces every "{name}" in `path` by the escaped value.
std::string replacePathParam(std::string path, std::string_view placeholder, std::string_view value);
std::string detectContentType(const Body& body);
// WHATWG MIME sniffing of bytes, the common signatures.
std::string sniffContentType(std::string_view bytes);

// Number of Unicode code points of UTF-8 text, a byte that starts no valid
// sequence counted as one; false when the text held such a byte.
bool countCodePoints(std::string_view text, size_t& count);

std::string parameterToString(const std::string& value, const std::string& collectionFormat);
std::string parameterToString(const char* value, const std::string& collectionFormat);
std::string parameterToString(bool value, const std::string& collectionFormat);
std::string parameterToString(int32_t value, const std::string& collectionFormat);
std::string parameterToString(int64_t value, const std::string& collectionFormat);
std::string parameterToString(const json::Timestamp& value, const std::string& collectionFormat);
std::string parameterToString(const std::vector<std::string>& value, const std::string& collectionFormat);

// ---------------------------------------------------------------- client core

// What differs between the packages.
struct PackageRules {
  const char* name;
  bool portal = false;         // bracket content-type tests, no Host/Scheme override, no text target
  bool octetStream = false;    // the octet-stream test succeeds without decoding
  bool bodyMessageNewline = true;
  bool preparePeriod = false;  // prepareRequest messages end with "."
  size_t defaultMaxBody = 8u << 20;
};

bool jsonCheck(const PackageRules& rules, const std::string& contentType);
bool xmlCheck(const PackageRules& rules, const std::string& contentType);
bool octetCheck(const std::string& contentType);
// Reads XML up to the end of its first element, as a reader filling a byte
// list does: empty when that part is well-formed, else the reader's message.
std::string xmlElementError(std::string_view bytes);

// One element of an XML document: its local name, its character data and
// its child elements (attributes are not kept).
struct XmlElement {
  std::string name;
  std::string text;
  std::vector<XmlElement> children;
};
// Reads the first element of an XML document; empty when it is well-formed,
// else the reader's message.
std::string xmlParse(std::string_view bytes, XmlElement& root);

namespace xmldetail {

// The JSON value of an element for a target type, so that the JSON reader's
// rules (letter case of names, ranges, untouched fields) hold for XML too: a
// record's fields are its child elements of the same name, a list field the
// repeated elements, a scalar the element's text.
template <class T>
json::Parsed toParsed(const std::vector<const XmlElement*>& elements);

template <class T>
json::Parsed scalar(const XmlElement& e) {
  std::string t = e.text;
  if constexpr (std::is_arithmetic_v<T>) {
    // Numbers and booleans may stand between blanks and line ends.
    const size_t from = t.find_first_not_of(" \t\r\n");
    t = from == std::string::npos ? std::string() : t.substr(from, t.find_last_not_of(" \t\r\n") - from + 1);
  }
  if constexpr (std::is_same_v<T, bool>) {
    if (t == "true" || t == "1") return true;
    if (t == "false" || t == "0") return false;
  } else if constexpr (std::is_integral_v<T>) {
    json::Parsed v;
    std::string ignored;
    if (!t.empty() && t.find_first_not_of("-0123456789") == std::string::npos && json::parse(t, v, ignored) &&
        v.is_number_integer()) {
      return v;
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    json::Parsed v;
    std::string ignored;
    if (!t.empty() && t.find_first_not_of("-+.eE0123456789") == std::string::npos && json::parse(t, v, ignored)) {
      return v;
    }
  }
  return t;  // byte lists inside a record are Base64 text, as the writer gives them  // texts, times; anything else fails in the reader with its type
}

template <class T>
json::Parsed toParsed(const std::vector<const XmlElement*>& elements) {
  if constexpr (json::IsOptional<T>::value) {
    return toParsed<typename T::value_type>(elements);
  } else if constexpr (json::IsVector<T>::value && !std::is_same_v<T, json::Bytes>) {
    json::Parsed list = json::Parsed::array();
    for (const XmlElement* e : elements) list.push_back(toParsed<typename T::value_type>({e}));
    return list;
  } else if constexpr (json::IsRecord<T>) {
    const XmlElement& e = *elements.back();
    json::Parsed object = json::Parsed::object();
    std::apply(
        [&](const auto&... f) {
          auto one = [&](const auto& fd) {
            using F = std::remove_cvref_t<decltype(std::declval<T&>().*(fd.member))>;
            std::vector<const XmlElement*> matching;
            for (const XmlElement& c : e.children) {
              if (json::detail::keyEquals(fd.key, c.name, true)) matching.push_back(&c);
            }
            if (!matching.empty()) object[fd.key] = toParsed<F>(matching);
          };
          (one(f), ...);
        },
        T::jsonFields());
    return object;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_arithmetic_v<T> ||
                       std::is_same_v<T, json::Bytes> || std::is_same_v<T, json::Timestamp>) {
    return scalar<T>(*elements.back());
  } else {
    return nullptr;  // maps and free values have no XML form: left untouched
  }
}

}  // namespace xmldetail

// Fills `target` from XML text by the record's field list.
template <class T>
std::string xmlUnmarshal(const std::string& bytes, T& target) {
  XmlElement root;
  if (std::string e = xmlParse(bytes, root); !e.empty()) return e;
  // A map has no XML form: it is never filled from XML.
  if constexpr (json::IsMap<T>::value) return "xml: unknown type " + json::detail::typeName<T>();
  const json::Parsed v = xmldetail::toParsed<T>({&root});
  json::detail::ReadState state;
  json::detail::read(v, target, json::detail::typeName<T>(), state);
  if (!state.error.empty() && state.error.rfind("json: ", 0) == 0) return "xml: " + state.error.substr(6);
  return state.error;
}

// A file part handed over as bytes (never read from a path).
struct FilePart {
  std::string formFileName;
  std::string fileName;
  std::string bytes;
};

// Steps 1 to 9 of building a request; `contextValues` gives the values the
// context holds under the package's keys.
struct ContextCredentials {
  std::shared_ptr<TokenSource> tokenSource;
  std::optional<std::pair<std::string, std::string>> basic;
  std::optional<std::string> accessToken;
};

Error prepareRequestImpl(const PackageRules& rules, const Configuration& cfg, const Context* ctx,
                         const ContextCredentials& credentials, const std::string& url, const std::string& method,
                         const Body& body, std::map<std::string, std::string>& headerParams, const Values& queryParams,
                         const Values& formParams, const FilePart& file, HttpRequest& out);
Error setBodyImpl(const PackageRules& rules, const Body& body, const std::string& contentType, std::string& out);

template <class T>
struct ApiResult {
  T value{};
  std::optional<HttpResponse> response;
  Error error;
};
template <>
struct ApiResult<void> {
  std::optional<HttpResponse> response;
  Error error;
};

// One operation as the package describes it.
struct Call {
  std::string method;
  std::string url;  // base path and operation path, parameters inserted
  std::vector<std::string> contentTypes;
  std::vector<std::string> accepts;
  Values query;
  Values form;
  FilePart file;
  Body body;
  std::set<int> errorModels;  // statuses whose body is decoded into the error model
  BodyCheck bodyCheck;
};

// The package's own way to its client's operation shape and configuration,
// declared inside each package's tag (the core's friend).
#define ORVANET_CLIENT_CORE_ACCESS                                                                            \
  template <class ErrorModel, class T, class C>                                                             \
  static ::orvanet::openapi::ApiResult<T> execute(const C& c, const ::orvanet::openapi::Context* ctx,      \
                                                  ::orvanet::openapi::Call& call) {                        \
    return c.template execute<ErrorModel, T>(ctx, call);                                                   \
  }                                                                                                         \
  template <class C>                                                                                        \
  static const std::shared_ptr<::orvanet::openapi::Configuration>& configuration(const C& c) {             \
    return c.configuration();                                                                               \
  }                                                                                                         \
  template <class C>                                                                                        \
  static ::orvanet::openapi::Error decodeFailure(const C& c, const std::string& body, const std::string& m) { \
    return c.decodeFailure(body, m);                                                                        \
  }

// Standard HTTP client of the core (see http_client.h); declared here so the
// core can give each client one of its own.
std::shared_ptr<HttpClient> makeDefaultHttpClient(size_t maxBody);

template <class Tag>
class ClientCore {
 public:
  using GenericOpenAPIError = openapi::GenericOpenAPIError<Tag>;
  using BasicAuth = openapi::BasicAuth<Tag>;

  static inline const ContextKey<Tag> ContextOAuth2{"token"};
  static inline const ContextKey<Tag> ContextBasicAuth{"basic"};
  static inline const ContextKey<Tag> ContextAccessToken{"accesstoken"};

  explicit ClientCore(std::shared_ptr<Configuration> cfg) : cfg_(std::move(cfg)) {
    // Each client gets a transport of its own rather than one shared by the
    // process, so two clients never swap certificates or addresses.
    if (!cfg_->HTTPClient) cfg_->HTTPClient = makeDefaultHttpClient(Tag::rules.defaultMaxBody);
  }

  void ChangeBasePath(const std::string& path) { cfg_->BasePath = path; }

  // The request, or (without one) the error that ended its building.
  std::pair<std::optional<HttpRequest>, Error> prepareRequest(
      const Context* ctx, const std::string& path, const std::string& method, const Body& postBody,
      std::map<std::string, std::string>& headerParams, const Values& queryParams, const Values& formParams,
      const std::string& formFileName, const std::string& fileName, const std::string& fileBytes) const {
    HttpRequest request;
    Error error = prepareRequestImpl(Tag::rules, *cfg_, ctx, credentials(ctx), path, method, postBody, headerParams,
                                     queryParams, formParams, FilePart{formFileName, fileName, fileBytes}, request);
    if (error) return {std::nullopt, std::move(error)};
    return {std::move(request), Error()};
  }

  // The answer, its body read whole, and the sending error; no answer when
  // none came.
  std::pair<std::optional<HttpResponse>, Error> callAPI(const HttpRequest& request) const {
    const auto client = cfg_->HTTPClient;
    if (!client) return {std::nullopt, Error(ErrorCode::Transport, "no HTTP client")};
    HttpResponse response;
    Error error = client->Do(request, response, response.Body);
    if (response.StatusCode == 0) return {std::nullopt, std::move(error)};
    return {std::move(response), std::move(error)};
  }

  // The request body of a value for a content type, or the error.
  static std::pair<std::string, Error> setBody(const Body& body, const std::string& contentType) {
    std::string out;
    Error error = setBodyImpl(Tag::rules, body, contentType, out);
    return {std::move(out), std::move(error)};
  }

  template <class T>
  Error decode(T& target, const std::string& bytes, const std::string& contentType) const {
    const PackageRules& rules = Tag::rules;
    if constexpr (std::is_same_v<T, std::string>) {
      if (!rules.portal) {
        target = bytes;
        return Error();
      }
    }
    std::string error;
    if (rules.portal) {
      if (contentType.find("application/xml") != std::string::npos) return xmlDecode(target, bytes);
      if (contentType.find("application/json") != std::string::npos) {
        return json::unmarshal(bytes, target, error) ? Error() : Error(ErrorCode::Decode, error);
      }
      return Error(ErrorCode::Decode, "undefined response type");
    }
    if (xmlCheck(rules, contentType)) {
      if constexpr (std::is_same_v<T, json::Bytes>) {
        // A byte list takes the element's text; the bytes themselves are the result.
        const std::string problem = xmlElementError(bytes);
        return problem.empty() ? Error() : Error(ErrorCode::Decode, problem);
      } else {
        return xmlDecode(target, bytes);
      }
    }
    if (jsonCheck(rules, contentType)) {
      return json::unmarshal(bytes, target, error) ? Error() : Error(ErrorCode::Decode, error);
    }
    if (rules.octetStream && octetCheck(contentType)) return Error();
    return Error(ErrorCode::Decode, "undefined response type");
  }

 protected:
  // Reached by the package's own operations only (through its tag) and by
  // the package's client.
  friend Tag;
  const std::shared_ptr<Configuration>& configuration() const { return cfg_; }

  // The shape of every operation: build, send, read, judge. The answer
  // keeps its body.
  template <class ErrorModel, class T>
  ApiResult<T> execute(const Context* ctx, Call& call) const {
    ApiResult<T> result;
    std::map<std::string, std::string> headers;
    const std::string contentType = selectHeaderContentType(call.contentTypes);
    if (!contentType.empty()) headers["Content-Type"] = contentType;
    const std::string accept = selectHeaderAccept(call.accepts);
    if (!accept.empty()) headers["Accept"] = accept;

    auto [request, prepared] = prepareRequest(ctx, call.url, call.method, call.body, headers, call.query, call.form,
                                              call.file.formFileName, call.file.fileName, call.file.bytes);
    if (prepared) {
      result.error = std::move(prepared);
      return result;
    }
    request->bodyCheck = call.bodyCheck;
    auto [answer, sent] = callAPI(*request);
    result.response = std::move(answer);
    result.error = std::move(sent);
    if (result.error) return result;
    if (!result.response) {
      result.error = Error(ErrorCode::Transport, "no answer");
      return result;
    }

    const HttpResponse& response = *result.response;
    const std::string& body = response.Body;
    const std::string answerType = response.Header.get("Content-Type");
    if (response.StatusCode >= 300) {
      auto record = std::make_shared<GenericOpenAPIError>(body, response.Status);
      if (call.errorModels.count(response.StatusCode) != 0) {
        ErrorModel model{};
        const Error e = decode(model, body, answerType);
        if (e) {
          record->error_ = e.message();
        } else {
          record->model_ = std::move(model);
        }
      }
      result.error = Error(ErrorCode::Status, std::move(record));
      return result;
    }
    if constexpr (!std::is_void_v<T>) {
      const Error e = decode(result.value, body, answerType);
      if (e) {
        result.error = Error(ErrorCode::Decode, std::make_shared<GenericOpenAPIError>(body, e.message()));
      }
    }
    return result;
  }

  // An error record for a success answer that a package judged itself.
  Error decodeFailure(const std::string& body, const std::string& message) const {
    return Error(ErrorCode::Decode, std::make_shared<GenericOpenAPIError>(body, message));
  }

 private:
  template <class T>
  static Error xmlDecode(T& target, const std::string& bytes) {
    const std::string problem = xmlUnmarshal(bytes, target);
    return problem.empty() ? Error() : Error(ErrorCode::Decode, problem);
  }

  static ContextCredentials credentials(const Context* ctx) {
    ContextCredentials c;
    if (ctx == nullptr) return c;
    if (const std::any* v = ctx->value(ContextOAuth2)) {
      if (auto p = std::any_cast<std::shared_ptr<TokenSource>>(v)) c.tokenSource = *p;
    }
    if (const std::any* v = ctx->value(ContextBasicAuth)) {
      if (auto p = std::any_cast<BasicAuth>(v)) c.basic = std::make_pair(p->UserName, p->Password);
    }
    if (const std::any* v = ctx->value(ContextAccessToken)) {
      if (auto p = std::any_cast<std::string>(v)) c.accessToken = *p;
    }
    return c;
  }

  std::shared_ptr<Configuration> cfg_;
};

// An open file handed to an upload: the name it was opened under and the
// stream, read from its current position to its end.
struct OpenFile {
  std::string name;
  std::shared_ptr<std::FILE> file;
  static OpenFile open(const std::string& path, Error& error);
  // Reads the rest of the file and closes it, also when reading fails.
  Error readAllAndClose(std::string& out);
};

// Checks a value held by an optional "any" field of an options record.
template <class T>
const T* holds(const std::optional<std::any>& field) {
  return field.has_value() ? std::any_cast<T>(&*field) : nullptr;
}

// An interface over a client that it keeps alive: the core holds the
// services through such interfaces.
template <class Interface, class Client>
class Over : public Interface {
 public:
  explicit Over(std::shared_ptr<Client> client) : client(std::move(client)) {}

 protected:
  std::shared_ptr<Client> client;
};

}  // namespace orvanet::openapi
