/*
 * Gathers the address texts in one object, so that code which registers nodes and code which
 * matches requests can share the same strings. The segments carry their values here, while the
 * composed patterns receive theirs in the constructor. Since every member is const, the texts
 * cannot change after construction and threads can read them without a lock.
 */
#pragma once
// The texts of the oscilloscope's data-layer addresses: single segments and
// the patterns composed from them. One read-only object, built at load.

#include <string>

namespace comm::osci {

class OsciNodeTree {
 public:
  OsciNodeTree();

  const std::string wildcard{"/*"};
  // The only segment without a leading slash, because addresses start with it. Every other one
  // brings its own slash, so plain concatenation is enough: root followed by storage gives
  // "oscilloscope/storage". Adding a slash by hand would double it.
  const std::string root{"oscilloscope"};
  const std::string config{"/config"};
  const std::string admin{"/admin"};
  const std::string system{"/system"};
  const std::string cfg{"/cfg"};
  const std::string save{"/save"};
  const std::string load{"/load"};
  const std::string instances{"/instances"};
  const std::string channels{"/channels"};
  const std::string buffer{"/buffer"};
  const std::string signalType{"/signalType"};
  // There is one text for this word but two patterns that bear it, instTrigger and instCmdTrigger;
  // check both before changing it.
  const std::string trigger{"/trigger"};
  const std::string diagrams{"/diagrams"};
  const std::string views{"/views"};
  const std::string cmd{"/cmd"};
  const std::string start{"/start"};
  const std::string stop{"/stop"};
  const std::string reset{"/reset"};
  const std::string disable{"/disable"};
  const std::string recovery{"/recovery"};
  const std::string state{"/state"};
  const std::string opstate{"/opstate"};
  const std::string bufferLevel{"/buffer-level"};
  const std::string diagInfo{"/diag-info"};
  const std::string signals{"/signals"};
  const std::string triggerTime{"/trigger-time"};
  const std::string recValues{"/rec-values"};
  const std::string storage{"/storage"};
  const std::string influxDB{"/influxDB"};
  const std::string local{"/local"};
  const std::string recordCounter{"/recordcounter"};
  const std::string allSignals{"/allsignals"};
  // From here on the members have no initialiser and depend on the constructor. Members are
  // initialised in the order of their declaration, whatever the order in the constructor's list,
  // so a pattern must stay below every segment or pattern it is composed from; moved above, it
  // would read a string not yet constructed.
  const std::string storageAddr;
  const std::string influxDBAddr;
  const std::string localAddr;
  const std::string adminAddr;
  const std::string adminSave;
  const std::string adminLoad;
  const std::string systemAddr;
  const std::string systemSave;
  const std::string systemLoad;
  const std::string instancesAddr;
  const std::string instance;
  const std::string instCfg;
  const std::string instCfgSave;
  const std::string instCfgLoad;
  const std::string instChannels;
  const std::string instChannel;
  const std::string instBuffer;
  const std::string instTrigger;
  const std::string instDiagrams;
  const std::string instSignalType;
  const std::string instDiagram;
  const std::string instViews;
  const std::string instView;
  const std::string instCmd;
  const std::string instCmdStart;
  const std::string instCmdTrigger;
  const std::string instCmdStop;
  const std::string instCmdReset;
  const std::string instCmdDisable;
  const std::string instCmdRecovery;
  const std::string instState;
  const std::string instOpstate;
  const std::string instStateState;
  const std::string instDiagInfo;
  const std::string instRecValues;
  const std::string instTriggerTime;
  const std::string instSignals;
  const std::string instSignal;
  const std::string instSlice;
  const std::string instRecordCounter;
  const std::string instAllSignals;
};

// Constructed during static initialisation, whose order across source files is not fixed: a global
// object elsewhere must not read these texts in its own constructor.
extern const OsciNodeTree NodeTree;

}  // namespace comm::osci
