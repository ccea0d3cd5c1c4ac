// The REST token check (token from the header, claims, ES256 signature
// under a kept key, expiry, scopes) against its baseline: verifying the
// same signature alone through OpenSSL.

#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <map>

#include "orvanet/jwtmanage/jwtmanage.h"
#include "../../remote-agent/jwtmanage/jwtmanage_seam.h"
#include "platform/idm/agent_token_signer.h"

namespace {

using namespace orvanet;

struct Fixture {
  platform::idm::AgentTokenSigner signer;
  std::string token = signer.mint("anna", {"kelvane-orvanet.r", "kelvane-orvanet.rw"}, 3600);
  std::shared_ptr<jwtmanage::VerifyKey> key;
  Fixture() {
    errors::Error e;
    key = jwtmanage::VerifyKey::FromPem(signer.publicKeyPem(), e);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

class KeptKey final : public jwtmanage::KeySource {
 public:
  std::shared_ptr<jwtmanage::VerifyKey> Key() override { return fixture().key; }
};

void BM_TokenCheck(benchmark::State& state) {
  KeptKey keys;
  models::Request request;
  request.uri = "/remote-agent/api/v1/devices";
  request.headers["authorization"] = "Bearer " + fixture().token;
  const std::vector<std::string> scopes{"kelvane-orvanet.rw"};
  for (auto _ : state) {
    std::optional<jwtmanage::Jwtclaims> claims;
    auto problem = jwtmanage::seam::RequestAuthorized(request, scopes, keys, claims);
    if (problem) {
      state.SkipWithError("token refused");
      break;
    }
    benchmark::DoNotOptimize(claims);
  }
}

void BM_BareSignatureVerify(benchmark::State& state) {
  const std::string& token = fixture().token;
  const size_t last = token.rfind('.');
  const std::string input = token.substr(0, last);
  std::string raw;
  jwtmanage::DecodeBase64Url(token.substr(last + 1), raw);
  const std::string pem = fixture().signer.publicKeyPem();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ECDSA_SIG* sig = ECDSA_SIG_new();
  ECDSA_SIG_set0(sig, BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.data()), 32, nullptr),
                 BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.data()) + 32, 32, nullptr));
  unsigned char* der = nullptr;
  const int derLength = i2d_ECDSA_SIG(sig, &der);
  ECDSA_SIG_free(sig);
  for (auto _ : state) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key);
    const int ok = EVP_DigestVerify(ctx, der, static_cast<size_t>(derLength),
                                    reinterpret_cast<const unsigned char*>(input.data()), input.size());
    EVP_MD_CTX_free(ctx);
    if (ok != 1) {
      state.SkipWithError("signature refused");
      break;
    }
  }
  OPENSSL_free(der);
  EVP_PKEY_free(key);
}

BENCHMARK(BM_TokenCheck)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareSignatureVerify)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "median" && !run.error_occurred) times[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto check = reporter.times.find("BM_TokenCheck");
  const auto bare = reporter.times.find("BM_BareSignatureVerify");
  if (check != reporter.times.end() && bare != reporter.times.end() && bare->second > 0) {
    const double ratio = check->second / bare->second;
    // The signature dominates; parsing and the scope match should add little.
    std::printf("token check %.1f us / bare ES256 verify %.1f us: ratio %.3f%s\n", check->second / 1e3,
                bare->second / 1e3, ratio, ratio > 1.25 ? "  (goal missed: more than 25 % over the bare verify)" : "");
  }
  benchmark::Shutdown();
  return 0;
}
