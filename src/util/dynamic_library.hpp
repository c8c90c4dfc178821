#pragma once
// Libraries loaded at their first use rather than at start-up.

#include <string>

namespace kestrix::util {

// Opens the shared library by its soname. Raises Failure naming `what` and
// the loader's reason when it cannot be loaded.
void* open_library(const char* soname, const std::string& what);

// The address of a function of the library. Raises Failure when it is missing.
void* library_symbol(void* library, const char* name, const std::string& what);

// Binds a function pointer of the right type to the library's function.
template <typename Function>
void bind_function(void* library, const char* name, const std::string& what, Function& function) {
    function = reinterpret_cast<Function>(library_symbol(library, name, what));
}

}  // namespace kestrix::util
