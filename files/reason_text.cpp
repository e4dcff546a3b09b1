// The texts of the system's reasons that the user reads after a failure
// message. Which one a reason gets is the platform's choice
// (reason_text_posix.cpp, reason_text_windows.cpp).
#include "files/failure.h"

namespace textlog {

// Looks a portable errno value up in a fixed table. The texts are literals, so the pointer stays
// valid and nobody frees it. A value without an entry gives nullptr, which ReasonText tests before
// it falls back to the system's own message.
const char* JapaneseReason(std::errc reason) {
  switch (reason) {
    case std::errc::no_space_on_device: return "ディスクに空きがありません";
    case std::errc::permission_denied: return "アクセスが拒否されました";
    case std::errc::operation_not_permitted: return "この操作は許可されていません";
    case std::errc::read_only_file_system: return "読み取り専用のファイルシステムです";
    case std::errc::file_too_large: return "ファイルが大きすぎます";
    case std::errc::io_error: return "入出力エラーが起きました";
    case std::errc::filename_too_long: return "ファイル名が長すぎます";
    case std::errc::no_such_file_or_directory: return "ファイルまたはフォルダーがありません";
    case std::errc::file_exists: return "ファイルが既にあります";
    case std::errc::device_or_resource_busy: return "ファイルが使用中です";
    case std::errc::text_file_busy: return "実行中のプログラムが使っているファイルです";
    case std::errc::too_many_files_open: return "開いているファイルが多すぎます";
    case std::errc::too_many_files_open_in_system: return "システム全体で開いているファイルが多すぎます";
    case std::errc::is_a_directory: return "フォルダーです";
    case std::errc::not_a_directory: return "フォルダーではありません";
    case std::errc::too_many_symbolic_link_levels: return "シンボリックリンクが多すぎます";
    case std::errc::not_enough_memory: return "メモリが足りません";
    default: return nullptr;
  }
}

namespace {

// A category of its own keeps this reason apart from errno values: ReasonText matches neither the
// generic nor the system category and so shows message() as it stands.
class FileKindCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "pokunari file kind"; }
  std::string message(int) const override { return "通常のファイルではありません"; }
};

}  // namespace

std::error_code NotARegularFile() {
  // Static because an error_code keeps only a pointer to its category, and categories are compared
  // by address: one object has to serve all callers and outlive their codes.
  static const FileKindCategory category;
  // The value must not be 0, since a code of 0 tests as no error.
  return {1, category};
}

std::string Failure::Shown() const {
  const std::string why = ReasonText(reason_);
  return why.empty() ? message_ : message_ + "（" + why + "）";
}

}  // namespace textlog
