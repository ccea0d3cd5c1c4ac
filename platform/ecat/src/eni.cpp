/*
 * Turns an EtherCAT network information XML file into an EniConfig. loadEni() reads the file into
 * memory and parseEni() has libxml2 build a tree, which parseDoc() walks from master to slaves,
 * process image and cyclic frames. Small helpers look up elements, convert their text and throw
 * Fail when a value is missing or out of range; parseEni() turns that into an error string and a
 * false result. The configuration is collected in a local object and moved to the caller only
 * after the whole document passed, so a failed load leaves the caller's previous configuration
 * alone.
 */
#include "eni.h"

#include <cfenv>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include "ecat_frame.h"

namespace ecm {

// Bitwise CRC-32 with the reflected polynomial, starting from all ones and inverted at the end;
// the ASCII text 123456789 gives 0xCBF43926.
uint32_t crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

namespace {

// Not derived from std::exception, so parseEni() needs its own catch clause for it.
struct Fail {
  std::string message;
};

bool isElement(xmlNode* n, const char* name) {
  return n != nullptr && n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

// A null parent yields null, so lookups can be chained through elements that may be absent; the
// caller tests just the last result.
xmlNode* child(xmlNode* parent, const char* name) {
  for (xmlNode* c = parent ? parent->children : nullptr; c != nullptr; c = c->next)
    if (isElement(c, name)) return c;
  return nullptr;
}

std::vector<xmlNode*> children(xmlNode* parent, const char* name) {
  std::vector<xmlNode*> out;
  for (xmlNode* c = parent ? parent->children : nullptr; c != nullptr; c = c->next)
    if (isElement(c, name)) out.push_back(c);
  return out;
}

// The content is copied into a std::string before libxml2's buffer is freed. A missing element and
// one holding only blanks both give an empty string.
std::string text(xmlNode* n) {
  if (n == nullptr) return {};
  xmlChar* t = xmlNodeGetContent(n);
  std::string s = t ? reinterpret_cast<const char*>(t) : "";
  xmlFree(t);
  size_t b = s.find_first_not_of(" \t\r\n");
  size_t e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Decimal, "#x" or "0x" hexadecimal; the whole text must be the number.
uint64_t number(xmlNode* n, const char* what, uint64_t max) {
  std::string s = text(n);
  int base = 10;
  size_t skip = 0;
  if (s.rfind("#x", 0) == 0 || s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0) {
    base = 16;
    skip = 2;
  }
  // strtoull would accept a sign and wrap a negative value to a huge one, so signs are turned away
  // first. The size test catches an empty text and a bare prefix such as "0x".
  if (s.size() <= skip || s[skip] == '-' || s[skip] == '+') throw Fail{std::string("bad number in ") + what};
  // strtoull reports overflow through errno but never clears it; a leftover value from an earlier
  // call would look like a failure here.
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(s.c_str() + skip, &end, base);
  if (errno != 0 || end == nullptr || *end != '\0' || v > max) throw Fail{std::string("bad number in ") + what};
  return v;
}

uint64_t required(xmlNode* parent, const char* name, uint64_t max) {
  xmlNode* n = child(parent, name);
  if (n == nullptr) throw Fail{std::string("missing ") + name};
  return number(n, name, max);
}

// The fallback covers an absent element only; one that is present but malformed still throws. The
// fallback itself is not compared with max.
uint64_t optional(xmlNode* parent, const char* name, uint64_t max, uint64_t fallback) {
  xmlNode* n = child(parent, name);
  return n == nullptr ? fallback : number(n, name, max);
}

// Two digits make a byte with no separators between them, so "0A1f" becomes 0x0A, 0x1F. An empty
// text gives an empty vector, and callers that need data must test for that.
std::vector<uint8_t> hexBytes(const std::string& s, const char* what) {
  if (s.size() % 2 != 0 || s.size() / 2 > ecat::kMaxDatagramData) throw Fail{std::string("bad hex data in ") + what};
  std::vector<uint8_t> out(s.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    auto nib = [&](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      throw Fail{std::string("bad hex data in ") + what};
    };
    out[i] = static_cast<uint8_t>(nib(s[2 * i]) << 4 | nib(s[2 * i + 1]));
  }
  return out;
}

// Without the element the destination keeps the value it already had.
void mac(xmlNode* n, uint8_t* out) {
  if (n == nullptr) return;
  auto b = hexBytes(text(n), "MAC address");
  if (b.size() != 6) throw Fail{"bad MAC address"};
  std::memcpy(out, b.data(), 6);
}

uint32_t transition(const std::string& t) {
  static const struct { const char* name; uint32_t bit; } table[] = {
      {"IP", kIP}, {"PI", kPI}, {"PS", kPS}, {"SP", kSP}, {"SO", kSO}, {"OS", kOS},
      {"SI", kSI}, {"OI", kOI}, {"OP", kOP}, {"IB", kIB}, {"BI", kBI}};
  for (const auto& e : table)
    if (t == e.name) return e.bit;
  throw Fail{"unknown transition " + t};
}

uint32_t state(const std::string& t) {
  if (t == "INIT") return kStInit;
  if (t == "PREOP") return kStPreop;
  if (t == "SAFEOP") return kStSafeop;
  if (t == "OP") return kStOp;
  throw Fail{"unknown state " + t};
}

uint8_t command(xmlNode* parent) {
  uint64_t c = required(parent, "Cmd", 255);
  // knownCmd() accepts NOP, which has no use in a configuration and is therefore excluded
  // separately. The limit of 255 above makes the narrowing lossless.
  if (c == ecat::NOP || !ecat::knownCmd(static_cast<uint8_t>(c))) throw Fail{"unknown command " + std::to_string(c)};
  return static_cast<uint8_t>(c);
}

std::vector<EniInitCmd> initCmds(xmlNode* parent) {
  std::vector<EniInitCmd> out;
  // If InitCmds is absent, child() gives null and children() an empty list, so the result is
  // simply empty.
  for (xmlNode* ic : children(child(parent, "InitCmds"), "InitCmd")) {
    EniInitCmd c;
    // One command may name several transitions; their bits are merged into a single mask.
    for (xmlNode* t : children(ic, "Transition")) c.transitions |= transition(text(t));
    if (c.transitions == 0) throw Fail{"init command without transition"};
    c.beforeSlave = optional(ic, "BeforeSlave", 1, 0) != 0;
    c.comment = text(child(ic, "Comment"));
    c.cmd = command(ic);
    // Init commands are described by an Adp/Ado pair, while logical commands use one 32-bit
    // address.
    if (ecat::isLogical(c.cmd)) throw Fail{"logical init command"};
    c.adp = static_cast<uint16_t>(required(ic, "Adp", 0xFFFF));
    c.ado = static_cast<uint16_t>(required(ic, "Ado", 0xFFFF));
    // Explicit Data wins and also fixes the length. Otherwise DataLength is mandatory and that
    // many zero bytes are used.
    if (xmlNode* d = child(ic, "Data")) {
      c.data = hexBytes(text(d), "Data");
    } else {
      c.data.assign(required(ic, "DataLength", ecat::kMaxDatagramData), 0);
    }
    if (c.data.empty()) throw Fail{"init command without data"};
    c.retries = static_cast<uint32_t>(optional(ic, "Retries", 1000, 0));
    if (xmlNode* v = child(ic, "Validate")) {
      c.validate = true;
      c.validateData = hexBytes(text(child(v, "Data")), "Validate");
      if (xmlNode* m = child(v, "DataMask")) c.validateMask = hexBytes(text(m), "DataMask");
      // The expected value may be shorter than the command data but not longer, and a mask must
      // match the expected value byte for byte. With 4 data bytes and 2 expected bytes, the mask
      // has 2 bytes or is left out.
      if (c.validateData.size() > c.data.size() || (!c.validateMask.empty() && c.validateMask.size() != c.validateData.size()))
        throw Fail{"bad validation data"};
    }
    out.push_back(std::move(c));
  }
  return out;
}

EniVariable variable(xmlNode* v, uint32_t imageBytes) {
  EniVariable out;
  out.name = text(child(v, "Name"));
  out.dataType = text(child(v, "DataType"));
  out.bitSize = static_cast<uint32_t>(required(v, "BitSize", 65536));
  out.bitOffs = static_cast<uint32_t>(required(v, "BitOffs", 0xFFFFFFFF));
  out.index = static_cast<uint16_t>(optional(v, "Index", 0xFFFF, 0));
  out.subIndex = static_cast<uint8_t>(optional(v, "SubIndex", 0xFF, 0));
  if (out.name.empty() || out.name.size() > 127) throw Fail{"variable without name or name too long"};
  // Summed in 64 bits because an offset near 0xFFFFFFFF would wrap in 32. In a 2-byte image,
  // offset 12 with size 4 ends at bit 16 and fits; offset 13 ends at 17 and is refused.
  if (static_cast<uint64_t>(out.bitOffs) + out.bitSize > uint64_t{imageBytes} * 8) throw Fail{"variable outside the image"};
  return out;
}

// Fills cfg in document sections whose order matters: slaves are numbered by how many were stored
// before them, and range checks against the process image have to wait until its sizes are read.
// It may throw with cfg half filled, so the caller must discard it then.
void parseDoc(xmlNode* root, EniConfig& cfg) {
  if (!isElement(root, "EtherCATConfig")) throw Fail{"root element is not EtherCATConfig"};
  xmlNode* config = child(root, "Config");
  if (config == nullptr) throw Fail{"missing Config"};
  xmlNode* master = child(config, "Master");
  if (master == nullptr) throw Fail{"missing Master"};
  xmlNode* info = child(master, "Info");
  cfg.masterName = text(child(info, "Name"));
  mac(child(info, "Destination"), cfg.destination);
  mac(child(info, "Source"), cfg.source);
  if (xmlNode* et = child(info, "EtherType")) {
    std::string e = text(et);
    if (e != "A488" && e != "88A4") throw Fail{"EtherType is not EtherCAT"};
  }
  cfg.masterInitCmds = initCmds(master);
  // Station addresses seen so far; insert() reports a repeat through its second member.
  std::set<uint16_t> stations;
  for (xmlNode* s : children(config, "Slave")) {
    if (cfg.slaves.size() >= kMaxEniSlaves) throw Fail{"too many slaves"};
    EniSlave sl;
    xmlNode* si = child(s, "Info");
    if (si == nullptr) throw Fail{"slave without Info"};
    sl.name = text(child(si, "Name"));
    if (sl.name.size() > 127) throw Fail{"slave name too long"};
    // Tested ahead of required() so that the message can name the slave and not merely the missing
    // element.
    if (child(si, "VendorId") == nullptr || child(si, "ProductCode") == nullptr)
      throw Fail{"slave " + sl.name + " without identity"};
    sl.vendorId = static_cast<uint32_t>(required(si, "VendorId", 0xFFFFFFFF));
    sl.productCode = static_cast<uint32_t>(required(si, "ProductCode", 0xFFFFFFFF));
    sl.revision = static_cast<uint32_t>(optional(si, "RevisionNo", 0xFFFFFFFF, 0));
    sl.serial = static_cast<uint32_t>(optional(si, "SerialNo", 0xFFFFFFFF, 0));
    sl.station = static_cast<uint16_t>(required(si, "PhysAddr", 0xFFFF));
    // The default follows the position on the wire, counting down from zero: the first slave gets
    // 0, the second 0xFFFF, the third 0xFFFE. Each slave increments the address as a frame passes,
    // and the one that receives zero is addressed.
    sl.autoInc = static_cast<uint16_t>(optional(si, "AutoIncAddr", 0xFFFF, (0x10000 - cfg.slaves.size()) & 0xFFFF));
    if (sl.station == 0 || !stations.insert(sl.station).second)
      throw Fail{"duplicate or zero station address " + std::to_string(sl.station)};
    // Process data is optional in each direction. The ranges are compared with the image sizes
    // after the slave loop, when those sizes are known.
    if (xmlNode* pd = child(s, "ProcessData")) {
      if (xmlNode* snd = child(pd, "Send")) {
        sl.outBitStart = static_cast<uint32_t>(required(snd, "BitStart", 0xFFFFFFFF));
        sl.outBitLength = static_cast<uint32_t>(required(snd, "BitLength", kMaxImage * 8));
      }
      if (xmlNode* rcv = child(pd, "Recv")) {
        sl.inBitStart = static_cast<uint32_t>(required(rcv, "BitStart", 0xFFFFFFFF));
        sl.inBitLength = static_cast<uint32_t>(required(rcv, "BitLength", kMaxImage * 8));
      }
    }
    if (xmlNode* mb = child(s, "Mailbox")) {
      xmlNode* snd = child(mb, "Send");
      xmlNode* rcv = child(mb, "Recv");
      if (snd == nullptr || rcv == nullptr) throw Fail{"mailbox without Send or Recv"};
      sl.mbxOutStart = static_cast<uint16_t>(required(snd, "Start", 0xFFFF));
      sl.mbxOutSize = static_cast<uint16_t>(required(snd, "Length", 1024));
      sl.mbxInStart = static_cast<uint16_t>(required(rcv, "Start", 0xFFFF));
      sl.mbxInSize = static_cast<uint16_t>(required(rcv, "Length", 1024));
      if (sl.mbxOutSize < 16 || sl.mbxInSize < 16) throw Fail{"mailbox too small"};
      // Each protocol sets its own bit, so CoE together with FoE gives 0x04 | 0x08 = 0x0C, and a
      // repeated entry changes nothing.
      for (xmlNode* p : children(mb, "Protocol")) {
        std::string n = text(p);
        if (n == "AoE") sl.protocols |= 0x01;
        else if (n == "EoE") sl.protocols |= 0x02;
        else if (n == "CoE") sl.protocols |= 0x04;
        else if (n == "FoE") sl.protocols |= 0x08;
        else if (n == "SoE") sl.protocols |= 0x10;
        else if (n == "VoE") sl.protocols |= 0x20;
        else throw Fail{"unknown mailbox protocol " + n};
      }
      if (xmlNode* eoe = child(mb, "EoE")) {
        auto octets = [](const std::string& t, uint8_t* out, int n, char sep) {
          unsigned b[6] = {};
          int used = 0;
          const char* p = t.c_str();
          for (int k = 0; k < n; ++k) {
            char* end = nullptr;
            const unsigned long v = std::strtoul(p, &end, sep == '.' ? 10 : 16);
            if (end == p || v > 255 || (k + 1 < n && *end != sep) || (k + 1 == n && *end != '\0')) return false;
            b[k] = static_cast<unsigned>(v);
            p = end + 1;
            ++used;
          }
          for (int k = 0; k < used; ++k) out[k] = static_cast<uint8_t>(b[k]);
          return true;
        };
        struct Field {
          const char* name;
          uint8_t* out;
          int n;
          char sep;
          uint8_t bit;
        } fields[] = {{"MacAddr", sl.eoeMac, 6, '-', 0x01},       {"IpAddr", sl.eoeIp, 4, '.', 0x02},
                      {"SubnetMask", sl.eoeMask, 4, '.', 0x04},   {"DefaultGateway", sl.eoeGateway, 4, '.', 0x08},
                      {"DnsServer", sl.eoeDns, 4, '.', 0x10}};
        // eoeValid records which settings were given, so an absent address can be told apart from
        // one that was given as zeros.
        for (const Field& f : fields) {
          xmlNode* n = child(eoe, f.name);
          if (n == nullptr) continue;
          if (!octets(text(n), f.out, f.n, f.sep)) throw Fail{std::string("malformed EoE ") + f.name};
          sl.eoeValid |= f.bit;
        }
        if (xmlNode* n = child(eoe, "DnsName")) {
          sl.eoeDnsName = text(n);
          if (sl.eoeDnsName.size() > 31) throw Fail{"EoE DNS name longer than 31 characters"};
          sl.eoeValid |= 0x20;
        }
      }
      if (xmlNode* aoe = child(mb, "AoE")) {
        if (xmlNode* id = child(aoe, "NetId")) {
          unsigned b[6];
          char tail = 0;
          const std::string t = text(id);
          // The trailing %c is a probe for leftovers: a clean id converts six items, while
          // "1.2.3.4.5.6x" converts seven and is refused.
          if (std::sscanf(t.c_str(), "%u.%u.%u.%u.%u.%u%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &tail) != 6)
            throw Fail{"malformed AoE NetId " + t};
          for (int k = 0; k < 6; ++k) {
            if (b[k] > 255) throw Fail{"malformed AoE NetId " + t};
            sl.aoeNetId[k] = static_cast<uint8_t>(b[k]);
          }
          sl.hasAoeNetId = true;
        }
      }
    }
    if (xmlNode* dc = child(s, "DC")) {
      // The presence of the DC element is what switches this on; CycleTime0 is then mandatory, the
      // other two times are not.
      sl.dcActive = true;
      sl.dcCycle0 = static_cast<uint32_t>(required(dc, "CycleTime0", 0xFFFFFFFFu));
      if (child(dc, "CycleTime1") != nullptr) sl.dcCycle1 = static_cast<uint32_t>(required(dc, "CycleTime1", 0xFFFFFFFFu));
      if (child(dc, "ShiftTime0") != nullptr) sl.dcShift0 = static_cast<uint32_t>(required(dc, "ShiftTime0", 0xFFFFFFFFu));
    }
    sl.initCmds = initCmds(s);
    cfg.slaves.push_back(std::move(sl));
  }
  if (xmlNode* pi = child(config, "ProcessImage")) {
    xmlNode* in = child(pi, "Inputs");
    xmlNode* out = child(pi, "Outputs");
    // Absent Inputs or Outputs count as size zero, so a command that moves data in that direction
    // cannot pass the checks below. The sizes must be set before variable() uses them as limits.
    cfg.inputSize = static_cast<uint32_t>(optional(in, "ByteSize", kMaxImage, 0));
    cfg.outputSize = static_cast<uint32_t>(optional(out, "ByteSize", kMaxImage, 0));
    for (xmlNode* v : children(in, "Variable")) cfg.inputs.push_back(variable(v, cfg.inputSize));
    for (xmlNode* v : children(out, "Variable")) cfg.outputs.push_back(variable(v, cfg.outputSize));
  }
  // Done here because slaves are read before the image sizes. A direction of length zero is
  // exempt, whatever its start.
  for (const auto& sl : cfg.slaves) {
    if ((sl.outBitStart + sl.outBitLength + 7) / 8 > cfg.outputSize && sl.outBitLength)
      throw Fail{"slave " + sl.name + " outputs outside the image"};
    if ((sl.inBitStart + sl.inBitLength + 7) / 8 > cfg.inputSize && sl.inBitLength)
      throw Fail{"slave " + sl.name + " inputs outside the image"};
  }
  xmlNode* cyclic = child(config, "Cyclic");
  cfg.cycleTimeUs = static_cast<uint32_t>(optional(cyclic, "CycleTime", 10000000, 0));
  for (xmlNode* f : children(cyclic, "Frame")) {
    if (cfg.frames.size() >= kMaxEniFrames) throw Fail{"too many cyclic frames"};
    EniFrame fr;
    // Running size of the frame as it will be on the wire, beginning with the two headers that
    // precede the first datagram.
    size_t bytes = ecat::kEthHeader + ecat::kEcatHeader;
    for (xmlNode* c : children(f, "Cmd")) {
      EniCyclicCmd cc;
      for (xmlNode* st : children(c, "State")) cc.states |= state(text(st));
      cc.cmd = command(c);
      if (child(c, "Addr") != nullptr) {
        cc.address = static_cast<uint32_t>(required(c, "Addr", 0xFFFFFFFF));
      } else {
        // Adp fills the low half and Ado the high half: Adp 0x03E9 with Ado 0x0130 gives
        // 0x013003E9.
        cc.address = static_cast<uint32_t>(required(c, "Adp", 0xFFFF)) | (static_cast<uint32_t>(required(c, "Ado", 0xFFFF)) << 16);
      }
      cc.length = static_cast<uint16_t>(required(c, "DataLength", ecat::kMaxDatagramData));
      cc.cnt = static_cast<uint16_t>(optional(c, "Cnt", 0xFFFF, 0));
      cc.inputOffs = static_cast<uint32_t>(optional(c, "InputOffs", 0xFFFFFFFF, 0));
      cc.outputOffs = static_cast<uint32_t>(optional(c, "OutputOffs", 0xFFFFFFFF, 0));
      if (cc.length == 0) throw Fail{"cyclic command without data"};
      // only logical commands move process data; they must lie inside the images
      if (ecat::isLogical(cc.cmd)) {
        // The offset is widened to 64 bits before adding, since 0xFFFFFFFF + 4 would wrap to 3 and
        // pass. A command for which both helpers return true has to fit both images.
        if (ecat::writesData(cc.cmd) && uint64_t{cc.outputOffs} + cc.length > cfg.outputSize)
          throw Fail{"cyclic command outside the output image"};
        if (ecat::readsData(cc.cmd) && uint64_t{cc.inputOffs} + cc.length > cfg.inputSize)
          throw Fail{"cyclic command outside the input image"};
      }
      // Each command costs its header and working counter besides the data. A lone command of 1486
      // bytes gives 16 + 10 + 1486 + 2 = 1514, which just fits.
      bytes += ecat::kDatagramHeader + cc.length + ecat::kWkcSize;
      if (bytes > ecat::kMaxFrame) throw Fail{"cyclic frame larger than 1514 bytes"};
      fr.cmds.push_back(cc);
    }
    if (fr.cmds.empty()) throw Fail{"cyclic frame without commands"};
    if (fr.cmds.size() > 200) throw Fail{"too many commands in a frame"};
    cfg.frames.push_back(std::move(fr));
  }
}

}  // namespace

// On success out is replaced and error is left as it was; on failure error is set and out is not
// touched.
bool parseEni(const char* text, size_t size, EniConfig& out, std::string& error) {
  if (text == nullptr || size == 0 || size > kMaxEniFile) {
    error = "network information file empty or too large";
    return false;
  }
  // The parser's first use works out NaN and infinity by dividing by zero;
  // the flag it raises would stay set in this thread and in every thread it
  // starts afterwards (the motion cycle takes a raised flag for a fault).
  fenv_t outside;
  // Saves the floating-point environment, clears the flags and keeps exceptions from trapping
  // while the parser runs.
  feholdexcept(&outside);
  xmlDocPtr doc = xmlReadMemory(text, static_cast<int>(size), "eni.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // fesetenv() puts the saved state back and drops what was raised in between; feupdateenv() would
  // raise those flags again.
  fesetenv(&outside);
  if (doc == nullptr) {
    error = "malformed XML";
    return false;
  }
  EniConfig cfg;
  bool ok = true;
  try {
    parseDoc(xmlDocGetRootElement(doc), cfg);
  } catch (const Fail& f) {
    error = f.message;
    ok = false;
  } catch (const std::exception& e) {
    // Catches library errors such as a failed allocation too, so that control still reaches the
    // xmlFreeDoc() call below.
    error = e.what();
    ok = false;
  }
  // The configuration holds copies of the text and no node pointers, so the tree can go before the
  // result is used.
  xmlFreeDoc(doc);
  if (!ok) return false;
  // Taken over the raw input and not the parsed values, so even a changed blank or comment gives a
  // different checksum.
  cfg.crc32 = crc32(reinterpret_cast<const uint8_t*>(text), size);
  out = std::move(cfg);
  return true;
}

bool loadEni(const std::string& path, EniConfig& out, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot open " + path;
    return false;
  }
  std::string data;
  char buf[65536];
  // The last block is usually short: read() then fails although gcount() is above zero. A
  // 70000-byte file arrives as 65536 and 4464 bytes, and the second part would be lost without the
  // extra test.
  while (f.read(buf, sizeof buf) || f.gcount() > 0) {
    data.append(buf, static_cast<size_t>(f.gcount()));
    // Checked per block so that an oversized file is given up early instead of being read whole
    // into memory.
    if (data.size() > kMaxEniFile) {
      error = "network information file too large";
      return false;
    }
  }
  // An empty file reaches this point with size zero and is refused by parseEni().
  return parseEni(data.data(), data.size(), out, error);
}

}  // namespace ecm
