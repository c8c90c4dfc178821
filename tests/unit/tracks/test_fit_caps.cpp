// The caps on what a FIT file may make, and the written file that is never
// left half made when one is passed.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../csv/log_capture.hpp"
#include "../fakes.hpp"
#include "../fit/fit_encoder.hpp"
#include "../fit/fit_samples.hpp"
#include "../temp_folder.hpp"
#include "fit/reader.hpp"
#include "tracks/fit_conversion.hpp"
#include "util/file_writer.hpp"

namespace kestrix::tracks {
namespace {

using namespace testing_support;  // NOLINT(google-build-using-namespace)

const Json SUMMARY = Json::parse(R"({"activityName": "Run", "startTimeGMT": "2026-06-11 09:30:00",
    "activityType": {"typeKey": "running", "parentTypeId": 17}})");

std::size_t made_size(const std::string& format) {
    return file_from_original(sample_run(), format, SUMMARY, "42").content.size();
}

TEST(ConversionCaps, AFileThatWouldPassACapIsKeptAsTheOriginal) {
    // The sample run: four records, three of them with a position.
    struct Case {
        std::string name;
        std::string format;
        ConversionCaps caps;
        std::string extension;
        std::string warning;  // empty: none
    };
    const std::vector<Case> cases = {
        {"GPX at its points", "gpx", {3, made_size("gpx")}, ".gpx", ""},
        {"GPX a point over",
         "gpx",
         {2, made_size("gpx")},
         ".fit",
         "No GPX file for activity 42: it would hold more than 2 track points; its original is kept as it "
         "came, as activity_42.fit"},
        {"TCX at its points", "tcx", {4, made_size("tcx")}, ".tcx", ""},
        {"TCX a point over",
         "tcx",
         {3, made_size("tcx")},
         ".fit",
         "No TCX file for activity 42: it would hold more than 3 track points"},
        {"GPX a byte over",
         "gpx",
         {3, made_size("gpx") - 1},
         ".fit",
         "No GPX file for activity 42: it would be larger than " + std::to_string(made_size("gpx") - 1) +
             " bytes; its original is kept"},
        {"TCX a byte over",
         "tcx",
         {4, made_size("tcx") - 1},
         ".fit",
         "No TCX file for activity 42: it would be"},
        {"a cap in whole MiB",
         "tcx",
         {3, std::size_t{1} << 20},
         ".fit",
         "No TCX file for activity 42: it would hold more than 3 track points"},
    };
    for (const auto& c : cases) {
        csv::testing_log::LogCapture log;
        const MadeFile made = file_from_original(sample_run(), c.format, SUMMARY, "42", c.caps);
        EXPECT_EQ(made.extension, c.extension) << c.name;
        if (c.warning.empty()) {
            EXPECT_EQ(log.lines().find("No "), std::string::npos) << c.name << log.lines();
            EXPECT_EQ(made.content.size(), made_size(c.format)) << c.name;
        } else {
            EXPECT_NE(log.lines().find(c.warning), std::string::npos) << c.name << log.lines();
            EXPECT_EQ(made.content, sample_run()) << c.name;
            EXPECT_EQ(made.mode, util::Mode::binary) << c.name;
        }
    }
}

TEST(ConversionCaps, PiecesPastTheByteCapLeaveNothingAndTheOriginalIsWritten) {
    for (const std::string format : {"gpx", "tcx"}) {
        const ConversionCaps caps{10, made_size(format) / 2};
        csv::testing_log::LogCapture log;
        // Through the tests' writers: the pieces never become a file.
        fakes::FakeFiles files;
        EXPECT_EQ(write_from_original(sample_run(), format, SUMMARY, "42", "dir/activity_42", 7,
                                      files.writer(), files.pieces(), caps),
                  ".fit");
        ASSERT_EQ(files.names(), std::vector<std::string>{"dir/activity_42.fit"}) << format;
        EXPECT_EQ(files.written[0].content, sample_run());
        EXPECT_EQ(files.written[0].file_time, 7);

        // Through the program's: no half-made file or temporary file is left.
        const TempFolder folder("fit-caps");
        const std::string stem = (folder.path() / "activity_42").string();
        EXPECT_EQ(write_from_original(sample_run(), format, SUMMARY, "42", stem, 0, util::write_to_file,
                                      util::write_in_pieces, caps),
                  ".fit");
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"activity_42.fit"}) << format;
        // Within the cap the file is made in place, whole.
        EXPECT_EQ(write_from_original(sample_run(), format, SUMMARY, "42", stem, 0, util::write_to_file,
                                      util::write_in_pieces),
                  "." + format);
        EXPECT_EQ(std::filesystem::file_size(stem + "." + format), made_size(format));
    }
}

// A FIT file of `laps` laps and `beat_messages` hr messages of eight beats.
std::string many(std::size_t laps, std::size_t beat_messages) {
    FitEncoder fit;
    fit.define(0, 20, {{253, 4, UINT32}, {3, 1, UINT8}});
    fit.message(0, {SAMPLE_START, 120});
    fit.define(1, 19, {{2, 4, UINT32}});
    for (std::size_t i = 0; i < laps; ++i) fit.message(1, {SAMPLE_START});
    if (beat_messages > 0) {
        fit.define(2, 132, {{253, 4, UINT32}, {9, 4, UINT32}, {6, 1, UINT8}});
        fit.message(2, {SAMPLE_START, 0, 100});
        fit.define(3, 132, {{10, 12, BYTE}, {6, 8, UINT8}});
        for (std::size_t i = 1; i < beat_messages; ++i)
            fit.message(3, {std::string(12, '\0'), std::string(8, 'x')});
    }
    return fit.file();
}

TEST(ConversionCaps, TheReaderKeepsBoundedLapsAndHeartRates) {
    struct Case {
        std::string name;
        std::string fit;
        fit::Outcome outcome;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"laps at the cap", many(fit::MAX_LAPS, 0), fit::Outcome::complete, ""},
        {"a lap more", many(fit::MAX_LAPS + 1, 0), fit::Outcome::refused, "more than 100000 laps"},
        // One beat in the first message, eight in each further one.
        {"heart-rate values under the cap", many(0, 1 + (fit::MAX_BEATS - 1) / 8), fit::Outcome::complete,
         ""},
        {"a message of them more", many(0, 2 + (fit::MAX_BEATS - 1) / 8), fit::Outcome::refused,
         "more than 1000000 heart-rate values"},
    };
    for (const auto& c : cases) {
        const fit::Reading reading = fit::read_fit(c.fit);
        EXPECT_EQ(reading.outcome, c.outcome) << c.name;
        EXPECT_EQ(reading.reason, c.reason) << c.name;
    }
    csv::testing_log::LogCapture log;
    EXPECT_EQ(file_from_original(cases[1].fit, "tcx", SUMMARY, "42").extension, ".fit");
    EXPECT_NE(log.lines().find("its FIT file cannot be read: more than 100000 laps"), std::string::npos);
}

}  // namespace
}  // namespace kestrix::tracks
