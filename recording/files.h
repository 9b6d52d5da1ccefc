// The few file operations a recording needs beyond <cstdio>: whole small files, a replacing
// move, 64-bit sizes and positions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace recording {

// Reads a whole file of at most maxBytes. False with *error set ("cannot open ...: reason").
bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string* text, std::string* error);

// Writes text to path under a temporary name beside it, then moves it over path, so that path
// always holds either the old text or the whole new one. False with *error set.
bool ReplaceFileText(const std::string& path, const std::string& text, std::string* error);

// The size of an open file, or -1.
int64_t OpenFileSize(std::FILE* file);

// fseek to a 64-bit offset from the start.
bool SeekTo(std::FILE* file, int64_t offset);

// The C library's reason for the last failure, e.g. "No such file or directory".
std::string LastErrorText();

}  // namespace recording
