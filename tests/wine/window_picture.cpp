/*
 * Copies screen pixels into PNG files through GDI, and decodes picture files into RGB through WIC.
 * SaveWindowPicture reduces a window to a screen rectangle; SaveScreenPicture fetches that
 * rectangle with ScreenPixels and passes the rows to files::SavePicture. ReadPicture is separate
 * from that path and needs COM initialised before it is called. Captured rows are bottom-up BGR
 * with padding, decoded rows are top-down RGB without it, so the two buffers do not match byte for
 * byte.
 */
#include "window_picture.h"

#include <wincodec.h>

#include <utility>

#include "com_util.h"
#include "picture_file.h"

namespace wt {

bool SaveWindowPicture(HWND hwnd, const std::string& path, std::string* error) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  // A RECT is laid out as two POINTs, so one call moves both corners from client to screen
  // coordinates.
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&rc), 2);
  return SaveScreenPicture(rc, path, error);
}

bool SaveScreenPicture(const RECT& rc, const std::string& path, std::string* error) {
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  const std::vector<uint8_t> pixels = ScreenPixels(rc);  // bottom-up, as SavePicture takes it
  if (pixels.empty()) {
    *error = "BitBlt failed";
    return false;
  }
  return files::SavePicture(path, files::PictureFormat::kPng, pixels.data(), (3 * w + 3) & ~3, w, h,
                            error);
}

std::vector<uint8_t> ScreenPixels(const RECT& rc) {
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  std::vector<uint8_t> pixels;
  if (w <= 0 || h <= 0) return pixels;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = w;
  // A positive height makes the bitmap bottom-up: the first row in memory is the lowest on the
  // screen.
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  if (bits && BitBlt(mem, 0, 0, w, h, screen, rc.left, rc.top, SRCCOPY)) {
    // GDI may batch drawing calls, so the blit has to be flushed before the bitmap's memory is
    // read directly.
    GdiFlush();
    const uint8_t* p = static_cast<const uint8_t*>(bits);
    // Rows are padded to four bytes: at w = 5, 15 bytes of pixels take (15 + 3) & ~3 = 16. The
    // copy must come before DeleteObject, which frees the memory behind bits.
    pixels.assign(p, p + size_t((3 * w + 3) & ~3) * size_t(h));
  }
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return pixels;
}

namespace {

// The length -1 makes n count the terminating null, which the last resize drops. A failed
// conversion gives n = 0 and so an empty string.
std::wstring WidePath(const std::string& path) {
  const int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  std::wstring w(size_t(n > 0 ? n : 1), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &w[0], n);
  w.resize(w.size() - 1);
  return w;
}

}  // namespace

Picture ReadPicture(const std::string& path, const GUID& container) {
  Picture pic;
  ComPtr<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, factory.PutVoid());
  if (FAILED(hr)) {
    pic.error = "no imaging factory: " + HrString(hr);
    return pic;
  }
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  GUID actual = GUID_NULL;
  UINT frames = 0;
  WICPixelFormatGUID format = GUID_NULL;
  // Each step runs only if those before it succeeded, so hr keeps the first failure and one check
  // covers the chain.
  hr = factory->CreateDecoderFromFilename(WidePath(path).c_str(), nullptr, GENERIC_READ,
                                          WICDecodeMetadataCacheOnDemand, decoder.Put());
  if (SUCCEEDED(hr)) hr = decoder->GetContainerFormat(&actual);
  if (SUCCEEDED(hr)) hr = decoder->GetFrameCount(&frames);
  if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, frame.Put());
  if (SUCCEEDED(hr)) hr = frame->GetSize(&pic.width, &pic.height);
  if (SUCCEEDED(hr)) hr = frame->GetPixelFormat(&format);
  if (FAILED(hr)) {
    pic.error = "cannot decode " + path + ": " + HrString(hr);
    return pic;
  }
  if (!IsEqualGUID(actual, container)) {
    pic.error = path + " is not in the expected container format";
    return pic;
  }
  if (frames != 1) {
    pic.error = path + " holds " + std::to_string(frames) + " frames";
    return pic;
  }
  // An 8-bit RGB picture decodes to one of the two 24-bit orders.
  bool bgr = IsEqualGUID(format, GUID_WICPixelFormat24bppBGR);
  if (!bgr && !IsEqualGUID(format, GUID_WICPixelFormat24bppRGB)) {
    pic.error = path + " does not decode to 24-bit colour";
    return pic;
  }
  UINT stride = 3 * pic.width;
  pic.rgb.assign(size_t(stride) * pic.height, 0);
  hr = frame->CopyPixels(nullptr, stride, UINT(pic.rgb.size()), pic.rgb.data());
  if (FAILED(hr)) {
    pic.error = "CopyPixels failed: " + HrString(hr);
    return pic;
  }
  if (bgr) {
    for (size_t i = 0; i + 2 < pic.rgb.size(); i += 3) std::swap(pic.rgb[i], pic.rgb[i + 2]);
  }
  return pic;
}

}  // namespace wt
