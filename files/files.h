// Where the files the user names are: everything that looks at, reads or
// saves such a file goes through the Files in use. That is the file system
// (SystemFiles) unless a test or a fuzzer puts its own in place for a while
// with UseFiles, as MemoryFiles (memory_files.h), which keeps every file in
// memory.
//
// The questions of file_system.h that name a file the user chose (FileExists,
// SameFile, FolderExists, MakeFolders, StampOfPath, FolderEntries,
// PathInUse) ask the Files in use; TextWindow reads through OpenForReading,
// AtomicFile saves through StartSave, and both make every call through the
// Files' SaveCalls (save_calls.h): one way to read and save, whichever files
// are in use. The other functions of file_system.h are the file system's
// own, behind SystemSaveCalls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "files/file_system.h"
#include "files/save_calls.h"

namespace textlog {

class ProgressMeter;
struct ReadLog;

// A file open to be read from start to end, a chunk at a time (TextWindow).
// Closed when it goes.
class FileReader {
 public:
  virtual ~FileReader() = default;
  // Reads up to `size` bytes: their number, 0 at the end, -1 on a failure,
  // -2 when a signal interrupted the wait (read again).
  virtual long long Read(char* data, std::size_t size) = 0;
  // Reads up to `size` bytes from `offset` on, for a file Read has read to
  // its end (on Windows Read would go on from where this stopped): their
  // number, 0 at the end, -1 on a failure.
  virtual long long ReadAt(std::uint64_t offset, char* data, std::size_t size) = 0;

  // The open file's stamp now; false when the system cannot tell.
  virtual bool Stamp(FileStamp* stamp) = 0;
  // Why the last Read or Stamp failed.
  virtual std::error_code Reason() const { return {}; }
  // A save may copy bytes of this file by their place in it while it is
  // still being read (SaveFile::Copy, from another thread).
  virtual bool MayCopy() const { return false; }
  // The file's descriptor for SaveCalls (-1: none).
  virtual int Descriptor() const { return -1; }
};

// What the commit of a save needs besides the bytes (AtomicFile).
struct SaveCommit {
  const std::string& shown;           // the path as the user gave it, for messages
  const std::vector<ReadLog>& read;   // the logs the output was made from
  ProgressMeter* meter;               // may stop the save until the swap; null: none
  bool flushed;                       // the bytes are on disk already
  bool trash;                         // the file replaced goes to the trash (else removed)
  bool sync_folder;                   // make the rename durable (else the caller does)
};

// A save's bytes on their way to the file they replace (AtomicFile, which
// buffers them, keeps the first failure and reports it): a temporary file
// beside the target, written, then put at the target in one step. One not
// put in place is gone when this goes.
class SaveFile {
 public:
  virtual ~SaveFile() = default;
  // The file the save replaces: its path, symbolic links followed.
  virtual const std::string& Target() const = 0;
  // `file` stood at the target when the save began.
  virtual bool Replaces(const FileStamp& file) const {
    (void)file;
    return false;
  }
  // Makes the temporary file; false, with the reason, when it cannot.
  virtual bool CreateTemp(std::error_code* why) = 0;
  // Writes all of it; false, with the reason, when the system refuses.
  // From one thread at a time, not always the one that made it.
  virtual bool Write(const char* data, std::size_t size, std::error_code* why) = 0;
  // Appends bytes [offset, offset + size) of `from` (MayCopy) as they stand
  // in that file now: kShort when it ends before, kFailed with the reason
  // when the system refuses. Here: read at the offset, then written.
  enum class Copied { kDone, kShort, kFailed };
  virtual Copied Copy(FileReader& from, std::uint64_t offset, std::uint64_t size, std::error_code* why);
  // Starts writing the bytes to disk without waiting (a batch's files).
  virtual void StartWriteBack() {}
  // Flushes the whole file system the file is on; false when it cannot.
  virtual bool SyncFileSystem() { return false; }
  // Puts the complete file at the target, or throws as AtomicFile's commit
  // does (the temporary file then gone).
  virtual void PutAtTarget(const SaveCommit& commit) = 0;
};

class Files {
 public:
  virtual ~Files() = default;
  // As the functions of the same names in file_system.h.
  virtual std::string PathInUse(const std::string& path, PathUse use) = 0;
  virtual bool FileExists(const std::string& path) = 0;
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;
  virtual bool FolderExists(const std::string& path) = 0;
  virtual void MakeFolders(const std::string& path) = 0;
  virtual bool StampOfPath(const std::string& path, FileStamp* stamp) = 0;
  virtual std::vector<std::string> FolderEntries(const std::string& folder, std::string_view start) = 0;
  // Opens a file to be read, through Calls(); `size` gets its size. Throws
  // "ファイル %s は開けません" with `path` when it cannot be read (as
  // OpenForReading). (text_window.cpp)
  std::unique_ptr<FileReader> OpenForReading(const std::string& path, std::uint64_t* size);
  // A save to `path` (not empty) through Calls(), its temporary file not
  // made yet. Throws "ファイル %s を作成できません" with `path` when the file
  // it would replace exists and is not a regular file. (atomic_file.cpp)
  std::unique_ptr<SaveFile> StartSave(const std::string& path);
  // The system calls a read or a save of these files makes (save_calls.h).
  virtual SaveCalls& Calls() = 0;
};

// The file system. Its questions are in file_system_posix.cpp and
// file_system_windows.cpp, its calls in save_calls.cpp.
class SystemFiles : public Files {
 public:
  std::string PathInUse(const std::string& path, PathUse use) override;
  bool FileExists(const std::string& path) override;
  bool SameFile(const std::string& a, const std::string& b) override;
  bool FolderExists(const std::string& path) override;
  void MakeFolders(const std::string& path) override;
  bool StampOfPath(const std::string& path, FileStamp* stamp) override;
  std::vector<std::string> FolderEntries(const std::string& folder, std::string_view start) override;
  SaveCalls& Calls() override;
};

// The Files in use: SystemFiles unless UseFiles says otherwise.
Files& CurrentFiles();

// Tests and fuzzers: `files` is the Files in use while this lives (on one
// thread; one at a time).
class UseFiles {
 public:
  explicit UseFiles(Files& files);
  ~UseFiles();
  UseFiles(const UseFiles&) = delete;
  UseFiles& operator=(const UseFiles&) = delete;

 private:
  Files* before_;
};

}  // namespace textlog
