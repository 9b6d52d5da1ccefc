/*
 * Checks a shown frame and its file name, then passes the frame to files::SavePicture with the
 * stride of its rows. Both checks come before the save, so a refused call never reaches the file
 * writer.
 */
#include "picture.h"

#include "frame_layout.h"
#include "names.h"
#include "picture_file.h"

namespace viewer {

bool WritePicture(const std::string& path, const uint8_t* frame, size_t bytes, int32_t width,
                  int32_t height, std::string* error) {
  if (PictureTypeOf(path) == PictureType::kUnknown) {
    *error = "a snapshot is a .png or a .bmp file, not " + path;
    return false;
  }
  const int64_t frameBytes = tarvik::OutputFrameBytes(width, height);
  // The byte count is compared only once both sizes are known to be positive.
  if (width <= 0 || height <= 0 || int64_t(bytes) < frameBytes) {
    *error = "no whole frame to save";
    return false;
  }
  const files::PictureFormat format = PictureTypeOf(path) == PictureType::kPng
                                          ? files::PictureFormat::kPng
                                          : files::PictureFormat::kBmp;
  return files::SavePicture(path, format, frame, tarvik::DestStride(width), width, height, error);
}

}  // namespace viewer
