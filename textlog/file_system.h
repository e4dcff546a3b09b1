// What the program asks of the file system: the one place where Linux and
// Windows differ about files (file_system_posix.cpp, file_system_windows.cpp).
// Paths are the file system's bytes: on Windows, UTF-8. Files are opened as
// plain descriptors (on Windows the C runtime's, in binary mode).
#pragma once

#include <string>
#include <string_view>

namespace textlog {

// The path up to and including its last "/" (on Windows also "\\" or ":");
// empty when it has none.
std::string_view FolderPart(std::string_view path);

// Exists and is not a folder.
bool FileExists(const std::string& path);

// Both paths name one existing file, however spelt (another folder path,
// a symbolic link, a hard link). False when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// Exists and is a folder. The empty path never is.
bool FolderExists(const std::string& path);

// Makes the folder and any folders above it that are missing; a failure is
// not reported (the save into it that follows reports it).
void MakeFolders(const std::string& path);

// Opens a file to be read from start to end; `size` gets its size when it
// is a regular file (else 0). A file that cannot be opened, or a folder,
// throws "ファイル %s は開けません" with `path`.
int OpenForReading(const std::string& path, std::size_t* size);

// Reads up to `size` bytes: their number, 0 at the end, -1 on a failure,
// -2 when a signal interrupted the wait (read again).
long long ReadSome(int fd, char* data, std::size_t size);

// Writes all of `data`; false when the system refuses.
bool WriteAll(int fd, const char* data, std::size_t size);

// Flushes the file's bytes to disk; false on a failure.
bool FlushFile(int fd);

// Closes the descriptor; false on a failure (of a file written to, a write
// the system had put off).
bool CloseFile(int fd);

// The file a save to `path` replaces: a symbolic link is followed to the
// file it points to (a dangling one to where it points).
std::string SaveTarget(const std::string& path);

// Creates a new temporary file beside `target` for a save, with the
// permissions (and, where allowed, the owner) `target` has, or those of a
// new file; its path goes to `temp`. -1 when it cannot be created, or when
// `target` names a folder.
int CreateTempBeside(const std::string& target, std::string* temp);

// Puts the flushed and closed temporary file in place of `target`, keeping
// what the system keeps of the file it replaces; false on a failure.
bool ReplaceWith(const std::string& temp, const std::string& target);

// Removes a file; failures are ignored.
void RemoveFile(const std::string& path);

// Starts writing the file's bytes to disk without waiting for them.
void StartWriteBack(int fd);

// Flushes every file of the file system that holds `fd` to disk; false when
// the system refuses or reports a failure.
bool SyncFileSystem(int fd);

// Makes the renames in a folder durable (empty: the current folder); a
// failure loses nothing and is not reported.
void SyncFolder(const std::string& folder);

}  // namespace textlog
