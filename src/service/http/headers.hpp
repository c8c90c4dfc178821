#pragma once
// HTTP header lines as name and value, in the order they came.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrix::service {

using Header = std::pair<std::string, std::string>;
using Headers = std::vector<Header>;

// True when two header names are the same, whatever their case.
bool same_header_name(std::string_view a, std::string_view b);

// The value of the first header of that name, or "" when there is none.
std::string header_value(const Headers& headers, std::string_view name);

// The header line "Authorization: Basic <base64 of user:password>": as a
// header line of its own it is dropped on a redirect to another origin like
// every other secret line, which a handle's own credentials would not be.
std::string basic_authorization(std::string_view user, std::string_view password);

}  // namespace kestrix::service
