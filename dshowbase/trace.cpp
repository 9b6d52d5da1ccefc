/*
 * Builds one-line failure messages and sends them to the debug output when tracing is switched on.
 * TraceFailure first asks TraceEnabled, which keeps the answer of SwitchedOn in g_switch until
 * ReloadTraceSwitch clears it, and then puts the module's name before the formatted text.
 * MediaTypeText describes a media type and works whether or not tracing is on.
 */
#include "trace.h"

#include <atomic>
#include <cstdarg>

#include "factory.h"
#include "mtype.h"

namespace {

enum Switch { kUnread, kOff, kOn };
std::atomic<int> g_switch{kUnread};

bool SwitchedOn() {
  char value[8] = {};
  DWORD n = GetEnvironmentVariableA("TARVIK_TRACE", value, sizeof value);
  // A short non-empty setting decides alone, so "0" turns tracing off even if the registry says
  // on. Unset, empty, or 8 characters and longer falls through to the registry.
  if (n > 0 && n < sizeof value) return value[0] == '1' && value[1] == '\0';
  DWORD on = 0, cb = sizeof on;
  return RegGetValueW(HKEY_CURRENT_USER, L"Software\\Tarvik", L"Trace", RRF_RT_REG_DWORD,
                      nullptr, &on, &cb) == ERROR_SUCCESS &&
         on != 0;
}

// "tarvik.ax", or the program's name when the base layer is linked into one.
std::string ModuleName() {
  WCHAR path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(DShowModuleInstance(), path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return "module";
  const WCHAR* name = path;
  for (const WCHAR* p = path; *p; ++p)
    if (*p == L'\\' || *p == L'/') name = p + 1;
  char text[MAX_PATH] = {};
  WideCharToMultiByte(CP_UTF8, 0, name, -1, text, sizeof text, nullptr, nullptr);
  return text;
}

std::string GuidText(const GUID& guid) {
  WCHAR wide[40] = {};
  StringFromGUID2(guid, wide, 40);
  char text[40] = {};
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, nullptr, nullptr);
  return text;
}

// {XXXXXXXX-0000-0010-8000-00AA00389B71}: the FOURCC in the first field.
std::string SubtypeText(const GUID& subtype) {
  GUID base = subtype;
  base.Data1 = 0;
  const GUID kFourccBase = {0, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  if (base != kFourccBase) return GuidText(subtype);
  std::string fourcc;
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first: 0x30303859 gives 59 38 30 30, which reads "Y800". Bytes outside printable
    // ASCII become '?'.
    const char c = char(subtype.Data1 >> (8 * i));
    fourcc += c >= ' ' && c <= '~' ? c : '?';
  }
  return fourcc;
}

}  // namespace

bool TraceEnabled() {
  int s = g_switch.load();
  // Threads that find kUnread together each read the switch and store their result, so no lock is
  // needed.
  if (s == kUnread) {
    s = SwitchedOn() ? kOn : kOff;
    g_switch.store(s);
  }
  return s == kOn;
}

void ReloadTraceSwitch() { g_switch.store(kUnread); }

void TraceFailure(const char* format, ...) {
  if (!TraceEnabled()) return;
  char text[512];
  va_list args;
  va_start(args, format);
  // Text beyond 511 characters is cut; the module name and newline are added afterwards and so
  // survive.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const std::string line = ModuleName() + ": " + text + "\n";
  OutputDebugStringA(line.c_str());
}

std::string MediaTypeText(const AM_MEDIA_TYPE& mt) {
  std::string text = mt.majortype == MEDIATYPE_Video ? "Video" : GuidText(mt.majortype);
  text += " ";
  text += mt.subtype == MEDIASUBTYPE_RGB24 ? "RGB24" : SubtypeText(mt.subtype);
  text += " ";
  text += mt.formattype == FORMAT_VideoInfo    ? "VideoInfo"
          : mt.formattype == FORMAT_VideoInfo2 ? "VideoInfo2"
                                               : GuidText(mt.formattype);
  if (const VIDEOINFOHEADER* vih = VideoHeaderOf(mt)) {
    text += " " + std::to_string(vih->bmiHeader.biWidth) + "x" +
            std::to_string(vih->bmiHeader.biHeight);
  } else if (mt.formattype == FORMAT_VideoInfo) {
    // VideoHeaderOf gave no header for this VideoInfo type, so the block's size stands in for the
    // dimensions.
    text += " (format block of " + std::to_string(mt.cbFormat) + " bytes)";
  }
  return text;
}
