// The cost of making GPX and TCX from a FIT file of 10,000 records (about
// two and three quarter hours at one record a second): reading it, and the
// whole conversion as the key route does it.

#include <benchmark/benchmark.h>

#include <string>

#include "../tests/unit/fit/fit_encoder.hpp"
#include "fit/reader.hpp"
#include "tracks/fit_conversion.hpp"
#include "tracks/fit_track.hpp"
#include "tracks/gpx_from_fit.hpp"
#include "tracks/tcx_from_fit.hpp"
#include "util/file_writer.hpp"

namespace {

using namespace kestrix;                   // NOLINT(google-build-using-namespace)
using namespace kestrix::testing_support;  // NOLINT(google-build-using-namespace)

constexpr int RECORDS = 10000;
constexpr std::int64_t START = 1781170200 - 631065600;

std::string big_run() {
    FitEncoder fit;
    fit.define(0, 0, {{2, 2, UINT16}, {3, 4, UINT32Z}});
    fit.message(0, {3113, 3987654321LL});
    fit.define(2, 20,
               {{253, 4, UINT32},
                {0, 4, SINT32},
                {1, 4, SINT32},
                {2, 2, UINT16},
                {3, 1, UINT8},
                {4, 1, UINT8},
                {5, 4, UINT32},
                {73, 4, UINT32},
                {13, 1, SINT8}});
    for (int i = 0; i < RECORDS; ++i) {
        fit.message(2, {START + i, 491094191 + 37 * i, -101580000 + 53 * i, 3236 + i % 40, 130 + i % 30,
                        80 + i % 9, 290 * i, 2900 + i % 300, 20 + i % 5});
    }
    fit.define(3, 19, {{253, 4, UINT32}, {2, 4, UINT32}, {8, 4, UINT32}, {9, 4, UINT32}, {11, 2, UINT16}});
    for (int lap = 0; lap < 10; ++lap) {
        fit.message(3, {START + lap * 1000 + 999, START + lap * 1000, 1000000, 290000, 80});
    }
    return fit.file();
}

const std::string FILE_BYTES = big_run();
const Json SUMMARY = Json::parse(R"({"activityName": "Long run", "startTimeGMT": "2026-06-11 09:30:00",
                                     "activityType": {"typeKey": "running", "parentTypeId": 17}})");

void BM_ReadFit(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(fit::read_fit(FILE_BYTES));
}
BENCHMARK(BM_ReadFit)->Unit(benchmark::kMillisecond);

// As the key route writes it: in pieces, here counted instead of written.
void from_original(benchmark::State& state, const std::string& format) {
    std::size_t bytes = 0;
    const util::PieceWriter count = [&](const std::string&, util::Mode, std::int64_t,
                                        const util::PieceProducer& produce) {
        produce([&](std::string_view piece) { bytes += piece.size(); });
    };
    for (auto _ : state) {
        tracks::write_from_original(FILE_BYTES, format, SUMMARY, "1", "unused", 0, util::write_to_file,
                                    count);
    }
    benchmark::DoNotOptimize(bytes);
}

void BM_GpxFromOriginal(benchmark::State& state) {
    from_original(state, "gpx");
}
BENCHMARK(BM_GpxFromOriginal)->Unit(benchmark::kMillisecond);

void BM_TcxFromOriginal(benchmark::State& state) {
    from_original(state, "tcx");
}
BENCHMARK(BM_TcxFromOriginal)->Unit(benchmark::kMillisecond);

}  // namespace
