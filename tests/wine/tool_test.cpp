// tarvik-convert.exe as a Windows program: started with CreateProcessW and piped standard
// streams, its outputs compared with the conversion core's own result for the same bytes, its
// pictures read back through the system's imaging component, and its refusals of bad input.
//
//   wine_tool_test --convert=PATH/tarvik-convert.exe --sample=PATH/bayer_rggb_320x240.pgm
//
// (Linux paths are mapped to Wine's Z: drive.)
#include <windows.h>

#include <wincodec.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "com_util.h"
#include "comptr.h"
#include "converter.h"
#include "tool_bad_input.h"
#include "tool_expect.h"
#include "utf.h"
#include "window_picture.h"

namespace {

using namespace tarvik;
using namespace tool_expect;
using files::Narrow;  // UTF-8, as the tool takes its arguments
using wt::WindowsPath;

std::wstring& ConvertPath() {
  static std::wstring path;
  return path;
}

std::wstring& SamplePath() {
  static std::wstring path;
  return path;
}

std::wstring Wide(const std::string& s) { return files::Wide(s); }

// One argument as the C runtime's command-line parser splits it back out.
std::wstring QuoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring q = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      q.append(2 * backslashes + 1, L'\\');
    } else {
      q.append(backslashes, L'\\');
    }
    backslashes = 0;
    q.push_back(c);
  }
  q.append(2 * backslashes, L'\\');
  return q + L"\"";
}

struct Result {
  bool started = false;
  std::string failure;  // why the program could not be run
  DWORD exitCode = 0;
  Bytes out;
  std::string err;
};

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  void Close() {
    if (h_ && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = nullptr;
  }
  HANDLE* Put() {
    Close();
    return &h_;
  }
  HANDLE Get() const { return h_; }

 private:
  HANDLE h_ = nullptr;
};

void ReadAll(HANDLE h, Bytes* into) {
  uint8_t buf[65536];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0)
    into->insert(into->end(), buf, buf + got);
}

void WriteAll(HANDLE h, const Bytes& data) {
  size_t done = 0;
  while (done < data.size()) {
    DWORD chunk = DWORD(std::min<size_t>(data.size() - done, 65536)), wrote = 0;
    if (!WriteFile(h, data.data() + done, chunk, &wrote, nullptr) || wrote == 0) return;
    done += wrote;
  }
}

// A pipe whose child end is inheritable and whose parent end is not.
bool ChildPipe(Handle* parent, Handle* child, bool childReads) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &sa, 0)) return false;
  *parent->Put() = childReads ? w : r;
  *child->Put() = childReads ? r : w;
  return SetHandleInformation(parent->Get(), HANDLE_FLAG_INHERIT, 0) != 0;
}

// Runs the tool with the arguments; `input` goes to its standard input, which is then closed.
// currentDir is where it runs; with stdoutFails its standard output is a handle it cannot write
// to (the C runtime would drop writes to a missing one without an error).
Result RunTool(const std::vector<std::string>& args, const Bytes& input = {},
               const std::string& currentDir = "", bool stdoutFails = false) {
  Result r;
  std::wstring cmd = QuoteArgument(ConvertPath());
  for (const std::string& a : args) cmd += L" " + QuoteArgument(Wide(a));
  Handle inParent, inChild, outParent, outChild, errParent, errChild;
  if (!ChildPipe(&inParent, &inChild, true) || !ChildPipe(&outParent, &outChild, false) ||
      !ChildPipe(&errParent, &errChild, false)) {
    r.failure = "CreatePipe failed: " + std::to_string(GetLastError());
    return r;
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = inChild.Get();
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  Handle readOnly(stdoutFails
                      ? CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, OPEN_EXISTING, 0, nullptr)
                      : nullptr);
  si.hStdOutput = stdoutFails ? readOnly.Get() : outChild.Get();
  si.hStdError = errChild.Get();
  PROCESS_INFORMATION pi{};
  std::vector<wchar_t> line(cmd.begin(), cmd.end());
  line.push_back(L'\0');
  if (!CreateProcessW(ConvertPath().c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                      nullptr, currentDir.empty() ? nullptr : Wide(currentDir).c_str(), &si, &pi)) {
    r.failure = "CreateProcessW failed for " + Narrow(ConvertPath()) + ": " +
                std::to_string(GetLastError());
    return r;
  }
  Handle process(pi.hProcess), thread(pi.hThread);
  // Only the child holds its ends now, so end of file arrives when it exits.
  inChild.Close();
  outChild.Close();
  errChild.Close();
  r.started = true;
  Bytes errBytes;
  std::thread writer([&] {
    WriteAll(inParent.Get(), input);
    inParent.Close();
  });
  std::thread errReader([&] { ReadAll(errParent.Get(), &errBytes); });
  ReadAll(outParent.Get(), &r.out);
  errReader.join();
  writer.join();
  r.err.assign(errBytes.begin(), errBytes.end());
  // A guard against a hung child, far beyond what any run here takes.
  if (WaitForSingleObject(process.Get(), 120000) != WAIT_OBJECT_0) {
    TerminateProcess(process.Get(), 99);
    WaitForSingleObject(process.Get(), INFINITE);
    r.failure = "the tool did not finish";
  }
  GetExitCodeProcess(process.Get(), &r.exitCode);
  return r;
}

Bytes ReadFileBytes(const std::string& path) {
  Bytes data;
  Handle h(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                       nullptr));
  if (h.Get() != INVALID_HANDLE_VALUE) ReadAll(h.Get(), &data);
  return data;
}

bool WriteFileBytes(const std::string& path, const Bytes& data) {
  Handle h(CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (h.Get() == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  return data.empty() || (WriteFile(h.Get(), data.data(), DWORD(data.size()), &wrote, nullptr) &&
                          wrote == data.size());
}

bool Exists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Contains(const Bytes& data, const Bytes& part) {
  return std::search(data.begin(), data.end(), part.begin(), part.end()) != data.end();
}

// The text as one line: its content without the line end ("\n", or "\r\n" from a stream in text
// mode); `ok` is false unless there is exactly one line end and it is at the end.
struct OneLine {
  bool ok;
  std::string text;
};

OneLine AsOneLine(const std::string& s) {
  if (s.empty() || s.back() != '\n' || std::count(s.begin(), s.end(), '\n') != 1) return {false, s};
  std::string t = s.substr(0, s.size() - 1);
  if (!t.empty() && t.back() == '\r') t.pop_back();
  return {t.find('\r') == std::string::npos, t};
}

uint32_t Be32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// A binary PGM (P5, maxval 255): the plane, width and height; false when it is not one.
bool ParsePgm(const Bytes& file, Bytes* plane, int32_t* w, int32_t* h) {
  size_t at = 2;
  if (file.size() < 2 || file[0] != 'P' || file[1] != '5') return false;
  long values[3];
  for (long& v : values) {
    for (;;) {
      while (at < file.size() && std::isspace(file[at])) ++at;
      if (at < file.size() && file[at] == '#') {
        while (at < file.size() && file[at] != '\n') ++at;
        continue;
      }
      break;
    }
    v = 0;
    size_t digits = 0;
    while (at < file.size() && std::isdigit(file[at])) v = v * 10 + (file[at++] - '0'), ++digits;
    if (digits == 0) return false;
  }
  if (values[2] != 255 || at >= file.size()) return false;
  ++at;  // the single whitespace before the pixels
  size_t n = size_t(values[0]) * size_t(values[1]);
  if (file.size() - at < n) return false;
  plane->assign(file.begin() + at, file.begin() + at + n);
  *w = int32_t(values[0]);
  *h = int32_t(values[1]);
  return true;
}

const char* KindText(int32_t kind) {
  static const char* const names[] = {"Y411", "Y422", "Y444", "Y800", "Y160", "RGB24"};
  return names[kind];
}

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(ConvertPath().empty()) << "run with --convert=PATH";
    ASSERT_TRUE(Exists(Narrow(ConvertPath()))) << Narrow(ConvertPath());
    wchar_t temp[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    ASSERT_GT(n, 0u);
    static int counter = 0;
    dir = Narrow(temp) + "tarvik-tool-" + std::to_string(GetCurrentProcessId()) + "-" +
          std::to_string(++counter);
    ASSERT_TRUE(CreateDirectoryW(Wide(dir).c_str(), nullptr)) << dir;
  }

  void TearDown() override { RemoveTree(dir); }

  static void RemoveTree(const std::string& path) {
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(Wide(path + "\\*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        std::string name = Narrow(fd.cFileName);
        if (name == "." || name == "..") continue;
        std::string full = path + "\\" + name;
        SetFileAttributesW(Wide(full).c_str(), FILE_ATTRIBUTE_NORMAL);
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveTree(full);
        } else {
          DeleteFileW(Wide(full).c_str());
        }
      } while (FindNextFileW(find, &fd));
      FindClose(find);
    }
    RemoveDirectoryW(Wide(path).c_str());
  }

  std::string Path(const std::string& name) const { return dir + "\\" + name; }

  // The names in the directory, sorted: what a run left behind.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(Wide(dir + "\\*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      std::string name = Narrow(fd.cFileName);
      if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(find, &fd));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
  }

  // The names with what they hold ("<directory>" for a directory): what a failed run must
  // leave as it found it.
  std::map<std::string, Bytes> Contents() const {
    std::map<std::string, Bytes> all;
    for (const std::string& name : Listing()) {
      const std::string path = Path(name);
      const bool directory = GetFileAttributesW(Wide(path).c_str()) & FILE_ATTRIBUTE_DIRECTORY;
      all[name] = directory ? Text("<directory>") : ReadFileBytes(path);
    }
    return all;
  }

  static std::vector<std::string> JobArgs(const Job& job, const std::string& in,
                                          const std::string& out) {
    std::vector<std::string> args = {"--kind", KindText(job.kind), "--size",
                                     std::to_string(job.width) + "x" + std::to_string(job.height)};
    args.insert(args.end(), job.options.begin(), job.options.end());
    args.push_back(in);
    args.push_back(out);
    return args;
  }

  std::string dir;
};

// The child ran to its end (whatever its exit code).
#define ASSERT_RAN(r) ASSERT_TRUE((r).started && (r).failure.empty()) << (r).failure

struct KindCase {
  const char* name;
  Job job;
};

// Rows with and without filler, the demosaic with both kernels, deep samples.
const KindCase kKindCases[] = {
    {"Y422", {kY422, 18, 5, {}, {}}},
    {"Y800_bayer_5x5",
     {kY800, 40, 12, {"--bayer", "GB/RG", "--kernel", "5x5"}, Bayer(kGB_RG, kKernel5x5)}},
    {"Y800_bayer_3x3_gains",
     {kY800,
      22,
      8,
      {"--bayer", "GR/BG", "--gains", "150,90,200"},
      WithGains(Bayer(kGR_BG, kKernel3x3), 150, 90, 200)}},
    {"Y160_12bit", {kY160, 14, 6, {"--data-bits", "12"}, WithDataBits({}, 12)}},
    {"Y160_12bit_bayer",
     {kY160,
      14,
      6,
      {"--data-bits", "12", "--bayer", "BG/GR"},
      WithDataBits(Bayer(kBG_GR, kKernel3x3), 12)}},
    {"RGB24", {kRGB24, 7, 3, {}, {}}},
    // Settings that demosaic nothing take frames too small for the kernels.
    {"Y800_small_pattern_number_out_of_range",
     {kY800, 8, 2, {"--pattern-number", "7"}, Bayer(7, kKernel3x3)}},
    {"Y160_small_kernel_number_out_of_range",
     {kY160, 5, 3, {"--bayer", "GB/RG", "--kernel-number", "0"}, Bayer(kGB_RG, 0)}},
};

TEST_F(ToolTest, RawOutputOfEachKindEqualsTheCoreConversion) {
  for (const KindCase& c : kKindCases) {
    SCOPED_TRACE(c.name);
    const Job& job = c.job;
    Bytes input = Noise(FrameBytes(job) * 2, 7);
    ASSERT_TRUE(WriteFileBytes(Path("in.raw"), input));
    Result r = RunTool(JobArgs(job, Path("in.raw"), Path("out.raw")));
    ASSERT_RAN(r);
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(r.err, "");
    Expected e = ConvertHere(job, input);
    ASSERT_EQ(e.frames.size(), 2 * size_t(OutputFrameBytes(job.width, job.height)));
    EXPECT_TRUE(ReadFileBytes(Path("out.raw")) == e.frames);
    OneLine line = AsOneLine(std::string(r.out.begin(), r.out.end()));
    EXPECT_TRUE(line.ok) << line.text;
    EXPECT_EQ(line.text, GainsLine(e.final));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"in.raw", "out.raw"}));
  }
}

// A mosaic of one flat colour (RG/GB), far from grey, repeated: a one-push white balance moves the
// gains, and the final line reports where they ended.
TEST_F(ToolTest, GainsLineReportsTheOnePushResult) {
  const int32_t w = 32, h = 16;
  Bytes frame(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      frame[size_t(y) * w + x] = y % 2 == 0 ? (x % 2 == 0 ? 100 : 120) : (x % 2 == 0 ? 120 : 140);
    }
  }
  Bytes input;
  for (int i = 0; i < 40; ++i) input.insert(input.end(), frame.begin(), frame.end());
  Settings u = Bayer(kRG_GB, kKernel3x3);
  u.bOnePush = 1;
  Job job{kY800, w, h, {"--bayer", "RG/GB", "--one-push"}, u};
  ASSERT_TRUE(WriteFileBytes(Path("in.raw"), input));
  Result r = RunTool(JobArgs(job, Path("in.raw"), Path("out.raw")));
  ASSERT_RAN(r);
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  Expected e = ConvertHere(job, input);
  EXPECT_EQ(e.final.bOnePush, 0);  // converged
  EXPECT_NE(e.final.nRGain, 100);
  OneLine line = AsOneLine(std::string(r.out.begin(), r.out.end()));
  EXPECT_TRUE(line.ok) << line.text;
  EXPECT_EQ(line.text, GainsLine(e.final));
  EXPECT_TRUE(ReadFileBytes(Path("out.raw")) == e.frames);
}

// Bytes a text-mode stream would change: line feeds (gaining a carriage return on output), carriage
// return + line feed pairs (losing the carriage return on input), and Ctrl-Z (end of file on
// input).
Bytes TextModeTraps(size_t n) {
  Bytes b = Noise(n, 21);
  const uint8_t traps[] = {0x1A, 0x0D, 0x0A, 0x0D, 0x0A, 0x0A, 0x1A, 0x0D, 0x0D, 0x0A};
  for (size_t i = 0; i < n; i += 16) {
    for (size_t k = 0; k < sizeof traps && i + k < n; ++k) b[i + k] = traps[k];
  }
  return b;  // starts with Ctrl-Z: a text-mode reader would see nothing at all
}

struct StreamCase {
  const char* name;
  bool stdinInput;
  bool stdoutOutput;
};

// Rows packed as a camera sends them (or padded, as --stride says) at widths whose rows are
// not a multiple of 4 bytes: every output row is its own input row converted.
TEST_F(ToolTest, EveryOutputRowComesFromItsInputRow) {
  for (const Job& job : RowLayoutJobs(false)) {
    SCOPED_TRACE(JobName(job));
    Bytes input = Noise(FrameBytes(job) * 2, 23);
    ASSERT_TRUE(WriteFileBytes(Path("in.raw"), input));
    Result r = RunTool(JobArgs(job, Path("in.raw"), Path("out.raw")));
    ASSERT_RAN(r);
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_TRUE(WithoutFiller(ReadFileBytes(Path("out.raw")), job.width) ==
                ConvertRowByRow(job, input));
  }
}

// A recording's NAME.json: the frames of NAME.raw in the sidecar's layout, converted with its
// settings unless the command line sets them.
TEST_F(ToolTest, RecordingConvertsWithItsSidecar) {
  for (const RecordingCase& c : RecordingCases()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteFileBytes(Path("rec.json"), Text(c.sidecar)));
    ASSERT_TRUE(WriteFileBytes(Path("rec.raw"), c.raw));
    std::vector<std::string> args = c.options;
    args.push_back(Path("rec.json"));
    args.push_back(Path("out.raw"));
    Result r = RunTool(args);
    ASSERT_RAN(r);
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    Expected e = ConvertHere(c.expected, c.raw);
    EXPECT_TRUE(ReadFileBytes(Path("out.raw")) == e.frames);
    OneLine line = AsOneLine(std::string(r.out.begin(), r.out.end()));
    EXPECT_TRUE(line.ok) << line.text;
    EXPECT_EQ(line.text, GainsLine(e.final));
  }
}

TEST_F(ToolTest, StandardInputAndOutputCarryBytesUnchanged) {
  const StreamCase cases[] = {
      {"stdin_to_stdout", true, true},
      {"stdin_to_file", true, false},
      {"file_to_stdout", false, true},
  };
  // RGB24 frames keep their bytes, so the traps of the input reach the output too.
  Job job{kRGB24, 16, 4, {}, {}};
  Bytes input = TextModeTraps(FrameBytes(job) * 3);
  Expected e = ConvertHere(job, input);
  ASSERT_TRUE(Contains(e.frames, {0x0D, 0x0A}));
  ASSERT_TRUE(Contains(e.frames, {0x1A}));
  ASSERT_TRUE(Contains(e.frames, {0x0A, 0x0A}));
  ASSERT_TRUE(WriteFileBytes(Path("in.raw"), input));
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = RunTool(
        JobArgs(job, c.stdinInput ? "-" : Path("in.raw"), c.stdoutOutput ? "-" : Path("out.raw")),
        c.stdinInput ? input : Bytes{});
    ASSERT_RAN(r);
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    Bytes produced = c.stdoutOutput ? r.out : ReadFileBytes(Path("out.raw"));
    EXPECT_EQ(produced.size(), e.frames.size());
    EXPECT_TRUE(produced == e.frames);
    // With OUTPUT -, the final line moves to standard error.
    OneLine line = AsOneLine(c.stdoutOutput ? r.err : std::string(r.out.begin(), r.out.end()));
    EXPECT_TRUE(line.ok) << line.text;
    EXPECT_EQ(line.text, GainsLine(e.final));
    if (c.stdoutOutput) {
      EXPECT_FALSE(Exists(Path("out.raw")));
    } else {
      EXPECT_EQ(r.err, "");
    }
    DeleteFileW(Wide(Path("out.raw")).c_str());
  }
}

TEST_F(ToolTest, PngOutputIsTheFrameTopRowFirst) {
  for (int32_t width : {12, 13}) {  // rows without and with filler in the frame
    SCOPED_TRACE(width);
    Job job{kY444, width, 5, {}, {}};
    Bytes input = Noise(FrameBytes(job), 3);
    ASSERT_TRUE(WriteFileBytes(Path("in.raw"), input));
    Result r = RunTool(JobArgs(job, Path("in.raw"), Path("out.png")));
    ASSERT_RAN(r);
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    Bytes file = ReadFileBytes(Path("out.png"));
    ASSERT_GE(file.size(), 33u);
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_TRUE(std::equal(signature, signature + 8, file.begin()));
    EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), "IHDR");
    EXPECT_EQ(Be32(file, 16), uint32_t(width));
    EXPECT_EQ(Be32(file, 20), 5u);
    EXPECT_EQ(file[24], 8);  // bit depth
    EXPECT_EQ(file[25], 2);  // colour type: RGB without alpha
    wt::Picture pic = wt::ReadPicture(Path("out.png"), GUID_ContainerFormatPng);
    ASSERT_EQ(pic.error, "");
    EXPECT_EQ(pic.width, UINT(width));
    EXPECT_EQ(pic.height, 5u);
    Expected e = ConvertHere(job, input);
    EXPECT_TRUE(pic.rgb == FlipToRgb(e.frames.data(), width, 5));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"in.raw", "out.png"}));
  }
}

TEST_F(ToolTest, BmpOutputIsTheBottomUpFrame) {
  for (int32_t width : {12, 14}) {
    SCOPED_TRACE(width);
    Job job{kY800, width, 6, {"--bayer", "RG/GB"}, Bayer(kRG_GB, kKernel3x3)};
    Bytes input = Noise(size_t(width) * 6, 5);
    ASSERT_TRUE(WriteFileBytes(Path("in.raw"), input));
    Result r = RunTool(JobArgs(job, Path("in.raw"), Path("out.bmp")));
    ASSERT_RAN(r);
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    Bytes bmp = ReadFileBytes(Path("out.bmp"));
    uint32_t image = uint32_t(OutputFrameBytes(width, 6));
    ASSERT_EQ(bmp.size(), 54 + image);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le32(bmp, 10), 54u);  // pixels right after the two headers
    EXPECT_EQ(Le32(bmp, 18), uint32_t(width));
    EXPECT_EQ(Le32(bmp, 22), 6u);  // positive height: bottom-up
    Expected e = ConvertHere(job, input);
    EXPECT_TRUE(Bytes(bmp.begin() + 54, bmp.end()) == e.frames);
    // And the system reads it as the picture, upright.
    wt::Picture pic = wt::ReadPicture(Path("out.bmp"), GUID_ContainerFormatBmp);
    ASSERT_EQ(pic.error, "");
    EXPECT_TRUE(pic.rgb == FlipToRgb(e.frames.data(), width, 6));
  }
}

TEST_F(ToolTest, FramesFromStandardInputBecomeNumberedPictures) {
  Job job{kY800, 12, 4, {"--bayer", "BG/GR"}, Bayer(kBG_GR, kKernel3x3)};
  Bytes input = TextModeTraps(12 * 4 * 2);
  Result r = RunTool(JobArgs(job, "-", Path("out.bmp")), input);
  ASSERT_RAN(r);
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_EQ(Listing(), (std::vector<std::string>{"out-0001.bmp", "out-0002.bmp"}));
  Expected e = ConvertHere(job, input);
  size_t frameBytes = size_t(OutputFrameBytes(12, 4));
  for (int k = 0; k < 2; ++k) {
    Bytes bmp = ReadFileBytes(Path("out-000" + std::to_string(k + 1) + ".bmp"));
    ASSERT_EQ(bmp.size(), 54 + frameBytes) << k;
    EXPECT_TRUE(std::equal(bmp.begin() + 54, bmp.end(), e.frames.begin() + k * frameBytes)) << k;
  }
}

struct DemoCase {
  const char* name;
  std::vector<std::string> options;
  int32_t kernel;
};

TEST_F(ToolTest, DemoWritesTheSampleConvertedAsA320x240Png) {
  ASSERT_FALSE(SamplePath().empty()) << "run with --sample=PATH";
  Bytes plane;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(ParsePgm(ReadFileBytes(Narrow(SamplePath())), &plane, &w, &h));
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 240);
  const DemoCase cases[] = {
      {"default_kernel", {}, kKernel3x3},
      {"5x5", {"--kernel", "5x5"}, kKernel5x5},
  };
  for (const DemoCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--demo", Path("demo.png")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Result r = RunTool(args);
    ASSERT_RAN(r);
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    wt::Picture pic = wt::ReadPicture(Path("demo.png"), GUID_ContainerFormatPng);
    ASSERT_EQ(pic.error, "");
    ASSERT_EQ(pic.width, 320u);
    ASSERT_EQ(pic.height, 240u);
    Expected e = ConvertHere({kY800, 320, 240, {}, Bayer(kRG_GB, c.kernel)}, plane);
    EXPECT_TRUE(pic.rgb == FlipToRgb(e.frames.data(), 320, 240));
    OneLine line = AsOneLine(std::string(r.out.begin(), r.out.end()));
    EXPECT_TRUE(line.ok) << line.text;
    EXPECT_EQ(line.text, GainsLine(e.final));
  }
}

// The temporary name beside an output must not push a valid name past the file-name limit.
// The tool runs in the directory so that the names, not the whole paths, are what is long.
TEST_F(ToolTest, OutputNamesUpToTheLimitAreWritten) {
  for (const LongNameCase& c : LongNameCases()) {
    SCOPED_TRACE(std::to_string(c.nameBytes) + " bytes, " + c.extension);
    const LongNameRun run = PrepareLongNameRun(c);
    ASSERT_TRUE(WriteFileBytes(Path("in.raw"), run.input));
    Result r = RunTool(JobArgs(run.job, "in.raw", run.output), {}, dir);
    ASSERT_RAN(r);
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(Listing(), run.listing);
    if (std::string(c.extension) == ".raw") {
      EXPECT_TRUE(ReadFileBytes(Path(run.output)) == ConvertHere(run.job, run.input).frames);
    }
    for (const std::string& name : run.listing) DeleteFileW(Wide(Path(name)).c_str());
  }
}

class ToolRefusal : public ToolTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(ToolRefusal, OneLineOnStandardErrorAndNothingLeftBehind) {
  for (const FixtureFile& f : BadInputFixtures()) {
    if (f.directory) {
      ASSERT_TRUE(CreateDirectoryW(Wide(Path(f.name)).c_str(), nullptr)) << f.name;
    } else {
      ASSERT_TRUE(WriteFileBytes(Path(f.name), f.data)) << f.name;
    }
  }
  const std::map<std::string, Bytes> before = Contents();
  const BadCase& c = GetParam();
  Bytes input = c.stdinFile[0] ? ReadFileBytes(ExpandPaths({c.stdinFile}, dir, '\\')[0]) : Bytes{};
  Result r = RunTool(ExpandPaths(c.args, dir, '\\'), input, "", c.stdoutFails);
  ASSERT_RAN(r);
  EXPECT_EQ(r.exitCode, 1u);
  OneLine line = AsOneLine(r.err);
  EXPECT_TRUE(line.ok) << r.err;
  EXPECT_EQ(line.text.rfind("tarvik-convert: ", 0), 0u) << line.text;
  EXPECT_NE(line.text.find(c.message), std::string::npos) << line.text;
  EXPECT_LT(line.text.size(), 400u);  // values are shortened, not echoed whole
  EXPECT_TRUE(r.out.empty()) << std::string(r.out.begin(), r.out.end());
  EXPECT_TRUE(Contents() == before);  // older files as they were, no output, no temporary file
}

INSTANTIATE_TEST_SUITE_P(BadInput, ToolRefusal, ::testing::ValuesIn(BadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Folders and names in Japanese and Greek, outside any ANSI code page a user may have: the
// tool reads and writes them exactly as named (the run's arguments reach it as UTF-16), its
// pictures, raw output and recordings alike, and converts the recording back.
TEST_F(ToolTest, JapaneseAndGreekFoldersAndNamesAreWrittenAsNamed) {
  const std::string folder = Path(u8"\u5199\u771f \u30ab\u30e1\u30e9");  // 写真 カメラ
  ASSERT_TRUE(CreateDirectoryW(Wide(folder).c_str(), nullptr));
  const Job job{kY800, 12, 4, {}, {}};
  const Bytes input = Noise(FrameBytes(job) * 2, 9);
  const std::string in = u8"\u03a9mega-\u03b5\u03af\u03c3\u03bf\u03b4\u03bf\u03c2.raw";
  ASSERT_TRUE(WriteFileBytes(folder + "\\" + in, input));
  const std::string omega = u8"\u03a9mega", photo = u8"\u5199\u771f", camera = u8"\u30ab\u30e1\u30e9",
                    rec = u8"\u9332\u753b";  // Ωmega 写真 カメラ 録画
  for (const std::string& out : {omega + ".png", photo + ".bmp", camera + ".raw", rec + ".json"}) {
    Result r = RunTool(JobArgs(job, folder + "\\" + in, folder + "\\" + out));
    ASSERT_TRUE(r.started) << r.failure;
    ASSERT_EQ(r.exitCode, 0u) << out << ": " << r.err;
  }
  Result back = RunTool({folder + "\\" + rec + ".json", folder + "\\" + rec + "-back.raw"});
  ASSERT_EQ(back.exitCode, 0u) << back.err;
  std::vector<std::string> names;
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW(Wide(folder + "\\*").c_str(), &fd);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    const std::string name = Narrow(fd.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(find, &fd));
  FindClose(find);
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {in,
                                       omega + "-0001.png",
                                       omega + "-0002.png",
                                       photo + "-0001.bmp",
                                       photo + "-0002.bmp",
                                       camera + ".raw",
                                       rec + ".json",
                                       rec + ".raw",
                                       rec + ".idx",
                                       rec + "-back.raw"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  const Bytes converted = ConvertHere(job, input).frames;
  EXPECT_TRUE(ReadFileBytes(folder + "\\" + camera + ".raw") == converted);
  EXPECT_TRUE(ReadFileBytes(folder + "\\" + rec + "-back.raw") == converted);
  EXPECT_TRUE(ReadFileBytes(folder + "\\" + rec + ".raw") == input);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--convert=", 10) == 0) ConvertPath() = WindowsPath(argv[i] + 10);
    if (std::strncmp(argv[i], "--sample=", 9) == 0) SamplePath() = WindowsPath(argv[i] + 9);
  }
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(hr)) {
    std::fprintf(stderr, "CoInitializeEx failed: %s\n", wt::HrString(hr).c_str());
    return 2;
  }
  int rc = RUN_ALL_TESTS();
  CoUninitialize();
  return rc;
}
