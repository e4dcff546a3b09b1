// Holds a file open without sharing it for a while, as a virus scanner or a
// cloud-sync client may hold a fresh log on Windows:
//
//   hold_file PATH MILLISECONDS [write]
//
// writes "held" to its standard output once it holds the file, closes it
// after MILLISECONDS and exits 0; exits 1 when it cannot open the file.
// With "write" it holds the file open for appending as a client that writes
// to it would, letting others read, write and even delete or replace it.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || (argc != 3 && argc != 4)) return 2;
  const bool write = argc == 4 && std::wcscmp(argv[3], L"write") == 0;
  HANDLE file = write ? CreateFileW(argv[1], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr)
                      : CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "held", 4, &written, nullptr);
  Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
  CloseHandle(file);
  return 0;
}
