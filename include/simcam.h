// Client header of the simulated IIDC camera (simcam.ax): its class identifier, its device
// name and the test interface through which programs choose the camera's profile and read what
// was done to it. Include it from any C++ program built against mingw-w64 or the Windows SDK.
//
// The camera is a capture source in the video capture device category. Its profile comes from
// the environment variable SIMCAM_PROFILE when a filter object is created ("1.31" when unset;
// "1.31", "1.30", "no-trigger" or "many-modes"; any other name makes creation fail with
// E_INVALIDARG), and ISimCamera::SelectProfile changes it while the filter is stopped and its
// pin unconnected.
//
// With SIMCAM_PLAYBACK naming a recording (NAME, NAME.json or NAME.raw, as the viewer writes
// them) the camera plays it back instead, looping: it offers only the recorded kind and size,
// at the recorded rate and the slower IIDC rates (the fastest IIDC rate not above it when the
// recorded rate is none), and delivers each recorded frame byte for byte.
// A recording that is missing makes creation fail with HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
// one that is truncated, inconsistent with its sidecar or empty with VFW_E_INVALID_FILE_FORMAT
// (TARVIK_TRACE=1 traces the file and the reason). ISimCamera::SelectRecording does the same on
// a filter object, and GetProblem tells why it refused.
#ifndef SIMCAM_H
#define SIMCAM_H

#include <windows.h>
#include <unknwn.h>

// The capture filter.
static const GUID CLSID_SimCamera = {
    0xEBCC796B, 0xA410, 0x4C87, {0xBA, 0x93, 0x83, 0x08, 0x88, 0x60, 0xA9, 0x98}};
// ISimCamera.
static const GUID IID_ISimCamera = {
    0xFC9C6EA7, 0x471E, 0x4DB2, {0xAF, 0x90, 0xA1, 0x99, 0x86, 0x3C, 0xC5, 0x29}};

#define SIMCAM_FRIENDLY_NAME L"Simulated IIDC Camera"
#define SIMCAM_PROFILE_VARIABLE L"SIMCAM_PROFILE"
#define SIMCAM_PLAYBACK_VARIABLE L"SIMCAM_PLAYBACK"

// One line of the camera's log, oldest first.
enum SimCameraLogKind {
  SIMCAM_LOG_REGISTER_WRITE = 0,  // dwAddress, dwValue
  SIMCAM_LOG_FEATURE_SET = 1,     // nFeature, dwValue, dwFlags
  SIMCAM_LOG_FORMAT7_WRITE = 2,   // format: mode, coding, region, packet
  SIMCAM_LOG_FORMAT7_COMMIT = 3,  // likewise
  SIMCAM_LOG_FORMAT_CHANGE = 4,   // format: the new one
};

typedef struct SimCameraLogEntry {
  INT32 nKind;  // SimCameraLogKind
  DWORD dwAddress;
  DWORD dwValue;
  INT32 nFeature;
  DWORD dwFlags;
  INT32 bSucceeded;  // the camera took the write
  // Format changes and Format_7: kind as tarvik's InputKind (Y411 0 ... RGB24 5), size,
  // frame interval (100 ns), IIDC format number, Format_7 mode, coding, position and packet.
  INT32 nFormatKind;
  INT32 nWidth;
  INT32 nHeight;
  LONGLONG llFrameInterval;
  INT32 nIidcFormat;
  INT32 nFormat7Mode;
  INT32 nColorCoding;
  INT32 nLeft;
  INT32 nTop;
  INT32 nBytesPerPacket;
} SimCameraLogEntry;

#ifdef __cplusplus
struct ISimCamera : public IUnknown {
  // A new camera of the named profile, with factory settings and an empty log.
  // E_POINTER, E_INVALIDARG for an unknown name, VFW_E_NOT_STOPPED while the filter runs or is
  // paused, VFW_E_ALREADY_CONNECTED while its pin is connected.
  virtual HRESULT STDMETHODCALLTYPE SelectProfile(LPCWSTR pszName) = 0;
  // The profile's name, cut to cch - 1 characters; E_POINTER, E_INVALIDARG for cch < 1.
  virtual HRESULT STDMETHODCALLTYPE GetProfileName(LPWSTR pszName, INT32 cch) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLogCount(INT32* pnCount) = 0;
  // E_INVALIDARG outside 0 .. count - 1.
  virtual HRESULT STDMETHODCALLTYPE GetLogEntry(INT32 nIndex, SimCameraLogEntry* pEntry) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearLog() = 0;
  // An edge on the camera's trigger input; S_FALSE when no external trigger mode is on.
  virtual HRESULT STDMETHODCALLTYPE FireExternalTrigger() = 0;
  // Frames delivered downstream since the filter was created.
  virtual HRESULT STDMETHODCALLTYPE GetFramesDelivered(LONGLONG* pllFrames) = 0;
  // A new camera playing the recording back (see above), under the same conditions as
  // SelectProfile; the errors of SIMCAM_PLAYBACK for a recording it refuses.
  virtual HRESULT STDMETHODCALLTYPE SelectRecording(LPCWSTR pszPath) = 0;
  // Why the last SelectProfile or SelectRecording failed ("" after one that worked), cut to
  // cch - 1 characters; E_POINTER, E_INVALIDARG for cch < 1.
  virtual HRESULT STDMETHODCALLTYPE GetProblem(LPWSTR pszProblem, INT32 cch) = 0;
};
#endif

#endif  // SIMCAM_H
