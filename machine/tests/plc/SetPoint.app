{
  "name": "SetPoint", "parent": "", "options": 0,
  "info": {"author": "controller runtime", "version": "1.0", "description": "the set point of an axis from the PLC", "profile": "sim", "compiler": "3.5", "lastChanged": 0},
  "project": {"name": "SetPointProject", "title": "axis set point", "version": "1.0", "author": "controller runtime", "description": "the cyclic set point of X3 every task cycle"},
  "areas": [
    {"name": "memory", "segment": 16, "size": 64, "init": "5833"}
  ],
  "types": [],
  "symbols": [
    {"path": "GVL.axis", "type": "STRING(15)", "offset": 0, "access": "rw"},
    {"path": "GVL.setPoint", "type": "LREAL", "offset": 16, "access": "rw"},
    {"path": "GVL.enable", "type": "BOOL", "offset": 24, "access": "rw"},
    {"path": "GVL.accepted", "type": "BOOL", "offset": 25, "access": "r"},
    {"path": "GVL.lastDiag", "type": "ULINT", "offset": 32, "access": "r"}
  ],
  "tasks": [
    {"name": "SetPointTask", "kind": "cyclic", "interval": 2000, "priority": 3,
     "body": [{"name": "machine_setpoint", "signature": 3022040490, "version": 16777216,
               "area": "memory", "offset": 0, "size": 40}]}
  ]
}
