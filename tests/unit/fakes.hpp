#pragma once
// Fakes for the two seams of the catalogue and the export: a fetch operation
// that answers from a table and records the URLs asked, and a file writer
// that records the writes instead of making them; and for the requests of the
// run's access, a sender that records each request and answers it by rule.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "service/access/sign_in_client.hpp"
#include "service/http/errors.hpp"
#include "service/http/headers.hpp"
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

// One request as it was sent.
struct SentRequest {
    std::string url;
    std::vector<std::string> headers;  // the lines, in order
    std::optional<std::string> body;   // none for a GET

    // The value of the header line "<name>: <value>", whatever the name's
    // case; "" when there is none.
    std::string header(std::string_view name) const {
        for (const auto& line : headers) {
            const auto colon = line.find(':');
            if (colon == std::string::npos || !service::same_header_name(line.substr(0, colon), name))
                continue;
            const auto value = line.find_first_not_of(' ', colon + 1);
            return value == std::string::npos ? "" : line.substr(value);
        }
        return "";
    }
};

inline service::Answer answer_of(long status, std::string body, service::Headers headers = {}) {
    service::Answer answer;
    answer.status = status;
    answer.reason = status == 200 ? "OK" : "Refused";
    answer.headers = std::move(headers);
    answer.body = std::move(body);
    return answer;
}

// Records every request and answers it with what `answer` gives (or throws);
// without `answer`, every request is a Failure.
struct FakeSender {
    std::function<service::Answer(const SentRequest& request)> answer = nullptr;
    std::vector<SentRequest> sent = {};

    service::SendRequest sender() {
        return [this](service::CurlHandle&, const std::string& url, const service::HeaderList& headers,
                      const std::string* post_body) {
            SentRequest request{url, {}, std::nullopt};
            for (const curl_slist* line = headers.get(); line != nullptr; line = line->next) {
                request.headers.emplace_back(line->data);
            }
            if (post_body != nullptr) request.body = *post_body;
            sent.push_back(request);
            if (!answer) throw Failure("unexpected request " + url);
            return answer(request);
        };
    }

    std::vector<std::string> urls() const {
        std::vector<std::string> urls;
        for (const auto& request : sent) urls.push_back(request.url);
        return urls;
    }
};

}  // namespace kestrix::fakes
