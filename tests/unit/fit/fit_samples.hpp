#pragma once
// Small FIT activities made with the tests' encoder, shared by the reader's
// and the writers' tests.

#include <string>

#include "fit_encoder.hpp"

namespace kestrix::testing_support {

// FIT time of 2026-06-11T09:30:00Z.
inline constexpr std::int64_t SAMPLE_START = 1781170200 - 631065600;
inline constexpr std::int64_t SEMI = 1LL << 31;

// A run: file_id (Garmin Forerunner 945, serial 3987654321), the creator's
// device_info (software 2.50), four records a second apart (the third
// without position), two laps starting at the first and third record, and a
// running session. Altitude 147.2 m (raw 3236), speed 4.32 m/s.
inline std::string sample_run(bool big_endian = false) {
    FitEncoder fit(big_endian);
    fit.define(0, 0, {{0, 1, ENUM}, {1, 2, UINT16}, {2, 2, UINT16}, {3, 4, UINT32Z}});
    fit.message(0, {4, 1, 3113, 3987654321LL});
    fit.define(1, 23, {{253, 4, UINT32}, {0, 1, UINT8}, {5, 2, UINT16}});
    fit.message(1, {SAMPLE_START, 0, 250});
    fit.define(2, 20,
               {{253, 4, UINT32},
                {0, 4, SINT32},
                {1, 4, SINT32},
                {2, 2, UINT16},
                {3, 1, UINT8},
                {4, 1, UINT8},
                {5, 4, UINT32},
                {6, 2, UINT16},
                {13, 1, SINT8},
                {7, 2, UINT16}});
    const std::int64_t lat = 491094191;  // 41.16303957067430019378662109375 degrees
    const std::int64_t lon = -101580000;
    fit.message(2, {SAMPLE_START, lat, lon, 3236, 141, 0, 0, 4320, 30, 250});
    fit.message(2, {SAMPLE_START + 1, lat + 100, lon + 100, 3240, 142, 85, 432, 4320, 30, 0xFFFF});
    fit.message(2, {SAMPLE_START + 2, 0x7FFFFFFF, 0x7FFFFFFF, 3244, 0xFF, 86, 864, 4330, 0x7F, 0xFFFF});
    fit.message(2, {SAMPLE_START + 3, lat + 300, lon + 300, 3248, 144, 87, 1296, 4340, 29, 0xFFFF});
    fit.define(3, 19,
               {{253, 4, UINT32},
                {2, 4, UINT32},
                {7, 4, UINT32},
                {8, 4, UINT32},
                {9, 4, UINT32},
                {11, 2, UINT16},
                {14, 2, UINT16},
                {15, 1, UINT8},
                {16, 1, UINT8},
                {17, 1, UINT8},
                {18, 1, UINT8},
                {110, 4, UINT32}});
    fit.message(3, {SAMPLE_START + 2, SAMPLE_START, 2500, 2000, 864, 12, 4330, 141, 142, 85, 86, 4320});
    fit.message(3, {SAMPLE_START + 3, SAMPLE_START + 2, 1000, 1000, 432, 5, 4340, 143, 144, 86, 87, 4335});
    fit.define(4, 18, {{253, 4, UINT32}, {2, 4, UINT32}, {5, 1, ENUM}, {6, 1, ENUM}});
    fit.message(4, {SAMPLE_START + 3, SAMPLE_START, 1, 0});
    return fit.file();
}

}  // namespace kestrix::testing_support
