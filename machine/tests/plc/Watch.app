{
  "name": "Watch", "parent": "", "options": 0,
  "info": {"author": "controller runtime", "version": "1.0", "description": "an axis watched by the PLC", "profile": "sim", "compiler": "3.5", "lastChanged": 0},
  "project": {"name": "WatchProject", "title": "axis watch", "version": "1.0", "author": "controller runtime", "description": "the PLCopen state and the last diagnosis of X1"},
  "areas": [
    {"name": "memory", "segment": 16, "size": 128, "init": "5831"}
  ],
  "types": [],
  "symbols": [
    {"path": "GVL.axis", "type": "STRING(15)", "offset": 0, "access": "rw"},
    {"path": "GVL.state", "type": "STRING(50)", "offset": 16, "access": "r"},
    {"path": "GVL.stateRead", "type": "BOOL", "offset": 67, "access": "r"},
    {"path": "GVL.lastDiag", "type": "ULINT", "offset": 72, "access": "r"},
    {"path": "GVL.diagRead", "type": "BOOL", "offset": 80, "access": "r"}
  ],
  "tasks": [
    {"name": "WatchTask", "kind": "cyclic", "interval": 2000, "priority": 3,
     "body": [{"name": "machine_axiswatch", "signature": 3286236045, "version": 16777216,
               "area": "memory", "offset": 0, "size": 88}]}
  ]
}
