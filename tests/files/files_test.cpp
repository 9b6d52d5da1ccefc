// The files library: the UTF-8 <-> UTF-16 pair, and a new file written the one way (temporary
// beside its name, exclusive, the old file's mode, checked, moved into place or gone).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "file_io.h"
#include "utf.h"

namespace {

namespace fs = std::filesystem;

// Each row is checked in both directions, so it may hold only text with exactly one valid form on
// each side. U+1F4F7, for instance, is four bytes in UTF-8 and the pair D83D DCF7 in UTF-16.
TEST(Utf, WellFormedTextGoesBothWaysUnchanged) {
  const struct {
    const char* utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"plain ASCII", u"plain ASCII"},
      {u8"\u03a9mega", u"\u03a9mega"},  // two-byte sequence
      {u8"\u5199\u771f \u30ab\u30e1\u30e9", u"\u5199\u771f \u30ab\u30e1\u30e9"},  // three bytes
      {u8"\U0001F4F7", u"\U0001F4F7"},                          // four bytes: a surrogate pair
      {u8"\u007f\u0080\u07ff\u0800\uffff\U00010000\U0010FFFF",  // each length's limits
       u"\u007f\u0080\u07ff\u0800\uffff\U00010000\U0010FFFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files::Utf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(files::Utf8(c.utf16), c.utf8) << c.utf8;
  }
}

// Each fault is one U+FFFD, and the text after it comes through.
TEST(Utf, MalformedInputBecomesReplacementCharacters) {
  const std::u16string r = u"\ufffd";
  // How many U+FFFD come out depends on where the bytes stop being a possible character. E5 86 is
  // a good start cut short, so it gives one; A0 can never follow ED, so ED, A0 and 80 each count
  // as a fault and give three.
  const struct {
    const char* what;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"stray continuation", "a\x80z", u"a" + r + u"z"},
      {"lead without continuation", "a\xC3z", u"a" + r + u"z"},
      {"cut at the end", "a\xE5\x86", u"a" + r},
      {"overlong slash", "\xC0\xAF", r + r},
      {"overlong three bytes", "\xE0\x80\xAF", r + r + r},
      {"surrogate in UTF-8", "\xED\xA0\x80", r + r + r},
      {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"never a lead", "\xFF", r},
  };
  for (const auto& c : cases) EXPECT_EQ(files::Utf16(c.utf8), c.utf16) << c.what;
  EXPECT_EQ(files::Utf8(u"a\xD800z"), u8"a\ufffdz");  // lone high surrogate
  EXPECT_EQ(files::Utf8(u"a\xDC00"), u8"a\ufffd");    // lone low surrogate
}

// Each test gets a directory of its own, so Names() lists only what that test left there and a
// forgotten temporary shows up as an extra name.
class NewFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so the pattern has to be a writable string.
    std::string pattern = (fs::path(::testing::TempDir()) / "tarvik-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override { fs::remove_all(m_dir); }
  std::string Path(const std::string& name) const { return (m_dir / name).string(); }
  // Names starting with a dot are included, which the checks for leftover temporaries rely on.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(m_dir)) names.insert(e.path().filename().string());
    return names;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::path m_dir;
};

TEST_F(NewFileTest, TheTemporaryIsHiddenBesideItsNameAndUnpredictable) {
  std::set<std::string> temps;
  for (int i = 0; i < 20; ++i) {
    // Declared inside the loop, so each NewFile is destroyed, unfinished, before the next is
    // created.
    files::NewFile file;
    std::string error;
    ASSERT_TRUE(file.Create(Path("out.png"), &error)) << error;
    const std::string name = fs::path(file.TempPath()).filename().string();
    EXPECT_EQ(fs::path(file.TempPath()).parent_path(), m_dir);
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(name.rfind(".out.png.tmp-", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string(".out.png.tmp-").size() + 16) << name;
    temps.insert(name);
  }
  EXPECT_EQ(temps.size(), 20u);  // no two alike
  EXPECT_TRUE(Names().empty()) << "each went with its NewFile";
  // A name of the longest length still gets a temporary within the limit.
  const std::string longest(255, 'n');
  // The dot, ".tmp-" and 16 characters would make 277 bytes of a 255-byte name, so the temporary
  // cannot carry the whole name.
  files::NewFile file;
  std::string error;
  ASSERT_TRUE(file.Create(Path(longest), &error)) << error;
  EXPECT_LE(fs::path(file.TempPath()).filename().string().size(), 255u);
}

TEST_F(NewFileTest, ReplacingKeepsTheOldModeAndANewFileTakesTheUmask) {
  // 0444 is the telling case: an ordinary user cannot open such a file for writing, but may move
  // another over it, as that needs rights on the directory only.
  for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0444)}) {
    const std::string path = Path("private");
    std::ofstream(path) << "old";
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    std::string error;
    ASSERT_TRUE(files::ReplaceWith(path, "new", 3, false, &error)) << error;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(Read(path), "new");
    fs::remove(path);
  }
  // The umask belongs to the whole process, so the old one is put back after the call. Created
  // with 0666, a file under 027 ends up as 0640.
  const mode_t mask = umask(027);
  std::string error;
  ASSERT_TRUE(files::ReplaceWith(Path("fresh"), "x", 1, true, &error)) << error;
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat(Path("fresh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, mode_t(0640));
}

// The writes fail (the file-size limit stands in for a full disk): the old file stays whole,
// and no temporary is left.
TEST_F(NewFileTest, AFailedWriteReplacesNothingAndLeavesNoTemporary) {
  const std::string path = Path("sidecar.json");
  std::ofstream(path) << "the good old text";
  // The size limit is set in a child because a lowered hard limit would stay with the test
  // process.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ kills the process; ignored, it lets the write fail with an error that can
    // be reported.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string big(100000, 'x');
    std::string error;
    const bool ok = files::ReplaceWith(path, big.data(), big.size(), true, &error);
    // The exit status carries the verdict, as the child's gtest failures would not reach the
    // parent. _exit also skips TearDown, which would delete the directory the parent still
    // examines.
    _exit(!ok && error.rfind("cannot write " + path + ": ", 0) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Read(path), "the good old text");
  EXPECT_EQ(Names(), std::set<std::string>{"sidecar.json"});
}

// A file whose final name is a link is replaced (the link goes), never written through.
TEST_F(NewFileTest, ALinkAtTheFinalNameIsReplacedNotFollowed) {
  const std::string target = Path("elsewhere");
  std::ofstream(target) << "not yours";
  fs::create_symlink(target, Path("out.raw"));
  std::string error;
  ASSERT_TRUE(files::ReplaceWith(Path("out.raw"), "frames", 6, false, &error)) << error;
  EXPECT_EQ(Read(target), "not yours");
  // is_symlink looks at the name itself without following it.
  EXPECT_FALSE(fs::is_symlink(Path("out.raw")));
  EXPECT_EQ(Read(Path("out.raw")), "frames");
}

TEST_F(NewFileTest, AFolderAtTheFinalNameIsAFailureWithTheName) {
  fs::create_directory(Path("taken"));
  std::string error;
  EXPECT_FALSE(files::ReplaceWith(Path("taken"), "x", 1, false, &error));
  EXPECT_EQ(error.rfind("cannot create " + Path("taken") + ": ", 0), 0u) << error;
  // The folder must survive and the temporary must be gone, even though the failure concerns the
  // final name.
  EXPECT_EQ(Names(), std::set<std::string>{"taken"});
}

}  // namespace
