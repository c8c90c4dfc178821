#pragma once
// What one file's bytes tell: whether it is an activity file, its start and
// its length.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "local/found_file.hpp"

namespace kestrix::local {

struct Identity {
    enum class Outcome {
        activity,      // start (and perhaps length) below are set
        not_activity,  // a sound file of another kind (FIT type other than 4) or without times
        unreadable,    // no file of its kind at all (reason says why)
    };
    Outcome outcome = Outcome::unreadable;
    std::string reason;
    std::int64_t start = 0;              // seconds since 1970, UTC
    std::optional<std::int64_t> length;  // seconds
    std::vector<std::int64_t> session_starts;
};

// A FIT file is an activity file when its file_id's type is 4. Its start is
// its first session's start_time, else its file_id's time_created, else its
// first record's time (times below the FIT's first date count from the
// device's power-on and are passed over); its length is the sum of its
// sessions' total elapsed times, else the span from its first record's time
// to its last, when the last is not the earlier (as for a track). A FIT
// file cut short is taken for what it holds. The records are read once and
// not kept: the memory is that of the laps and heart rates, a fraction of
// the file.
//
// A GPX file's start is its first track point's time, a TCX file's its first
// Trackpoint's Time, and the length runs to the last such time in the file;
// one without any is not_activity. Texts are searched for the elements, not
// parsed as XML: linear in the size.
Identity identify(Kind kind, std::string_view bytes);

}  // namespace kestrix::local
