/*
 * Maps a kind of programmer to the path of its quick-start guide.
 */
#include "app/documents.h"

namespace drumlo::app {

std::string_view quickStartGuide(ProgrammerType type) {
    switch (type) {
        case ProgrammerType::Keyfob:
        case ProgrammerType::KeyfobV3:
            return "docs/KF_Quick_Start_Guide.pdf";
        case ProgrammerType::Portable:
            return "docs/PP_Quick_Start_Guide.pdf";
        default:
            // Any kind not listed above gets the shared guide.
            return "docs/Quick_Start_Guide.pdf";
    }
}

}  // namespace drumlo::app
