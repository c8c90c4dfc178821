#pragma once
// Telling a ZIP archive by its first bytes, before an archive reader opens it.

#include <string_view>

namespace kestrix::util {

// True when the bytes begin as a ZIP archive does: with a member's local
// header ("PK\3\4"), or with the end of the central directory ("PK\5\6"),
// which is all an archive without members holds. Either may follow the marker
// of a spanned archive that came in one piece ("PK\7\8" or "PK00"), which
// archive readers open like any other. Whether the rest can be read is the
// archive reader's to find: a true here is no promise of members.
bool is_zip_archive(std::string_view bytes);

}  // namespace kestrix::util
