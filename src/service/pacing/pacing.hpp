#pragma once
// Pacing the requests for data and waiting out the service's refusals (429
// Too Many Requests, 503 Service Unavailable) instead of failing on them.
// Without a pace nothing is paced or waited for: every answer is given back
// as it came.

#include <ctime>
#include <functional>
#include <string>

#include "service/http/transport.hpp"

namespace kestrix::service {

inline constexpr double FIRST_BACKOFF = 15;  // seconds, the first wait without a hint
inline constexpr double LONGEST_WAIT = 300;  // seconds, no wait is longer
inline constexpr double SHORTEST_WAIT = 1;   // seconds, so a refusal never repeats at once

struct PaceRules {
    double pace = 0;                // seconds from one request's start to the next; 0: off
    double wait_budget = 2 * 3600;  // seconds that the waits of a run may add up to
};

// One wait after a refused request.
struct Refusal {
    long status;
    double seconds;
};

// What the pacer needs from the world; tests pass fakes.
struct PaceIo {
    std::function<double()> now;                // a monotonic clock, in seconds
    std::function<std::time_t()> calendar_now;  // for Retry-After dates
    std::function<void(double seconds)> sleep;  // the pause before a request
    std::function<void(const Refusal&)> wait;   // a wait after a refusal, shown to the person
};

class Pacer {
public:
    Pacer(PaceRules rules, PaceIo io);

    // Sends the request through `send` and gives its answer. With a pace, it
    // starts no sooner than the pace after the previous request's start, and
    // a 429 or 503 answer is waited out and the request sent again: the wait
    // the answer asks for (retry_after.hpp), else FIRST_BACKOFF doubling with
    // each refusal in a row, at least SHORTEST_WAIT and at most
    // LONGEST_WAIT. A refusal whose wait no longer fits in the budget is
    // given back, as is every one after it. `url` names the request in the
    // log.
    Answer exchange(const std::string& url, const std::function<Answer()>& send);

    // True once a refusal has been given back because the budget was spent.
    bool budget_spent() const noexcept { return budget_spent_; }

    // The seconds waited so far, and in how many waits.
    double waited() const noexcept { return waited_; }
    int waits() const noexcept { return waits_; }

private:
    void keep_pace();
    double wait_for(const Answer& answer) const;

    PaceRules rules_;
    PaceIo io_;
    bool started_ = false;
    double last_start_ = 0;
    int refusals_in_a_row_ = 0;
    double waited_ = 0;
    int waits_ = 0;
    bool budget_spent_ = false;
};

// True for the statuses that are waited out: 429 and 503.
bool is_refusal(long status) noexcept;

}  // namespace kestrix::service
