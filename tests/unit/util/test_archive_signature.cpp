#include <gtest/gtest.h>

#include <string>

#include "util/archive_signature.hpp"

namespace kestrix::util {
namespace {

TEST(ZipArchiveSignature, WhatBeginsAsAZipArchive) {
    // What an archive reader makes of an archive without members: the end of
    // its central directory and nothing else.
    const std::string empty("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);
    const std::string member("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10);
    const struct {
        const char* what;
        std::string bytes;
        bool zip;
    } cases[] = {
        {"an archive with members", member, true},
        {"an archive without members", empty, true},
        {"a spanned archive in one piece", "PK\x07\x08" + member, true},
        {"a spanned archive in one piece, older marker", "PK00" + member, true},
        {"the bare local header signature", member.substr(0, 4), true},
        {"a spanning marker alone", std::string("PK\x07\x08", 4), false},
        {"a spanning marker before something else", std::string("PK\x07\x08<html>", 10), false},
        {"a central directory entry first", std::string("PK\x01\x02\x14\x00", 6), false},
        {"three bytes of a signature", member.substr(0, 3), false},
        {"two bytes", "PK", false},
        {"nothing", "", false},
        {"a FIT file", std::string("\x0e\x20\x54\x08\x00\x00\x00\x00.FIT\x00\x00", 14), false},
        {"a web page", "<!DOCTYPE html><html></html>", false},
        {"the signature later in the bytes", " " + member, false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_zip_archive(c.bytes), c.zip) << c.what;
}

}  // namespace
}  // namespace kestrix::util
