#pragma once
// A ZIP archive of one member, made in memory: the form in which the service
// hands out an activity's original.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrix::util {

// The archive's bytes: one member of the given name holding content,
// deflated, its time the given seconds since 1970 as UTC (so the same file
// makes the same bytes wherever and whenever it is made). Raises Failure
// when libzip cannot make it.
std::string one_member_zip(const std::string& member_name, std::string_view content, std::int64_t time);

}  // namespace kestrix::util
