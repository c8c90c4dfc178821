#include "util/dynamic_library.hpp"

#include <dlfcn.h>

#include "util/errors.hpp"

namespace kestrix::util {

void* open_library(const char* soname, const std::string& what) {
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        throw Failure("cannot load " + what + ": " + (reason ? reason : "unknown reason"));
    }
    return library;
}

void* library_symbol(void* library, const char* name, const std::string& what) {
    void* symbol = ::dlsym(library, name);
    if (symbol == nullptr) throw Failure(what + " lacks " + name);
    return symbol;
}

}  // namespace kestrix::util
