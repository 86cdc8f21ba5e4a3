#pragma once
// The main window's flags its commands share. The session keeps the one copy
// and lends it to the upload and whole-programmer commands.

namespace drumlo {

struct WindowFlags {
    bool isDemo = false;          // no programmer was read: demo mode
    bool isCmdLoad = false;       // started to load a PRG file given on the command line
    bool isMultipleLoad = false;  // a batch of loads runs ("Load Lots")
};

}  // namespace drumlo
