// PNG through libpng.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "converter.h"
#include "file_io.h"
#include "pgm.h"
#include "png_io.h"

namespace files {
namespace {

// What a libpng call left behind: its error message, or why the file could not be read or
// written (then the message is ours).
struct PngErrorBox {
  // Set by setjmp in EncodeRows, EncodeRows16 or DecodeGrey and used by OnPngError; it is valid
  // only while the function that set it is still running.
  std::jmp_buf jump;
  char message[200] = "";
  FILE* file = nullptr;
  // Set when a read came up short without a stream error, so there is no errno to report.
  bool truncated = false;
  int fileError = 0;  // errno of a failed read or write
};

// libpng does not allow its error handler to return, so this one jumps back to the setjmp of the
// running encode or decode function. The message is copied first, cut to 199 characters if longer,
// for the caller to read after the jump.
void OnPngError(png_structp png, png_const_charp message) {
  auto* box = static_cast<PngErrorBox*>(png_get_error_ptr(png));
  std::snprintf(box->message, sizeof box->message, "%s", message);
  std::longjmp(box->jump, 1);
}

// Warnings are dropped and do not stop the reading or writing.
void OnPngWarning(png_structp, png_const_charp) {}

// The file through stdio, as libpng's own functions would, but keeping why a call failed.
void ReadFromFile(png_structp png, png_bytep data, size_t bytes) {
  auto* box = static_cast<PngErrorBox*>(png_get_error_ptr(png));
  if (std::fread(data, 1, bytes, box->file) == bytes) return;
  // fread gives a short count both for an error and at the end of the file, and only the first
  // leaves a useful errno. png_error does not return, so both fields must be set before it.
  box->fileError = std::ferror(box->file) ? errno : 0;
  box->truncated = box->fileError == 0;
  png_error(png, "short read");
}

void WriteToFile(png_structp png, png_bytep data, size_t bytes) {
  auto* box = static_cast<PngErrorBox*>(png_get_error_ptr(png));
  if (std::fwrite(data, 1, bytes, box->file) == bytes) return;
  // errno is kept here, before libpng and the clean-up run other calls that may change it. The
  // "short write" text is only a filler, since WritePng and WritePng16 prefer fileError.
  box->fileError = errno;
  png_error(png, "short write");
}

void FlushFile(png_structp png) {
  auto* box = static_cast<PngErrorBox*>(png_get_error_ptr(png));
  if (std::fflush(box->file) == 0) return;
  box->fileError = errno;
  png_error(png, "short write");
}

// The part of WritePng between png_create and png_destroy; false after a libpng error.
bool EncodeRows(png_structp png, png_infop info, PngErrorBox* box, FILE* file, const uint8_t* frame,
                int64_t stride, int32_t width, int32_t height) {
  // The first pass gets 0 and goes on; an error in a libpng call below comes back here with 1. The
  // caller destroys the structures in both cases, so nothing is freed here.
  if (setjmp(box->jump)) return false;
  box->file = file;
  png_set_write_fn(png, box, WriteToFile, FlushFile);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);  // the frame holds blue, green, red
  for (int32_t row = 0; row < height; ++row) {
    // Top image row first: the bottom-up frame's last row.
    png_write_row(png, frame + int64_t(height - 1 - row) * stride);
  }
  png_write_end(png, nullptr);
  return true;
}

bool EncodeRows16(png_structp png, png_infop info, PngErrorBox* box, FILE* file,
                  const uint16_t* frame, int64_t stride, int32_t width, int32_t height,
                  int32_t bits, uint8_t* row) {
  // As in EncodeRows, errors land here. The row buffer belongs to WritePng16, because a vector in
  // this function would be alive across the jump.
  if (setjmp(box->jump)) return false;
  box->file = file;
  png_set_write_fn(png, box, WriteToFile, FlushFile);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 16, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The sBIT chunk tells readers how many of the 16 bits carry data: with bits 10, a sample of
  // 1023 is stored as 1023 << 6 = 65472. It must be set before png_write_info, which writes it
  // out.
  png_color_8 significant{};
  significant.red = significant.green = significant.blue = png_byte(bits);
  png_set_sBIT(png, info, &significant);
  png_write_info(png, info);
  for (int32_t r = 0; r < height; ++r) {
    Png16Row(frame, stride, width, height, bits, r, true, row);
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

// No object with a destructor may live in this frame across a libpng call (longjmp): the row
// pointers are the caller's.
bool DecodeGrey(png_structp png, png_infop info, PngErrorBox* box, FILE* file,
                const std::string& path, std::vector<uint8_t>* plane, std::vector<png_bytep>* rows,
                int32_t* width, int32_t* height, std::string* error) {
  // False has two meanings for ReadGreyPng: with *error filled the picture was refused below, and
  // with *error still empty a libpng call failed and box holds the reason.
  if (setjmp(box->jump)) return false;
  box->file = file;
  png_set_read_fn(png, box, ReadFromFile);
  // Every size a PNG can hold gets through to our own check of it below.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
  if (type != PNG_COLOR_TYPE_GRAY || depth != 8) {
    const char* kind = type == PNG_COLOR_TYPE_GRAY         ? "greyscale"
                       : type == PNG_COLOR_TYPE_GRAY_ALPHA ? "greyscale with alpha"
                       : type == PNG_COLOR_TYPE_PALETTE    ? "palette"
                                                           : "colour";
    *error = "PNG input must be 8-bit greyscale (this one is " + std::to_string(depth) + "-bit " +
             kind + "); convert it to grey first";
    return false;
  }
  // The sides are compared while still unsigned, before they are narrowed for FrameSizeOk, and all
  // of this comes before any memory is sized from them.
  if (w > png_uint_32(tarvik::kMaxDimension) || h > png_uint_32(tarvik::kMaxDimension) ||
      !tarvik::FrameSizeOk(int32_t(w), int32_t(h))) {
    *error = path + " is " + std::to_string(w) + "x" + std::to_string(h) + ", " + SizeOutOfRange();
    return false;
  }
  // Must come before png_read_update_info; png_read_image can then make all the passes of an
  // interlaced PNG over the same rows.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  plane->assign(size_t(w) * h, 0);
  rows->resize(h);
  // Rows lie w bytes apart with no padding: at width 640, row 2 starts at byte 1280. The pointers
  // go into plane's storage, so plane must not be resized until the image is read.
  for (png_uint_32 r = 0; r < h; ++r) (*rows)[r] = plane->data() + size_t(r) * w;
  png_read_image(png, rows->data());
  // Reads on to the end of the PNG, so a file cut off after its pixels fails too. On such a
  // failure plane is already filled, but width and height are untouched.
  png_read_end(png, nullptr);
  *width = int32_t(w);
  *height = int32_t(h);
  return true;
}

}  // namespace

bool WritePng(std::FILE* file, const uint8_t* frame, int64_t stride, int32_t width, int32_t height,
              std::string* error) {
  PngErrorBox box;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &box, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // If either structure could not be made, info is null and the encoding is skipped.
  const bool ok = info && EncodeRows(png, info, &box, file, frame, stride, width, height);
  png_destroy_write_struct(&png, &info);
  // The system's reason comes first, then libpng's message; with neither, creating the structures
  // failed, which is reported as lack of memory.
  if (!ok) {
    *error = box.fileError    ? std::strerror(box.fileError)
             : box.message[0] ? box.message
                              : "out of memory";
  }
  return ok;
}

bool WritePng16(std::FILE* file, const uint16_t* frame, int64_t stride, int32_t width,
                int32_t height, int32_t bits, std::string* error) {
  // Three samples of two bytes for each pixel, so 600 bytes for a width of 100; one buffer serves
  // all rows in turn.
  std::vector<uint8_t> row(size_t(6) * size_t(width));
  PngErrorBox box;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &box, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const bool ok =
      info && EncodeRows16(png, info, &box, file, frame, stride, width, height, bits, row.data());
  png_destroy_write_struct(&png, &info);
  if (!ok) {
    *error = box.fileError    ? std::strerror(box.fileError)
             : box.message[0] ? box.message
                              : "out of memory";
  }
  return ok;
}

bool ReadGreyPng(const std::string& path, std::vector<uint8_t>* plane, int32_t* width,
                 int32_t* height, std::string* error) {
  FILE* file = Open(path, "rb");
  if (!file) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  PngErrorBox box;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &box, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Cleared so that any text found after decoding is DecodeGrey's own refusal and not something
  // the caller left there.
  error->clear();
  // Kept outside DecodeGrey so that its destructor runs normally even after a longjmp.
  std::vector<png_bytep> rows;
  bool ok = info && DecodeGrey(png, info, &box, file, path, plane, &rows, width, height, error);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  if (ok || !error->empty()) return ok;
  if (box.truncated) {
    *error = path + " is truncated: the PNG ends before its image does";
  } else if (box.fileError) {
    *error = "cannot read " + path + ": " + std::strerror(box.fileError);
  } else {
    *error = path + " is not a readable PNG: " + (box.message[0] ? box.message : "out of memory");
  }
  return ok;
}

}  // namespace files
