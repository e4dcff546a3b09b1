// What both platforms' trashes share: the dated name a replaced file is
// kept under beside the file that replaced it, where no trash takes it.
#include <cstdio>
#include <string>

#include "files/file_system.h"
#include "files/local_time.h"
#include "files/trash.h"

namespace textlog {

std::string NameBeside(const std::string& original, const std::tm& now, int attempt, std::string_view note) {
  const std::size_t folder = FolderPart(original).size();
  std::size_t dot = original.rfind('.');
  if (dot == std::string::npos || dot <= folder) dot = original.size();
  std::string name(original, 0, dot);
  const std::size_t dated = name.rfind(" (pokunari ");
  if (dated != std::string::npos && dated >= folder && name.back() == ')') {
    if (attempt > 1) {
      std::string number(1, ' ');
      number.append(std::to_string(attempt));
      name.insert(name.size() - 1, number);
    }
    return name + original.substr(dot);
  }
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, " (pokunari %04d-%02d-%02d %02d%02d%02d", now.tm_year + 1900, now.tm_mon + 1,
                now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  name.append(stamp);
  name.append(note);
  if (attempt > 1) name.append(" ").append(std::to_string(attempt));
  name.append(")");
  name.append(original, dot, std::string::npos);
  return name;
}

}  // namespace textlog
