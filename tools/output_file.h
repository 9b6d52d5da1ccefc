// One output file of a run, written so that a run that fails leaves every file it found as it
// was: the file is written under a temporary name beside its final one; Place moves it there,
// first setting aside an older file of that name; Keep, once the whole run has succeeded, lets
// the older file go. Destroyed before Keep, or should a fatal signal end the run, it undoes
// itself: its own file goes and the older file returns to its name.
#pragma once

#include <cstdio>
#include <string>

#include "platform.h"

namespace tarvik {

class OutputFile {
 public:
  explicit OutputFile(std::string finalPath);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Writing the temporary file through stdio; each throws ToolError on failure.
  void Open();
  void Put(const void* data, size_t bytes);
  void Close();
  [[noreturn]] void Fail(int error) const;

  void Place();
  void Keep();

  const std::string& TempPath() const { return undo.temp; }
  const std::string& FinalPath() const { return undo.final; }

 private:
  OutputUndo undo;
  size_t slot;
  FILE* pFile = nullptr;
  bool bKept = false;
};

// Where the file name (after the last separator) starts.
size_t NameStart(const std::string& path);

}  // namespace tarvik
