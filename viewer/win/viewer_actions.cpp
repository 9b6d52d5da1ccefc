/*
 * Carries out the commands that open dialogs or write files: property pages, snapshots, recordings
 * and the choice of folder. The page commands show a modal frame and afterwards read back what it
 * changed, into the format lists or the session. A recording takes its format from the running
 * graph and the codec's settings, then belongs to m_recorder until StopRecording collects the
 * result. Failures go to the user through Report, and scripted recordings also settle their task.
 */
#include "viewer_window.h"

#include <commdlg.h>
#include <olectl.h>
#include <shlobj.h>
#include <cstdio>

#include "messages.h"
#include "names.h"
#include "picture.h"
#include "win_text.h"
#include "window_parts.h"

namespace viewer {
namespace {

std::string FolderOf(int csidl) {
  wchar_t path[MAX_PATH] = L"";
  return SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, 0, path)) ? Narrow(path) : "";
}

bool FileExists(const std::string& path) {
  // A folder of that name counts as existing too; a path whose attributes cannot be read counts as
  // free.
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

LocalTime Now() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return LocalTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

}  // namespace

// ---- pages ----

bool Viewer::ShowPages(IUnknown* object, const std::wstring& caption) {
  ComPtr<ISpecifyPropertyPages> specify;
  CAUUID pages = {};
  HRESULT hr =
      object ? object->QueryInterface(IID_ISpecifyPropertyPages, specify.PutVoid()) : E_POINTER;
  // Each step runs only if the one before succeeded, so a null object, an object without pages and
  // a frame that fails all end in the single report below.
  if (SUCCEEDED(hr)) hr = specify->GetPages(&pages);
  if (SUCCEEDED(hr) && pages.cElems == 0) hr = E_NOINTERFACE;
  // Over the video, below the controls, so that the camera's lists stay in sight.
  RECT video = {};
  GetWindowRect(m_video, &video);
  // From screen to client coordinates of the main window, since the property frame is placed
  // relative to its owner.
  MapWindowPoints(nullptr, m_hwnd, reinterpret_cast<POINT*>(&video), 2);
  if (SUCCEEDED(hr))
    hr = OleCreatePropertyFrame(m_hwnd, (video.right - video.left) / 4, video.top + 8,
                                caption.c_str(), 1, &object, pages.cElems, pages.pElems,
                                LOCALE_USER_DEFAULT, 0, nullptr);
  // The page array is the caller's to free. On the failure paths the pointer is still null, which
  // CoTaskMemFree accepts.
  CoTaskMemFree(pages.pElems);
  if (FAILED(hr))
    Report("The pages of " + Narrow(caption) + " cannot be shown: " + HresultText(hr) + ".");
  return SUCCEEDED(hr);
}

void Viewer::CameraPages() {
  if (!m_graph.IsOpen()) return;
  ShowPages(m_graph.Camera(), m_cameras[m_cameraIndex].name);
}

void Viewer::StreamPage() {
  if (!m_graph.IsOpen()) return;
  // The page sets formats on the capture pin at once: unconnected, the pin takes any of them.
  StopPreview("The stream page is open");
  ShowPages(m_graph.CapturePin(), m_cameras[m_cameraIndex].name + L" stream");
  // The property frame dispatches messages while it is open, so the graph's state is asked again
  // before it is used.
  if (!m_graph.IsOpen()) return;
  AM_MEDIA_TYPE* type = nullptr;
  HRESULT hr = m_graph.CurrentFormat(&type);
  if (FAILED(hr)) {
    // When the pin's format cannot be read, the preview that was stopped for the page comes back
    // with the choice it had before.
    ShowChoice(m_choice);
    return;
  }
  // The lists select what the page set.
  ShowType(*type, ClosestChoice(m_graph.Capabilities(), RequestOfType(*type)));
  DeleteMediaType(type);
}

void Viewer::CodecPage() {
  if (!m_graph.CodecSettings()) return;
  ShowPages(m_graph.Codec(), L"Zelk YUV Codec");
  // The page may have changed the pattern and the kernel.
  ComPtr<IYuvCodecSettings> settings = m_graph.CodecSettings();
  INT32 bits = 0;
  ::CodecSettings s = {};
  if (settings && SUCCEEDED(settings->GetSettings(&bits, &s))) {
    m_session.bayer.on = s.bConvert != 0;
    // A pattern without a name is ignored and the session keeps its own; an unknown kernel becomes
    // the 3x3 one.
    if (tarvik::BayerPatternName(s.nPattern)) m_session.bayer.pattern = s.nPattern;
    m_session.bayer.kernel = tarvik::IsKernel(s.nAlgorithm) ? s.nAlgorithm : tarvik::kKernel3x3;
    TakeGains(tarvik::FromClient(bits, s, -1, nullptr), &m_session.bayer);
    SaveSession();
  }
  UpdateControls();
}

// ---- snapshots and recordings ----

std::string Viewer::AutomaticName(bool recording) const {
  // A remembered folder that has gone since: the user's own folder instead.
  std::string folder = IsFolder(m_session.folder) ? m_session.folder : "";
  if (folder.empty()) folder = FolderOf(recording ? CSIDL_MYVIDEO : CSIDL_MYPICTURES);
  // A recording is two files under one name, so both extensions go into the search for a free
  // name. The result carries no extension: AskFileName adds .json or .png itself.
  const std::vector<std::string> extensions =
      recording ? std::vector<std::string>{".raw", ".json"} : std::vector<std::string>{".png"};
  return FreeName(TimedName(folder, Now()), extensions, FileExists);
}

bool Viewer::Snapshot(const std::string& path) {
  std::vector<uint8_t> frame;
  int32_t width = 0, height = 0;
  std::string error;
  // Saves the last frame kept in m_shown, not a new one from the camera. ShowType resets that
  // store, so right after a change of format there may be nothing to save.
  if (!m_shown.Latest(&frame, &width, &height)) {
    Report("There is no frame to save yet.");
    return false;
  }
  if (!WritePicture(path, frame.data(), frame.size(), width, height, &error)) {
    Report("The snapshot was not saved: " + error + ".");
    return false;
  }
  m_lastSnapshot = path;
  m_note = "saved " + path;
  UpdateStatus();
  return true;
}

bool Viewer::StartRecording(const std::string& name, int64_t frames) {
  if (!m_graph.IsShowing()) {
    Report("Nothing to record: the camera is not streaming.");
    return false;
  }
  // Stays at its defaults when there is no codec or its settings cannot be read; the format is
  // then made from the stream's values and these defaults.
  tarvik::Settings codec;
  if (ComPtr<IYuvCodecSettings> settings = m_graph.CodecSettings()) {
    INT32 bits = 0;
    ::CodecSettings s = {};
    if (SUCCEEDED(settings->GetSettings(&bits, &s)))
      codec = tarvik::FromClient(bits, s, -1, nullptr);
  }
  const StreamInfo& st = m_graph.Stream();
  const recording::Format format =
      RecordingFormatFor(st.kind, st.width, st.height, st.sampleBytes, st.avgTimePerFrame, codec);
  std::string error;
  // The writer is created before the recorder is touched, so a file that cannot be opened leaves
  // no recording half started.
  std::unique_ptr<recording::Writer> writer = recording::Writer::Create(name, format, &error);
  if (!writer) {
    Report("The recording cannot start: " + error + ".");
    return false;
  }
  m_recorder.Start(std::move(writer), frames);
  m_lastRecording = name;
  m_note = "recording to " + name;
  UpdateControls();
  return true;
}

void Viewer::StopRecording() {
  // Returning at once when nothing records lets callers such as ShowType and StopPreview call this
  // without asking first.
  if (!m_recorder.Active()) return;
  const Recorder::Result result = m_recorder.Stop();
  m_note = "recorded " + std::to_string(result.frames) + " frames to " + m_lastRecording;
  if (!result.ok) Report("The recording stopped: " + result.error + ".");
  if (m_script.Wants(Task::kRecording)) {
    // A scripted recording ended early (the preview stopped, the window was closed) failed.
    const int64_t wanted = m_setup.options.frames;
    // With 100 frames wanted and 60 written the task fails as cut short. A recording that failed
    // by itself is not counted as cut short, as its own error was reported above.
    const bool cutShort = result.ok && wanted > 0 && result.frames < wanted;
    TaskDone(Task::kRecording, result.ok && !cutShort,
             cutShort ? "The recording stopped after " + std::to_string(result.frames) + " of " +
                            std::to_string(wanted) + " frames."
                      : "");
  }
  if (!m_closing) UpdateControls();
}

void Viewer::ToggleRecording(bool choose) {
  if (m_recorder.Active()) {
    StopRecording();
    return;
  }
  const std::string name = choose ? recording::NameOf(AskFileName(true)) : AutomaticName(true);
  // An empty name starts nothing. The 0 is passed where a scripted recording gives its number of
  // frames.
  if (!name.empty()) StartRecording(name, 0);
}

std::string Viewer::AskFileName(bool recording) {
  char path[MAX_PATH] = "";
  const std::string start = AutomaticName(recording) + (recording ? ".json" : ".png");
  // The dialog takes its first name from this buffer. A name that does not fit is left out whole
  // rather than cut, and the dialog opens with an empty name.
  if (start.size() < sizeof path) std::snprintf(path, sizeof path, "%s", start.c_str());
  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = m_hwnd;
  ofn.lpstrFile = path;
  ofn.nMaxFile = sizeof path;
  // Pairs of label and pattern, each ended by a null; the literal's own terminator supplies the
  // second null that closes the list.
  ofn.lpstrFilter = recording ? "Recording (*.json)\0*.json\0"
                              : "PNG picture (*.png)\0*.png\0Bitmap (*.bmp)\0*.bmp\0";
  ofn.lpstrDefExt = recording ? "json" : "png";
  // OFN_NOCHANGEDIR keeps the dialog from moving the process's working directory, on which
  // relative paths depend.
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  return GetSaveFileNameA(&ofn) ? std::string(path) : std::string();
}

void Viewer::ChooseFolder() {
  BROWSEINFOW info = {};
  info.hwndOwner = m_hwnd;
  info.lpszTitle = L"Folder for snapshots and recordings";
  // The new dialog style needs COM initialised on this thread, which WinMain does before the
  // window exists.
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
  // Cancelled: the remembered folder stays as it was.
  if (!list) return;
  wchar_t path[MAX_PATH] = L"";
  if (SHGetPathFromIDListW(list, path)) {
    m_session.folder = Narrow(path);
    SaveSession();
  }
  CoTaskMemFree(list);
}

}  // namespace viewer
