{
  "name": "Machine", "parent": "", "options": 0,
  "info": {"author": "controller runtime", "version": "1.0", "description": "simulated machine", "profile": "sim", "compiler": "3.5", "lastChanged": 0},
  "project": {"name": "MachineProject", "title": "simulated machine", "version": "1.0", "author": "controller runtime", "description": "symbols of the simulated machine"},
  "areas": [
    {"name": "memory", "segment": 16, "size": 256}
  ],
  "types": [],
  "symbols": [
    {"path": "GVL.target", "type": "LREAL", "offset": 0, "access": "rw"},
    {"path": "GVL.count", "type": "DINT", "offset": 8, "access": "rw"},
    {"path": "GVL.enable", "type": "BOOL", "offset": 12, "access": "rw"}
  ],
  "tasks": [
    {"name": "MainTask", "kind": "cyclic", "interval": 2000, "priority": 3, "body": []}
  ]
}
