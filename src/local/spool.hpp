#pragma once
// The bytes of activity files found inside nested archives, kept aside while
// the archives are first read, so that writing them out later reads them
// back rather than unpacking a nested archive once more for each batch.

#include <cstdint>
#include <string>
#include <string_view>

#include "util/descriptor.hpp"

namespace kestrix::local {

// Where a file's bytes sit in the spool.
struct SpoolSlice {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// One file in the given folder (the export folder) that is unlinked as soon
// as it is made, so it holds its bytes only while the run lives: nothing is
// left after the run, whichever way it ends (a kill between making and
// unlinking leaves a name that the leftovers' rules remove). Created
// readable by the owner alone.
class Spool {
public:
    // Raises OsError when the file cannot be made.
    explicit Spool(const std::string& folder);

    // Appends bytes; raises OsError (the disk full) and then keeps nothing more.
    SpoolSlice keep(std::string_view bytes);
    // The bytes of a slice that keep gave; raises OsError when they cannot be read.
    std::string read(const SpoolSlice& slice) const;
    // Bytes kept so far.
    std::uint64_t size() const { return size_; }

private:
    util::Descriptor file_;
    std::uint64_t size_ = 0;
    bool broken_ = false;
};

// The spool's name before util::temporary_name_for marks it.
inline constexpr const char* SPOOL_NAME = "local-files";

}  // namespace kestrix::local
