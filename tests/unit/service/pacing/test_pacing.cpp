/*
 * Drives Pacer with a simulated clock, so waits of minutes take no real time. World supplies the
 * clock, the queued answers and the records; its io() goes into the Pacer, and exchange() lets the
 * Pacer call send() as often as it retries. Pauses that keep the pace land in sleeps, waits after
 * a refusal in waits. The first Pacer setting is the pace in seconds between request starts, the
 * second the total seconds it may spend waiting.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "service/pacing/pacing.hpp"

namespace kestrix::service {
namespace {

// A clock that moves only when the pacer sleeps or waits, or a request takes
// time; records every pause and every wait.
struct World {
    double clock = 1000;
    std::vector<double> sleeps;
    std::vector<Refusal> waits;
    std::deque<Answer> answers;  // what the service gives, in order
    std::vector<double> sent;    // when each request started
    double request_seconds = 0;  // how long each request takes

    // The callbacks hold a pointer to this World, so it must outlive the Pacer and must not be
    // moved; the tests declare it first. The second callback is the wall clock used for
    // Retry-After dates. It stands still, while clock advances.
    PaceIo io() {
        return {[this] { return clock; }, [] { return std::time_t{1445412480}; },
                [this](double seconds) {
                    sleeps.push_back(seconds);
                    clock += seconds;
                },
                [this](const Refusal& refusal) {
                    waits.push_back(refusal);
                    clock += refusal.seconds;
                }};
    }

    // The start is recorded before the request's duration is added, because the pace is measured
    // from start to start. Each call uses up one answer, so a test must queue at least as many as
    // the Pacer will ask for.
    Answer send() {
        sent.push_back(clock);
        clock += request_seconds;
        Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    Answer exchange(Pacer& pacer) {
        return pacer.exchange("https://example.com/x", [this] { return send(); });
    }

    std::vector<double> wait_seconds() const {
        std::vector<double> seconds;
        for (const auto& w : waits) seconds.push_back(w.seconds);
        return seconds;
    }
};

Answer status(long code, Headers headers = {}, std::string body = "") {
    Answer answer;
    answer.status = code;
    answer.headers = std::move(headers);
    answer.body = std::move(body);
    return answer;
}

// A pace of 0 switches off both pausing and retrying: even a 429 with a one-second hint is
// returned at once, and the budget is not marked as spent.
TEST(Pacer, WithoutAPaceEveryAnswerComesBackAsItCame) {
    World world;
    world.answers = {status(429, {{"Retry-After", "1"}}), status(503), status(200)};
    Pacer pacer({0, 7200}, world.io());
    EXPECT_EQ(world.exchange(pacer).status, 429);
    EXPECT_EQ(world.exchange(pacer).status, 503);
    EXPECT_EQ(world.exchange(pacer).status, 200);
    EXPECT_TRUE(world.sleeps.empty());
    EXPECT_TRUE(world.waits.empty());
    EXPECT_FALSE(pacer.budget_spent());
}

TEST(Pacer, RequestsStartAtLeastThePaceApart) {
    struct Case {
        double pace;
        double request_seconds;
        std::vector<double> sleeps;
    };
    const std::vector<Case> cases = {
        {1, 0.25, {0.75, 0.75}},
        {1, 0, {1, 1}},
        {1, 1.5, {}},  // slower than the pace already
        {0.5, 0.5, {}},
    };
    for (const auto& c : cases) {
        World world;
        world.request_seconds = c.request_seconds;
        world.answers = {status(200), status(200), status(200)};
        Pacer pacer({c.pace, 7200}, world.io());
        for (int i = 0; i < 3; ++i) world.exchange(pacer);
        EXPECT_EQ(world.sleeps, c.sleeps) << c.pace << " " << c.request_seconds;
        for (std::size_t i = 1; i < world.sent.size(); ++i) {
            // The small tolerance absorbs rounding in the added-up doubles.
            EXPECT_GE(world.sent[i] - world.sent[i - 1], c.pace - 1e-9);
        }
    }
}

TEST(Pacer, WithoutAHintTheWaitDoublesFromFifteenSecondsToFiveMinutes) {
    World world;
    // Alternating 429 and 503 shows that both feed one doubling sequence.
    for (int i = 0; i < 7; ++i) world.answers.push_back(status(i % 2 == 0 ? 429 : 503));
    world.answers.push_back(status(200, {}, "done"));
    Pacer pacer({0.01, 7200}, world.io());
    const Answer answer = world.exchange(pacer);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "done");
    // After 240 the next doubling would be 480, which is cut to 300. The seven waits add up to the
    // 1065 checked below.
    EXPECT_EQ(world.wait_seconds(), (std::vector<double>{15, 30, 60, 120, 240, 300, 300}));
    EXPECT_EQ(world.waits[1].status, 503);
    EXPECT_EQ(world.sent.size(), 8U);
    EXPECT_DOUBLE_EQ(pacer.waited(), 1065);
}

// The first exchange uses three answers and waits 15 and 30. Its 200 ends the sequence, so the
// refusal in the second exchange starts at 15 again.
TEST(Pacer, TheDoublingStartsAgainAfterAnAnswer) {
    World world;
    world.answers = {status(429), status(429), status(200), status(429), status(200)};
    Pacer pacer({0.01, 7200}, world.io());
    world.exchange(pacer);
    world.exchange(pacer);
    EXPECT_EQ(world.wait_seconds(), (std::vector<double>{15, 30, 15}));
}

// A usable hint is fitted into the range: 0 becomes 1 and 3000 becomes 300. A hint that cannot be
// used, such as a negative number or one beyond a day, is ignored instead, and the first wait of
// 15 applies.
TEST(Pacer, TheAnswersHintWithinOneSecondAndFiveMinutes) {
    struct Case {
        Answer refusal;
        double wait;
    };
    const std::vector<Case> cases = {
        {status(429, {{"Retry-After", "42"}}), 42},
        {status(503, {{"Retry-After", "Wed, 21 Oct 2015 07:28:07 GMT"}}), 7},
        {status(429, {}, R"({"retryInSeconds": 2.5})"), 2.5},
        {status(429, {{"Retry-After", "0"}}), 1},
        {status(429, {{"Retry-After", "3000"}}), 300},
        {status(429, {{"Retry-After", "9999999999"}}), 15},
        {status(429, {{"Retry-After", "-20"}}), 15},
        {status(429, {{"Retry-After", "whenever"}}), 15},
    };
    for (const auto& c : cases) {
        World world;
        world.answers = {c.refusal, status(200)};
        Pacer pacer({0.01, 7200}, world.io());
        EXPECT_EQ(world.exchange(pacer).status, 200);
        EXPECT_EQ(world.wait_seconds(), std::vector<double>{c.wait})
            << testing::PrintToString(c.refusal.headers);
    }
}

// A Retry-After header does not make these statuses worth retrying; the status alone decides.
TEST(Pacer, OtherFailuresAreNotWaitedFor) {
    for (const long code : {400L, 401L, 404L, 500L, 502L, 504L}) {
        World world;
        world.answers = {status(code, {{"Retry-After", "1"}})};
        Pacer pacer({0.01, 7200}, world.io());
        EXPECT_EQ(world.exchange(pacer).status, code);
        EXPECT_TRUE(world.waits.empty()) << code;
    }
}

// After 15 + 30 = 45 the next wait of 60 would make 105, so the third refusal is returned
// unwaited. From then on the budget counts as spent for good.
TEST(Pacer, ARefusalWhoseWaitNoLongerFitsTheBudgetComesBackAndSoDoEveryOneAfter) {
    World world;
    world.answers = {status(429), status(429), status(429), status(429, {{"Retry-After", "1"}}), status(200)};
    Pacer pacer({0.01, 100}, world.io());
    EXPECT_EQ(world.exchange(pacer).status, 429);  // 15 + 30 waited; 60 more would pass 100
    EXPECT_EQ(world.wait_seconds(), (std::vector<double>{15, 30}));
    EXPECT_TRUE(pacer.budget_spent());
    EXPECT_EQ(world.exchange(pacer).status, 429);  // a second's wait would fit, but the run is over
    EXPECT_EQ(world.waits.size(), 2U);
    // The wait that was turned down is not counted.
    EXPECT_DOUBLE_EQ(pacer.waited(), 45);
}

// The two waits add up to exactly 4, the whole budget: reaching the limit is allowed, only passing
// it is not.
TEST(Pacer, AWaitThatFitsExactlyIsWaited) {
    World world;
    world.answers = {status(429, {{"Retry-After", "2"}}), status(429, {{"Retry-After", "2"}}), status(200)};
    Pacer pacer({0.01, 4}, world.io());
    EXPECT_EQ(world.exchange(pacer).status, 200);
    EXPECT_FALSE(pacer.budget_spent());
}

// These are the two statuses that exchange waits for; 500 is a failure but not a refusal.
TEST(IsRefusal, OnlyTooManyRequestsAndServiceUnavailable) {
    EXPECT_TRUE(is_refusal(429));
    EXPECT_TRUE(is_refusal(503));
    EXPECT_FALSE(is_refusal(200));
    EXPECT_FALSE(is_refusal(500));
    EXPECT_FALSE(is_refusal(0));
}

}  // namespace
}  // namespace kestrix::service
