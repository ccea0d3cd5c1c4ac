// Linked into nodebus_compliance of a ThreadSanitizer build only (its tests
// start it); never into a product build. libzmq is not built with
// ThreadSanitizer: its hand-over of messages between the client's thread
// and its I/O thread looks like races to it. Only reports that arise inside
// libzmq (and its libpgm and libsodium) and the TLS libraries are silenced.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libzmq.so.5\n"
         "race:libzmq.so.5\n"
         "called_from_lib:libpgm-5.3.so.0\n"
         "race:libpgm-5.3.so.0\n"
         "called_from_lib:libsodium.so.23\n"
         "race:libsodium.so.23\n"
         "race:crypto_secretbox_open_detached\n"
         "called_from_lib:libcrypto.so.3\n"
         "called_from_lib:libssl.so.3\n";
}
