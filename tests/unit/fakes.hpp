#pragma once
// Fakes for the two seams of the catalogue and the export: a fetch operation
// that answers from a table and records the URLs asked, and a file writer
// that records the writes instead of making them.

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "service/http/errors.hpp"
#include "service/http/request.hpp"
#include "util/errors.hpp"
#include "util/file_writer.hpp"

namespace kestrix::fakes {

// Answers a URL from `answers`, with an HTTP error of the status in
// `errors`, or else from `otherwise`; a URL none of them knows is a Failure.
struct FakeService {
    std::map<std::string, std::string> answers = {};
    std::map<std::string, long> errors = {};
    std::function<std::string(const std::string& url)> otherwise = nullptr;
    std::vector<std::string> urls = {};

    service::HttpCaller caller() {
        return [this](const std::string& url) -> std::string {
            urls.push_back(url);
            if (const auto status = errors.find(url); status != errors.end()) {
                throw service::HttpError(status->second, "Fake Error", {});
            }
            if (const auto found = answers.find(url); found != answers.end()) return found->second;
            if (otherwise) return otherwise(url);
            throw Failure("unexpected request " + url);
        };
    }
};

struct WrittenFile {
    std::string filename;
    std::string content;
    util::Mode mode;
    std::int64_t file_time;
    bool operator==(const WrittenFile&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const WrittenFile& file) {
    return out << file.filename << " (" << (file.mode == util::Mode::text ? "text" : "binary") << ", time "
               << file.file_time << "): " << file.content;
}

// Records every write in order.
struct FakeFiles {
    std::vector<WrittenFile> written = {};

    util::FileWriter writer() {
        return [this](const std::string& filename, std::string_view content, util::Mode mode,
                      std::int64_t file_time) {
            written.push_back({filename, std::string(content), mode, file_time});
        };
    }

    // Records a file written in pieces as one written file, once it is whole.
    util::PieceWriter pieces() {
        return [this](const std::string& filename, util::Mode mode, std::int64_t file_time,
                      const util::PieceProducer& produce) {
            std::string content;
            produce([&](std::string_view piece) {
                content += piece;
                ++pieces_written;
            });
            written.push_back({filename, std::move(content), mode, file_time});
        };
    }
    std::size_t pieces_written = 0;

    std::vector<std::string> names() const {
        std::vector<std::string> names;
        for (const auto& file : written) names.push_back(file.filename);
        return names;
    }
};

}  // namespace kestrix::fakes
