#pragma once
// The activity details of one activity, asked for again when the service
// answers without the activity's summary values.

#include <string>

#include "service/http/endpoints.hpp"
#include "service/http/request.hpp"
#include "util/json.hpp"

namespace kestrix::catalogue {

inline constexpr int MAX_TRIES = 3;

using service::HttpCaller;

struct Details {
    std::string text;  // the accepted answer, unchanged
    Json document;     // parsed from it
};

// Fetches the details of the activity (an integer id) with http_caller until
// an answer holds a non-empty "summaryDTO" object, at most MAX_TRIES times,
// logging "Retrying activity details download <url>" after each answer
// without it. Raises GarminException "Didn't get "summaryDTO" after 3 tries
// for <id>" then. A failed request or an answer that is no JSON passes on at
// once.
Details fetch_details(const Json& activity_id, const HttpCaller& http_caller,
                      service::Route route = service::Route::password);

}  // namespace kestrix::catalogue
