#include "files/files.h"

namespace textlog {
namespace {

Files*& Current() {
  static SystemFiles system;
  static Files* current = &system;
  return current;
}

}  // namespace

Files& CurrentFiles() { return *Current(); }

SaveCalls& SystemFiles::Calls() {
  static SystemSaveCalls calls;
  return calls;
}

UseFiles::UseFiles(Files& files) : before_(std::exchange(Current(), &files)) {}
UseFiles::~UseFiles() { Current() = before_; }

// The questions of file_system.h that the Files in use answer.
std::string PathInUse(const std::string& path, PathUse use) { return CurrentFiles().PathInUse(path, use); }
bool FileExists(const std::string& path) { return CurrentFiles().FileExists(path); }
bool SameFile(const std::string& a, const std::string& b) { return CurrentFiles().SameFile(a, b); }
bool FolderExists(const std::string& path) { return CurrentFiles().FolderExists(path); }
void MakeFolders(const std::string& path) { CurrentFiles().MakeFolders(path); }
bool StampOfPath(const std::string& path, FileStamp* stamp) { return CurrentFiles().StampOfPath(path, stamp); }
std::vector<std::string> FolderEntries(const std::string& folder) { return CurrentFiles().FolderEntries(folder); }

}  // namespace textlog
