// The inputs tarvik-convert must refuse, with the files they name: shared by the tool's tests on
// Linux and under Wine. In arguments "@" stands for the test's directory and "/" for its
// separator. Every case leaves the directory as it was: every file there before with the same
// bytes, no output, no temporary file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tool_expect.h"

namespace tool_expect {

// Rows fill the fields by position, so their order here is part of every row in BadCases. The
// defaults let a case stop after its message; one that sets stdoutFails must also spell out an
// empty stdinFile.
struct BadCase {
  const char* name;
  std::vector<std::string> args;
  const char* message;         // part of the one-line error
  const char* stdinFile = "";  // "@/..." fed to standard input, "" for none
  // The tool's standard output cannot be written: closed on Linux; on Windows, where the C
  // runtime drops writes to a missing standard output, a handle open for reading only.
  bool stdoutFails = false;
};

// GoogleTest finds this through the argument's namespace and prints the case's name in failures;
// otherwise it would dump the bytes of the struct.
inline void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

// A file (or, with no data and `directory`, a directory) the cases use.
struct FixtureFile {
  // Relative to the test's directory, without the "@/" that arguments use for the same file.
  const char* name;
  Bytes data;
  // Separates a directory from an empty file, since both have no data: "empty.raw" is a file,
  // "sub.raw" a directory.
  bool directory = false;
};

// The CRC-32 that PNG chunks end with, worked out bit by bit with no table. Because the value is
// inverted on the way in and out, the result for one piece can be passed as crc to continue with
// the next.
inline uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // 0u - (crc & 1) is all ones when the lowest bit is set and 0 otherwise, so the polynomial is
    // mixed in only for a bit that is shifted out.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// PNG stores its numbers with the highest byte first, and so does the checksum that ends zlib
// data: 0x01020304 is appended as 01 02 03 04.
inline void PutBe32(Bytes* b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b->push_back(uint8_t(v >> s));
}

// An 8-bit PNG of the colour type (0 grey, 2 RGB) with stored (uncompressed) image data.
inline Bytes TinyPng(uint32_t w, uint32_t h, uint8_t colourType, const Bytes& pixels) {
  // Appends length, type, data and CRC. The length counts the data alone while the CRC covers type
  // and data, which is why the two are joined in body first.
  auto chunk = [](Bytes* png, const char* type, const Bytes& data) {
    PutBe32(png, uint32_t(data.size()));
    // Takes the four letters and leaves out the string's closing zero.
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png->insert(png->end(), body.begin(), body.end());
    PutBe32(png, Crc32(body.data(), body.size()));
  };
  // RGB takes three bytes a pixel and grey one. The caller must supply at least h * rowBytes bytes
  // of pixels, as the copy below does not check: 4x4 RGB needs 48.
  const size_t rowBytes = size_t(w) * (colourType == 2 ? 3 : 1);
  Bytes raw;  // each row after its filter byte (none)
  for (uint32_t y = 0; y < h; ++y) {
    // Filter type 0 leaves the row's bytes as they are. The byte is part of the compressed data,
    // so a 4x4 RGB picture gives 4 * (1 + 12) = 52 raw bytes.
    raw.push_back(0);
    raw.insert(raw.end(), pixels.begin() + y * rowBytes, pixels.begin() + (y + 1) * rowBytes);
  }
  // Two bytes of zlib header, the mark of a final stored block, then the length and its
  // complement, low byte first. The length has 16 bits, so raw may hold at most 65535 bytes. The
  // largest picture made here, 1x16385 grey, has 32770 because each one-pixel row adds its filter
  // byte.
  const uint8_t storedBlock[] = {0x78,
                                 0x01,
                                 0x01,
                                 uint8_t(raw.size()),
                                 uint8_t(raw.size() >> 8),
                                 uint8_t(~raw.size()),
                                 uint8_t(~raw.size() >> 8)};  // one final stored block
  Bytes zlib(sizeof storedBlock + raw.size());
  std::copy(storedBlock, storedBlock + sizeof storedBlock, zlib.begin());
  std::copy(raw.begin(), raw.end(), zlib.begin() + sizeof storedBlock);
  // Adler-32 over the uncompressed bytes, filter bytes included. Both sums are reduced at each
  // step and so stay below 65521, which lets b fit into the upper half of the word.
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
  // Stored with the high byte first, unlike the block length above. A decoder that checks it would
  // reject the data if it were wrong, and the case would then fail for a reason other than the one
  // it tests.
  PutBe32(&zlib, b << 16 | a);
  Bytes ihdr;
  PutBe32(&ihdr, w);
  PutBe32(&ihdr, h);
  // Eight bits a sample and the colour type, then 0 each for compression method, filter method and
  // no interlacing.
  ihdr.insert(ihdr.end(), {8, colourType, 0, 0, 0});
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  chunk(&png, "IHDR", ihdr);
  chunk(&png, "IDAT", zlib);
  // The closing chunk has no data, but still carries a length of 0 and a CRC over its type.
  chunk(&png, "IEND", {});
  return png;
}

// Writes a binary grey picture with a comment line in its header. The plane is appended as given
// and not checked against w, h or maxval, which the cases rely on: 12x6 needs 72 bytes, and
// "short.pgm" gets 40. With maxval 65535 each sample takes two bytes, hence the 144 of "deep.pgm".
inline Bytes PgmFile(int32_t w, int32_t h, const Bytes& plane, int maxval = 255) {
  std::string head = "P5\n# made by the test\n" + std::to_string(w) + " " + std::to_string(h) +
                     "\n" + std::to_string(maxval) + "\n";
  Bytes file(head.begin(), head.end());
  file.insert(file.end(), plane.begin(), plane.end());
  return file;
}

// Copies the characters without a closing zero, so the file holds exactly the text.
inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Names and sizes here are tied to the arguments and messages in BadCases, so change both
// together. "in250.raw" is two 10x10 Y800 frames and half of a third, while "in200.raw" is exactly
// two. Directories with the names of files make reading or placing fail at a chosen point:
// "o-0002.bmp" blocks the second picture, "keep-0003.png" the third.
inline std::vector<FixtureFile> BadInputFixtures() {
  // The sidecars give width, height, row stride and bytes per frame after the kind, and the number
  // of frames last. "rec" is consistent: 5 rows of 8 bytes are 40, and two frames fill its 80
  // bytes. "cut" promises 3 * 16 = 48 bytes and has 40, "long" promises 16 and has 20, and "lone"
  // has no frames file. "narrow" gives 4 bytes to a row that needs 6. For "huge", substr(1) drops
  // the sidecar's opening brace so that the extra field can go in front.
  return {
      {"in250.raw", Noise(250, 1)},
      {"in200.raw", Noise(200, 2)},
      {"in768.raw", Noise(768, 6)},  // three Y800 frames of 16x16
      {"empty.raw", {}},
      {"grey.pgm", PgmFile(12, 6, Noise(72, 3))},
      {"deep.pgm", PgmFile(12, 6, Noise(144, 3), 65535)},
      {"short.pgm", PgmFile(12, 6, Noise(40, 3))},
      {"colour.png", TinyPng(4, 4, 2, Noise(48, 4))},
      {"fake.png", Noise(100, 5)},
      {"dir.png", {}, true},
      {"sub.raw", {}, true},
      {"o-0002.bmp", {}, true},  // the second picture of a run cannot be put in place
      {"o-0002.png", {}, true},
      // Older files of the names a run makes: a failed run must leave them as they were.
      {"keep-0001.png", Text("an older picture 1")},
      {"keep-0002.png", Text("an older picture 2")},
      {"keep-0003.png", {}, true},
      {"keep.raw", Text("older converted frames")},
      {"pad800.raw", Noise(800, 9)},  // one Y422 frame of 3x100 with rows padded to 8 bytes
      {"wide.png", TinyPng(16385, 1, 0, Bytes(16385, 7))},
      {"tall.png", TinyPng(1, 16385, 0, Bytes(16385, 7))},
      // Recordings: a good one, and ones the tool must refuse.
      {"rec.json", Text(SidecarJson("Y422", 3, 5, 8, 40, 8, "null", 30, 2))},
      {"rec.raw", Noise(80, 11)},
      {"lone.json", Text(SidecarJson("Y800", 4, 4, 4, 16, 8, "null", 30, 1))},
      {"cut.json", Text(SidecarJson("Y800", 4, 4, 4, 16, 8, "null", 30, 3))},
      {"cut.raw", Noise(40, 12)},
      {"long.json", Text(SidecarJson("Y800", 4, 4, 4, 16, 8, "null", 30, 1))},
      {"long.raw", Noise(20, 13)},
      {"none0.json", Text(SidecarJson("Y800", 4, 4, 4, 16, 8, "null", 30, 0))},
      {"none0.raw", {}},
      {"text.json", Text("{ \"format\": \"tarvik-recording\", ")},
      {"text.raw", {}},
      {"narrow.json", Text(SidecarJson("Y422", 3, 5, 4, 40, 8, "null", 30, 1))},
      {"narrow.raw", Noise(40, 14)},
      // A number no double holds, in a field nobody reads.
      {"huge.json", Text("{\"x\": 1e400, " + SidecarJson("Y800", 4, 4, 4, 16, 8, "null", 30, 1).substr(1))},
      {"huge.raw", Noise(16, 15)},
      {"dirraw.json", Text(SidecarJson("Y800", 4, 4, 4, 16, 8, "null", 30, 1))},
      {"dirraw.raw", {}, true},
      {"dirjson.json", {}, true},
  };
}

// The list is built on the first call and lives until the program ends, so the reference and the
// pointers in its rows stay valid for tests that keep them. Apart from the one fault it is named
// for, a case should be acceptable to the tool; otherwise another check could answer first with a
// different message.
inline const std::vector<BadCase>& BadCases() {
  // Byte counts in the messages follow from the fixtures. 250 bytes at 100 a frame are two frames
  // and 50 over, with 50 more needed. A Y422 row of 3 pixels is 6 bytes, so 3x100 takes 600 of the
  // 800, leaving 200 over and 400 short. With stride 12 a 10x10 frame is 120 bytes, so 200 leave
  // 80 over and 40 short. For "stride_too_large", 16384x4096 is exactly the 67108864 pixels
  // allowed, so the refusal concerns the stride: 4096 * 100000 = 409600000 bytes.
  static const std::vector<BadCase> cases = {
      {"unknown_kind",
       {"--kind", "Y9", "--size", "10x10", "@/in250.raw", "@/out.raw"},
       "unknown kind 'Y9'"},
      {"unknown_pattern",
       {"--kind", "Y800", "--size", "10x10", "--bayer", "GG/RR", "@/in250.raw", "@/out.raw"},
       "unknown Bayer pattern 'GG/RR'"},
      {"unknown_kernel",
       {"--kind", "Y800", "--size", "10x10", "--kernel", "7x7", "@/in250.raw", "@/out.raw"},
       "unknown kernel '7x7'"},
      {"missing_size", {"--kind", "Y800", "@/in250.raw", "@/out.raw"}, "missing --size"},
      {"missing_kind", {"--size", "10x10", "@/in250.raw", "@/out.raw"}, "missing --kind"},
      {"malformed_size",
       {"--kind", "Y800", "--size", "10by10", "@/in250.raw", "@/out.raw"},
       "malformed --size '10by10'"},
      {"negative_size",
       {"--kind", "Y800", "--size", "-10x10", "@/in250.raw", "@/out.raw"},
       "malformed --size"},
      {"zero_size",
       {"--kind", "Y800", "--size", "0x10", "@/in250.raw", "@/out.raw"},
       "frame size 0x10 is out of range"},
      {"absurd_size",
       {"--kind", "Y800", "--size", "20000x20000", "@/in250.raw", "@/out.raw"},
       "frame size 20000x20000 is out of range"},
      {"malformed_gains",
       {"--kind", "Y800", "--size", "10x10", "--gains", "100,100", "@/in250.raw", "@/out.raw"},
       "malformed --gains"},
      {"bad_data_bits",
       {"--kind", "Y160", "--size", "10x10", "--data-bits", "9", "@/in250.raw", "@/out.raw"},
       "--data-bits must be 10, 12, 14 or 16"},
      {"zero_threads",
       {"--kind", "Y800", "--size", "10x10", "--threads", "0", "@/in200.raw", "@/out.raw"},
       "--threads must lie in 1..64, not 0"},
      {"too_many_threads",
       {"--kind", "Y800", "--size", "10x10", "--threads", "65", "@/in200.raw", "@/out.raw"},
       "--threads must lie in 1..64, not 65"},
      {"kind_given_twice",
       {"--kind", "Y800", "--kind", "Y422", "--size", "10x10", "@/in200.raw", "@/out.raw"},
       "option --kind is given twice"},
      {"bayer_and_pattern_number",
       {"--kind", "Y800", "--size", "10x10", "--bayer", "0", "--pattern-number", "2", "@/in200.raw",
        "@/out.raw"},
       "options --bayer and --pattern-number both set the Bayer pattern; give one of them"},
      {"kernel_and_kernel_number",
       {"--kind", "Y800", "--size", "10x10", "--kernel-number", "2", "--kernel=3x3", "@/in200.raw",
        "@/out.raw"},
       "options --kernel-number and --kernel both set the kernel; give one of them"},
      {"bayer_too_narrow",
       {"--kind", "Y800", "--size", "5x10", "--bayer", "0", "@/in250.raw", "@/out.raw"},
       "Bayer conversion needs an even width"},
      {"bayer_5x5_too_low",
       {"--kind", "Y160", "--size", "10x2", "--bayer", "GB/RG", "--kernel", "5x5", "@/in200.raw",
        "@/out.raw"},
       "Bayer conversion needs an even width of at least 10 and a height of at least 4, not "
       "10x2"},
      {"incomplete_file",
       {"--kind", "Y800", "--size", "10x10", "@/in250.raw", "@/out.raw"},
       "input is 250 bytes: 2 whole Y800 frames of 10x10 (100 bytes each, rows of 10 bytes "
       "packed) and 50 bytes over; 50 more bytes would complete the next frame"},
      {"less_than_a_frame",
       {"--kind", "Y800", "--size", "20x20", "@/in250.raw", "@/out.png"},
       "input is 250 bytes: less than one Y800 frame of 20x20 (400 bytes, rows of 20 bytes "
       "packed); 150 more bytes would complete it"},
      // Frames already written under temporary names are removed when the rest is missing.
      {"incomplete_stdin_after_two_pictures",
       {"--kind", "Y800", "--size", "10x10", "--bayer", "0", "-", "@/out.png"},
       "input is 250 bytes: 2 whole Y800 frames of 10x10",
       "@/in250.raw"},
      {"incomplete_stdin_to_raw",
       {"--kind", "Y800", "--size", "10x10", "-", "@/out.raw"},
       "input is 250 bytes",
       "@/in250.raw"},
      {"empty_file",
       {"--kind", "Y800", "--size", "10x10", "@/empty.raw", "@/out.raw"},
       "is empty (one Y800 frame of 10x10 is 100 bytes)"},
      {"empty_stdin",
       {"--kind", "Y800", "--size", "10x10", "-", "@/out.bmp"},
       "standard input is empty",
       "@/empty.raw"},
      {"missing_input",
       {"--kind", "Y800", "--size", "10x10", "@/none.raw", "@/out.raw"},
       "cannot read"},
      {"directory_input",
       {"--kind", "Y800", "--size", "10x10", "@/sub.raw", "@/out.raw"},
       "it is a directory"},
      {"png_input_is_a_directory", {"@/dir.png", "@/out.raw"}, "dir.png: it is a directory"},
      {"unwritable_raw",
       {"--kind", "Y800", "--size", "10x10", "@/in200.raw", "@/no/out.raw"},
       "cannot write"},
      {"unwritable_png",
       {"--kind", "Y800", "--size", "10x10", "@/in200.raw", "@/no/out.png"},
       "cannot write"},
      {"unwritable_bmp",
       {"--kind", "Y800", "--size", "10x10", "@/in200.raw", "@/no/out.bmp"},
       "cannot write"},
      {"output_is_a_directory",
       {"--kind", "Y800", "--size", "10x10", "@/in200.raw", "@/sub.raw"},
       "sub.raw"},
      // The first picture was put in place before the second failed: it goes again.
      {"second_bmp_cannot_be_placed",
       {"--kind", "Y800", "--size", "16x16", "@/in768.raw", "@/o.bmp"},
       "o-0002.bmp"},
      {"second_png_cannot_be_placed",
       {"--kind", "Y800", "--size", "16x16", "@/in768.raw", "@/o.png"},
       "o-0002.png"},
      {"unknown_output_type",
       {"--kind", "Y800", "--size", "10x10", "@/in200.raw", "@/out.jpg"},
       "unknown output type"},
      {"unknown_option",
       {"--kind", "Y800", "--size", "10x10", "--fast", "@/in200.raw", "@/out.raw"},
       "unknown option '--fast'"},
      {"option_without_value", {"@/in200.raw", "@/out.raw", "--size"}, "--size needs a value"},
      {"missing_output", {"--kind", "Y800", "--size", "10x10", "@/in200.raw"}, "missing arguments"},
      {"too_many_arguments",
       {"--kind", "Y800", "--size", "10x10", "@/in200.raw", "@/out.raw", "@/more.raw"},
       "too many arguments"},
      {"pgm_size_disagrees",
       {"--size", "10x10", "@/grey.pgm", "@/out.raw"},
       "is 12x6, but --size says 10x10"},
      {"pgm_kind_disagrees",
       {"--kind", "Y422", "@/grey.pgm", "@/out.raw"},
       "is a Y800 frame, but --kind says Y422"},
      {"pgm_16bit", {"@/deep.pgm", "@/out.raw"}, "maxval is 65535"},
      {"pgm_short", {"@/short.pgm", "@/out.raw"}, "needs 72 pixel bytes but holds 40"},
      {"png_in_colour", {"@/colour.png", "@/out.raw"}, "PNG input must be 8-bit greyscale"},
      {"png_not_png", {"@/fake.png", "@/out.raw"}, "is not a readable PNG"},
      // A failed run leaves the older files of its output names as they were.
      {"older_pictures_kept_when_the_third_cannot_be_placed",
       {"--kind", "Y800", "--size", "16x16", "@/in768.raw", "@/keep.png"},
       "keep-0003.png: it is a directory"},
      {"older_raw_kept_when_the_gains_line_cannot_be_written",
       {"--kind", "Y800", "--size", "10x10", "@/in200.raw", "@/keep.raw"},
       "cannot write standard output",
       "",
       true},
      // Rows are packed unless --stride says otherwise; a frame of another length is refused
      // with the length expected.
      {"padded_rows_without_stride",
       {"--kind", "Y422", "--size", "3x100", "@/pad800.raw", "@/out.raw"},
       "input is 800 bytes: 1 whole Y422 frame of 3x100 (600 bytes, rows of 6 bytes packed) and "
       "200 bytes over; 400 more bytes would complete the next frame"},
      {"packed_rows_with_stride",
       {"--kind", "Y800", "--size", "10x10", "--stride", "12", "@/in200.raw", "@/out.raw"},
       "input is 200 bytes: 1 whole Y800 frame of 10x10 (120 bytes, rows 12 bytes apart) and 80 "
       "bytes over; 40 more bytes would complete the next frame"},
      {"stride_shorter_than_a_row",
       {"--kind", "Y444", "--size", "5x5", "--stride", "14", "@/in250.raw", "@/out.raw"},
       "--stride 14 is shorter than a Y444 row of 5 pixels (15 bytes)"},
      {"stride_with_a_picture",
       {"--stride", "16", "@/grey.pgm", "@/out.raw"},
       "--stride applies to raw and recorded input only"},
      {"stride_not_a_number",
       {"--kind", "Y800", "--size", "10x10", "--stride", "wide", "@/in200.raw", "@/out.raw"},
       "option --stride needs a whole number, not 'wide'"},
      {"stride_too_large",
       {"--kind", "Y800", "--size", "16384x4096", "--stride", "100000", "@/in200.raw", "@/out.raw"},
       "frames of 4096 rows 100000 bytes apart would be 409600000 bytes; at most 268435456 are "
       "taken"},
      // The tool's own size limit, not the PNG library's.
      {"png_too_wide",
       {"@/wide.png", "@/out.raw"},
       "wide.png is 16385x1, out of range (1..16384 each, at most 67108864 pixels)"},
      {"png_too_tall",
       {"@/tall.png", "@/out.raw"},
       "tall.png is 1x16385, out of range (1..16384 each, at most 67108864 pixels)"},
      // A recording that is missing, truncated or inconsistent with its sidecar or the command
      // line.
      {"recording_missing", {"@/none.json", "@/out.raw"}, "none.json"},
      {"recording_without_its_frames", {"@/lone.json", "@/out.raw"}, "lone.raw"},
      {"recording_cut_short",
       {"@/cut.json", "@/out.raw"},
       "holds 40 bytes, fewer than the 3 frames of 16 bytes"},
      {"recording_longer_than_complete",
       {"@/long.json", "@/out.raw"},
       "holds 20 bytes, more than the 1 frames of 16 bytes"},
      {"recording_of_no_frames",
       {"@/none0.json", "@/out.raw"},
       "none0.json is a recording of no frames"},
      {"recording_sidecar_not_json", {"@/text.json", "@/out.raw"}, "text.json: "},
      {"recording_number_too_large",
       {"@/huge.json", "@/out.raw"},
       "huge.json: not JSON: number overflow parsing '1e400'"},
      {"recording_frames_in_a_folder", {"@/dirraw.json", "@/out.raw"}, "dirraw.raw: it is a directory"},
      {"recording_sidecar_a_folder", {"@/dirjson.json", "@/out.raw"}, "dirjson.json: it is a directory"},
      {"recording_stride_shorter_than_a_row",
       {"@/narrow.json", "@/out.raw"},
       "row stride 4 is shorter than a Y422 row of 3 pixels (6 bytes)"},
      {"recording_kind_disagrees",
       {"--kind", "Y800", "@/rec.json", "@/out.raw"},
       "rec.json records Y422 frames, but --kind says Y800"},
      {"recording_size_disagrees",
       {"--size", "5x3", "@/rec.json", "@/out.raw"},
       "rec.json records frames of 3x5, but --size says 5x3"},
      {"recording_stride_disagrees",
       {"--stride", "6", "@/rec.json", "@/out.raw"},
       "rec.json records rows 8 bytes apart, but --stride says 6"},
      // One line whatever the names and values are.
      {"newline_in_a_file_name",
       {"--kind", "Y800", "--size", "10x10", "@/no\nsuch\n.raw", "@/out.raw"},
       "no\\nsuch\\n.raw"},
      {"long_value_shortened",
       {"--kind", "Y800", "--size", "10x10", "--gains", std::string(10000, '1'), "@/in200.raw",
        "@/out.raw"},
       "malformed --gains '11111111111111111111111111111111... (10000 bytes)'"},
  };
  return cases;
}

// The arguments with "@" made the directory and "/" the separator in the paths.
inline std::vector<std::string> ExpandPaths(const std::vector<std::string>& args,
                                            const std::string& dir, char separator) {
  std::vector<std::string> out;
  // A copy, so the shared case list keeps its "@" and can be expanded again for another directory.
  for (std::string a : args) {
    // Only arguments that begin with "@" are paths of the test. Others pass unchanged, so the
    // slash in a pattern such as "GB/RG" and the lone "-" for standard input survive on Windows
    // too.
    if (!a.empty() && a[0] == '@') {
      // Drops just the "@" and keeps the "/" after it, which joins the directory to the name: with
      // directory "/tmp/t", "@/out.raw" becomes "/tmp/t/out.raw".
      a = dir + a.substr(1);
      // Starts behind the directory, whose own characters are left as the caller gave them.
      for (size_t i = dir.size(); i < a.size(); ++i) {
        if (a[i] == '/') a[i] = separator;
      }
    }
    out.push_back(a);
  }
  return out;
}

}  // namespace tool_expect
