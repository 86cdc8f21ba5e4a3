#include "common/program_config.h"

namespace drumlo {

// MemoryImage fills a new image with its fill byte, 0xFF: erased memory.
ProgramConfig::ProgramConfig() : userRow(kUserRowSize), bootRow(kBootRowSize) {}

}  // namespace drumlo
