// One output file of a run, written so that a run that fails leaves every file it found as it
// was: the file is written as a files::NewFile (under an unpredictable temporary name beside
// its final one); Place moves it there, first setting aside an older file of that name (as
// .NAME.old<pid>, a second link to it); Keep, once the whole run has succeeded, lets the older
// file go. Destroyed before Keep, or should a fatal signal end the run, it undoes itself: its
// own file goes and the older file returns to its name.
#pragma once

#include <cstdio>
#include <string>

#include "file_io.h"
#include "platform.h"

namespace tarvik {

class OutputFile {
 public:
  explicit OutputFile(std::string finalPath);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Creating and writing the temporary file; each throws ToolError on failure. Stream() is
  // the open temporary, for writers of their own (PNG).
  void Open();
  // Instead of Open: the file is written at tempPath by other means (a recording's writer),
  // and is this file's temporary from now on.
  void Adopt(const std::string& tempPath);
  void Put(const void* data, size_t bytes);
  std::FILE* Stream() const { return m_file.Stream(); }
  void Close();

  void Place();
  void Keep();

  const std::string& FinalPath() const { return m_undo.final; }

 private:
  files::NewFile m_file;
  OutputUndo m_undo;
  size_t m_slot;
  bool m_kept = false;
};

// Where the file name (after the last separator) starts.
using files::NameStart;

}  // namespace tarvik
