#include "textlog/memory_files.h"

namespace textlog {
namespace {

MemoryFiles* active = nullptr;

}  // namespace

MemoryFiles::MemoryFiles() { active = this; }
MemoryFiles::~MemoryFiles() { active = nullptr; }
MemoryFiles* MemoryFiles::Active() { return active; }

}  // namespace textlog
