#pragma once
// What a sign-in holds, and what a later run needs to take it up again.

#include <chrono>
#include <string>

namespace kestrix::service {

// The tokens with their ends on the wall clock, and the client id that issued
// them (a refresh token works only with that one).
struct SignInTokens {
    using Time = std::chrono::system_clock::time_point;
    std::string client_id;
    std::string access_token;
    Time access_ends{};
    std::string refresh_token;
    Time refresh_ends{};  // the epoch when the service did not say
};

}  // namespace kestrix::service
