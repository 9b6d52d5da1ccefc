/*
 * Takes one output through its temporary, aside and final names while keeping m_undo in step with
 * the disk. The calls run Open, Put, Close, Place, Keep, with Adopt replacing the first three when
 * something else writes the file. The destructor and the signal thread both work from m_undo, so
 * names on disk and the entry change together under HoldSignals.
 */
#include "output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tool_error.h"

namespace tarvik {
namespace {

// .NAME.old<pid> beside the final name, or, where that would pass the longest file name, a
// short one of its own.
std::string AsideName(const std::string& finalPath) {
  const std::string suffix = ".old" + std::to_string(ProcessId());
  const size_t nameStart = NameStart(finalPath);
  const std::string name = "." + finalPath.substr(nameStart) + suffix;
  if (name.size() <= files::kMaxNameBytes) return finalPath.substr(0, nameStart) + name;
  static int counter = 0;
  // The counter keeps apart the short names of several files in one folder.
  return finalPath.substr(0, nameStart) + ".tarvik" + suffix + "-" + std::to_string(++counter);
}

}  // namespace

OutputFile::OutputFile(std::string finalPath) {
  HoldSignals hold;
  m_undo.final = std::move(finalPath);
  // The list holds the address of m_undo, so this object must stay where it is until unlisted.
  m_slot = ListUndo(&m_undo);
}

OutputFile::~OutputFile() {
  if (m_kept) return;
  HoldSignals hold;
  m_file.Discard();
  Undo(m_undo);
  UnlistUndo(m_slot);
}

void OutputFile::Open() {
  std::string error;
  HoldSignals hold;  // the temporary's name is in the undo entry before anything else happens
  const bool created = m_file.Create(m_undo.final, &error);
  m_undo.temp = m_file.TempPath();
  if (!created) throw ToolError(error);
}

void OutputFile::Adopt(const std::string& tempPath) {
  HoldSignals hold;
  m_undo.temp = tempPath;
}

void OutputFile::Put(const void* data, size_t bytes) {
  std::string error;
  if (!m_file.Write(data, bytes, &error)) throw ToolError(error);
}

void OutputFile::Close() {
  std::string error;
  if (!m_file.Close(false, &error)) throw ToolError(error);
}

void OutputFile::Place() {
  HoldSignals hold;
  std::error_code ec;
  // symlink_status does not follow links: a link to a directory counts as an older file, not as a
  // directory.
  const auto older = std::filesystem::symlink_status(std::filesystem::u8path(m_undo.final), ec);
  if (std::filesystem::is_directory(older)) {
    throw ToolError("cannot create " + m_undo.final + ": it is a directory");
  }
  std::string error;
  if (std::filesystem::exists(older)) {
    const std::string aside = AsideName(m_undo.final);
    if (!files::LinkOrMove(m_undo.final, aside, &error)) throw ToolError(error);
    // Recorded before the move below, so if that fails, undoing restores the older file.
    m_undo.aside = aside;
  }
  if (!files::MoveReplacing(m_undo.temp, m_undo.final, &error)) throw ToolError(error);
  m_file.Release();
  m_undo.temp.clear();
  m_undo.placed = true;
}

void OutputFile::Keep() {
  HoldSignals hold;
  // Undoing must end before the older file is removed, as nothing could be put back afterwards.
  UnlistUndo(m_slot);
  m_kept = true;
  if (!m_undo.aside.empty()) files::Remove(m_undo.aside);
}

}  // namespace tarvik
