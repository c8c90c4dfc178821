// The key route's row without a details request: made from the summary, it
// must equal the row made with the details wherever the summary has a source,
// and leave exactly the details-only columns empty.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

#include "csv/csv_filter.hpp"
#include "csv/csv_output.hpp"
#include "csv/csv_record.hpp"
#include "csv/summary_as_details.hpp"
#include "csv/timestamps.hpp"
#include "csv_test_files.hpp"

namespace kestrix::csv {
namespace {

// A run as the list gives it, and its details, telling the same values.
const char* const SUMMARY = R"({"activityId": 5123456789, "activityName": "Morning run",
    "description": "Easy", "startTimeLocal": "2026-06-11 09:30:00", "startTimeGMT": "2026-06-11 07:30:00",
    "activityType": {"typeId": 1, "typeKey": "running", "parentTypeId": 17},
    "eventType": {"typeKey": "uncategorized"}, "beginTimestamp": 1781163000000,
    "distance": 10012.5, "duration": 3012.3456, "elapsedDuration": 3075.4, "movingDuration": 2990.0,
    "averageSpeed": 3.3241, "maxSpeed": 4.95, "elevationGain": 48.27, "elevationLoss": 112.345,
    "minElevation": 21.4, "maxElevation": 87.0, "elevationCorrected": false, "maxHR": 172.0,
    "averageHR": 151.0, "calories": 612.0, "vO2MaxValue": 52.0, "aerobicTrainingEffect": 3.2999999523162842,
    "anaerobicTrainingEffect": 0.8, "averageRunningCadenceInStepsPerMinute": 162.34375,
    "maxRunningCadenceInStepsPerMinute": 182.0, "steps": 9120, "privacy": {"typeId": 2, "typeKey": "private"},
    "locationName": "Zurich", "startLatitude": 47.3768866, "startLongitude": 8.541694,
    "endLatitude": 47.3770001, "endLongitude": 8.5420002})";

const char* const DETAILS = R"({"activityId": 5123456789, "activityName": "Morning run",
    "accessControlRuleDTO": {"typeId": 2, "typeKey": "private"},
    "timeZoneUnitDTO": {"unitId": 124, "timeZone": "Europe/Zurich"},
    "metadataDTO": {"fileFormat": {"formatKey": "fit"}, "elevationCorrected": false},
    "locationName": "Zurich",
    "summaryDTO": {"startTimeLocal": "2026-06-11T09:30:00.0", "startTimeGMT": "2026-06-11T07:30:00.0",
        "distance": 10012.5, "duration": 3012.3456, "elapsedDuration": 3075.4, "movingDuration": 2990.0,
        "averageSpeed": 3.3241, "averageMovingSpeed": 3.329, "maxSpeed": 4.95, "elevationGain": 48.27,
        "elevationLoss": 112.345, "minElevation": 21.4, "maxElevation": 87.0, "maxHR": 172.0,
        "averageHR": 151.0, "calories": 612.0, "trainingEffect": 3.2999999523162842,
        "anaerobicTrainingEffect": 0.8, "averageRunCadence": 162.34375, "maxRunCadence": 182.0,
        "strideLength": 109.8, "averageTemperature": 24.0, "minTemperature": 21.0, "maxTemperature": 27.0,
        "startLatitude": 47.3768866, "startLongitude": 8.541694, "endLatitude": 47.3770001,
        "endLongitude": 8.5420002}})";

// The one column whose two sources tell the same value in two written forms.
constexpr std::string_view WRITTEN_APART = "startTimeRaw";

using Row = std::map<std::string, std::string>;

class SummaryAsDetails : public testing_files::ScratchDirectory {
protected:
    void SetUp() override {
        ScratchDirectory::SetUp();
        std::string every;
        for (const auto key : COLUMN_KEYS) every += std::string(key) + "=" + std::string(key) + "\n";
        template_ = write("every.properties", every);
    }

    // Every column of the row written from the summary and these details.
    Row row(const Json& summary, const Json& details) {
        std::filesystem::remove(path("activities.csv"));
        CsvOutput out = CsvOutput::append_to(path("activities.csv"));
        CsvFilter filter(out, template_);
        const TimeWithOffset start = offset_date_time("2026-06-11 09:30:00", "2026-06-11 07:30:00");
        const ExtractRecord extract{start,        Json(3075.4), 3075,         add_seconds(start, 3075),
                                    std::nullopt, std::nullopt, std::nullopt, HR_ZONES_EMPTY};
        csv_write_record(filter, extract, summary, details, {}, {}, "https://connect.example");
        out.close();
        std::string text = read("activities.csv");
        EXPECT_TRUE(text.starts_with("\"") && text.ends_with("\"\r\n")) << text;
        text = text.substr(1, text.size() - 4);
        Row fields;
        std::size_t at = 0;
        for (const auto key : COLUMN_KEYS) {
            const std::size_t end = std::min(text.find("\",\"", at), text.size());
            fields[std::string(key)] = text.substr(at, end - at);
            at = end + 3;
        }
        return fields;
    }

    std::string template_;
};

bool details_only(std::string_view column) {
    return std::find(DETAILS_ONLY_COLUMNS.begin(), DETAILS_ONLY_COLUMNS.end(), column) !=
           DETAILS_ONLY_COLUMNS.end();
}

TEST_F(SummaryAsDetails, TheRowEqualsTheDetailsRowExceptTheDetailsOnlyColumnsWhichStayEmpty) {
    const Json summary = Json::parse(SUMMARY);
    const Row with_details = row(summary, Json::parse(DETAILS));
    // The run gives the format of the original it downloaded.
    const Row from_summary = row(summary, details_from_summary(summary, "fit"));
    EXPECT_EQ(row(summary, details_from_summary(summary)).at("fileFormat"), "");
    for (const auto key : COLUMN_KEYS) {
        const std::string column(key);
        if (details_only(key)) {
            EXPECT_EQ(from_summary.at(column), "") << column;
            EXPECT_NE(with_details.at(column), "") << column << " is filled by the details";
        } else if (key == WRITTEN_APART) {
            EXPECT_EQ(from_summary.at(column), "2026-06-11 09:30:00");
            EXPECT_EQ(with_details.at(column), "2026-06-11T09:30:00.0");
        } else {
            EXPECT_EQ(from_summary.at(column), with_details.at(column)) << column;
        }
    }
    EXPECT_EQ(from_summary.at("aerobicEffect"), "3.3");
    EXPECT_EQ(from_summary.at("privacy"), "private");
    EXPECT_EQ(from_summary.at("averageRunCadence"), "162.34");
    EXPECT_EQ(from_summary.at("fileFormat"), "fit");
}

TEST_F(SummaryAsDetails, EverySourceInTheTableFillsAColumn) {
    const Json summary = Json::parse(SUMMARY);
    const Row expected = row(summary, details_from_summary(summary));
    for (const SummarySource& source : SUMMARY_SOURCES) {
        Json without = summary;
        if (source.summary_inner.empty())
            without.erase(std::string(source.summary_member));
        else
            without[std::string(source.summary_member)].erase(std::string(source.summary_inner));
        const Json stand_in = details_from_summary(without);
        const Json& holder = source.container.empty() ? stand_in : stand_in.at(std::string(source.container));
        EXPECT_FALSE(holder.contains(source.member)) << source.member;
        // The elapsed time reaches the row through the extract record, which
        // the activity processing fills from the stand-in's summaryDTO.
        if (source.member == "elapsedDuration") continue;
        EXPECT_NE(row(without, stand_in), expected) << source.summary_member << " fills no column";
    }
}

TEST(DetailsFromSummary, HoldsTheObjectsTheRecordRequiresWhateverTheSummaryLacks) {
    for (const char* text : {"{}", R"({"privacy": null, "locationName": null})", "[]"}) {
        const Json stand_in = details_from_summary(Json::parse(text));
        for (const char* object : {"summaryDTO", "accessControlRuleDTO", "metadataDTO", "timeZoneUnitDTO"}) {
            ASSERT_TRUE(stand_in.contains(object)) << text << " " << object;
            EXPECT_TRUE(stand_in[object].is_object()) << text << " " << object;
        }
    }
}

}  // namespace
}  // namespace kestrix::csv
