#pragma once
// The format of an original file as the run holds it: what the details call
// the activity's file format, for the key route's row made without them.

#include <optional>
#include <string>
#include <string_view>

namespace kestrix::exporter {

// "fit" for a FIT file; for a ZIP archive the extension ("fit", "gpx" or
// "tcx", in lower case) of its first member that names a file, read from the
// archive's directory without unpacking; none for anything else (an empty
// answer, an archive that cannot be read, a member of another kind).
std::optional<std::string> original_format(std::string_view original);

}  // namespace kestrix::exporter
