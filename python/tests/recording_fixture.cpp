// Writes a recording with the recording library alone, for the Python tests to read back:
//   python_recording_fixture NAME KIND WIDTH HEIGHT ROW_STRIDE FRAME_BYTES DATA_BITS FRAMES
//                            STAMP... [PATTERN KERNEL]
// FRAMES is a file of whole frames of FRAME_BYTES each; one time stamp per frame follows.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recording.h"

int main(int argc, char** argv) {
  if (argc < 9) {
    std::fprintf(stderr,
                 "usage: %s NAME KIND W H ROW_STRIDE FRAME_BYTES DATA_BITS FRAMES STAMP... "
                 "[PATTERN KERNEL]\n",
                 argv[0]);
    return 2;
  }
  const tarvik::PixelKind* kind = tarvik::PixelKindNamed(argv[2]);
  if (!kind) {
    std::fprintf(stderr, "unknown kind %s\n", argv[2]);
    return 2;
  }
  recording::Format format;
  format.kind = kind->kind;
  format.width = std::atoi(argv[3]);
  format.height = std::atoi(argv[4]);
  format.rowStride = std::atoll(argv[5]);
  format.frameBytes = std::atoll(argv[6]);
  format.dataBits = std::atoi(argv[7]);
  format.frameRate = 15;
  std::ifstream in(argv[8], std::ios::binary);
  const std::vector<uint8_t> frames((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
  const size_t count = frames.size() / size_t(format.frameBytes);
  int stamps = argc - 9;
  if (stamps == int(count) + 2) {
    recording::Bayer bayer;
    bayer.pattern = std::atoi(argv[argc - 2]);
    bayer.kernel = std::atoi(argv[argc - 1]);
    bayer.gains[0] = 130;
    bayer.gains[2] = 85;
    format.bayer = bayer;
    stamps -= 2;
  }
  if (stamps != int(count)) {
    std::fprintf(stderr, "%zu frames but %d time stamps\n", count, stamps);
    return 2;
  }
  std::string error;
  std::unique_ptr<recording::Writer> writer = recording::Writer::Create(argv[1], format, &error);
  for (size_t i = 0; writer && i < count; ++i) {
    if (!writer->Append(frames.data() + i * size_t(format.frameBytes), size_t(format.frameBytes),
                        std::atoll(argv[9 + i]), &error))
      writer.reset();
  }
  if (!writer || !writer->Finish(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
