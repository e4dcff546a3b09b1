// A save's new file takes over the owner, group, mode, POSIX ACL and
// extended attributes of the file it replaces; a file this user could not
// write, or whose owner the new file could not keep, is refused before
// anything is written.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/loggen.h"
#include "files/atomic_file.h"
#include "files/failure.h"
#include "operations/replace_handle_name.h"
#include "tests/test_support.h"

namespace {

using testing_support::ListFolder;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using Names = std::vector<std::string>;

constexpr uid_t kNobody = 65534;
constexpr uid_t kOther = 12345;  // a user and group no one is

// An access ACL in the kernel's extended attribute form: entries of a tag,
// permissions and an id (-1 where none), sorted by tag and id.
std::string Acl(const std::vector<std::array<std::uint32_t, 3>>& entries) {
  std::string acl;
  const auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) acl += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(2, 4);  // the version
  for (const auto& [tag, perm, id] : entries) {
    put(tag, 2);
    put(perm, 2);
    put(id, 4);
  }
  return acl;
}
constexpr std::uint32_t kUserObj = 1, kUser = 2, kGroupObj = 4, kMask = 0x10, kOtherEntry = 0x20, kNone = 0xFFFFFFFF;

std::string Xattr(const std::string& path, const char* name) {
  char value[4096];
  const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? std::string("(none: ") + std::strerror(errno) + ")" : std::string(value, static_cast<std::size_t>(n));
}

struct stat StatOf(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}

// A rename in place of the log at `path`; the failure's text and reason,
// empty when it succeeded.
std::string RenameInPlace(const std::string& path, std::error_code* reason = nullptr) {
  testing_support::RecordingSink sink;
  try {
    pokunari::ReplaceHandleName("a", "b", path, path, sink);
  } catch (const textlog::Failure& f) {
    if (reason) *reason = f.reason();
    return f.message();
  }
  return {};
}

// The log's ACL (a named user's entry, the group's narrower than the mask)
// and extended attributes come over, and the group gains nothing.
TEST(FileAttributes, TheAclAndExtendedAttributesFollow) {
  TempDir dir;
  const std::string path = dir / "mjscore.txt";
  WriteFile(path, loggen::GeneratedLog(10));
  chmod(path.c_str(), 0644);
  const std::string acl = Acl({{kUserObj, 6, kNone}, {kUser, 6, kOther}, {kGroupObj, 4, kNone}, {kMask, 6, kNone},
                               {kOtherEntry, 4, kNone}});
  if (setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "this file system takes no POSIX ACL: " << std::strerror(errno);
  }
  const bool user_attributes = setxattr(path.c_str(), "user.origin", "PC-B", 4, 0) == 0;
  ASSERT_EQ(StatOf(path).st_mode & 0777, 0664u) << "the mask shows as the group's bits";
  ASSERT_EQ(RenameInPlace(path), "");
  EXPECT_EQ(Xattr(path, "system.posix_acl_access"), acl);
  if (user_attributes) {
    EXPECT_EQ(Xattr(path, "user.origin"), "PC-B");
  }
  EXPECT_EQ(StatOf(path).st_mode & 0777, 0664u);
}

// A log without an ACL in a folder with a default ACL stays without one,
// its mode as it was.
TEST(FileAttributes, NoAclWhereTheLogHadNone) {
  TempDir dir;
  const std::string acl = Acl({{kUserObj, 7, kNone}, {kUser, 7, kOther}, {kGroupObj, 7, kNone}, {kMask, 7, kNone},
                               {kOtherEntry, 5, kNone}});
  if (setxattr(dir.path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "this file system takes no POSIX ACL: " << std::strerror(errno);
  }
  const std::string path = dir / "mjscore.txt";
  WriteFile(path, loggen::GeneratedLog(10));
  removexattr(path.c_str(), "system.posix_acl_access");
  chmod(path.c_str(), 0640);
  ASSERT_EQ(RenameInPlace(path), "");
  EXPECT_EQ(getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0), -1);
  EXPECT_EQ(StatOf(path).st_mode & 07777, 0640u);
}

// Root keeps any log's owner and group, and writes a read-only log as a
// plain write by root would.
TEST(FileAttributes, RootKeepsTheOwnerAndWritesAReadOnlyLog) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  TempDir dir;
  const std::string path = dir / "mjscore.txt";
  WriteFile(path, loggen::GeneratedLog(10));
  ASSERT_EQ(chown(path.c_str(), kOther, kOther), 0);
  chmod(path.c_str(), 0444);
  ASSERT_EQ(RenameInPlace(path), "");
  const struct stat st = StatOf(path);
  EXPECT_EQ(st.st_uid, kOther);
  EXPECT_EQ(st.st_gid, kOther);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// As another user than root (a child that gives its rights away): a log
// this user may not write, or whose owner or group the new file could not
// keep, is refused with the reason and stays as it was, nothing left beside.
TEST(FileAttributes, RefusedWhereAPlainWriteOrTheOwnerCouldNotBe) {
  if (geteuid() != 0) GTEST_SKIP() << "the test gives a child's rights away to the user nobody, which needs root";
  struct Case {
    const char* what;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::errc reason;  // {}: no refusal
  } cases[] = {
      {"the user's own, read-only (0444)", kNobody, kNobody, 0444, std::errc::permission_denied},
      {"another user's that this user may not write", kOther, kNobody, 0644, std::errc::permission_denied},
      {"another user's that anyone may write", kOther, kNobody, 0666, std::errc::operation_not_permitted},
      {"the user's own in a group the user is not in", kNobody, kOther, 0666, std::errc::operation_not_permitted},
      {"the user's own", kNobody, kNobody, 0644, std::errc{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, data;  // the log's folder, the trash's for nobody
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(data.path().c_str(), 0777), 0);
    const std::string path = dir / "mjscore.txt";
    const std::string log = loggen::GeneratedLog(10);
    WriteFile(path, log);
    ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(out[0]);
      std::error_code reason;
      std::string said = "cannot become nobody";
      setenv("XDG_DATA_HOME", data.path().c_str(), 1);
      if (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0) said = RenameInPlace(path, &reason);
      said.append("|").append(std::to_string(reason.value()));
      [[maybe_unused]] ssize_t n = write(out[1], said.data(), said.size());
      _exit(0);
    }
    close(out[1]);
    std::string said;
    char buffer[1024];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string expected = c.reason == std::errc{} ? "|0"
                                                         : "ファイル " + path + " を作成できません|" +
                                                               std::to_string(std::make_error_code(c.reason).value());
    EXPECT_EQ(said, expected);
    if (c.reason != std::errc{}) {
      EXPECT_TRUE(ReadFile(path) == log);
    }
    EXPECT_EQ(ListFolder(dir.path()), Names{"mjscore.txt"});
    const struct stat st = StatOf(path);
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
}

}  // namespace
