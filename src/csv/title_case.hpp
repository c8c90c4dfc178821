#pragma once
// The title case of the type-key columns ("multi_sport" shows as
// "Multi_Sport").

#include <string>
#include <string_view>

namespace kestrix::csv {

// Each character in its title-case form when it starts the text or follows a
// character that is not cased (Unicode property Cased), and in its lower-case
// form otherwise. Digits, "_" and other uncased characters stay and start a
// new word: "x2y" gives "X2Y", "RUNNING" gives "Running". Full case mappings
// apply, so the result may be longer than text ("ß" starting a word gives
// "Ss"), and a capital sigma ending a word becomes the final sigma. Bytes that
// are not well-formed UTF-8 pass through unchanged and count as uncased.
// Raises Failure when ICU refuses a mapping.
std::string title_case(std::string_view text);

}  // namespace kestrix::csv
