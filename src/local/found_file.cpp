#include "local/found_file.hpp"

namespace kestrix::local {

namespace {

// A stored name may hold any bytes: those a console takes for controls are
// never shown as they are.
void append_shown(std::string& out, const std::string& name) {
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        out += byte < 0x20 || byte == 0x7F ? '?' : c;
    }
}

}  // namespace

const char* kind_extension(Kind kind) {
    switch (kind) {
        case Kind::fit:
            return "fit";
        case Kind::gpx:
            return "gpx";
        case Kind::tcx:
            return "tcx";
    }
    return "";
}

std::string describe(const Locator& where) {
    std::string out;
    append_shown(out, where.path);
    for (const MemberStep& step : where.members) {
        out += " > ";
        append_shown(out, step.name);
    }
    return out;
}

}  // namespace kestrix::local
