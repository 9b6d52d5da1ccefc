/*
 * Takes the viewer from a remembered session to a running preview and keeps it in step with the
 * controls and the graph's events. Control passes down one chain: Start merges the session with
 * the command line, RefreshCameras picks a camera, OpenCamera a format, and ShowChoice and
 * ShowType build and run the graph. Later format changes enter that chain at ShowChoice. Each step
 * that replaces or ends the preview stops a recording first, because its format was fixed from the
 * old stream. A strict request must be met exactly or is reported; otherwise the nearest match is
 * taken.
 */
#include "viewer_window.h"

#include <algorithm>

#include "messages.h"
#include "mosaic.h"
#include "mtype.h"
#include "resource.h"
#include "status.h"
#include "win_text.h"
#include "window_parts.h"

namespace viewer {

// ---- camera and format ----

void Viewer::Start() {
  Session remembered = SessionFrom([](const std::string& name) {
    char text[1024] = "";
    DWORD bytes = sizeof text - 1;
    DWORD type = 0;
    // A value that is missing, is not a string or does not fit the buffer reads as empty, the same
    // as one never saved.
    if (RegGetValueA(HKEY_CURRENT_USER, kSessionKey, name.c_str(), RRF_RT_REG_SZ, &type, text,
                     &bytes) != ERROR_SUCCESS)
      return std::string();
    return std::string(text);
  });
  const Options& o = m_setup.options;
  if (!o.folder.empty() && !IsFolder(o.folder)) {
    // Taken, every automatic snapshot and recording would fail.
    TaskDone(Task::kPreview, false,
             "The folder \"" + o.folder + "\" does not exist: give a folder that does.");
    // A scripted run ends with the failed task; an interactive one goes on as if no folder had
    // been given.
    if (o.exit) return;
    Options withoutFolder = o;
    withoutFolder.folder.clear();
    m_session = WithOptions(remembered, withoutFolder);
  } else {
    m_session = WithOptions(remembered, o);
  }
  // What the command line names must be there; what was remembered may have gone.
  const bool strict = !o.device.empty() || !o.format.empty() || o.width > 0 || o.rate > 0;
  RefreshCameras(m_session.device, strict);
}

void Viewer::RefreshCameras(const std::string& wanted, bool strict) {
  StopRecording();
  // Closed before the list is replaced: the page commands index m_cameras with m_cameraIndex for
  // as long as the graph is open.
  m_graph.Close();
  m_cameras = ListCameras();
  if (m_cameras.empty()) {
    m_hint = L"No camera";
    UpdateControls();
    InvalidateRect(m_video, nullptr, TRUE);
    TaskDone(Task::kPreview, false,
             "No camera was found. Connect a camera, then choose Refresh Camera List (F5) in the "
             "Camera menu.");
    return;
  }
  std::vector<std::string> names;
  for (const CameraEntry& c : m_cameras) names.push_back(Narrow(c.name));
  const int index = CameraIndex(names, wanted);
  // Only a camera named on the command line is missed aloud. If the options name just a format and
  // the remembered camera is gone, the first camera is opened instead.
  if (index < 0 && !wanted.empty() && strict && !m_setup.options.device.empty()) {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    TaskDone(Task::kPreview, false,
             "No camera is named \"" + wanted + "\". The cameras are: " + list + ".");
    if (m_setup.options.exit) return;
  }
  // A format the command line names must be there, whichever camera is opened.
  OpenCamera(index < 0 ? 0 : size_t(index), strict);
}

bool Viewer::OpenCamera(size_t index, bool strict) {
  StopRecording();
  m_cameraIndex = index;
  std::string error;
  if (!m_graph.Open(m_cameras[index].moniker.Get(), &error)) {
    m_hint = L"The camera cannot be opened";
    UpdateControls();
    InvalidateRect(m_video, nullptr, TRUE);
    TaskDone(Task::kPreview, false, error);
    return false;
  }
  if (m_graph.Events())
    m_graph.Events()->SetNotifyWindow(reinterpret_cast<OAHWND>(m_hwnd), WM_VIEWER_GRAPH_EVENT, 0);
  // The camera's mosaic, where it tells it, so that a first picture is in colour.
  m_session.bayer = StartingBayer(m_graph.Mosaic(), m_session, m_setup.options);
  const std::string name = Narrow(m_cameras[index].name);
  // A format remembered for another camera says nothing about this one, so it is cleared unless
  // the command line asked for it. The empty request then leads to the camera's present format
  // below.
  if (m_session.device != name) {
    m_session.device = name;
    if (!strict) m_session.format = FormatRequest{};
  }
  // A camera met for the first time shows what it is set to.
  if (!strict && m_session.format.format.empty()) {
    AM_MEDIA_TYPE* present = nullptr;
    if (SUCCEEDED(m_graph.CurrentFormat(&present))) {
      m_session.format = RequestOfType(*present);
      DeleteMediaType(present);
    }
  }
  FormatChoice choice;
  // On failure a scripted run stops without a preview, while an interactive one is told and then
  // gets the closest format.
  if (strict && !FindChoice(m_graph.Capabilities(), m_session.format, &choice, &error)) {
    TaskDone(Task::kPreview, false, "The format cannot be set: " + error + ".");
    if (m_setup.options.exit) return false;
    choice = ClosestChoice(m_graph.Capabilities(), m_session.format);
  } else if (!strict) {
    choice = ClosestChoice(m_graph.Capabilities(), m_session.format);
  }
  return ShowChoice(choice);
}

bool Viewer::ShowChoice(const FormatChoice& choice) {
  AM_MEDIA_TYPE* type = nullptr;
  HRESULT hr = m_graph.TypeOf(choice, &type);
  if (FAILED(hr)) {
    TaskDone(Task::kPreview, false, "The camera's format cannot be read: " + HresultText(hr) + ".");
    return false;
  }
  const bool shown = ShowType(*type, choice);
  // ShowType only borrows the type, so it is freed here whether or not the preview came up.
  DeleteMediaType(type);
  return shown;
}

bool Viewer::ShowType(const AM_MEDIA_TYPE& type, const FormatChoice& choice) {
  StopRecording();
  // Drops the old stream's last frame, so that a snapshot cannot save a picture from before the
  // change.
  m_shown.Reset();
  std::string error;
  m_choice = choice;
  bool shown = m_graph.Show(type, m_session.bayer, m_video, m_hwnd, &error);
  // A scripted recording starts before the first frame, so that it holds the frame that a
  // scripted snapshot shows.
  if (shown && m_script.Wants(Task::kRecording) && !m_scriptRecordingStarted) {
    // Set before the attempt, so that a later change of format does not start the scripted
    // recording a second time.
    m_scriptRecordingStarted = true;
    // StartRecording has already reported the reason, hence the empty text.
    if (!StartRecording(m_setup.options.record, m_setup.options.frames))
      TaskDone(Task::kRecording, false, "");
  }
  HRESULT hr = S_OK;
  if (shown && FAILED(hr = m_graph.Run())) {
    error = "The preview does not start: " + HresultText(hr) + ".";
    m_graph.TearDown();
    shown = false;
  }
  m_hint = shown ? L"" : L"The preview cannot be shown";
  if (shown) {
    // Notes the recorder's running count, so that the frames of this preview can be told from
    // those of earlier ones.
    m_framesAtStart = m_recorder.FramesSeen();
    m_samples.Reset();
    const StreamInfo& s = m_graph.Stream();
    // Zoom starts from the middle of the new frame: 640 by 480 gives 320, 240.
    m_center = Point{s.width / 2, s.height / 2};
    // Saved only once the graph runs, so a format that could not be shown is not remembered for
    // the next start.
    m_session.format = RequestOf(m_graph.Capabilities(), m_choice);
    SaveSession();
    if (m_setup.options.exit) SetTimer(m_hwnd, kFirstFrameTimer, kNoFrameTimeoutMs, nullptr);
  }
  UpdateControls();
  FitWindowToVideo();
  Layout();
  InvalidateRect(m_video, nullptr, TRUE);
  // Comes last, when the controls and the hint already show the failure.
  if (!shown) TaskDone(Task::kPreview, false, error);
  return shown;
}

void Viewer::StopPreview(const std::string& hint) {
  StopRecording();
  // Takes down the preview but leaves the camera open: StreamPage goes on to use the capture pin
  // after this.
  m_graph.TearDown();
  m_hint = Wide(hint);
  UpdateControls();
  InvalidateRect(m_video, nullptr, TRUE);
  // Paints the hint at once, since callers go on to open a modal page or report a problem.
  UpdateWindow(m_video);
}

void Viewer::OnFormatList(int id) {
  if (!m_graph.IsOpen()) return;
  const CapabilityTable& table = m_graph.Capabilities();
  // A negative selection means that nothing is chosen. The index is also checked against the list
  // it came from before use.
  const int i = Selection(id == IDC_FORMAT ? m_format : id == IDC_FRAME_SIZE ? m_size : m_rate);
  if (i < 0) return;
  const size_t n = size_t(i);
  if (id == IDC_FORMAT && n < m_lists.formats.size())
    ShowChoice(ChooseFormat(table, m_choice, m_lists.formats[n]));
  else if (id == IDC_FRAME_SIZE && n < m_lists.sizes.size())
    ShowChoice(ChooseSize(table, m_choice, m_lists.sizes[n]));
  else if (id == IDC_RATE && n < m_lists.rates.size())
    ShowChoice(ChooseRate(m_choice, m_lists.rates[n]));
}

void Viewer::OnBayerControls() {
  const int pattern = Selection(m_bayer);
  // Entry 0 of the list means no conversion and entry n means pattern n - 1, so entry 3 gives
  // pattern 2. Choosing entry 0 keeps the last pattern in the session for when conversion is
  // turned on again.
  m_session.bayer.on = pattern > 0;
  if (pattern > 0) m_session.bayer.pattern = pattern - 1;
  m_session.bayer.kernel = tarvik::KernelAt(Selection(m_kernel));
  ComPtr<IYuvCodecSettings> settings = m_graph.CodecSettings();
  INT32 bits = 0;
  ::CodecSettings current = {};
  if (settings && SUCCEEDED(settings->GetSettings(&bits, &current))) {
    const tarvik::Settings s = CodecSettingsFor(tarvik::FromClient(bits, current, -1, nullptr),
                                                m_graph.Stream().kind, m_session.bayer);
    // The 0 after the pattern asks for no white balance, where OnePush passes 1; the -1 and the
    // null stand where it passes its tag and window.
    settings->SetSettings(s.nDataBits, s.bConvert, s.nPattern, 0, s.nAlgorithm, s.nRGain, s.nGGain,
                          s.nBGain, -1, nullptr);
  }
  SaveSession();
}

void Viewer::OnePush() {
  ComPtr<IYuvCodecSettings> settings = m_graph.CodecSettings();
  INT32 bits = 0;
  ::CodecSettings s = {};
  if (!settings || !tarvik::IsMosaic(m_graph.Stream().kind) || FAILED(settings->GetSettings(&bits, &s)))
    return;
  if (!s.bConvert) {
    Report("White balance once needs Bayer conversion: choose the camera's Bayer pattern first.");
    return;
  }
  // The button stays disabled while the request is pending; OnOnePushResult enables it again.
  EnableWindow(m_onePush, FALSE);
  m_whiteBalance = "white balance ...";
  // The settings just read go back unchanged, so only the white balance request is new.
  settings->SetSettings(bits, s.bConvert, s.nPattern, 1, s.nAlgorithm, s.nRGain, s.nGGain, s.nBGain,
                        INT32(kOnePushTag), m_hwnd);
  UpdateStatus();
}

void Viewer::OnOnePushResult() {
  ComPtr<IYuvCodecSettings> settings = m_graph.CodecSettings();
  INT32 bits = 0;
  ::CodecSettings s = {};
  if (settings && SUCCEEDED(settings->GetSettings(&bits, &s))) {
    m_whiteBalance = OnePushText(s.nRGain, s.nGGain, s.nBGain);
    // The gains are read back from the codec and kept in the session, so they last beyond this
    // preview.
    TakeGains(tarvik::FromClient(bits, s, -1, nullptr), &m_session.bayer);
    SaveSession();
  }
  // Not simply enabled: the preview may have stopped, or changed to a stream without a mosaic,
  // since the request.
  EnableWindow(m_onePush, m_graph.IsShowing() && tarvik::IsMosaic(m_graph.Stream().kind));
  UpdateStatus();
}

void Viewer::OnGraphEvents() {
  IMediaEventEx* events = m_graph.Events();
  long code = 0;
  LONG_PTR a = 0, b = 0;
  // One window message can stand for several events, so the queue is emptied; the timeout of 0
  // keeps the window's thread from waiting.
  while (events && events->GetEvent(&code, &a, &b, 0) == S_OK) {
    std::string problem;
    if (code == EC_ERRORABORT) problem = "The preview stopped: " + HresultText(HRESULT(a)) + ".";
    // The second parameter is 0 when the device was removed and 1 when it is back, which is no
    // problem to report.
    if (code == EC_DEVICE_LOST && b == 0) problem = "The camera was disconnected.";
    // Freed before StopPreview, which ends the life of the events interface; the text needed from
    // the parameters has been made by now.
    events->FreeEventParams(code, a, b);
    if (!problem.empty()) {
      StopPreview("The preview stopped");
      Report(problem);
      return;  // the graph's events went with it
    }
  }
}

}  // namespace viewer
