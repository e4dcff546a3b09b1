// The desktop's trash on Linux, as GNOME, KDE, Xfce, gio and trash-cli keep
// it: a trash folder holds files/NAME, the trashed file itself, and
// info/NAME.trashinfo, which says where it came from and when. The
// .trashinfo is made first, with O_EXCL, so that NAME is this program's
// alone; the file follows by a rename. Where no trash takes the file, it is
// kept beside the file that replaced it under a dated name.
#include "files/trash.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "files/local_time.h"

namespace textlog {
namespace {

// The folder above `path` ("/a/b" -> "/a", "/a" -> "/").
std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The file system that holds `path`, or would hold it once made: that of
// its nearest existing folder.
bool DeviceOf(std::string path, dev_t* device) {
  struct stat st;
  while (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT || path == "/") return false;
    path = Parent(path);
  }
  *device = st.st_dev;
  return true;
}

// The folder at the top of the file system `device` that holds the folder
// `folder` (its mount point): the highest folder above it still on it.
std::string TopOf(const std::string& folder, dev_t device) {
  char real[PATH_MAX];
  if (!realpath(folder.empty() ? "." : folder.c_str(), real)) return {};
  std::string top = real;
  struct stat st;
  while (top != "/" && stat(Parent(top).c_str(), &st) == 0 && st.st_dev == device) top = Parent(top);
  return top;
}

// The user's own trash: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash;
// empty when there is no home to put it in.
std::string HomeTrash() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/Trash";
  return {};
}

// One trash folder: where it is, and the top folder of its file system
// for a trash kept there (empty for the user's own).
struct Trash {
  std::string folder;
  std::string top;
};

// A folder this user may put files in: made (0700) when missing, else one
// that is a folder; with `own`, also not a symbolic link and the user's.
bool UsableFolder(const std::string& path, bool own) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if ((own ? lstat(path.c_str(), &st) : stat(path.c_str(), &st)) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (own && st.st_uid != getuid()) return false;
  return access(path.c_str(), W_OK | X_OK) == 0;  // a read-only file system says no here
}

// Makes the trash folder and its two folders where missing; false when it
// cannot be had, or `device` cannot rename into it.
bool Prepare(const Trash& trash, dev_t device) {
  if (trash.top.empty()) {
    // The folders above the user's own trash, as for any of the user's data.
    std::vector<std::string> missing;
    struct stat st;
    for (std::string up = Parent(trash.folder); stat(up.c_str(), &st) != 0 && up != "/"; up = Parent(up)) {
      missing.push_back(up);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) mkdir(it->c_str(), 0700);
  }
  const bool own = !trash.top.empty();
  struct stat files;
  return UsableFolder(trash.folder, own) && UsableFolder(trash.folder + "/info", own) &&
         UsableFolder(trash.folder + "/files", own) && stat((trash.folder + "/files").c_str(), &files) == 0 &&
         files.st_dev == device;
}

// The path as a URL's path: letters, digits, "-_.!~*'()" and "/" as they
// are, every other byte (a Japanese name's UTF-8 among them) as %XX.
std::string Escaped(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const unsigned char b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
        std::string_view("-_.!~*'()/").find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

std::string TrashInfo(const Trash& trash, const std::string& original) {
  // In a trash at the top of a file system, a path relative to that top,
  // so that the trash still restores where the file system is mounted
  // elsewhere later (a USB stick on another machine); else absolute.
  std::string path = original;
  const std::string top = trash.top == "/" ? "" : trash.top;
  if (!trash.top.empty() && original.compare(0, top.size() + 1, top + "/") == 0) path = original.substr(top.size() + 1);
  const std::tm now = LocalTime(std::time(nullptr));
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &now);
  return "[Trash Info]\nPath=" + Escaped(path) + "\nDeletionDate=" + date + "\n";
}

// The names tried in a trash for the file `name`: "mjscore.txt", then
// "mjscore.2.txt", "mjscore.3.txt", ... The stem is cut (at a character)
// so that NAME.trashinfo stays within a file name's 255 bytes.
std::string TrashName(const std::string& name, int attempt) {
  std::size_t dot = name.rfind('.');
  if (dot == 0 || dot == std::string::npos || name.size() - dot > 32) dot = name.size();
  std::string stem = name.substr(0, dot);
  std::string suffix;
  if (attempt > 1) suffix.append(".").append(std::to_string(attempt));
  suffix.append(name, dot, std::string::npos);
  const std::size_t room = 255 - std::string_view(".trashinfo").size() - suffix.size();
  if (stem.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  return stem + suffix;
}

// Moves `file` into the trash folder `trash`, prepared, under a name of its
// own there.
TrashResult TrashInto(const Trash& trash, const std::string& file, const std::string& original) {
  const std::string info = TrashInfo(trash, original);
  const std::string base = original.substr(original.rfind('/') + 1);
  // "mjscore.txt", "mjscore.2.txt", ... "mjscore.9.txt", then numbers
  // drawn at random: a trash that already holds hundreds of earlier logs
  // is not tried name by name.
  std::random_device entropy;
  std::mt19937 random(entropy());
  for (int attempt = 1; attempt < 10000; ++attempt) {
    const int number = attempt < 10 ? attempt : static_cast<int>(10 + random() % 1000000000u);
    const std::string name = TrashName(base, number);
    const std::string info_path = trash.folder + "/info/" + name + ".trashinfo";
    const std::string files_path = trash.folder + "/files/" + name;
    UniqueFd fd(open(info_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd && errno == EEXIST) continue;
    if (!fd) return TrashResult::kFailed;
    const auto give_up = [&] {
      const int reason = errno;
      unlink(info_path.c_str());
      errno = reason;
    };
    if (!WriteAll(fd.get(), info.data(), info.size()) || !fd.Reset()) {
      give_up();
      return TrashResult::kFailed;
    }
    // A file already in files/ without its .trashinfo (another program's
    // half-done trashing) is never replaced.
    if (renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, files_path.c_str(), RENAME_NOREPLACE) == 0) {
      return TrashResult::kTrashed;
    }
    if (errno == EEXIST) {
      give_up();
      continue;
    }
    if (errno == EINVAL) {  // a file system without RENAME_NOREPLACE
      struct stat taken;
      if (lstat(files_path.c_str(), &taken) == 0) {
        give_up();
        continue;
      }
      if (rename(file.c_str(), files_path.c_str()) == 0) return TrashResult::kTrashed;
    }
    give_up();
    return TrashResult::kFailed;
  }
  errno = EEXIST;
  return TrashResult::kFailed;
}

// A .trashinfo older than this without its file in files/ is one whose
// file never came: its writer was killed between the two steps. (A younger
// one may be another program's trashing still under way: a copy into the
// trash from another disk takes a while.)
constexpr int kOrphanAgeSeconds = 10;

// Removes the trash folder's .trashinfo files whose file never arrived, once
// per process and trash folder: the trash would list each as a file that
// cannot be restored.
void ClearOrphans(const Trash& trash) {
  static std::mutex mutex;
  static std::set<std::string> cleared;
  {
    std::lock_guard lock(mutex);
    if (!cleared.insert(trash.folder).second) return;
  }
  const std::string info = trash.folder + "/info/", files = trash.folder + "/files/";
  DIR* dir = opendir(info.c_str());
  if (!dir) return;
  constexpr std::string_view kSuffix = ".trashinfo";
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) continue;
    const std::string file = files + std::string(name.substr(0, name.size() - kSuffix.size()));
    struct stat st;
    if (lstat(file.c_str(), &st) == 0 || errno != ENOENT) continue;
    const std::string orphan = info + std::string(name);
    if (lstat(orphan.c_str(), &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime >= kOrphanAgeSeconds) {
      unlink(orphan.c_str());
    }
  }
  closedir(dir);
}

}  // namespace

bool RenameBeside(const std::string& file, const std::string& original, std::string* kept) {
  const std::tm now = LocalTime(std::time(nullptr));
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string name = NameBeside(original, now, attempt);
    if (renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
      *kept = name;
      return true;
    }
    if (errno == EINVAL) {  // a file system without RENAME_NOREPLACE: a look first
      struct stat taken;
      if (lstat(name.c_str(), &taken) != 0 && errno == ENOENT) {
        if (rename(file.c_str(), name.c_str()) == 0) {
          *kept = name;
          return true;
        }
        return false;
      }
      errno = EEXIST;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

AsideResult PutAside(const std::string& file, const std::string& original, std::string* kept, std::error_code* why) {
  const TrashResult trashed = MoveToTrash(file, original);
  if (trashed == TrashResult::kTrashed) return AsideResult::kTrashed;
  *why = trashed == TrashResult::kFailed ? LastError() : std::error_code();
  if (RenameBeside(file, original, kept)) return AsideResult::kKeptBeside;
  *kept = file;
  return AsideResult::kLeft;
}

TrashResult MoveToTrash(const std::string& file, const std::string& original) {
  struct stat st;
  if (original.empty()) errno = ENOENT;
  if (original.empty() || lstat(file.c_str(), &st) != 0) return TrashResult::kFailed;
  std::vector<Trash> trashes;
  dev_t home_device;
  const std::string home = HomeTrash();
  if (!home.empty() && DeviceOf(home, &home_device) && home_device == st.st_dev) {
    trashes.push_back({home, ""});
  } else {
    // A trash an administrator made for every user (a folder with the
    // sticky bit, as /tmp), else one of the user's own.
    const std::string top = TopOf(std::string(FolderPart(file)), st.st_dev);
    if (top.empty()) return TrashResult::kNoTrash;
    const std::string shared = (top == "/" ? "" : top) + "/.Trash";
    const std::string uid = std::to_string(getuid());
    struct stat s;
    if (lstat(shared.c_str(), &s) == 0 && S_ISDIR(s.st_mode) && (s.st_mode & S_ISVTX)) {
      trashes.push_back({shared + "/" + uid, top});
    }
    trashes.push_back({shared + "-" + uid, top});
  }
  std::error_code ignored;
  const std::string where = original[0] == '/' ? original : std::filesystem::absolute(original, ignored).string();
  for (const Trash& trash : trashes) {
    if (Prepare(trash, st.st_dev)) {
      ClearOrphans(trash);
      return TrashInto(trash, file, where);
    }
  }
  return TrashResult::kNoTrash;
}

}  // namespace textlog
