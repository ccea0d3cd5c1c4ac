#pragma once
// The externals of the IEC data-layer client library: name, entry,
// signature of the IEC declaration and version word of its block.

#include <cstdint>

namespace plc::cmp::datalayer {
// Checksum of an entry's name: the signature of node value entries whose
// IEC declaration checksum this build was not given.
constexpr uint32_t nameSignature(const char* name) {
  uint32_t crc = 0xFFFFFFFFu;
  for (; *name != '\0'; ++name) {
    crc ^= static_cast<uint8_t>(*name);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}
}  // namespace plc::cmp::datalayer

#define TARN_NV_V 0x01020303u
#define TARN_NV_TS 0x01140003u
#define TARN_NV_SIG(name) ::plc::cmp::datalayer::nameSignature(#name)

// X(name, signature, version)
#define TARN_DATALAYER_EXTERNALS(X)                                          \
  X(dl_client__main, 0xDEF40D0Eu, 0x01020200u)                               \
  X(dl_client__fb_init, 0xAE2CD5ABu, 0x01020200u)                            \
  X(dl_client__fb_exit, 0x5738D27Du, 0x01020200u)                            \
  X(dl_client__createclient, 0x70D7C83Au, 0x01020200u)                       \
  X(dl_client__deleteclient, 0x09AA2BC0u, 0x01020200u)                       \
  X(dl_client__readasync, 0xADC06213u, 0x01020200u)                          \
  X(dl_client__writeasync, 0x160CFB4Cu, 0x01020200u)                         \
  X(dl_client__browseasync, 0xB019CDEAu, 0x01020200u)                        \
  X(dl_client__createasync, 0xD244B7F9u, 0x01020200u)                        \
  X(dl_client__deleteasync, 0x32EB9A98u, 0x01020200u)                        \
  X(dl_client__metadataasync, 0xF5C3BDCAu, 0x01020200u)                      \
  X(dl_clientmanager__main, 0xD2DFB570u, 0x01020200u)                        \
  X(dl_clientmanager__fb_init, 0x7ADE9166u, 0x01020200u)                     \
  X(dl_clientmanager__fb_exit, 0x058A55ECu, 0x01020200u)                     \
  X(dl_clientmanager__createclient, 0x16B52A3Fu, 0x01020200u)                \
  X(dl_clientmanager__deleteclient, 0x7F049327u, 0x01020200u)                \
  X(dl_clientmanager__sendclientrequest, 0xF4D417B8u, 0x01020200u)           \
  X(dl_clientmanager__getclientresponse, 0x9CACD89Cu, 0x01020200u)           \
  X(dl_clienttype02__main, 0xFD925401u, 0x01020500u)                         \
  X(dl_clienttype02__fb_init, 0x67DE05CFu, 0x01020500u)                      \
  X(dl_clienttype02__fb_exit, 0x4FB0FBF9u, 0x01020500u)                      \
  X(dl_clienttype02__sendclientrequesttype02, 0xE380D832u, 0x01020500u)      \
  X(dl_clienttype02__getclientresponsetype02, 0x3CDE3843u, 0x01020500u)      \
  X(dl_clientbulk__main, 0xEF9500FAu, 0x01020904u)                           \
  X(dl_clientbulk__fb_init, 0x08C98D21u, 0x01020904u)                        \
  X(dl_clientbulk__fb_exit, 0xED3946B8u, 0x01020904u)                        \
  X(dl_clientbulk__sendclientrequestbulk, 0x36B030C0u, 0x01020904u)          \
  X(dl_clientbulk__getclientresponsebulk, 0x028D0937u, 0x01020904u)          \
  X(dl_clientsub__main, 0x95AC024Du, 0x0302005Eu)                            \
  X(dl_clientsub__fb_init, 0xFF0326B7u, 0x0302005Eu)                         \
  X(dl_clientsub__fb_exit, 0x196B1EA6u, 0x0302005Eu)                         \
  X(dl_clientsub__create_subscription, 0xDADC200Bu, 0x03020058u)             \
  X(dl_clientsub__subscribe_node, 0xB3BA7176u, 0x03020058u)                  \
  X(dl_clientsub__unsubscribe_node, 0x6A3627BDu, 0x03020058u)                \
  X(dl_clientsub__subscription_update, 0x9B20E80Eu, 0x03020059u)             \
  X(dl_clientsub__subscription_getvaluestate, 0x5BAFF56Cu, 0x03020056u)      \
  X(dl_clientsub__subscribe_geterrorstate, 0xDE90469Au, 0x03060000u)         \
  X(dl_clientsub__publish_event, 0xF67E17E0u, 0x03060005u)                   \
  X(dl_memowner__main, 0x6D536D27u, 0x01020303u) \
  X(dl_memowner__fb_init, 0x12FC32B6u, 0x01020303u) \
  X(dl_memowner__fb_exit, 0x08DC5EE6u, 0x01020303u) \
  X(dl_memowner__creatememory, 0xB7F7BE5Au, 0x01020303u) \
  X(dl_memowner__deletememory, 0xD9C69B00u, 0x01020303u) \
  X(dl_memowner__getsize, 0xEAF22F49u, 0x01020303u) \
  X(dl_memowner__gettype, 0x9C052895u, 0x01020303u) \
  X(dl_memowner__beginaccess, 0x43E00603u, 0x01020303u) \
  X(dl_memowner__endaccess, 0xB774FFCFu, 0x01020303u) \
  X(dl_memowner__setmemorymap, 0x9C5F5E8Du, 0x01020600u) \
  X(dl_memowner__getmemorymap, 0x51294A1Du, 0x02060A00u) \
  X(dl_memuser__main, 0x2B8265E3u, 0x01020303u) \
  X(dl_memuser__fb_init, 0xC8D3321Bu, 0x01020303u) \
  X(dl_memuser__fb_exit, 0x244F0701u, 0x01020303u) \
  X(dl_memuser__openmemory, 0x9D774E6Eu, 0x01020303u) \
  X(dl_memuser__closememory, 0xE0FA8CCBu, 0x01020303u) \
  X(dl_memuser__getsize, 0xE97A8FA1u, 0x01020303u) \
  X(dl_memuser__gettype, 0xDC74F111u, 0x01020303u) \
  X(dl_memuser__beginaccess, 0x0C587B68u, 0x01020303u) \
  X(dl_memuser__endaccess, 0xC6D3B454u, 0x01020303u) \
  X(dl_memuser__getmemorymap, 0xF994BA48u, 0x02060A00u) \
  X(dl_nodevalue__main, TARN_NV_SIG(dl_nodevalue__main), TARN_NV_V)          \
  X(dl_nodevalue__fb_init, TARN_NV_SIG(dl_nodevalue__fb_init), TARN_NV_V)    \
  X(dl_nodevalue__fb_exit, TARN_NV_SIG(dl_nodevalue__fb_exit), TARN_NV_V)    \
  X(dl_nodevalue__gettype, 0x77ABF826u, TARN_NV_V)                           \
  X(dl_nodevalue__gettypeasstring, TARN_NV_SIG(dl_nodevalue__gettypeasstring), TARN_NV_V) \
  X(dl_nodevalue__issimpletype, TARN_NV_SIG(dl_nodevalue__issimpletype), TARN_NV_V)       \
  X(dl_nodevalue__isarraytype, TARN_NV_SIG(dl_nodevalue__isarraytype), TARN_NV_V)         \
  X(dl_nodevalue__isbuffertype, TARN_NV_SIG(dl_nodevalue__isbuffertype), TARN_NV_V)       \
  X(dl_nodevalue__getdata, TARN_NV_SIG(dl_nodevalue__getdata), TARN_NV_V)                 \
  X(dl_nodevalue__getsize, TARN_NV_SIG(dl_nodevalue__getsize), TARN_NV_V)                 \
  X(dl_nodevalue__getcount, TARN_NV_SIG(dl_nodevalue__getcount), TARN_NV_V)               \
  X(dl_nodevalue__settype, TARN_NV_SIG(dl_nodevalue__settype), TARN_NV_V)                 \
  X(dl_nodevalue__checkconvert, TARN_NV_SIG(dl_nodevalue__checkconvert), TARN_NV_V)       \
  X(dl_nodevalue__setsharedpointer, TARN_NV_SIG(dl_nodevalue__setsharedpointer), 0x01020800u) \
  X(dl_nodevalue__setvaluebool8, TARN_NV_SIG(dl_nodevalue__setvaluebool8), TARN_NV_V)     \
  X(dl_nodevalue__setvalueint8, TARN_NV_SIG(dl_nodevalue__setvalueint8), TARN_NV_V)       \
  X(dl_nodevalue__setvalueuint8, TARN_NV_SIG(dl_nodevalue__setvalueuint8), TARN_NV_V)     \
  X(dl_nodevalue__setvalueint16, TARN_NV_SIG(dl_nodevalue__setvalueint16), TARN_NV_V)     \
  X(dl_nodevalue__setvalueuint16, TARN_NV_SIG(dl_nodevalue__setvalueuint16), TARN_NV_V)   \
  X(dl_nodevalue__setvalueint32, TARN_NV_SIG(dl_nodevalue__setvalueint32), TARN_NV_V)     \
  X(dl_nodevalue__setvalueuint32, TARN_NV_SIG(dl_nodevalue__setvalueuint32), TARN_NV_V)   \
  X(dl_nodevalue__setvalueint64, TARN_NV_SIG(dl_nodevalue__setvalueint64), TARN_NV_V)     \
  X(dl_nodevalue__setvalueuint64, TARN_NV_SIG(dl_nodevalue__setvalueuint64), TARN_NV_V)   \
  X(dl_nodevalue__setvaluefloat32, TARN_NV_SIG(dl_nodevalue__setvaluefloat32), TARN_NV_V) \
  X(dl_nodevalue__setvaluefloat64, TARN_NV_SIG(dl_nodevalue__setvaluefloat64), TARN_NV_V) \
  X(dl_nodevalue__setvaluetimestamp, TARN_NV_SIG(dl_nodevalue__setvaluetimestamp), TARN_NV_TS) \
  X(dl_nodevalue__setvaluestring, 0xC87F4596u, TARN_NV_V)                                 \
  X(dl_nodevalue__setvaluearrayofbool8, TARN_NV_SIG(dl_nodevalue__setvaluearrayofbool8), TARN_NV_V)   \
  X(dl_nodevalue__setvaluearrayofint8, TARN_NV_SIG(dl_nodevalue__setvaluearrayofint8), TARN_NV_V)     \
  X(dl_nodevalue__setvaluearrayofuint8, TARN_NV_SIG(dl_nodevalue__setvaluearrayofuint8), TARN_NV_V)   \
  X(dl_nodevalue__setvaluearrayofint16, TARN_NV_SIG(dl_nodevalue__setvaluearrayofint16), TARN_NV_V)   \
  X(dl_nodevalue__setvaluearrayofuint16, TARN_NV_SIG(dl_nodevalue__setvaluearrayofuint16), TARN_NV_V) \
  X(dl_nodevalue__setvaluearrayofint32, TARN_NV_SIG(dl_nodevalue__setvaluearrayofint32), TARN_NV_V)   \
  X(dl_nodevalue__setvaluearrayofuint32, TARN_NV_SIG(dl_nodevalue__setvaluearrayofuint32), TARN_NV_V) \
  X(dl_nodevalue__setvaluearrayofint64, TARN_NV_SIG(dl_nodevalue__setvaluearrayofint64), TARN_NV_V)   \
  X(dl_nodevalue__setvaluearrayofuint64, TARN_NV_SIG(dl_nodevalue__setvaluearrayofuint64), TARN_NV_V) \
  X(dl_nodevalue__setvaluearrayoffloat32, TARN_NV_SIG(dl_nodevalue__setvaluearrayoffloat32), TARN_NV_V) \
  X(dl_nodevalue__setvaluearrayoffloat64, TARN_NV_SIG(dl_nodevalue__setvaluearrayoffloat64), TARN_NV_V) \
  X(dl_nodevalue__setvaluearrayoftimestamp, TARN_NV_SIG(dl_nodevalue__setvaluearrayoftimestamp), TARN_NV_TS) \
  X(dl_nodevalue__setvaluearrayofstring, TARN_NV_SIG(dl_nodevalue__setvaluearrayofstring), TARN_NV_V) \
  X(dl_nodevalue__getvaluebool8, TARN_NV_SIG(dl_nodevalue__getvaluebool8), TARN_NV_V)     \
  X(dl_nodevalue__getvalueint8, TARN_NV_SIG(dl_nodevalue__getvalueint8), TARN_NV_V)       \
  X(dl_nodevalue__getvalueuint8, TARN_NV_SIG(dl_nodevalue__getvalueuint8), TARN_NV_V)     \
  X(dl_nodevalue__getvalueint16, TARN_NV_SIG(dl_nodevalue__getvalueint16), TARN_NV_V)     \
  X(dl_nodevalue__getvalueuint16, TARN_NV_SIG(dl_nodevalue__getvalueuint16), TARN_NV_V)   \
  X(dl_nodevalue__getvalueint32, 0x06DFA3C3u, TARN_NV_V)                                  \
  X(dl_nodevalue__getvalueuint32, TARN_NV_SIG(dl_nodevalue__getvalueuint32), TARN_NV_V)   \
  X(dl_nodevalue__getvalueint64, TARN_NV_SIG(dl_nodevalue__getvalueint64), TARN_NV_V)     \
  X(dl_nodevalue__getvalueuint64, TARN_NV_SIG(dl_nodevalue__getvalueuint64), TARN_NV_V)   \
  X(dl_nodevalue__getvaluefloat32, TARN_NV_SIG(dl_nodevalue__getvaluefloat32), TARN_NV_V) \
  X(dl_nodevalue__getvaluefloat64, TARN_NV_SIG(dl_nodevalue__getvaluefloat64), TARN_NV_V) \
  X(dl_nodevalue__getvaluetimestamp, TARN_NV_SIG(dl_nodevalue__getvaluetimestamp), TARN_NV_TS) \
  X(dl_nodevalue__getvaluestring, TARN_NV_SIG(dl_nodevalue__getvaluestring), TARN_NV_V)   \
  X(dl_nodevalue__getvaluearrayofbool8, TARN_NV_SIG(dl_nodevalue__getvaluearrayofbool8), TARN_NV_V)   \
  X(dl_nodevalue__getvaluearrayofint8, TARN_NV_SIG(dl_nodevalue__getvaluearrayofint8), TARN_NV_V)     \
  X(dl_nodevalue__getvaluearrayofuint8, TARN_NV_SIG(dl_nodevalue__getvaluearrayofuint8), TARN_NV_V)   \
  X(dl_nodevalue__getvaluearrayofint16, TARN_NV_SIG(dl_nodevalue__getvaluearrayofint16), TARN_NV_V)   \
  X(dl_nodevalue__getvaluearrayofuint16, TARN_NV_SIG(dl_nodevalue__getvaluearrayofuint16), TARN_NV_V) \
  X(dl_nodevalue__getvaluearrayofint32, TARN_NV_SIG(dl_nodevalue__getvaluearrayofint32), TARN_NV_V)   \
  X(dl_nodevalue__getvaluearrayofuint32, TARN_NV_SIG(dl_nodevalue__getvaluearrayofuint32), TARN_NV_V) \
  X(dl_nodevalue__getvaluearrayofint64, TARN_NV_SIG(dl_nodevalue__getvaluearrayofint64), TARN_NV_V)   \
  X(dl_nodevalue__getvaluearrayofuint64, TARN_NV_SIG(dl_nodevalue__getvaluearrayofuint64), TARN_NV_V) \
  X(dl_nodevalue__getvaluearrayoffloat32, TARN_NV_SIG(dl_nodevalue__getvaluearrayoffloat32), TARN_NV_V) \
  X(dl_nodevalue__getvaluearrayoffloat64, TARN_NV_SIG(dl_nodevalue__getvaluearrayoffloat64), TARN_NV_V) \
  X(dl_nodevalue__getvaluearrayoftimestamp, TARN_NV_SIG(dl_nodevalue__getvaluearrayoftimestamp), TARN_NV_TS) \
  X(dl_nodevalue__getvaluearrayofstring, TARN_NV_SIG(dl_nodevalue__getvaluearrayofstring), TARN_NV_V) \
  X(dl_convertnodevaluetodiagnosis, 0x70AB2B52u, TARN_NV_V)                 \
  X(encodeinputstoflatbuffer, 0xB1BC463Au, 0x01130000u)                      \
  X(decodeflatbuffertooutputs, 0xBAD20840u, 0x01130000u)

#define TARN_DECLARE_EXTERNAL(name, signature, version) void name(void* pParams);
extern "C" {
TARN_DATALAYER_EXTERNALS(TARN_DECLARE_EXTERNAL)
}
#undef TARN_DECLARE_EXTERNAL
