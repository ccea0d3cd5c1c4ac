// libzmq, libsodium (CurveZMQ), OpenSSL and the HTTP library are not built
// with ThreadSanitizer: their hand-over of messages between threads looks
// like races to it. Only reports that arise inside them are silenced.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libzmq.so.5\n"
         "race:libzmq.so.5\n"
         "race:libsodium.so.23\n"
         "called_from_lib:libcrypto.so.3\n"
         "called_from_lib:libssl.so.3\n";
}
