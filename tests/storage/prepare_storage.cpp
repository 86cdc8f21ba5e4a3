// drumlo_storage_prepare KIND STATEFILE COUNT [lock] [empty=N] [updi]: leaves
// COUNT programs in a virtual programmer's state file, as a loader would
// have stored them, for the command-line tests. "lock" sets the lock bit of
// the last program, "empty=N" turns slot N into a deleted slot, "updi" makes
// every program an ATmega4809 UPDI program, "next=N:PAGE" gives slot N the
// next-slot address PAGE, "unbalanced=N" changes a byte of slot N's header
// so that it no longer balances (as a write cut short leaves it).

#include <iostream>
#include <string>

#include "support/stored_programs.h"

int main(int argc, char** argv) {
    using drumlo::testing::StoredProgram;
    if (argc < 4) {
        std::cerr << "usage: drumlo_storage_prepare KIND STATEFILE COUNT [lock] [empty=N] [updi]\n";
        return 2;
    }
    try {
        drumlo::sim::VirtualProgrammer vp(
            drumlo::sim::parseVirtualTarget(std::string(argv[1]) + ":" + argv[2]));
        const int count = std::stoi(argv[3]);
        std::vector<StoredProgram> programs(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            auto& p = programs[static_cast<std::size_t>(i)];
            p.description = "Program " + std::to_string(i + 1);
            p.file = "prog" + std::to_string(i + 1) + ".hex";
        }
        for (int a = 4; a < argc; ++a) {
            const std::string opt = argv[a];
            if (opt == "lock" && count > 0) {
                programs.back().optionFlags |= drumlo::storage::option_flags::kLockProgrammer;
            } else if (opt.starts_with("empty=")) {
                programs.at(static_cast<std::size_t>(std::stoi(opt.substr(6)) - 1)).emptySlot =
                    true;
            } else if (opt.starts_with("next=") || opt.starts_with("unbalanced=")) {
                continue;  // once the programs are stored
            } else if (opt == "updi") {
                for (auto& p : programs) {
                    p.signature = {0x1E, 0x96, 0x51};
                    p.optionFlags |= drumlo::storage::option_flags::kExtendedLayout;
                    p.interfaceFlags = drumlo::storage::interface_flags::kUpdi;
                }
            } else {
                std::cerr << "unknown option " << opt << '\n';
                return 2;
            }
        }
        drumlo::testing::storePrograms(vp, programs);
        for (int a = 4; a < argc; ++a) {
            const std::string opt = argv[a];
            if (opt.starts_with("unbalanced=")) {
                const auto& kind = vp.board().kind();
                auto& mem = vp.board().memory();
                const auto slot = static_cast<std::size_t>(std::stoi(opt.substr(11)) - 1);
                const std::size_t at =
                    slot * drumlo::testing::slotPagesOf(kind) * kind.pageBytes + 6;
                if (kind.keyfobEeprom) {
                    mem.eeprom.at(6) ^= 0x20;
                } else {
                    mem.dataflash.write(at,
                                        static_cast<std::uint8_t>(mem.dataflash.read(at) ^ 0x20));
                }
                continue;
            }
            if (!opt.starts_with("next=")) continue;
            drumlo::testing::storeNextAddress(
                vp, programs, std::stoi(opt.substr(5)),
                static_cast<std::uint16_t>(std::stoi(opt.substr(opt.find(':') + 1))));
        }
        vp.saveState();
    } catch (const std::exception& e) {
        std::cerr << "drumlo_storage_prepare: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
