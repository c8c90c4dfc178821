#pragma once
// libzip, loaded when the first archive is unpacked. It brings libcrypto
// along, whose loading every start of the program would pay for, while only
// --unzip runs ever need it.

#include <zip.h>

namespace kestrix::exporter {

struct ZipLibrary {
    zip_t* (*open)(const char* path, int flags, int* error);
    void (*discard)(zip_t* archive);
    zip_int64_t (*get_num_entries)(zip_t* archive, zip_flags_t flags);
    const char* (*get_name)(zip_t* archive, zip_uint64_t index, zip_flags_t flags);
    zip_file_t* (*fopen_index)(zip_t* archive, zip_uint64_t index, zip_flags_t flags);
    zip_int64_t (*fread)(zip_file_t* member, void* buffer, zip_uint64_t size);
    int (*fclose)(zip_file_t* member);
    const char* (*strerror)(zip_t* archive);
    const char* (*file_strerror)(zip_file_t* member);
    void (*error_init_with_code)(zip_error_t* error, int code);
    const char* (*error_strerror)(zip_error_t* error);
    void (*error_fini)(zip_error_t* error);
};

// The loaded library. Raises Failure when it cannot be loaded.
const ZipLibrary& zip_library();

}  // namespace kestrix::exporter
