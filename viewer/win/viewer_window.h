// The viewer's main window: the camera and format lists, the quick controls of the codec, the
// buttons of the pages, the video and the status bar; snapshots and recordings. Thin: what it
// decides comes from the portable parts (formats, plan, names, status, session, script).
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera_graph.h"
#include "command_line.h"
#include "frames.h"
#include "inspect.h"
#include "script.h"
#include "session.h"
#include "status.h"

namespace viewer {

// Private messages of the main window.
constexpr UINT WM_VIEWER_GRAPH_EVENT = WM_APP + 1;
constexpr UINT WM_VIEWER_FIRST_FRAME = WM_APP + 2;
constexpr UINT WM_VIEWER_RECORDING_FULL = WM_APP + 3;
// The tag of the viewer's one-push requests (lParam of WM_ONEPUSH_RESULT).
constexpr LPARAM kOnePushTag = 0x7619;

class Viewer {
 public:
  struct Setup {
    HINSTANCE instance = nullptr;
    Options options;
    int show = SW_SHOWDEFAULT;
    // Runs when the window is gone, with the exit code (the program's message loop ends then).
    std::function<void(int)> closed;
  };
  // Makes the window, opens the camera and starts the preview as the options and the last
  // session say; null when no window can be made.
  static std::unique_ptr<Viewer> Create(const Setup& setup);
  ~Viewer();
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  HWND Window() const { return m_hwnd; }
  // Shortcuts and the controls' keyboard navigation; true when the message was used.
  bool PreTranslate(MSG* msg);

  CameraGraph& Graph() { return m_graph; }
  int ExitCode() const { return m_script.ExitCode(); }
  bool IsRecording() const { return m_recorder.Active(); }
  // Camera frames that went by since the window was made.
  int64_t FramesSeen() const { return m_recorder.FramesSeen(); }
  // The file the last snapshot went to, the name the last recording went to.
  const std::string& LastSnapshot() const { return m_lastSnapshot; }
  const std::string& LastRecording() const { return m_lastRecording; }
  // The tools: the last histogram counted, the zoomed view, full screen.
  const Histogram& LastHistogram() const { return m_histogram; }
  HWND HistogramWindow() const { return m_histogramWindow; }
  const View& CurrentView() const { return m_view; }
  bool IsFullScreen() const { return m_fullScreen; }

 private:
  class CameraTap : public FrameListener {
   public:
    CameraTap(Recorder* r, SampleStore* s) : m_recorder(r), m_samples(s) {}
    void OnFrame(const uint8_t* data, size_t bytes, int64_t start, const AM_MEDIA_TYPE&) override {
      m_samples->OnFrame(data, bytes);
      m_recorder->OnFrame(data, bytes, start);
    }

   private:
    Recorder* m_recorder;
    SampleStore* m_samples;
  };
  class ShownTap : public FrameListener {
   public:
    explicit ShownTap(FrameStore* s) : m_store(s) {}
    void OnFrame(const uint8_t* data, size_t bytes, int64_t start,
                 const AM_MEDIA_TYPE& type) override;

   private:
    FrameStore* m_store;
  };
  struct Group {
    HWND label;  // may be null
    HWND control;
    int labelWidth;
    int controlWidth;
  };

  explicit Viewer(const Setup& setup);
  bool MakeWindow();
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK VideoProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  void OnCommand(int id, int code);

  // Camera and format.
  void Start();
  void RefreshCameras(const std::string& wanted, bool strict);
  bool OpenCamera(size_t index, bool strict);
  bool ShowChoice(const FormatChoice& choice);
  bool ShowType(const AM_MEDIA_TYPE& type, const FormatChoice& choice);
  void StopPreview(const std::string& hint);
  void OnFormatList(int id);
  void OnBayerControls();
  void OnePush();
  void OnOnePushResult();
  void OnGraphEvents();

  // Pages.
  bool ShowPages(IUnknown* object, const std::wstring& caption);
  void CameraPages();
  void StreamPage();
  void CodecPage();

  // Snapshots and recordings.
  std::string AutomaticName(bool recording) const;
  bool Snapshot(const std::string& path);
  bool StartRecording(const std::string& name, int64_t frames);
  void StopRecording();
  void ToggleRecording(bool choose);
  std::string AskFileName(bool recording);
  void ChooseFolder();

  // Tools: histogram, zoom and the pixel under the cursor, full screen.
  void ToggleHistogram();
  void CountHistogram();
  static LRESULT CALLBACK HistogramProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void PaintHistogram(HDC dc, const RECT& area) const;
  void SetZoom(Zoom zoom);
  void PlaceView(int areaWidth, int areaHeight);
  void OnMouse(UINT msg, WPARAM wp);
  void UpdateReadout();
  void ToggleFullScreen();
  void CheckViewMenu();

  // Window.
  void Layout();
  std::vector<int32_t> GroupWidths() const;
  int ControlsHeight(int width);
  void FitWindowToVideo();
  void UpdateControls();
  void UpdateStatus();
  void About();
  void SaveSession();
  void Report(const std::string& text);
  void TaskDone(Task task, bool ok, const std::string& message);

  Setup m_setup;
  Script m_script;
  Session m_session;
  HWND m_hwnd = nullptr;
  HWND m_video = nullptr;
  HWND m_status = nullptr;
  HWND m_camera = nullptr, m_format = nullptr, m_size = nullptr, m_rate = nullptr;
  HWND m_bayer = nullptr, m_kernel = nullptr;
  HWND m_onePush = nullptr, m_cameraPages = nullptr, m_streamPage = nullptr, m_codecPage = nullptr,
       m_snapshot = nullptr, m_record = nullptr;
  std::vector<Group> m_groups;
  HACCEL m_keys = nullptr;
  HFONT m_font = nullptr;
  std::wstring m_hint;  // shown in the video area when there is no video

  FrameStore m_shown;
  SampleStore m_samples;
  Recorder m_recorder;
  CameraTap m_cameraTap;
  ShownTap m_shownTap;
  CameraGraph m_graph;
  std::vector<CameraEntry> m_cameras;
  size_t m_cameraIndex = 0;
  FormatChoice m_choice;
  FormatLists m_lists;

  RateMeter m_rateMeter;
  int64_t m_framesAtStart = 0;  // FramesSeen when the stream started

  HWND m_histogramWindow = nullptr;
  Histogram m_histogram;
  Zoom m_zoom = Zoom::kFit;
  Point m_center;  // the frame pixel a magnified view is centred on
  View m_view;
  bool m_dragging = false;
  POINT m_dragFrom = {};
  Point m_centerAtDrag;
  std::string m_pixel;
  bool m_fullScreen = false;
  WINDOWPLACEMENT m_placement = {};
  LONG_PTR m_style = 0;
  HMENU m_menu = nullptr;
  std::string m_whiteBalance, m_note;
  std::string m_lastSnapshot, m_lastRecording;
  bool m_closing = false;
  bool m_scriptRecordingStarted = false;
};

}  // namespace viewer
