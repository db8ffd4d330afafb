// Identification, the mode switch and the line's own commands.
//   AT+CGMI    -> "\r\nTarlo\r\n\r\nOK\r\n"        (AT+CGMM the model, AT+CGSN the serial number)
//   AT#PMODE=1 -> "\r\nOK\r\n", "\r\nMENU\r\n", "\r\nLOCK\r\n\r\nOK\r\n" or "\r\nERROR\r\n"
//   AT#PMODE?  -> "\r\n#PMODE: 1\r\n\r\nOK\r\n"    (a message family ahead of this one may answer it)
//   ATE0 / ATE1 echo off / on;  AT -> "\r\nOK\r\n";  AT$QCDMG -> "\r\nOK\r\n", then frames

#include "IdentityFamily.h"

#include "Handset.h"

namespace emulator {

namespace {

class IdentityFamily : public CommandFamily {
public:
    bool Handle(const std::string& command, Handset& h, Session& session, Response& r) override {
        if (command == "AT+CGMI") return Line(r, h.maker);
        if (command == "AT+CGMM") return Line(r, h.model);
        if (command == "AT+CGSN") return Line(r, h.serial);
        if (command.starts_with("AT#PMODE=")) return ModeSwitch(h, r);
        if (command == "AT#PMODE?") return Line(r, "#PMODE: 1");
        if (command == "ATE0" || command == "ATE1") {
            session.echo = command == "ATE1";
            return true;
        }
        if (command == "AT") return true;
        if (command == "AT$QCDMG") {
            session.diagnostic = true;  // from the next byte on the handset talks in frames
            return true;
        }
        return false;
    }

private:
    static bool Line(Response& r, const std::string& text) {
        r.body = "\r\n" + text + "\r\n";
        return true;
    }

    static bool ModeSwitch(const Handset& h, Response& r) {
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
};

}  // namespace

std::unique_ptr<CommandFamily> MakeIdentityFamily() { return std::make_unique<IdentityFamily>(); }

}  // namespace emulator
