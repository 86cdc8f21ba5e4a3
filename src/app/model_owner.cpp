#include "app/model_owner.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace drumlo::app {

void ModelOwner::violation(std::string_view where) const {
    if (onViolation) {
        onViolation(where);
        return;
    }
    // A model touched by two threads at once is a race that corrupts state
    // quietly; stopping here names the place instead.
    const std::string place(where);
    std::fprintf(stderr,
                 "drumlo: %s touched the session's models from a thread that does not own "
                 "them (an operation is running)\n",
                 place.c_str());
    std::abort();
}

}  // namespace drumlo::app
