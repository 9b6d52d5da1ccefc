/*
 * Keeps the names on disk and one OutputUndo entry in step. The constructor lists the temporary
 * name before Open can create that file, and Place holds signals while it moves files and records
 * each move. The calls go Open, Put, Close, Place, Keep; leaving before Keep makes the destructor
 * undo what the entry records.
 */
#include "output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tool_error.h"

namespace tarvik {
namespace {

// Beside the final name, in the same directory: prefix + name + "." + tag + pid, or, where that
// would pass the longest file name, a short one of its own.
std::string NameBeside(const std::string& finalPath, const char* prefix, const char* tag) {
  const std::string suffix = std::string(".") + tag + std::to_string(ProcessId());
  const size_t nameStart = NameStart(finalPath);
  const std::string name = prefix + finalPath.substr(nameStart) + suffix;
  if (name.size() <= kMaxNameBytes) return finalPath.substr(0, nameStart) + name;
  // The shortened name no longer contains the output's own, so the counter keeps two of them in
  // one process apart.
  static int counter = 0;
  return finalPath.substr(0, nameStart) + ".tarvik" + suffix + "-" + std::to_string(++counter);
}

}  // namespace

size_t NameStart(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? 0 : sep + 1;
}

OutputFile::OutputFile(std::string finalPath) {
  HoldSignals hold;
  undo.final = std::move(finalPath);
  undo.temp = NameBeside(undo.final, "", "tmp");
  slot = ListUndo(&undo);
}

OutputFile::~OutputFile() {
  if (pFile) std::fclose(pFile);
  if (bKept) return;
  HoldSignals hold;
  Undo(undo);
  UnlistUndo(slot);
}

void OutputFile::Open() {
  pFile = std::fopen(undo.temp.c_str(), "wb");
  if (!pFile) Fail(errno);
}

void OutputFile::Put(const void* data, size_t bytes) {
  if (std::fwrite(data, 1, bytes, pFile) != bytes) Fail(errno);
}

void OutputFile::Close() {
  FILE* f = pFile;
  // Cleared first, so that the destructor does not close the stream again when Fail throws.
  pFile = nullptr;
  const bool flushed = Flushed(f);
  if (std::fclose(f) != 0 || !flushed) Fail(errno);
}

void OutputFile::Fail(int error) const {
  throw ToolError("cannot write " + undo.final + ": " + std::strerror(error));
}

void OutputFile::Place() {
  HoldSignals hold;
  std::error_code ec;
  // symlink_status does not follow links, so even a dangling link at the final name is set aside
  // as an older file.
  const auto older = std::filesystem::symlink_status(undo.final, ec);
  if (std::filesystem::is_directory(older)) {
    throw ToolError("cannot create " + undo.final + ": it is a directory");
  }
  std::string error;
  if (std::filesystem::exists(older)) {
    const std::string aside = NameBeside(undo.final, ".", "old");
    if (!SetAside(undo.final, aside, &error)) throw ToolError(error);
    undo.aside = aside;
  }
  if (!MoveIntoPlace(undo.temp, undo.final, &error)) throw ToolError(error);
  undo.placed = true;
}

void OutputFile::Keep() {
  HoldSignals hold;
  // Unlisted before the aside file goes, since the entry must no longer restore it.
  UnlistUndo(slot);
  bKept = true;
  if (!undo.aside.empty()) std::remove(undo.aside.c_str());
}

}  // namespace tarvik
