#include "export/original_format.hpp"

#include <array>

#include <zip.h>

#include "fit/file_header.hpp"
#include "util/archive_member.hpp"
#include "util/archive_signature.hpp"
#include "util/ascii_text.hpp"
#include "util/zip_handles.hpp"

namespace kestrix::exporter {

namespace {

constexpr std::array<std::string_view, 3> KNOWN = {"fit", "gpx", "tcx"};

std::optional<std::string> format_of_name(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    std::string extension = util::ascii_lowered(name.substr(dot + 1));
    for (const auto known : KNOWN) {
        if (extension == known) return extension;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> original_format(std::string_view original) {
    if (fit::is_fit_file(original)) return "fit";
    if (!util::is_zip_archive(original)) return std::nullopt;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(original.data(), original.size(), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        return std::nullopt;
    }
    const util::ZipArchive zip(zip_open_from_source(source, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!zip) {
        zip_source_free(source);
        return std::nullopt;
    }
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* stored = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), 0);
        if (stored == nullptr) continue;
        const std::string name = util::member_file_name(stored);
        if (!name.empty()) return format_of_name(name);
    }
    return std::nullopt;
}

}  // namespace kestrix::exporter
