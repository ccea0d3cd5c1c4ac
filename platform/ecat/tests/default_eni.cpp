/*
 * Builds the text of a master-only EtherCAT configuration as one XML string, without any slave
 * entries. A local table supplies the init commands, a loop turns each row into an InitCmd element
 * in table order, and fixed text before and after it adds the master header and a single cyclic
 * command.
 */
#include <sstream>

#include "bus_fixture.h"

namespace ecm_test {

std::string defaultEni() {
  struct Cmd {
    std::vector<const char*> transitions;
    const char* comment;
    int cmd;
    // Written in decimal, as the XML gets it: 304 is register 0x0130, 2320 is 0x0910.
    int ado;
    // Hex digits copied out unchanged, two per byte, so "0400" is a two-byte payload; nullptr
    // means the row gives a length instead.
    const char* data;
    // Bytes, read only when data is nullptr; rows with data leave it 0.
    int length;
    int retries;
  };
  const Cmd cmds[] = {
      {{"IP"}, "read slave count", 7, 304, "0000", 0, 0},
      {{"IP"}, "read slave count", 7, 304, "0000", 0, 0},
      {{"IP"}, "enable ECAT IRQ", 8, 512, "0400", 0, 3},
      {{"IP"}, "clear configured addresses", 8, 16, "0000", 0, 3},
      {{"IP"}, "clear crc register", 8, 768, "0000000000000000", 0, 3},
      {{"IP", "PI", "BI", "SI", "OI"}, "clear fmmu", 8, 1536, nullptr, 256, 3},
      {{"IP"}, "clear sm", 8, 2048, nullptr, 256, 3},
      {{"IP"}, "clear dc system time", 8, 2320, nullptr, 32, 3},
      {{"IP"}, "clear dc cycle cfg", 8, 2433, "00", 0, 3},
      {{"IP"}, "reset dc speed", 8, 2352, "0010", 0, 3},
      {{"IP"}, "configure dc filter", 8, 2356, "000C", 0, 3},
      {{"IP"}, "disable second physical address", 8, 259, "00", 0, 3},
  };
  std::ostringstream x;
  x << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
    << "<!--****************************************\n  EtherCAT.xml\n  Initial EtherCAT master configuration.\n"
    << "****************************************-->\n"
    << "<EtherCATConfig xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
       "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
    << "  <Config>\n    <Master>\n      <Info>\n        <Name>EtherCAT_Master</Name>\n"
    << "        <Destination>FFFFFFFFFFFF</Destination>\n        <Source>FFFFFFFFFFFF</Source>\n"
    << "        <EtherType>A488</EtherType>\n      </Info>\n      <InitCmds>\n";
  for (const auto& c : cmds) {
    x << "        <InitCmd>\n";
    // One element per transition: the "clear fmmu" row yields five, the others one.
    for (auto* t : c.transitions) x << "          <Transition>" << t << "</Transition>\n";
    // Strings go in unescaped, so a table text must not contain & or <.
    x << "          <BeforeSlave>1</BeforeSlave>\n          <Comment>" << c.comment << "</Comment>\n"
      << "          <Requires>cycle</Requires>\n          <Cmd>" << c.cmd << "</Cmd>\n          <Adp>0</Adp>\n"
      << "          <Ado>" << c.ado << "</Ado>\n";
    // Streaming a null char pointer is undefined behaviour, so this test must come first; "clear
    // fmmu" takes the else branch and writes DataLength 256.
    if (c.data) x << "          <Data>" << c.data << "</Data>\n";
    else x << "          <DataLength>" << c.length << "</DataLength>\n";
    x << "          <Retries>" << c.retries << "</Retries>\n        </InitCmd>\n";
  }
  // The cyclic read covers two bytes at offset 0 of both process images, in OP, SAFEOP and PREOP.
  x << "      </InitCmds>\n    </Master>\n    <Cyclic>\n      <Frame>\n        <Cmd>\n"
    << "          <State>OP</State>\n          <State>SAFEOP</State>\n          <State>PREOP</State>\n"
    << "          <Comment>cyclic cmd</Comment>\n          <Cmd>7</Cmd>\n          <Adp>0</Adp>\n"
    << "          <Ado>304</Ado>\n          <DataLength>2</DataLength>\n          <Cnt>1</Cnt>\n"
    << "          <InputOffs>0</InputOffs>\n          <OutputOffs>0</OutputOffs>\n        </Cmd>\n"
    << "      </Frame>\n    </Cyclic>\n  </Config>\n</EtherCATConfig>\n";
  return x.str();
}

}  // namespace ecm_test
