#include "tracks/fit_track.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <numeric>

#include "fit/reader.hpp"
#include "util/ascii_text.hpp"
#include "util/members.hpp"

namespace kestrix::tracks {

namespace {

constexpr std::int64_t RUNNING_TYPE = 1;
constexpr std::int64_t CYCLING_TYPE = 2;
constexpr std::int64_t SWIMMING_TYPE = 26;

// Days since 1970 of a year, a month of 1 to 12 and a day of 1 to 31; a day
// past the month's last counts on into the next month.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
    using namespace std::chrono;
    const sys_days first = year(static_cast<int>(y)) / month(static_cast<unsigned>(m)) / day(1);
    return first.time_since_epoch().count() + d - 1;
}

// "YYYY-MM-DD HH:MM:SS" (or with "T") as seconds since 1970, or none.
std::optional<std::int64_t> parse_gmt(std::string_view text) {
    if (text.size() < 19) return std::nullopt;
    constexpr std::array<std::size_t, 14> DIGITS = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    for (const auto at : DIGITS) {
        if (!util::is_ascii_digit(text[at])) return std::nullopt;
    }
    if (text[4] != '-' || text[7] != '-' || (text[10] != ' ' && text[10] != 'T') || text[13] != ':' ||
        text[16] != ':') {
        return std::nullopt;
    }
    const auto number = [&](std::size_t at, std::size_t length) {
        std::int64_t value = 0;
        for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    const std::int64_t month = number(5, 2);
    const std::int64_t day = number(8, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    return days_from_civil(number(0, 4), month, day) * 86400 + number(11, 2) * 3600 + number(14, 2) * 60 +
           number(17, 2);
}

}  // namespace

TrackFacts track_facts(const Json& summary) {
    TrackFacts facts;
    if (const Json& name = util::exists(summary, "activityName"); name.is_string()) {
        facts.name = name.get<std::string>();
    }
    std::int64_t parent = -1;
    const Json& type = util::exists(summary, "activityType");
    if (const Json& key = util::exists(type, "typeKey"); key.is_string())
        facts.type_key = key.get<std::string>();
    if (const Json& id = util::exists(type, "parentTypeId"); id.is_number_integer()) {
        parent = id.get<std::int64_t>();
    }
    if (facts.type_key == "running" || parent == RUNNING_TYPE) {
        facts.sport = TrackSport::running;
    } else if (facts.type_key == "cycling" || parent == CYCLING_TYPE) {
        facts.sport = TrackSport::cycling;
    } else if (facts.type_key == "swimming" || parent == SWIMMING_TYPE) {
        facts.sport = TrackSport::swimming;
    }
    if (const Json& start = util::exists(summary, "startTimeGMT"); start.is_string()) {
        facts.start = parse_gmt(start.get_ref<const std::string&>());
    }
    return facts;
}

std::string utc_text(std::int64_t unix_seconds) {
    std::string text;
    append_utc_text(text, unix_seconds);
    return text;
}

void append_utc_text(std::string& out, std::int64_t unix_seconds) {
    std::int64_t days = unix_seconds / 86400;
    std::int64_t rest = unix_seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    std::array<char, 24> text{};
    const auto put = [&](std::size_t at, std::int64_t value, std::size_t width) {
        for (std::size_t i = width; i-- > 0;) {
            text[at + i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    };
    // A track's points share their day: its date is worked out once.
    thread_local std::int64_t dated = std::numeric_limits<std::int64_t>::min();
    thread_local std::array<char, 11> date{};
    if (days != dated) {
        const std::chrono::year_month_day civil{std::chrono::sys_days{std::chrono::days{days}}};
        put(0, static_cast<int>(civil.year()), 4);
        text[4] = '-';
        put(5, static_cast<unsigned>(civil.month()), 2);
        text[7] = '-';
        put(8, static_cast<unsigned>(civil.day()), 2);
        text[10] = 'T';
        std::copy_n(text.begin(), date.size(), date.begin());
        dated = days;
    }
    std::copy(date.begin(), date.end(), text.begin());
    put(11, rest / 3600, 2);
    text[13] = ':';
    put(14, rest / 60 % 60, 2);
    text[16] = ':';
    put(17, rest % 60, 2);
    const std::string_view tail = ".000Z";
    for (std::size_t i = 0; i < tail.size(); ++i) text[19 + i] = tail[i];
    out.append(text.data(), 24);
}

namespace {

std::optional<std::uint32_t> first_relative(const std::vector<fit::Record>& records) {
    for (const auto& record : records) {
        if (record.time < fit::FIRST_DATE) return record.time;
    }
    return std::nullopt;
}

}  // namespace

FitClock::FitClock(const fit::Activity& activity, std::optional<std::int64_t> summary_start)
    : FitClock(activity.system_time_offset, first_relative(activity.records), summary_start) {}

FitClock::FitClock(std::optional<std::int64_t> system_time_offset,
                   std::optional<std::uint32_t> first_relative_time,
                   std::optional<std::int64_t> summary_start) {
    if (system_time_offset) {
        relative_shift_ = *system_time_offset + fit::FIT_EPOCH_UNIX;
    } else if (first_relative_time) {
        relative_shift_ = summary_start.value_or(fit::FIT_EPOCH_UNIX) - std::int64_t{*first_relative_time};
    }
}

std::int64_t FitClock::unix_time(std::uint32_t fit_time) const {
    if (fit_time >= fit::FIRST_DATE) return std::int64_t{fit_time} + fit::FIT_EPOCH_UNIX;
    return std::int64_t{fit_time} + relative_shift_;
}

void append_xml_text(std::string& out, std::string_view text, bool attribute) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                if (attribute) {
                    out += "&quot;";
                } else {
                    out += c;
                }
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
                out += c;
        }
    }
}

void RecordCount::add(const fit::Record& record) {
    if (records < MEMORY_RECORDS) {
        if (kept.empty()) kept.reserve(expected);
        kept.push_back(record);
    } else if (records == MEMORY_RECORDS) {
        kept = {};  // too many to hold: the passes read them again
    }
    ++records;
    if (record.holds(fit::Record::has_position)) ++positions;
    if (!first_relative_time && record.time < fit::FIRST_DATE) first_relative_time = record.time;
}

TrackSource::TrackSource(const fit::Activity& activity, std::optional<std::int64_t> summary_start)
    : activity_(&activity),
      clock_(activity, summary_start),
      size_(activity.records.size()),
      records_(&activity.records) {}

TrackSource::TrackSource(std::string_view fit, fit::Activity activity, RecordCount count,
                         std::optional<std::int64_t> summary_start)
    : fit_(fit),
      owned_(std::move(activity)),
      activity_(&*owned_),
      clock_(owned_->system_time_offset, count.first_relative_time, summary_start),
      size_(count.records) {
    if (!owned_->beats.empty()) merge_.emplace(std::move(owned_->beats));
    owned_->beats = {};
    if (count.kept.size() == size_) {
        loaded_ = std::move(count.kept);
        if (merge_) {
            fit::HeartRateCursor cursor(*merge_);
            for (auto& record : loaded_) cursor.apply(record);
        }
        records_ = &loaded_;
    }
}

void TrackSource::in_file_order(const RecordVisit& visit) const {
    if (records_ != nullptr) {
        for (const auto& record : *records_) {
            if (!visit(record)) return;
        }
        return;
    }
    std::optional<fit::HeartRateCursor> cursor;
    if (merge_) cursor.emplace(*merge_);
    fit::read_fit(
        fit_,
        [&](const fit::Record& read) {
            if (!cursor) return visit(read);
            fit::Record record = read;
            cursor->apply(record);
            return visit(record);
        },
        true);
}

bool TrackSource::sorted() const {
    bool in_order = true;
    std::optional<std::int64_t> previous;
    in_file_order([&](const fit::Record& record) {
        const std::int64_t time = clock_.unix_time(record.time);
        in_order = !previous || *previous <= time;
        previous = time;
        return in_order;
    });
    return in_order;
}

void TrackSource::in_time_order(const RecordVisit& visit) const {
    if (!order_) {
        if (sorted()) {
            order_.emplace();
        } else {
            if (records_ == nullptr) {
                loaded_.reserve(size_);
                in_file_order([&](const fit::Record& record) {
                    loaded_.push_back(record);
                    return true;
                });
                records_ = &loaded_;
            }
            const auto& records = *records_;
            std::vector<std::uint32_t> order(records.size());
            std::iota(order.begin(), order.end(), 0U);
            std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
                return clock_.unix_time(records[a].time) < clock_.unix_time(records[b].time);
            });
            order_ = std::move(order);
        }
    }
    if (order_->empty()) {
        in_file_order(visit);
        return;
    }
    for (const auto i : *order_) {
        if (!visit((*records_)[i])) return;
    }
}

}  // namespace kestrix::tracks
