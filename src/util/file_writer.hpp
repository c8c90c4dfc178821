#pragma once
// The file-writing operation that the catalogue and the export take as an
// argument, so that tests can record the writes instead of making them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "util/files.hpp"

namespace kestrix::util {

// Takes the parameters of write_to_file, which is what the program passes.
using FileWriter = std::function<void(const std::string& filename, std::string_view content, Mode mode,
                                      std::int64_t file_time)>;

// Takes each piece of a file's content in turn.
using PieceSink = std::function<void(std::string_view piece)>;

// Writes a file from the pieces that `produce` hands to its sink, as
// write_to_file writes a whole content: the file appears under its name only
// when produce returns, and when produce throws nothing is left of it and the
// exception goes on. The pieces of a text must each be UTF-8.
using PieceProducer = std::function<void(const PieceSink& sink)>;
using PieceWriter = std::function<void(const std::string& filename, Mode mode, std::int64_t file_time,
                                       const PieceProducer& produce)>;

// The program's PieceWriter, through AtomicFile.
void write_in_pieces(const std::string& filename, Mode mode, std::int64_t file_time,
                     const PieceProducer& produce);

}  // namespace kestrix::util
