#include "export/fit_source.hpp"

#include <algorithm>
#include <numeric>

#include "fit/reader.hpp"

namespace kestrix::exporter {

void RecordCount::add(const fit::Record& record) {
    ++records;
    if (record.holds(fit::Record::has_position)) ++positions;
    if (!first_relative_time && record.time < fit::FIRST_DATE) first_relative_time = record.time;
}

TrackSource::TrackSource(const fit::Activity& activity, std::optional<std::int64_t> summary_start)
    : activity_(&activity),
      clock_(activity, summary_start),
      size_(activity.records.size()),
      records_(&activity.records) {}

TrackSource::TrackSource(std::string_view fit, fit::Activity activity, const RecordCount& count,
                         std::optional<std::int64_t> summary_start)
    : fit_(fit),
      owned_(std::move(activity)),
      activity_(&*owned_),
      clock_(owned_->system_time_offset, count.first_relative_time, summary_start),
      size_(count.records) {
    if (!owned_->beats.empty()) merge_.emplace(std::move(owned_->beats));
    owned_->beats = {};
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

}  // namespace kestrix::exporter
