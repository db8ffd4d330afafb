// Identification and the mode switch.
//   AT+CGMI  -> "\r\nTarlo\r\n\r\nOK\r\n"
//   AT#PMODE=1 -> "\r\nOK\r\n", "\r\nMENU\r\n", "\r\nLOCK\r\nOK\r\n" or "\r\nERROR\r\n"

#include "Server.h"

namespace emulator {

namespace {

class IdentityFamily : public CommandFamily {
public:
    bool Handle(const std::string& command, Handset& h, Response& r) override {
        if (command == "AT+CGMI") return Line(r, h.maker);
        if (command == "AT+CGMM") return Line(r, h.model);
        if (command == "AT+CGSN") return Line(r, h.serial);
        if (command.rfind("AT#PMODE=", 0) == 0) {
            if (h.pmode == "MENU") {
                r.body = "\r\nMENU\r\n";
                r.final = Response::Final::None;
            } else if (h.pmode == "LOCK") {
                r.body = "\r\nLOCK\r\n";
            } else if (h.pmode == "ERROR") {
                r.final = Response::Final::Error;
            }
            return true;
        }
        if (command == "AT#PMODE?") return Line(r, "#PMODE: 1");
        return false;
    }

private:
    static bool Line(Response& r, const std::string& text) {
        r.body = "\r\n" + text + "\r\n";
        return true;
    }
};

}  // namespace

std::unique_ptr<CommandFamily> MakeIdentityFamily() { return std::make_unique<IdentityFamily>(); }

}  // namespace emulator
