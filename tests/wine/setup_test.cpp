// The setup program as a user meets it, in a fresh prefix: a silent install puts each
// architecture's modules and viewer in its own folder, registers every class in the registry
// view of that architecture, lists itself among the installed programs and puts the viewer in
// the Start menu; the viewers take snapshots from there; a silent uninstall leaves nothing of
// ours. Also an install
// over an older version and a second setup started while one runs. The x64 build of this
// program runs in a 64-bit prefix (both registry views); the x86 build in a 32-bit one, where
// only the x86 set is installed.
//   wine_setup_test --setup=SETUP.exe --package=DIR --version=V
//                   [--older-setup=OLD.exe --older-version=V --older-only=FILE]
//                   [--spoiled-setup=BAD.exe]
//                   [--welcome-picture=PNG]
#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wincodec.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "simcam.h"
#include "solmet.h"
#include "tarvik_settings.h"
#include "window_picture.h"

namespace wt {
namespace {

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarvik";
const wchar_t kViewer[] = L"tarvik-view.exe";
const wchar_t kShortcut[] = L"Tarvik Viewer.lnk";
// What the setup program's exit code says when another setup is running.
const int kExitAlreadyRunning = 3;
// ... and when a viewer runs that holds its files.
const int kExitViewerRunning = 4;

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::wstring Guid(const GUID& g) {
  wchar_t text[40];
  StringFromGUID2(g, text, 40);
  return text;
}

std::wstring Lower(std::wstring s) {
  CharLowerBuffW(&s[0], DWORD(s.size()));
  return s;
}

bool SamePath(const std::wstring& a, const std::wstring& b) { return Lower(a) == Lower(b); }

bool Win64() {
#ifdef _WIN64
  return true;
#else
  BOOL wow = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow) && wow;
#endif
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) out = path;
  CoTaskMemFree(path);
  return out;
}

// Where the setup program puts things on this Windows.
struct Layout {
  std::wstring
      nativeDir;        // the set of the machine's own architecture, the headers, the uninstaller
  std::wstring x86Dir;  // the x86 set: "Program Files (x86)"; nativeDir on 32-bit Windows
  std::wstring shortcut;
};

Layout Expected() {
  Layout l;
  if (Win64()) {
    l.nativeDir = KnownFolder(FOLDERID_ProgramFilesX64) + L"\\Tarvik";
    l.x86Dir = KnownFolder(FOLDERID_ProgramFilesX86) + L"\\Tarvik";
  } else {
    l.nativeDir = KnownFolder(FOLDERID_ProgramFiles) + L"\\Tarvik";
    l.x86Dir = l.nativeDir;
  }
  l.shortcut = KnownFolder(FOLDERID_CommonPrograms) + L"\\" + kShortcut;
  return l;
}

// A module and the classes it serves.
struct Module {
  const wchar_t* file;
  std::vector<const GUID*> classes;
};
const Module kModules[] = {
    {L"tarvik.ax", {&CLSID_YuvCodec, &CLSID_YuvCodecPropertyPage}},
    {L"solmet.ax", {&CLSID_VideoProcAmpPage, &CLSID_CameraControlPage, &CLSID_StreamControlPage}},
    {L"simcam.ax", {&CLSID_SimCamera}},
};
const wchar_t* const kHeaders[] = {L"tarvik_settings.h", L"solmet.h", L"simcam.h"};

// A registry view of this Windows and the folder whose modules are registered in it.
struct View {
  REGSAM sam;
  const char* name;
  const wchar_t* tag;   // of snapshot entries
  const char* arch;     // the package folder of its modules
  std::wstring folder;  // where they are installed
};

std::vector<View> Views(const Layout& l) {
  if (!Win64()) return {{0, "32-bit view", L"HKLM", "x86", l.x86Dir}};
  return {{KEY_WOW64_64KEY, "64-bit view", L"HKLM64", "x64", l.nativeDir},
          {KEY_WOW64_32KEY, "32-bit view", L"HKLM32", "x86", l.x86Dir}};
}

// The view of the Uninstall key: the machine's own.
REGSAM NativeView() { return Win64() ? KEY_WOW64_64KEY : 0; }

bool KeyExists(HKEY root, REGSAM view, const std::wstring& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

// A value of a key in a view; false when the key or value is missing.
bool RegValue(HKEY root, REGSAM view, const std::wstring& key, const wchar_t* name, DWORD type,
              void* data, DWORD* cb) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, &h) != ERROR_SUCCESS) return false;
  bool found = RegGetValueW(h, nullptr, name, type, nullptr, data, cb) == ERROR_SUCCESS;
  RegCloseKey(h);
  return found;
}

// A string value; empty when the key or value is missing.
std::wstring RegString(HKEY root, REGSAM view, const std::wstring& key, const wchar_t* name) {
  wchar_t buffer[1024];
  DWORD cb = sizeof(buffer);
  if (!RegValue(root, view, key, name, RRF_RT_REG_SZ, buffer, &cb)) return {};
  return buffer;
}

bool RegDword(HKEY root, REGSAM view, const std::wstring& key, const wchar_t* name, DWORD* value) {
  DWORD cb = sizeof(*value);
  return RegValue(root, view, key, name, RRF_RT_REG_DWORD, value, &cb);
}

// A class key of the machine's registrations in a view.
std::wstring ClassKey(const GUID& clsid) { return L"Software\\Classes\\CLSID\\" + Guid(clsid); }

std::vector<char> FileBytes(const std::wstring& path) {
  std::vector<char> bytes;
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return bytes;
  LARGE_INTEGER size = {};
  GetFileSizeEx(h, &size);
  bytes.resize(size_t(size.QuadPart));
  DWORD got = 0;
  if (!bytes.empty() &&
      (!ReadFile(h, bytes.data(), DWORD(bytes.size()), &got, nullptr) || got != bytes.size())) {
    bytes.clear();
  }
  CloseHandle(h);
  return bytes;
}

bool FileExists(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirExists(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

// Runs a command line until every process it started has ended (an NSIS uninstaller goes on
// from a copy of itself in the temporary folder, as its first process ends); the first
// process's exit code, or -1 when it could not be started or did not end within guardMs.
int RunToEnd(const std::wstring& commandLine, DWORD guardMs = 120000) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return -1;
  std::wstring line = commandLine;
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                      nullptr, &si, &pi)) {
    CloseHandle(job);
    return -1;
  }
  AssignProcessToJobObject(job, pi.hProcess);
  ResumeThread(pi.hThread);
  DWORD code = DWORD(-1);
  DWORD start = GetTickCount();
  bool ended = false;
  while (!ended && GetTickCount() - start < guardMs) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
    ended = WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0 &&
            QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof(info),
                                      nullptr) &&
            info.ActiveProcesses == 0;
  }
  if (ended) {
    GetExitCodeProcess(pi.hProcess, &code);
  } else {
    TerminateJobObject(job, 1);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  CloseHandle(job);
  return int(code);
}

// What a setup may change: the files and folders of drive C (without the temporary folder,
// every program's scratch space), and the registry keys and value names of HKLM\Software in
// each view and of HKCU\Software.
using Snapshot = std::set<std::wstring>;

void AddFiles(const std::wstring& dir, const std::wstring& skip, Snapshot* out) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring path = dir + L"\\" + name;
    if (SamePath(path, skip)) continue;
    out->insert(Lower(path));
    if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      AddFiles(path, skip, out);
    }
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

// A registry key to walk, and its name in a snapshot.
struct KeyWalk {
  HKEY root;
  REGSAM view;
  std::wstring key, name;
};

// Adds the key, its value names and its subkeys: all of them when deeper is null, else the
// first `levels` levels, leaving the keys below those in *deeper.
void AddKeys(const KeyWalk& walk, int levels, std::vector<KeyWalk>* deeper, Snapshot* out) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(walk.root, walk.key.c_str(), 0, KEY_READ | walk.view, &h) != ERROR_SUCCESS) {
    return;
  }
  out->insert(Lower(walk.name));
  wchar_t text[16384];
  for (DWORD i = 0;; ++i) {
    DWORD n = ARRAYSIZE(text);
    if (RegEnumValueW(h, i, text, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    out->insert(Lower(walk.name + L" [" + text + L"]"));
  }
  std::vector<std::wstring> subkeys;
  for (DWORD i = 0;; ++i) {
    DWORD n = ARRAYSIZE(text);
    if (RegEnumKeyExW(h, i, text, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subkeys.push_back(text);
  }
  RegCloseKey(h);
  for (const std::wstring& sub : subkeys) {
    // The 64-bit view shows the 32-bit one below it, which is walked as a view of its own.
    if (walk.view == KEY_WOW64_64KEY && Lower(sub) == L"wow6432node") continue;
    const KeyWalk below = {walk.root, walk.view, walk.key + L"\\" + sub, walk.name + L"\\" + sub};
    if (deeper && levels == 0) {
      deeper->push_back(below);
    } else {
      AddKeys(below, levels - 1, deeper, out);
    }
  }
}

// Every registry call under Wine waits on its server, one at a time per thread: the trees two
// levels below the roots are walked by a few threads at once.
void AddRegistry(const std::vector<KeyWalk>& roots, Snapshot* out) {
  std::vector<KeyWalk> trees;
  for (const KeyWalk& root : roots) AddKeys(root, 2, &trees, out);
  std::vector<Snapshot> parts(8);
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (Snapshot& part : parts) {
    workers.emplace_back([&trees, &next, &part] {
      for (size_t i; (i = next++) < trees.size();) AddKeys(trees[i], 0, nullptr, &part);
    });
  }
  for (std::thread& w : workers) w.join();
  for (const Snapshot& part : parts) out->insert(part.begin(), part.end());
}

std::wstring TempFolder() {
  wchar_t path[MAX_PATH];
  DWORD n = GetTempPathW(MAX_PATH, path);
  std::wstring temp(path, n);
  while (!temp.empty() && temp.back() == L'\\') temp.pop_back();
  wchar_t longPath[MAX_PATH];
  if (GetLongPathNameW(temp.c_str(), longPath, MAX_PATH)) temp = longPath;
  return temp;
}

Snapshot Files() {
  Snapshot s;
  AddFiles(L"C:", TempFolder(), &s);
  return s;
}

Snapshot Take(const Layout& layout) {
  Snapshot s = Files();
  std::vector<KeyWalk> roots = {{HKEY_CURRENT_USER, 0, L"Software", L"HKCU\\Software"}};
  for (const View& v : Views(layout)) {
    roots.push_back({HKEY_LOCAL_MACHINE, v.sam, L"Software", std::wstring(v.tag) + L"\\Software"});
  }
  AddRegistry(roots, &s);
  return s;
}

// The prefix as it was before any test installed anything: each test leaves it so again.
const Snapshot& Fresh(const Layout& layout) {
  static const Snapshot fresh = Take(layout);
  return fresh;
}

// Keys that setup did not make though they come and go: a capture device's registration makes
// the video capture category's instance key when no camera had been registered before (as in a
// fresh prefix), and the category stays when the camera goes; Wine rewrites its list of network
// adapters now and then; the viewer keeps its user's last device and format, which an uninstall
// leaves as per-user settings are left (and other users' could not be reached).
bool NotSetups(const std::wstring& entry) {
  struct Key {
    std::wstring path;
    bool withSubkeys;
  };
  const Key keys[] = {
      {Lower(L"\\CLSID\\" + Guid(CLSID_VideoInputDeviceCategory) + L"\\Instance"), false},
      {Lower(L"\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards"), true},
      {Lower(L"HKCU\\Software\\Zelk"), false},
      {Lower(L"HKCU\\Software\\Zelk\\tarvik-view"), true},
  };
  for (const Key& key : keys) {
    size_t at = entry.find(key.path);
    if (at == std::wstring::npos) continue;
    // The key itself, a value of it (" [name]") or, where meant, a key below it.
    std::wstring rest = entry.substr(at + key.path.size());
    if (rest.empty() || rest[0] == L' ' || (key.withSubkeys && rest[0] == L'\\')) return true;
  }
  return false;
}

// What after holds that before did not, without what setup did not make.
std::vector<std::wstring> Added(const Snapshot& before, const Snapshot& after) {
  std::vector<std::wstring> added;
  for (const std::wstring& e : after) {
    if (!before.count(e) && !NotSetups(e)) added.push_back(e);
  }
  return added;
}

std::string Lines(const std::vector<std::wstring>& entries) {
  std::string text;
  for (const std::wstring& e : entries) text += "\n  " + Narrow(e);
  return text;
}

struct Options {
  std::wstring setup, package, version;
};

Options Given() {
  Options o;
  o.setup = WindowsPath(Option("setup"));
  o.package = WindowsPath(Option("package"));
  o.version = Wide(Option("version"));
  return o;
}

// Every file the setup program installs, with the package file it is a copy of (empty for the
// uninstaller, which the setup program writes itself).
struct InstalledFile {
  std::wstring path, source;
};

std::vector<InstalledFile> ExpectedFiles(const Layout& l, const Options& o) {
  std::vector<InstalledFile> files;
  for (const View& v : Views(l)) {
    std::wstring from = o.package + L"\\" + Wide(v.arch) + L"\\";
    for (const Module& m : kModules) files.push_back({v.folder + L"\\" + m.file, from + m.file});
    files.push_back({v.folder + L"\\" + kViewer, from + kViewer});
  }
  for (const wchar_t* h : kHeaders) {
    files.push_back({l.nativeDir + L"\\include\\" + h, o.package + L"\\include\\" + h});
  }
  files.push_back({l.nativeDir + L"\\uninstall.exe", L""});
  files.push_back({l.shortcut, L""});
  return files;
}

// The files and folders of a complete installation, as snapshot entries.
std::set<std::wstring> ExpectedFileEntries(const Layout& l, const Options& o) {
  std::set<std::wstring> entries;
  for (const InstalledFile& f : ExpectedFiles(l, o)) entries.insert(Lower(f.path));
  entries.insert(Lower(l.nativeDir));
  entries.insert(Lower(l.x86Dir));
  entries.insert(Lower(l.nativeDir + L"\\include"));
  return entries;
}

// The target of a shell link.
std::wstring LinkTarget(const std::wstring& link) {
  ComPtr<IShellLinkW> shellLink;
  ComPtr<IPersistFile> file;
  wchar_t target[MAX_PATH] = L"";
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 shellLink.PutVoid())) &&
      SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, file.PutVoid())) &&
      SUCCEEDED(file->Load(link.c_str(), STGM_READ))) {
    shellLink->GetPath(target, MAX_PATH, nullptr, 0);
  }
  return target;
}

// Checks a complete installation of the given version: its files (exactly these, each a copy
// of the package's), every class in its view, the filter and the camera in their categories,
// the shortcut and the Uninstall key.
void ExpectInstalled(const Layout& l, const Options& o, const Snapshot& before) {
  for (const InstalledFile& f : ExpectedFiles(l, o)) {
    ASSERT_TRUE(FileExists(f.path)) << Narrow(f.path);
    if (!f.source.empty()) {
      EXPECT_TRUE(FileBytes(f.path) == FileBytes(f.source))
          << Narrow(f.path) << " is not a copy of " << Narrow(f.source);
    }
  }
  const std::vector<std::wstring> added = Added(before, Files());
  const std::set<std::wstring> files(added.begin(), added.end());
  EXPECT_TRUE(files == ExpectedFileEntries(l, o)) << "files and folders added:" << Lines(added);

  for (const View& v : Views(l)) {
    for (const Module& m : kModules) {
      for (const GUID* clsid : m.classes) {
        std::wstring server =
            RegString(HKEY_LOCAL_MACHINE, v.sam, ClassKey(*clsid) + L"\\InprocServer32", nullptr);
        EXPECT_TRUE(SamePath(server, v.folder + L"\\" + m.file))
            << v.name << ": " << Narrow(Guid(*clsid)) << " is served by '" << Narrow(server)
            << "', not " << Narrow(m.file);
      }
    }
    EXPECT_EQ(L"Zelk YUV Codec", RegString(HKEY_LOCAL_MACHINE, v.sam,
                                           ClassKey(CLSID_LegacyAmFilterCategory) +
                                               L"\\Instance\\" + Guid(CLSID_YuvCodec),
                                           L"FriendlyName"))
        << v.name << ": the filter is not in the DirectShow filter category";
    EXPECT_EQ(SIMCAM_FRIENDLY_NAME, RegString(HKEY_LOCAL_MACHINE, v.sam,
                                              ClassKey(CLSID_VideoInputDeviceCategory) +
                                                  L"\\Instance\\" + Guid(CLSID_SimCamera),
                                              L"FriendlyName"))
        << v.name << ": the camera is not in the video capture category";
  }

  EXPECT_TRUE(SamePath(LinkTarget(l.shortcut), l.nativeDir + L"\\" + kViewer));

  const REGSAM view = NativeView();
  EXPECT_EQ(L"Zelk Digital Camera Software",
            RegString(HKEY_LOCAL_MACHINE, view, kUninstallKey, L"DisplayName"));
  EXPECT_EQ(o.version, RegString(HKEY_LOCAL_MACHINE, view, kUninstallKey, L"DisplayVersion"));
  EXPECT_EQ(L"Zelk", RegString(HKEY_LOCAL_MACHINE, view, kUninstallKey, L"Publisher"));
  EXPECT_TRUE(SamePath(l.nativeDir,
                       RegString(HKEY_LOCAL_MACHINE, view, kUninstallKey, L"InstallLocation")));
  const std::wstring uninstaller = Quoted(l.nativeDir + L"\\uninstall.exe");
  EXPECT_TRUE(SamePath(uninstaller,
                       RegString(HKEY_LOCAL_MACHINE, view, kUninstallKey, L"UninstallString")));
  EXPECT_TRUE(SamePath(uninstaller + L" /S", RegString(HKEY_LOCAL_MACHINE, view, kUninstallKey,
                                                       L"QuietUninstallString")));
  EXPECT_TRUE(SamePath(l.nativeDir + L"\\" + kViewer,
                       RegString(HKEY_LOCAL_MACHINE, view, kUninstallKey, L"DisplayIcon")));
  // The size in KiB, as installed-programs lists show it: the files' sizes within rounding.
  DWORD estimated = 0;
  ASSERT_TRUE(RegDword(HKEY_LOCAL_MACHINE, view, kUninstallKey, L"EstimatedSize", &estimated));
  uint64_t bytes = 0;
  size_t counted = 0;
  for (const InstalledFile& f : ExpectedFiles(l, o)) {
    if (SamePath(f.path, l.shortcut)) continue;
    bytes += FileBytes(f.path).size();
    ++counted;
  }
  EXPECT_NEAR(double(estimated), double(bytes) / 1024, double(counted))
      << "EstimatedSize " << estimated << " KiB for " << bytes << " bytes";
  // Listed once: not again in the other view.
  if (Win64()) {
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kUninstallKey));
  }
}

// The viewer, started from where setup put it, lists the simulated camera and saves a snapshot
// of its Bayer frames in colour through the codec: the modules are registered for the viewer's
// architecture.
// Without a camera, format or pattern (firstStart), it is the picture a first start shows.
void ExpectSnapshot(const std::wstring& viewer, bool firstStart = false) {
  const std::wstring shot = TempFolder() + L"\\setup-test-snapshot.png";
  DeleteFileW(shot.c_str());
  const std::wstring camera = firstStart ? L""
                                         : L" --device " + Quoted(SIMCAM_FRIENDLY_NAME) +
                                               L" --format Y800 --size 640x480 --bayer RG/GB";
  if (firstStart) RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Zelk\\tarvik-view");
  EXPECT_EQ(0, RunToEnd(Quoted(viewer) + camera + L" --snapshot " + Quoted(shot) + L" --exit"))
      << Narrow(viewer);
  const Picture pic = ReadPicture(Narrow(shot), GUID_ContainerFormatPng);
  ASSERT_TRUE(pic.error.empty()) << Narrow(viewer) << ": " << pic.error;
  EXPECT_EQ(640u, pic.width);
  EXPECT_EQ(480u, pic.height);
  size_t coloured = 0;
  for (size_t i = 0; i + 2 < pic.rgb.size(); i += 3) {
    const int r = pic.rgb[i], g = pic.rgb[i + 1], b = pic.rgb[i + 2];
    coloured += std::max({r, g, b}) - std::min({r, g, b}) > 32;
  }
  EXPECT_GT(coloured, pic.rgb.size() / 3 / 10) << Narrow(viewer) << ": the snapshot is grey";
  DeleteFileW(shot.c_str());
}

// The quiet uninstall command of the installed programs list, run to its end.
int UninstallQuietly() {
  std::wstring command =
      RegString(HKEY_LOCAL_MACHINE, NativeView(), kUninstallKey, L"QuietUninstallString");
  if (command.empty()) return -1;
  return RunToEnd(command);
}

// Nothing of ours is left: no file, folder, key or value that was not there before, and none of
// our classes in any view.
void ExpectRemoved(const Layout& l, const Snapshot& before) {
  std::vector<std::wstring> left = Added(before, Take(l));
  EXPECT_TRUE(left.empty()) << "left behind:" << Lines(left);
  for (const View& v : Views(l)) {
    for (const Module& m : kModules) {
      for (const GUID* clsid : m.classes) {
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, v.sam, ClassKey(*clsid)))
            << v.name << ": " << Narrow(Guid(*clsid));
      }
    }
  }
  EXPECT_FALSE(DirExists(l.nativeDir));
  EXPECT_FALSE(DirExists(l.x86Dir));
}

TEST(Setup, SilentInstallRegistersEverythingAndSilentUninstallLeavesNothing) {
  const Options o = Given();
  ASSERT_FALSE(o.setup.empty() || o.package.empty() || o.version.empty())
      << "give --setup, --package and --version";
  const Layout l = Expected();
  const Snapshot& before = Fresh(l);
  ASSERT_FALSE(DirExists(l.nativeDir));

  ASSERT_EQ(0, RunToEnd(Quoted(o.setup) + L" /S"));
  ExpectInstalled(l, o, before);
  // The Start menu's viewer, started for the first time, shows the camera in colour.
  ExpectSnapshot(LinkTarget(l.shortcut), true);
  ExpectSnapshot(LinkTarget(l.shortcut));
  if (Win64()) ExpectSnapshot(l.x86Dir + L"\\" + kViewer);

  ASSERT_EQ(0, UninstallQuietly());
  ExpectRemoved(l, before);
}

// An older version installed: a file only it had is removed with it, and what is left is one
// installation of the new version.
TEST(Setup, InstallOverAnOlderVersionReplacesIt) {
  const Options o = Given();
  const std::wstring older = WindowsPath(Option("older-setup"));
  const std::wstring olderVersion = Wide(Option("older-version"));
  const std::wstring olderOnly = WindowsPath(Option("older-only"));
  if (older.empty()) GTEST_SKIP() << "no --older-setup";
  const Layout l = Expected();
  const Snapshot& before = Fresh(l);

  ASSERT_EQ(0, RunToEnd(Quoted(older) + L" /S"));
  ASSERT_EQ(olderVersion,
            RegString(HKEY_LOCAL_MACHINE, NativeView(), kUninstallKey, L"DisplayVersion"));
  const std::wstring leftover = l.nativeDir + L"\\" + olderOnly;
  ASSERT_TRUE(FileExists(leftover)) << Narrow(leftover);

  ASSERT_EQ(0, RunToEnd(Quoted(o.setup) + L" /S"));
  EXPECT_FALSE(FileExists(leftover)) << "the older version's file stayed";
  ExpectInstalled(l, o, before);

  ASSERT_EQ(0, UninstallQuietly());
  ExpectRemoved(l, before);
}

// A module that cannot be registered: the setup says so in its exit code and takes back what it
// had done, the modules registered before it included.
TEST(Setup, ASetupThatCannotRegisterAModuleFailsAndLeavesNothing) {
  const std::wstring spoiled = WindowsPath(Option("spoiled-setup"));
  if (spoiled.empty()) GTEST_SKIP() << "no --spoiled-setup";
  const Layout l = Expected();
  const Snapshot& before = Fresh(l);
  EXPECT_EQ(2, RunToEnd(Quoted(spoiled) + L" /S"));
  ExpectRemoved(l, before);
}

// The older version installed and every module of it served from where it was installed; its
// viewers still take snapshots in colour.
void ExpectOlderWorking(const Layout& l, const std::wstring& olderVersion,
                        const std::wstring& olderOnly) {
  EXPECT_EQ(olderVersion,
            RegString(HKEY_LOCAL_MACHINE, NativeView(), kUninstallKey, L"DisplayVersion"));
  EXPECT_TRUE(FileExists(l.nativeDir + L"\\" + olderOnly)) << "the older version's own file";
  EXPECT_TRUE(FileExists(l.nativeDir + L"\\uninstall.exe"));
  for (const View& v : Views(l)) {
    for (const Module& m : kModules) {
      EXPECT_TRUE(FileExists(v.folder + L"\\" + m.file)) << Narrow(v.folder + L"\\" + m.file);
      for (const GUID* clsid : m.classes) {
        std::wstring server =
            RegString(HKEY_LOCAL_MACHINE, v.sam, ClassKey(*clsid) + L"\\InprocServer32", nullptr);
        EXPECT_TRUE(SamePath(server, v.folder + L"\\" + m.file))
            << v.name << ": " << Narrow(Guid(*clsid)) << " is served by '" << Narrow(server) << "'";
      }
    }
  }
  ExpectSnapshot(LinkTarget(l.shortcut));
  if (Win64()) ExpectSnapshot(l.x86Dir + L"\\" + kViewer);
}

// With 2.0.0 installed, a setup whose module would not register removed 2.0.0 first and left
// nothing: the new version is tried first, and the older one stays working.
TEST(Setup, AFailedUpgradeKeepsTheOlderVersionWorking) {
  const std::wstring older = WindowsPath(Option("older-setup"));
  const std::wstring olderVersion = Wide(Option("older-version"));
  const std::wstring olderOnly = WindowsPath(Option("older-only"));
  const std::wstring spoiled = WindowsPath(Option("spoiled-setup"));
  if (older.empty() || spoiled.empty()) GTEST_SKIP() << "no --older-setup or --spoiled-setup";
  const Layout l = Expected();
  const Snapshot& before = Fresh(l);
  ASSERT_EQ(0, RunToEnd(Quoted(older) + L" /S"));
  EXPECT_EQ(2, RunToEnd(Quoted(spoiled) + L" /S"));
  ExpectOlderWorking(l, olderVersion, olderOnly);
  ASSERT_EQ(0, UninstallQuietly());
  ExpectRemoved(l, before);
}

// A quiet uninstall returns while a copy of it goes on removing; a setup started at once failed
// ("could not be removed") and left nothing. It waits for the uninstall now.
TEST(Setup, ASetupRightAfterAQuietUninstallWaitsForIt) {
  const Options o = Given();
  const Layout l = Expected();
  const Snapshot& before = Fresh(l);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(0, RunToEnd(Quoted(o.setup) + L" /S"));
    std::wstring line =
        RegString(HKEY_LOCAL_MACHINE, NativeView(), kUninstallKey, L"QuietUninstallString");
    ASSERT_FALSE(line.empty());
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(
        CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // Only the first process: the copy it started goes on.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(0, RunToEnd(Quoted(o.setup) + L" /S"));
    PumpFor(3000);  // whatever was still running has ended
    ExpectInstalled(l, o, before);
  }
  ASSERT_EQ(0, UninstallQuietly());
  ExpectRemoved(l, before);
}

// Uninstalling while the viewer ran removed the Uninstall entry and left the viewer and modules
// in Program Files. A running viewer is found first: the silent run stops with exit code 4 and
// changes nothing, and goes through once the viewer is closed.
TEST(Setup, ARunningViewerIsFoundBeforeAnythingIsChanged) {
  const Options o = Given();
  const Layout l = Expected();
  const Snapshot& before = Fresh(l);
  ASSERT_EQ(0, RunToEnd(Quoted(o.setup) + L" /S"));
  std::wstring line = Quoted(LinkTarget(l.shortcut));
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION viewer = {};
  ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                             &viewer));
  HWND window = nullptr;
  EXPECT_TRUE(PumpUntil(
      [&] { return (window = wt::ProcessWindow(viewer.dwProcessId, L"TarvikViewer")) != nullptr; },
      60000))
      << "the viewer showed no window";
  if (window) {
    // In place the uninstaller's exit code is its own.
    EXPECT_EQ(kExitViewerRunning,
              RunToEnd(Quoted(l.nativeDir + L"\\uninstall.exe") + L" /S _?=" + l.nativeDir));
    EXPECT_EQ(0, UninstallQuietly());  // the copy it starts stops as well
    EXPECT_EQ(kExitViewerRunning, RunToEnd(Quoted(o.setup) + L" /S"));
    ExpectInstalled(l, o, before);
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
  if (WaitForSingleObject(viewer.hProcess, 30000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "the viewer did not close";
    TerminateProcess(viewer.hProcess, 1);
    WaitForSingleObject(viewer.hProcess, 10000);
  }
  CloseHandle(viewer.hThread);
  CloseHandle(viewer.hProcess);
  ASSERT_EQ(0, UninstallQuietly());
  ExpectRemoved(l, before);
}

// A module another program holds cannot be deleted: the uninstaller has Windows remove it at
// restart and says so (exit code 3010) instead of reporting a clean removal.
TEST(Setup, AModuleInUseIsRemovedAtRestartAndTheUninstallSaysSo) {
  const Options o = Given();
  const Layout l = Expected();
  const Snapshot& before = Fresh(l);
  ASSERT_EQ(0, RunToEnd(Quoted(o.setup) + L" /S"));
  // This process holds the module of its own architecture.
  const std::wstring held =
      (Win64() && sizeof(void*) == 8 ? l.nativeDir : l.x86Dir) + L"\\tarvik.ax";
  HMODULE module = LoadLibraryW(held.c_str());
  ASSERT_TRUE(module) << Narrow(held);
  EXPECT_EQ(3010, RunToEnd(Quoted(l.nativeDir + L"\\uninstall.exe") + L" /S _?=" + l.nativeDir));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, NativeView(), kUninstallKey));
  // Windows is told to delete it at restart.
  wchar_t pending[32768] = L"";
  DWORD cb = sizeof pending;
  const wchar_t kSessionManager[] = L"System\\CurrentControlSet\\Control\\Session Manager";
  const bool listed =
      RegGetValueW(HKEY_LOCAL_MACHINE, kSessionManager, L"PendingFileRenameOperations",
                   RRF_RT_REG_MULTI_SZ, nullptr, pending, &cb) == ERROR_SUCCESS;
  bool found = false;
  std::wstring names;
  // Pairs of names, the file and where it goes: an empty second name means deleted.
  const size_t chars = listed ? cb / sizeof(wchar_t) : 0;
  for (size_t at = 0; at < chars; at += wcslen(pending + at) + 1) {
    const std::wstring name = pending + at;
    found = found || (!name.empty() && Lower(name).find(Lower(held)) != std::wstring::npos);
    if (!name.empty()) names += L"\n  " + name;
  }
  EXPECT_TRUE(found) << Narrow(held) << " is not to be removed at restart ("
                     << (listed ? "listed:" : "no list") << Narrow(names) << ")";
  // The restart, as far as this test can have it: the module let go and removed, the list
  // cleared, what the in-place uninstaller leaves removed.
  FreeLibrary(module);
  DeleteFileW(held.c_str());
  RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kSessionManager, L"PendingFileRenameOperations");
  DeleteFileW((l.nativeDir + L"\\uninstall.exe").c_str());
  RemoveDirectoryW((l.nativeDir + L"\\include").c_str());
  RemoveDirectoryW(l.nativeDir.c_str());
  RemoveDirectoryW(l.x86Dir.c_str());
  ExpectRemoved(l, before);
}

// A setup waiting on its first page holds off a second one, which installs nothing. The page's
// picture is saved with --welcome-picture=PATH (docs/setup-welcome.png is such a picture).
TEST(Setup, ASecondSetupAtOnceIsRefused) {
  const Options o = Given();
  const Layout l = Expected();
  std::wstring line = Quoted(o.setup);
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION first = {};
  ASSERT_TRUE(
      CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &first));
  HWND found = nullptr;
  EXPECT_TRUE(
      PumpUntil([&] { return (found = wt::ProcessWindow(first.dwProcessId)) != nullptr; }, 60000))
      << "the first setup showed no window";

  if (found) {
    const std::string picture = Option("welcome-picture");
    if (!picture.empty()) {
      PumpFor(1000);  // the setup paints its page
      std::string error;
      EXPECT_TRUE(SaveWindowPicture(found, picture, &error)) << error;
    }
    EXPECT_EQ(kExitAlreadyRunning, RunToEnd(Quoted(o.setup) + L" /S"));
    EXPECT_FALSE(DirExists(l.nativeDir));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, NativeView(), kUninstallKey));
    PostMessageW(found, WM_CLOSE, 0, 0);
  }
  if (WaitForSingleObject(first.hProcess, 30000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "the first setup did not close";
    TerminateProcess(first.hProcess, 1);
  }
  CloseHandle(first.hThread);
  CloseHandle(first.hProcess);
  EXPECT_FALSE(DirExists(l.nativeDir));
}

}  // namespace
}  // namespace wt
