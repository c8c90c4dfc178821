#include "service/pacing/data_pacer.hpp"

#include <ctime>

#include <fmt/format.h>

#include "service/http/errors.hpp"
#include "util/clock.hpp"
#include "util/countdown.hpp"
#include "util/interrupt.hpp"

namespace kestrix::service {

namespace {

std::string_view refusal_name(long status) {
    return status == 429 ? "rate limit" : "service unavailable";
}

}  // namespace

PaceIo console_pace_io() {
    return {
        util::monotonic_seconds,
        [] { return std::time(nullptr); },
        util::sleep_for,
        [](const Refusal& refusal) {
            util::count_down(refusal.seconds, [&refusal](long long left) {
                return fmt::format("HTTP {} ({}): trying again in {} s", refusal.status,
                                   refusal_name(refusal.status), left);
            });
        },
    };
}

WaitTotal waits_of(const Pacer& pacer) {
    return {pacer.waits(), pacer.waited()};
}

bool ended_by_rate_limit(const Pacer& pacer, const std::exception& failure) {
    if (!pacer.budget_spent()) return false;
    // The nearest HTTP error tells: the failure itself or what caused it.
    long status = 0;
    for_each_cause(failure, [&](const std::exception& cause) {
        const auto* error = dynamic_cast<const HttpError*>(&cause);
        // Only the first HttpError found sets the status. With none it stays 0, which is_refusal
        // answers with false.
        if (status == 0 && error != nullptr) status = error->status();
    });
    return is_refusal(status);
}

}  // namespace kestrix::service
