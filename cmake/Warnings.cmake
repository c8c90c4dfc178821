# Warnings live in an interface target so every project target gets the same set.
add_library(kestrix_warnings INTERFACE)
target_compile_options(kestrix_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wconversion -Wsign-conversion
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if(KESTRIX_WERROR)
  target_compile_options(kestrix_warnings INTERFACE -Werror)
endif()

option(KESTRIX_SANITIZE "Build with address and undefined-behaviour sanitizers" OFF)
if(KESTRIX_SANITIZE)
  target_compile_options(kestrix_warnings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(kestrix_warnings INTERFACE -fsanitize=address,undefined)
endif()
