#pragma once

// The last error of the persistence operations, kept once per thread: a
// caller reads the failure of its own call in the thread that made it.

#include <cstdint>
#include <mutex>
#include <string>

#include "comm/datalayer/dl_result.h"

// Which persistence step failed. 14, 18, 19 and 28 are set by no operation.
enum PersistenceErrorCodes : uint32_t {
  PST_ERR_NONE = 0,                 // no error recorded
  PST_ERR_JSON_GENERATE = 1,        // converting a value to JSON failed
  PST_ERR_JSON_PARSE = 2,           // converting JSON text to a value failed
  PST_ERR_NO_VALID_FOLDER = 3,      // no existing folder on a path to be created
  PST_ERR_NO_HEADER = 4,            // persistence header or its version key missing
  PST_ERR_NO_SCHEMA = 5,            // schema key of the persistence header missing
  PST_ERR_FILE_CONTENT = 6,         // reading the content of a file failed
  PST_ERR_NO_TYPE_NAME = 7,         // no type name given
  PST_ERR_NO_TYPE_ADDRESS = 8,      // no type address given
  PST_ERR_NO_DATA_ADDRESS = 9,      // no data address given
  PST_ERR_NO_PATH = 10,             // no path, destination, source or folder given
  PST_ERR_NO_JSON = 11,             // no JSON text given
  PST_ERR_NO_FILES = 12,            // list of files to save or load empty
  PST_ERR_MKDIR = 13,               // creating a folder failed
  PST_ERR_OPEN_FILE = 15,           // opening a file for reading, writing or copying failed
  PST_ERR_REMOVE_FILE = 16,         // removing a file failed
  PST_ERR_SOURCE_MISSING = 17,      // a source file or folder does not exist
  PST_ERR_RMDIR = 20,               // removing a folder failed
  PST_ERR_CHMOD = 21,               // setting the permissions of a written file failed
  PST_ERR_READ_NODE = 22,           // reading a data-layer node failed
  PST_ERR_WRITE_NODE = 23,          // writing a data-layer node failed
  PST_ERR_READ_METADATA = 24,       // reading the metadata of a node failed
  PST_ERR_GLOB = 25,                // searching a folder failed
  PST_ERR_REALPATH = 26,            // resolving a real path failed, or it lies outside the persistence area
  PST_ERR_REGEX = 27,               // regular expression of a folder listing not valid
  PST_ERR_TYPE_NOT_SUPPORTED = 29,  // value is not a FlatBuffers value
};

// The record handed to callers.
struct PersistenceDetailDiag {
  PersistenceErrorCodes code = PST_ERR_NONE;
  comm::datalayer::DlResult dlResult = comm::datalayer::DL_OK;
  uint32_t errNbr = 0;  // system error number, 0 when no system call failed
  std::string detail;
};

namespace comm::datalayer {

// One per thread, created on the thread's first instance() call and deleted
// when the thread ends. The mutex keeps a record consistent should a
// pointer to it reach another thread.
class PersistenceDiag {
 public:
  virtual ~PersistenceDiag() = default;

  static PersistenceDiag* instance();

  void setLastError(PersistenceErrorCodes code, DlResult result, uint32_t errNbr, const std::string& detail);
  void setLastError(PersistenceErrorCodes code, DlResult result, const std::string& detail);
  void getLastError(PersistenceDetailDiag& out) const;
  void clearLastError();

  // Deletes its thread's record when the thread ends.
  class PersistenceDiagGuard {
   public:
    virtual ~PersistenceDiagGuard();
  };

  static thread_local PersistenceDiag* m_instance;

 private:
  PersistenceDiag() = default;

  mutable std::mutex m_mutex;
  PersistenceDetailDiag m_last;
};

}  // namespace comm::datalayer
