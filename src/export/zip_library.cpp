#include "export/zip_library.hpp"

#include <string>

#include <dlfcn.h>

#include "util/errors.hpp"

namespace kestrix::exporter {

namespace {

template <typename Function>
void bind(void* library, const char* name, Function& function) {
    void* symbol = ::dlsym(library, name);
    if (symbol == nullptr) throw Failure(std::string("libzip lacks ") + name);
    function = reinterpret_cast<Function>(symbol);
}

ZipLibrary load() {
    void* library = ::dlopen("libzip.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        throw Failure(std::string("cannot load libzip: ") + (reason ? reason : "unknown reason"));
    }
    ZipLibrary zip{};
    bind(library, "zip_open", zip.open);
    bind(library, "zip_discard", zip.discard);
    bind(library, "zip_get_num_entries", zip.get_num_entries);
    bind(library, "zip_get_name", zip.get_name);
    bind(library, "zip_fopen_index", zip.fopen_index);
    bind(library, "zip_fread", zip.fread);
    bind(library, "zip_fclose", zip.fclose);
    bind(library, "zip_strerror", zip.strerror);
    bind(library, "zip_file_strerror", zip.file_strerror);
    bind(library, "zip_error_init_with_code", zip.error_init_with_code);
    bind(library, "zip_error_strerror", zip.error_strerror);
    bind(library, "zip_error_fini", zip.error_fini);
    return zip;
}

}  // namespace

const ZipLibrary& zip_library() {
    static const ZipLibrary loaded = load();
    return loaded;
}

}  // namespace kestrix::exporter
