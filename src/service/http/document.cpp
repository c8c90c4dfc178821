#include "service/http/document.hpp"

#include "util/json_reader.hpp"

namespace kestrix::service {

Json parse_document(std::string_view text, std::string_view what) {
    std::optional<Json> document = util::read_json(text);
    if (!document) {
        throw DocumentError("the answer from " + std::string(what) + " is not JSON" +
                            (text.empty() ? " (it is empty)" : ""));
    }
    return std::move(*document);
}

}  // namespace kestrix::service
