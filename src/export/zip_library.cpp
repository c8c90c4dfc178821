#include "export/zip_library.hpp"

#include "util/dynamic_library.hpp"

namespace kestrix::exporter {

namespace {

ZipLibrary load() {
    void* library = util::open_library("libzip.so.4", "libzip");
    ZipLibrary zip{};
    util::bind_function(library, "zip_open", "libzip", zip.open);
    util::bind_function(library, "zip_discard", "libzip", zip.discard);
    util::bind_function(library, "zip_get_num_entries", "libzip", zip.get_num_entries);
    util::bind_function(library, "zip_get_name", "libzip", zip.get_name);
    util::bind_function(library, "zip_fopen_index", "libzip", zip.fopen_index);
    util::bind_function(library, "zip_fread", "libzip", zip.fread);
    util::bind_function(library, "zip_fclose", "libzip", zip.fclose);
    util::bind_function(library, "zip_strerror", "libzip", zip.strerror);
    util::bind_function(library, "zip_file_strerror", "libzip", zip.file_strerror);
    util::bind_function(library, "zip_error_init_with_code", "libzip", zip.error_init_with_code);
    util::bind_function(library, "zip_error_strerror", "libzip", zip.error_strerror);
    util::bind_function(library, "zip_error_fini", "libzip", zip.error_fini);
    return zip;
}

}  // namespace

const ZipLibrary& zip_library() {
    static const ZipLibrary loaded = load();
    return loaded;
}

}  // namespace kestrix::exporter
