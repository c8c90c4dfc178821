#pragma once
// Owners of libzip's handles: an archive opened for reading is discarded
// (nothing is ever written back), a member is closed.

#include <memory>

#include <zip.h>

namespace kestrix::util {

struct ZipArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipMemberCloser {
    void operator()(zip_file_t* member) const { zip_fclose(member); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipArchiveCloser>;
using ZipMember = std::unique_ptr<zip_file_t, ZipMemberCloser>;

}  // namespace kestrix::util
