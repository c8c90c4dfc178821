#include "store/paths.hpp"

#include <filesystem>
#include <memory>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "util/errors.hpp"
#include "util/files.hpp"
#include "util/utf8.hpp"

namespace kestrix::store {

namespace {

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

std::string_view slice(std::string_view text, std::size_t from, std::size_t count) {
    return from < text.size() ? text.substr(from, count) : std::string_view();
}

}  // namespace

std::string resolve_path(const std::string& directory, const std::string& subdir, std::string_view time) {
    std::string path = (std::filesystem::path(directory) / subdir).string();
    if (path.find("{YYYY}") != std::string::npos) replace_all(path, "{YYYY}", slice(time, 0, 4));
    if (path.find("{MM}") != std::string::npos) replace_all(path, "{MM}", slice(time, 5, 2));
    return path;
}

std::string sanitize_filename(std::string_view name, long long max_length) {
    if (name.empty()) return "";
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status))
        throw Failure(std::string("Unicode normalisation is not available: ") + u_errorName(status));
    const icu::UnicodeString decomposed = nfkd->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size()))),
        status);
    if (U_FAILURE(status)) throw Failure(std::string("cannot normalise a file name: ") + u_errorName(status));
    std::string kept;
    for (int32_t i = 0; i < decomposed.length(); ++i) {
        const char16_t unit = decomposed.charAt(i);
        if (unit < 0x80 && VALID_FILENAME_CHARS.find(static_cast<char>(unit)) != std::string_view::npos) {
            kept.push_back(unit == u' ' ? '_' : static_cast<char>(unit));
        }
    }
    if (max_length > 0 && static_cast<unsigned long long>(max_length) < kept.size()) {
        kept.resize(static_cast<std::size_t>(max_length));
    }
    return kept;
}

std::string fitting_desc(std::string_view stem, std::string_view desc, std::size_t extension_bytes) {
    const std::size_t taken = stem.size() + extension_bytes;
    if (taken >= util::MAX_WRITTEN_NAME_BYTES) return "";
    return std::string(util::utf8_prefix(desc, util::MAX_WRITTEN_NAME_BYTES - taken));
}

std::string file_name_prefix(std::string_view date_time) {
    std::string prefix;
    for (const char c : date_time) {
        if (c == '-' || c == ':') continue;
        prefix.push_back(c == ' ' ? '-' : c);
    }
    return prefix + "-";
}

}  // namespace kestrix::store
