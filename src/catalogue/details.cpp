#include "catalogue/details.hpp"

#include "service/http/document.hpp"
#include "service/http/endpoints.hpp"
#include "service/http/request.hpp"
#include "util/errors.hpp"
#include "util/log.hpp"
#include "util/number_text.hpp"
#include "util/presence.hpp"

namespace kestrix::catalogue {

Details fetch_details(const Json& activity_id, const HttpCaller& http_caller, service::Route route) {
    const std::string id = util::number_text(activity_id);
    const std::string url = service::url_activity(id, route);
    for (int tries_left = MAX_TRIES; tries_left > 0; --tries_left) {
        std::string text = service::fetch_naming(http_caller, url, "the details of activity " + id);
        Json document = service::parse_document(text, url);
        if (document.is_object() && util::present("summaryDTO", document)) {
            return {std::move(text), std::move(document)};
        }
        log::info("Retrying activity details download {}", url);
    }
    throw GarminException("Didn't get \"summaryDTO\" after " + std::to_string(MAX_TRIES) + " tries for " +
                          id);
}

}  // namespace kestrix::catalogue
