/*
 * Saves a frame as PNG or BMP by writing it to a NewFile's temporary and moving that over path as
 * the last step, so that each earlier return leaves the temporary to the destructor.
 */
#include "picture_file.h"

#include <vector>

#include "bmp.h"
#include "file_io.h"
#include "png_io.h"

namespace files {

bool SavePicture(const std::string& path, PictureFormat format, const uint8_t* frame,
                 int64_t stride, int32_t width, int32_t height, std::string* error) {
  // The bitmap branch writes the frame's bytes as they lie, so the stride must already be padded:
  // width 5 needs 15 bytes, rounded up to 16.
  if (format == PictureFormat::kBmp && stride != (3 * int64_t(width) + 3) / 4 * 4) {
    *error = "cannot write " + path + ": a bitmap's rows are padded to 4 bytes";
    return false;
  }
  NewFile file;
  if (!file.Create(path, error)) return false;
  if (format == PictureFormat::kPng) {
    std::string reason;
    if (!WritePng(file.Stream(), frame, stride, width, height, &reason)) {
      *error = "cannot write " + path + ": " + reason;
      return false;
    }
  } else {
    const uint32_t imageBytes = uint32_t(stride * height);
    const std::vector<uint8_t> headers = BmpHeaders(width, height, imageBytes);
    if (!file.Write(headers.data(), headers.size(), error) || !file.Write(frame, imageBytes, error))
      return false;
  }
  return file.Close(false, error) && file.Replace(error);
}

}  // namespace files
