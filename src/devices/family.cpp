/*
 * Maps interfaces and stored numbers to a Family; both mappings fall back to Isp, so unknown input
 * never fails.
 */
#include "devices/family.h"

namespace drumlo {

Family familyOfInterface(devices::Interface interfaceKind) {
    switch (interfaceKind) {
        case devices::Interface::Jtag:
            return Family::Jtag;
        case devices::Interface::Tpi:
            return Family::Tpi;
        case devices::Interface::Updi:
        case devices::Interface::UpdiAvr:
            return Family::Updi;
        case devices::Interface::Pdi:
            return Family::Pdi;
        // Isp, Eisp, IspUpdate, UsbAvr, UsbToUart and IspU all land here.
        default:
            return Family::Isp;
    }
}

Family familyFromCode(int code) {
    // Code 3 reads as Updi, while -1 or 5 read as Isp.
    return code >= 0 && code <= 4 ? static_cast<Family>(code) : Family::Isp;
}

}  // namespace drumlo
