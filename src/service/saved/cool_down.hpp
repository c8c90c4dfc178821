#pragma once
// The sign-in cool-down: after the service answered a sign-in with 429, a
// note in the state folder says until when that account's password sign-ins
// stay away, since every early try makes the block longer. A block of the
// firewall holds for the network address, so its note names no account.

#include <optional>
#include <string>
#include <string_view>

#include "service/saved/state_folder.hpp"
#include "service/saved/wall_clock.hpp"

namespace kestrix::service {

// The file name of the account's note for the domain.
std::string cool_down_name(std::string_view domain, std::string_view user_name);

// The end of the cool-down that a 429 answer asks for: its Retry-After value
// (seconds or an HTTP date) counted from `now`, else one hour from `now`.
WallTime cool_down_end(std::string_view retry_after, WallTime now);

// Notes the account's cool-down until `until`; an empty `user_name` notes the
// firewall's block of the network address, which holds for every account of
// the domain, and the note says so. A note that cannot be written
// is a WARNING, never a failure: the run ends for the refusal anyway.
void note_cool_down(const StateFolder& state, std::string_view domain, const std::string& user_name,
                    WallTime until);

// The end of the account's cool-down when it lies after `now`. A note whose
// time has passed is removed; one that cannot be read is moved aside with a
// WARNING.
std::optional<WallTime> cool_down_until(const StateFolder& state, std::string_view domain,
                                        const std::string& user_name, WallTime now);

}  // namespace kestrix::service
