#pragma once

// The names every client package declares over the shared core: its tag,
// its instance of the core, the error record, BasicAuth and the context keys.

#include <memory>

#include "orvanet/openapi/client_core.h"

#define ORVANET_CLIENT_PACKAGE(...)                                                        \
  struct Tag {                                                                           \
    static constexpr ::orvanet::openapi::PackageRules rules{__VA_ARGS__};                \
    ORVANET_CLIENT_CORE_ACCESS                                                           \
  };                                                                                     \
  using Core = ::orvanet::openapi::ClientCore<Tag>;                                      \
  using ::orvanet::openapi::ApiResult;                                                   \
  using ::orvanet::openapi::Body;                                                        \
  using ::orvanet::openapi::Configuration;                                               \
  using ::orvanet::openapi::Context;                                                     \
  using ApiError = ::orvanet::openapi::Error;                                           \
  using ::orvanet::openapi::ErrorCode;                                                   \
  using ::orvanet::openapi::HttpResponse;                                                \
  using GenericOpenAPIError = Core::GenericOpenAPIError;                                 \
  using BasicAuth = Core::BasicAuth;                                                     \
  inline const ::orvanet::openapi::ContextKey<Tag>& ContextOAuth2 = Core::ContextOAuth2; \
  inline const ::orvanet::openapi::ContextKey<Tag>& ContextBasicAuth = Core::ContextBasicAuth; \
  inline const ::orvanet::openapi::ContextKey<Tag>& ContextAccessToken = Core::ContextAccessToken
