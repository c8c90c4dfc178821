#include "local/identify.hpp"

#include <cmath>

#include "fit/reader.hpp"
#include "local/time_text.hpp"

namespace kestrix::local {

namespace {

constexpr std::uint8_t ACTIVITY_FILE = 4;

std::optional<std::int64_t> unix_time(std::optional<std::uint32_t> fit_time) {
    if (!fit_time || *fit_time < fit::FIRST_DATE) return std::nullopt;
    return fit::FIT_EPOCH_UNIX + std::int64_t{*fit_time};
}

Identity from_fit(std::string_view bytes) {
    Identity identity;
    std::optional<std::uint32_t> first_record;
    std::optional<std::uint32_t> last_record;
    const fit::Reading reading = fit::read_fit(bytes, [&](const fit::Record& record) {
        if (record.time >= fit::FIRST_DATE) {
            if (!first_record) first_record = record.time;
            last_record = record.time;
        }
        return true;
    });
    if (reading.outcome == fit::Outcome::refused) {
        identity.reason = reading.reason;
        return identity;
    }
    const fit::Activity& activity = reading.activity;
    if (activity.file_type != ACTIVITY_FILE) {
        identity.outcome = Identity::Outcome::not_activity;
        identity.reason = "no activity file";
        return identity;
    }
    std::optional<double> elapsed;
    for (const fit::Session& session : activity.sessions) {
        if (const auto start = unix_time(session.start_time)) identity.session_starts.push_back(*start);
        if (session.total_elapsed_time) elapsed = elapsed.value_or(0) + *session.total_elapsed_time;
    }
    std::optional<std::int64_t> start;
    if (!identity.session_starts.empty()) {
        start = identity.session_starts.front();
    } else if (const auto created = unix_time(activity.time_created)) {
        start = created;
    } else {
        start = unix_time(first_record);
    }
    if (!start) {
        identity.outcome = Identity::Outcome::not_activity;
        identity.reason = "no start time";
        return identity;
    }
    identity.outcome = Identity::Outcome::activity;
    identity.start = *start;
    if (elapsed) {
        identity.length = std::llround(*elapsed);
    } else if (first_record && last_record && *last_record >= *first_record) {
        // A clock set back between the records says nothing of the length.
        identity.length = std::int64_t{*last_record} - std::int64_t{*first_record};
    }
    return identity;
}

// The text of the first <tag> element at or after `from`, and where it ends.
std::optional<std::string_view> element_text(std::string_view text, std::string_view tag, std::size_t from,
                                             bool last) {
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    const std::size_t at = last ? text.rfind(open) : text.find(open, from);
    if (at == std::string_view::npos || at < from) return std::nullopt;
    const std::size_t begin = at + open.size();
    const std::size_t end = text.find(close, begin);
    if (end == std::string_view::npos) return std::nullopt;
    return text.substr(begin, end - begin);
}

Identity from_track(std::string_view bytes, std::string_view point, std::string_view time_tag) {
    Identity identity;
    if (bytes.find('<') == std::string_view::npos) {
        identity.reason = "no XML document";
        return identity;
    }
    identity.outcome = Identity::Outcome::not_activity;
    identity.reason = "no track point with a time";
    const std::size_t first_point = bytes.find("<" + std::string(point));
    if (first_point == std::string_view::npos) return identity;
    const auto first = element_text(bytes, time_tag, first_point, false);
    const auto start = first ? utc_seconds(*first) : std::nullopt;
    if (!start) return identity;
    identity.outcome = Identity::Outcome::activity;
    identity.reason.clear();
    identity.start = *start;
    const auto last = element_text(bytes, time_tag, first_point, true);
    if (const auto end = last ? utc_seconds(*last) : std::nullopt; end && *end >= *start) {
        identity.length = *end - *start;
    }
    return identity;
}

}  // namespace

Identity identify(Kind kind, std::string_view bytes) {
    switch (kind) {
        case Kind::fit:
            return from_fit(bytes);
        case Kind::gpx:
            return from_track(bytes, "trkpt", "time");
        case Kind::tcx:
            return from_track(bytes, "Trackpoint", "Time");
    }
    return {};
}

}  // namespace kestrix::local
