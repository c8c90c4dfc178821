#pragma once
// An activity file found among the given files: what it is, never its bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local/spool.hpp"

namespace kestrix::local {

enum class Kind { fit, gpx, tcx };

// "fit", "gpx" or "tcx": the extension of the file's kind, without the dot.
const char* kind_extension(Kind kind);

// One step into an archive: the member's index in its archive's directory
// (what re-reading goes by, since names may repeat) and its stored name
// (what messages show, and a check that the archive is still the same).
struct MemberStep {
    std::uint64_t index = 0;
    std::string name;
};

// Where a file's bytes are: a file on disk (no members), or a member of the
// archive at path, of an archive nested in it, and so on. The stored names
// are never used as paths.
struct Locator {
    std::string path;
    std::vector<MemberStep> members;

    bool operator==(const Locator&) const = default;
};

// "path", or "path > member > member", with bytes that a console would take
// for controls shown as "?".
std::string describe(const Locator& where);

struct FoundFile {
    Kind kind = Kind::fit;
    std::int64_t start = 0;              // seconds since 1970, UTC
    std::optional<std::int64_t> length;  // elapsed seconds, when the file tells
    // A FIT file's sessions' starts, in file order (several for multisport).
    std::vector<std::int64_t> session_starts;
    std::uint64_t size = 0;  // bytes
    Locator where;
    std::optional<SpoolSlice> kept;  // its bytes in the spool, when kept aside
};

}  // namespace kestrix::local
