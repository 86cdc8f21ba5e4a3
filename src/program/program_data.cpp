#include "program/program_data.h"

namespace drumlo::program {

// THexList fills a new image with its fill byte, 0xFF: erased memory.
TData::TData() : userId(kUserIdSize), bootRow(kBootRowSize) {}

}  // namespace drumlo::program
