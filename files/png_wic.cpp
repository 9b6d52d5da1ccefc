// PNG through the Windows imaging component (WIC).
#include <wincodec.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "comptr.h"
#include "converter.h"
#include "file_io.h"
#include "pgm.h"
#include "png_io.h"
#include "utf.h"

namespace files {
namespace {

// COM for the calling thread, for the lifetime of the object.
class ComScope {
 public:
  // A thread that already has COM in this mode gets S_FALSE, which counts as success and still
  // needs its own CoUninitialize. A failed call must not be balanced, hence the test in the
  // destructor.
  ComScope() : hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }

 private:
  HRESULT hr;
};

// The system's text for the code, and the code.
std::string Describe(HRESULT hr) {
  // System messages usually end in a full stop and a line break, which are trimmed so the code can
  // follow in brackets. Without a text the result is the bare code, such as "error 0x80004005".
  wchar_t text[256] = L"";
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           DWORD(hr), 0, text, 256, nullptr);
  while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L'.'))
    text[--n] = 0;
  char code[16];
  wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
  return n > 0 ? Narrow(std::wstring_view(text, n)) + " (" + code + ")"
               : std::string("error ") + code;
}

bool CreateFactory(IWICImagingFactory** factory, std::string* error) {
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(factory));
  if (FAILED(hr)) *error = "the Windows imaging component is not available: " + Describe(hr);
  return SUCCEEDED(hr);
}

// Into memory (the file is the caller's, written with the C library like every other);
// rowAt(r) gives top image row r as `lineBytes` bytes of the pixel format.
template <class RowAt>
HRESULT Encode(IWICImagingFactory* factory, IStream* memory, WICPixelFormatGUID want,
               UINT lineBytes, int32_t width, int32_t height, RowAt rowAt) {
  // Each step runs only if all before it succeeded, so hr ends up holding the first failure. The
  // order is WIC's own: size and pixel format are set before the pixels are written.
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> target;
  ComPtr<IPropertyBag2> options;
  HRESULT hr = factory->CreateStream(stream.Put());
  if (SUCCEEDED(hr)) hr = stream->InitializeFromIStream(memory);
  if (SUCCEEDED(hr)) hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Put());
  if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
  if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(target.Put(), options.Put());
  if (SUCCEEDED(hr)) hr = target->Initialize(options.Get());
  if (SUCCEEDED(hr)) hr = target->SetSize(UINT(width), UINT(height));
  // SetPixelFormat may replace the value with the nearest format the encoder supports. Anything
  // but the wanted one is an error, since rowAt's bytes would then be read in the wrong layout.
  WICPixelFormatGUID format = want;
  if (SUCCEEDED(hr)) hr = target->SetPixelFormat(&format);
  if (SUCCEEDED(hr) && !IsEqualGUID(format, want)) hr = E_FAIL;
  // One row is handed over per call, so the pointer from rowAt has to hold only until the next
  // row; WritePng16 refills a single buffer this way.
  for (int32_t row = 0; SUCCEEDED(hr) && row < height; ++row)
    hr = target->WritePixels(1, lineBytes, lineBytes, rowAt(row));
  // The frame must be committed before the encoder, whose commit completes the PNG in memory.
  if (SUCCEEDED(hr)) hr = target->Commit();
  if (SUCCEEDED(hr)) hr = encoder->Commit();
  return hr;
}

// Encodes into memory, then writes the bytes to file. False with *error set.
template <class RowAt>
bool EncodeToFile(IWICImagingFactory* factory, std::FILE* file, WICPixelFormatGUID want,
                  UINT lineBytes, int32_t width, int32_t height, RowAt rowAt, std::string* error) {
  ComPtr<IStream> memory;
  // TRUE makes the stream free its memory block on its last release, so the block is not freed
  // here and is used only while memory is alive.
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, memory.Put());
  if (SUCCEEDED(hr)) hr = Encode(factory, memory.Get(), want, lineBytes, width, height, rowAt);
  HGLOBAL global = nullptr;
  if (SUCCEEDED(hr)) hr = GetHGlobalFromStream(memory.Get(), &global);
  STATSTG stat{};
  // The block can be larger than what was written to it, so the length is taken from the stream.
  // STATFLAG_NONAME leaves out the name, which would otherwise have to be freed.
  if (SUCCEEDED(hr)) hr = memory->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) {
    *error = Describe(hr);
    return false;
  }
  const size_t bytes = size_t(stat.cbSize.QuadPart);
  const void* data = GlobalLock(global);
  // A full count may still sit in the stream's buffer; the caller's Close finds a write that fails
  // later.
  const bool written = data && std::fwrite(data, 1, bytes, file) == bytes;
  if (data) GlobalUnlock(global);
  if (!written) *error = std::strerror(errno);
  return written;
}

}  // namespace

bool WritePng(std::FILE* file, const uint8_t* frame, int64_t stride, int32_t width, int32_t height,
              std::string* error) {
  // Declared before the COM pointers so that it is destroyed after them: they must be released
  // before CoUninitialize runs.
  ComScope com;
  ComPtr<IWICImagingFactory> factory;
  if (!CreateFactory(factory.Put(), error)) return false;
  // Top image row first: the bottom-up frame's last row, in the frame's byte order.
  return EncodeToFile(factory.Get(), file, GUID_WICPixelFormat24bppBGR, UINT(3 * width), width,
                      height, [&](int32_t row) {
                        // The cast is there because WritePixels takes a pointer to non-const
                        // bytes. In an image 3 rows high, row 0 is read from frame + 2 * stride.
                        return const_cast<BYTE*>(frame + int64_t(height - 1 - row) * stride);
                      },
                      error);
}

bool WritePng16(std::FILE* file, const uint16_t* frame, int64_t stride, int32_t width,
                int32_t height, int32_t bits, std::string* error) {
  ComScope com;
  ComPtr<IWICImagingFactory> factory;
  if (!CreateFactory(factory.Put(), error)) return false;
  // The 48-bit format takes red, green, blue little-endian words.
  std::vector<uint8_t> line(size_t(6) * size_t(width));
  return EncodeToFile(factory.Get(), file, GUID_WICPixelFormat48bppRGB, UINT(line.size()), width,
                      height, [&](int32_t row) {
                        Png16Row(frame, stride, width, height, bits, row, false, line.data());
                        return line.data();
                      },
                      error);
}

bool ReadGreyPng(const std::string& path, std::vector<uint8_t>* plane, int32_t* width,
                 int32_t* height, std::string* error) {
  ComScope com;
  ComPtr<IWICImagingFactory> factory;
  if (!CreateFactory(factory.Put(), error)) return false;
  std::wstring wide = Wide(path);
  // Tested first so that a missing file gets a plain message and not the decoder's "not a readable
  // PNG".
  if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
    *error = "cannot read " + path + ": no such file";
    return false;
  }
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> source;
  GUID container = GUID_NULL;
  // WIC chooses the decoder by the file's content, so a JPEG or a BMP would open here as well; the
  // container check below turns them away.
  HRESULT hr = factory->CreateDecoderFromFilename(wide.c_str(), nullptr, GENERIC_READ,
                                                  WICDecodeMetadataCacheOnDemand, decoder.Put());
  if (SUCCEEDED(hr)) hr = decoder->GetContainerFormat(&container);
  if (SUCCEEDED(hr) && !IsEqualGUID(container, GUID_ContainerFormatPng)) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, source.Put());
  UINT w = 0, h = 0;
  WICPixelFormatGUID format = GUID_NULL;
  if (SUCCEEDED(hr)) hr = source->GetSize(&w, &h);
  if (SUCCEEDED(hr)) hr = source->GetPixelFormat(&format);
  if (FAILED(hr)) {
    *error = path + " is not a readable PNG: " + Describe(hr);
    return false;
  }
  if (!IsEqualGUID(format, GUID_WICPixelFormat8bppGray)) {
    *error = "PNG input must be 8-bit greyscale; convert it to grey first";
    return false;
  }
  // These limits also keep w * h within UINT for CopyPixels below.
  if (w > UINT(tarvik::kMaxDimension) || h > UINT(tarvik::kMaxDimension) ||
      !tarvik::FrameSizeOk(int32_t(w), int32_t(h))) {
    *error = path + " is " + std::to_string(w) + "x" + std::to_string(h) + ", " + SizeOutOfRange();
    return false;
  }
  plane->assign(size_t(w) * h, 0);
  // A null rectangle means the whole image; a stride of w gives the packed, top-down rows that
  // ReadGreyPng promises.
  hr = source->CopyPixels(nullptr, w, w * h, plane->data());
  if (FAILED(hr)) {
    *error = path + " is not a readable PNG: " + Describe(hr);
    return false;
  }
  *width = int32_t(w);
  *height = int32_t(h);
  return true;
}

}  // namespace files
