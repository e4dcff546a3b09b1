// The few questions the operations ask the file system. Paths are the file
// system's bytes.
#pragma once

#include <string>
#include <string_view>

namespace textlog {

// The path up to and including its last "/"; empty when it has none.
std::string_view FolderPart(std::string_view path);

// Exists and is not a folder.
bool FileExists(const std::string& path);

// Both paths name one existing file, however spelt (another folder path,
// a symbolic link, a hard link). False when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// Exists and is a folder. The empty path never is.
bool FolderExists(const std::string& path);

// Opens a file to be read from start to end; `size` gets its size when it
// is a regular file (else 0). A file that cannot be opened, or a folder,
// throws "ファイル %s は開けません" with `path`.
int OpenForReading(const std::string& path, std::size_t* size);

// Starts writing the file's bytes to disk without waiting for them.
void StartWriteBack(int fd);

// Flushes every file of the file system that holds `fd` to disk; false when
// the system refuses or reports a failure.
bool SyncFileSystem(int fd);

// Makes the renames in a folder durable (empty: the current folder); a
// failure loses nothing and is not reported.
void SyncFolder(const std::string& folder);

}  // namespace textlog
