/*
 * Spaces requests out and repeats refused ones. Each round of exchange goes through keep_pace, the
 * caller's send and, after a refusal, wait_for, until another answer comes or the budget cannot
 * cover the next wait. The counters last as long as the Pacer, so one object has to serve the
 * whole run.
 */
#include "service/pacing/pacing.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "service/http/retry_after.hpp"
#include "util/log.hpp"

namespace kestrix::service {

bool is_refusal(long status) noexcept {
    return status == 429 || status == 503;
}

Pacer::Pacer(PaceRules rules, PaceIo io) : rules_(rules), io_(std::move(io)) {}

void Pacer::keep_pace() {
    if (started_) {
        // Time spent on the previous request counts: with a pace of 2, a start at 10.0 and now
        // 10.5, the sleep is 1.5 s.
        const double gap = last_start_ + rules_.pace - io_.now();
        if (gap > 0) io_.sleep(gap);
    }
    started_ = true;
    last_start_ = io_.now();
}

double Pacer::wait_for(const Answer& answer) const {
    double seconds = 0;
    if (const auto hint = hinted_wait(answer.headers, answer.body, io_.calendar_now())) {
        seconds = *hint;
    } else {
        // 15, 30, 60, ... for the refusals in a row; the exponent stops
        // growing long before it could overflow.
        seconds = FIRST_BACKOFF * std::pow(2.0, std::min(refusals_in_a_row_ - 1, 30));
    }
    // Hints are clamped too: 0 becomes 1 and 3600 becomes 300. Without a hint, the fifth refusal
    // in a row gives 240 and the sixth 480, cut to 300.
    return std::clamp(seconds, SHORTEST_WAIT, LONGEST_WAIT);
}

Answer Pacer::exchange(const std::string& url, const std::function<Answer()>& send) {
    if (!(rules_.pace > 0)) return send();
    for (;;) {
        keep_pace();
        Answer answer = send();
        if (!is_refusal(answer.status)) {
            refusals_in_a_row_ = 0;
            return answer;
        }
        // Counted before wait_for, whose exponent is this number less one.
        ++refusals_in_a_row_;
        const double seconds = wait_for(answer);
        // With 7000 s of 7200 waited, a wait of 300 does not fit. The flag then holds, so a later
        // wait of 60 is refused as well.
        if (budget_spent_ || waited_ + seconds > rules_.wait_budget) {
            budget_spent_ = true;
            log::info(
                "Got HTTP {} for {}; the {:g} s of waiting allowed are spent ({:g} s waited), so it fails",
                answer.status, url, rules_.wait_budget, waited_);
            return answer;
        }
        waited_ += seconds;
        ++waits_;
        log::info("Got HTTP {} for {}; waiting {:g} s before sending it again ({:g} s of {:g} s waited)",
                  answer.status, url, seconds, waited_, rules_.wait_budget);
        io_.wait(Refusal{answer.status, seconds});
    }
}

}  // namespace kestrix::service
