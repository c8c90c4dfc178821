#pragma once
// The run's one pacer for the requests for data (pacing.hpp), which exists
// once per process beside the session. Sign-in and token requests never go
// through it: a refused sign-in is not tried again. The API key's exchange
// does, since the key route's host limits it together with the data.

#include <exception>
#include <functional>
#include <string>

#include "service/pacing/pacing.hpp"
#include "service/http/transport.hpp"

namespace kestrix::service {

// Sets the pace and the wait budget for the rest of the run. Until it is
// called, nothing is paced or waited for.
void set_pacing(const PaceRules& rules);

// Sends a request for data through the run's pacer, which waits on the
// console with a countdown (util/countdown.hpp).
Answer paced_exchange(const std::string& url, const std::function<Answer()>& send);

// The waits of the run so far: how many, and their seconds in all.
struct WaitTotal {
    int count = 0;
    double seconds = 0;
};
WaitTotal waits_so_far();

// True when `failure` is a refusal (429 or 503, or caused by one) after the
// run's wait budget was spent: the service is rate-limiting this program.
bool ended_by_rate_limit(const std::exception& failure);

}  // namespace kestrix::service
