#pragma once
// Reading a FIT activity file: the messages the GPX and TCX writers need.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "fit/activity.hpp"

namespace kestrix::fit {

// Caps against hostile files. A real activity file is a few megabytes; its
// heart-rate data comes as one or two chained files.
inline constexpr std::size_t MAX_FIT_BYTES = std::size_t{64} << 20;
inline constexpr int MAX_CHAINED_PARTS = 16;
// What is kept of a file whole, so that its memory stays bounded: a year of
// laps of a few minutes, and the heart rate of more than a week at one value
// a second.
inline constexpr std::size_t MAX_LAPS = 100000;
inline constexpr std::size_t MAX_BEATS = 1000000;
// A multisport file holds a session per leg and transition: a few, never thousands.
inline constexpr std::size_t MAX_SESSIONS = 10000;

// Reads the file_id (its type and time_created too), device_info (the
// creator's), session, lap, record, hr and timestamp_correlation messages of
// a FIT file and of the FIT files chained after it, in both byte orders, with
// normal and compressed-timestamp record headers; developer fields are
// skipped by their sizes, invalid values and values beyond the range of their
// field's type in the profile are left out (so are heart rates of 0), and the
// accumulated components (record.compressed_speed_distance,
// hr.event_timestamp_12) are expanded. The checksums are not checked: files
// with wrong ones are common and otherwise sound.
//
// Every read is bounds-checked and every byte is read once, so the time is
// linear in the file's size; the memory is at most 16 times the file's size.
// Refused: no FIT header at the start, more than MAX_FIT_BYTES, more than
// MAX_CHAINED_PARTS parts, more than MAX_LAPS laps, MAX_SESSIONS sessions or
// MAX_BEATS heart-rate values. Truncated: a part whose data end past the file's
// end, a message cut short, a data message of an undefined local type, or a
// definition whose field sizes run past the file: the reading ends there and
// keeps what came before.
Reading read_fit(std::string_view bytes);

// Takes each record, in file order, instead of keeping it in the activity;
// false from it ends the reading there. With records_only no other message is
// looked at (the activity stays empty), which is what a second pass over a
// file needs: the records come out the same on every pass.
using RecordVisitor = std::function<bool(const Record&)>;
Reading read_fit(std::string_view bytes, const RecordVisitor& visit, bool records_only = false);

// True when the bytes begin with a FIT file header.
bool looks_like_fit(std::string_view bytes);

}  // namespace kestrix::fit
