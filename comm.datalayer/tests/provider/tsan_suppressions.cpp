// libzmq is not built with ThreadSanitizer: its hand-over of frames between
// the application's threads and its I/O thread looks like races to it.
// The same holds for the CurveZMQ decryption libzmq runs in libsodium.
// Only reports that arise inside these libraries are silenced.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libzmq.so.5\n"
         "race:libzmq.so.5\n"
         "called_from_lib:libsodium.so.23\n"
         "race:crypto_secretbox_open_detached\n";
}
