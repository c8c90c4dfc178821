#pragma once
// The pacer of a run's requests for data (pacing.hpp) as the person sees it:
// its waits are counted down on the console. Sign-in and token requests never
// go through it: a refused sign-in is not tried again. The API key's exchange
// does, since the key route's host limits it together with the data.

#include <exception>

#include "service/pacing/pacing.hpp"

namespace kestrix::service {

// The real clocks and sleep, and a wait after a refusal shown with a
// countdown (util/countdown.hpp).
PaceIo console_pace_io();

// The waits of a run so far: how many, and their seconds in all.
struct WaitTotal {
    int count = 0;
    double seconds = 0;
};
WaitTotal waits_of(const Pacer& pacer);

// True when `failure` is a refusal (429 or 503, or caused by one) after
// `pacer` had spent the run's wait budget: the service is rate-limiting this
// program.
bool ended_by_rate_limit(const Pacer& pacer, const std::exception& failure);

}  // namespace kestrix::service
