/*
 * Describes numpy arrays and byte buffers to the core as pointers, strides and byte counts.
 * SourceFrame validates an input frame and works out its layout; Rows() then hands out the
 * caller's memory directly or a gathered copy. DestinationFrame does the same for the pixels going
 * out, either in a new array or in the caller's. Both constructors call Python and need the GIL,
 * while Rows(), Fill(), SwapRedBlue() and Overlaps() only use the stored pointers and numbers.
 * Each object holds a reference to its array, so it must outlive the buffers it describes.
 */
#include "frames.h"

#include <algorithm>
#include <string>

namespace tarvik_python {

namespace {

// Written as Python prints a tuple, with the trailing comma for one dimension: "(5,)".
std::string Shape(const py::array& a) {
  std::string text = "(";
  for (py::ssize_t i = 0; i < a.ndim(); ++i) text += (i ? ", " : "") + std::to_string(a.shape(i));
  return text + (a.ndim() == 1 ? ",)" : ")");
}

std::string Text(const py::handle& value) { return py::str(value).cast<std::string>(); }

std::string Size(int64_t w, int64_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// The width whose rows of this kind take rowBytes bytes; 0 when none does.
int32_t WidthOfRowBytes(tarvik::InputKind kind, int64_t rowBytes) {
  // Inverts SourceRowBytes by estimate and check: 1280 bytes at 16 bits a pixel give 640. The
  // division rounds down, so it can land one below a width whose row size was itself rounded down;
  // w + 1 covers that. Only a width that gives back exactly rowBytes is accepted.
  const int64_t bits = tarvik::FindPixelKind(kind)->bitsPerPixel;
  const int64_t w = rowBytes * 8 / bits;
  for (int64_t c : {w, w + 1})
    if (c > 0 && c <= tarvik::kMaxDimension && tarvik::SourceRowBytes(kind, int32_t(c)) == rowBytes)
      return int32_t(c);
  return 0;
}

int32_t Dimension(const py::handle& value, const char* name) {
  // bool has to be refused by name, since Python counts True as an int and it would pass as 1
  // pixel.
  if (py::isinstance<py::bool_>(value) || !py::isinstance<py::int_>(value))
    throw py::type_error(std::string(name) + " is a whole number of pixels");
  const long long v = value.cast<long long>();
  if (v < 1 || v > tarvik::kMaxDimension)
    throw py::value_error(std::string(name) + " must lie in 1.." +
                          std::to_string(tarvik::kMaxDimension) + ", not " + std::to_string(v));
  return int32_t(v);
}

// Limits the frame as a whole: two sides that are each within kMaxDimension can still be too many
// pixels together.
void CheckSize(int32_t w, int32_t h) {
  if (!tarvik::FrameSizeOk(w, h))
    throw py::value_error("frame size " + Size(w, h) + " is more than " +
                          std::to_string(tarvik::kMaxPixels) + " pixels");
}

}  // namespace

SourceFrame::SourceFrame(const py::handle& frame, tarvik::InputKind kind, const py::handle& width,
                         const py::handle& height) {
  const char* kindName = tarvik::KindName(kind);
  if (py::isinstance<py::array>(frame)) {
    m_array = py::reinterpret_borrow<py::array>(frame);
  } else if (PyObject_CheckBuffer(frame.ptr())) {
    // frombuffer makes a 1-D uint8 view that shares the object's memory and holds a reference to
    // it. Such a frame therefore takes the 1-D branch below and needs width and height.
    m_array = py::module_::import("numpy").attr("frombuffer")(frame, "uint8");
  } else {
    throw py::type_error(std::string("a frame is a numpy array or a bytes-like object, not ") +
                         Py_TYPE(frame.ptr())->tp_name);
  }
  const py::dtype dtype = m_array.dtype();
  const char order = dtype.attr("byteorder").cast<std::string>()[0];
  const bool u8 = dtype.kind() == 'u' && dtype.itemsize() == 1;
  const bool u16 = dtype.kind() == 'u' && dtype.itemsize() == 2;
  if (!u8 && !(u16 && kind == tarvik::kY160)) {
    throw py::type_error(std::string("a ") + kindName + " frame is uint8 rows" +
                         (kind == tarvik::kY160 ? " or uint16 samples" : "") + ", not " +
                         Text(dtype));
  }
  m_sampleBytes = int32_t(dtype.itemsize());
  // Samples must reach the core big-endian. numpy reports '=' for the machine's own order, so that
  // case depends on the host; an explicit '>' never needs a swap.
  m_swap = u16 && (order == '<' ||
                   (order == '=' &&
                    py::module_::import("sys").attr("byteorder").cast<std::string>() == "little"));
  m_first = static_cast<const uint8_t*>(m_array.data());

  if (m_array.ndim() == 2) {
    const int64_t rowBytes = int64_t(m_array.shape(1)) * m_sampleBytes;
    if (m_array.shape(0) < 1 || rowBytes < 1)
      throw py::value_error("a frame has rows and pixels, not shape " + Shape(m_array));
    if (m_array.shape(0) > tarvik::kMaxDimension)
      throw py::value_error("a frame of " + std::to_string(m_array.shape(0)) +
                            " rows is higher than " + std::to_string(tarvik::kMaxDimension));
    m_height = int32_t(m_array.shape(0));
    // A given height must equal the row count exactly, while a given width may need fewer bytes
    // than the rows have; the rest of each row is then treated as padding.
    if (!height.is_none() && Dimension(height, "height") != m_height)
      throw py::value_error("height=" + Text(height) + " but the frame " + Shape(m_array) +
                            " has " + std::to_string(m_height) + " rows");
    if (width.is_none()) {
      // Without width= the whole row counts as pixels, so an array with padded rows needs the
      // width passed to be read correctly.
      m_width = WidthOfRowBytes(kind, rowBytes);
      if (!m_width)
        throw py::value_error("rows of " + std::to_string(rowBytes) + " bytes hold no whole " +
                              kindName + " row (pass width=)");
    } else {
      m_width = Dimension(width, "width");
      if (tarvik::SourceRowBytes(kind, m_width) > rowBytes)
        throw py::value_error(
            "a " + std::string(kindName) + " row of " + std::to_string(m_width) + " pixels is " +
            std::to_string(tarvik::SourceRowBytes(kind, m_width)) +
            " bytes, longer than the frame's rows of " + std::to_string(rowBytes));
    }
    m_rowStride = m_array.strides(0);
    m_sampleStride = m_array.strides(1);
  } else if (m_array.ndim() == 1) {
    if (width.is_none() || height.is_none())
      throw py::type_error("a 1-D frame needs width= and height=");
    m_width = Dimension(width, "width");
    m_height = Dimension(height, "height");
    // Checked before the byte counts are worked out, so an oversized frame is reported as such and
    // not as a length mismatch.
    CheckSize(m_width, m_height);
    const int64_t bytes = int64_t(m_array.shape(0)) * m_sampleBytes;
    const int64_t packed = tarvik::SourceRowBytes(kind, m_width);
    const int64_t padded = tarvik::SourceRowStride(kind, m_width);
    // The total length tells the two layouts apart. For rows of 15 bytes padded to 16, ten rows
    // are 150 bytes packed or 160 padded; any other length is refused. Packed is tried first, and
    // both agree when a row needs no padding.
    if (bytes == packed * m_height) {
      m_rowStride = ptrdiff_t(packed);
    } else if (bytes == padded * m_height) {
      m_rowStride = ptrdiff_t(padded);
    } else {
      throw py::value_error(std::string("a ") + kindName + " frame of " + Size(m_width, m_height) +
                            " is " + std::to_string(packed * m_height) + " bytes" +
                            (padded != packed ? " (or " + std::to_string(padded * m_height) +
                                                    " with rows padded to 4 bytes)"
                                              : std::string()) +
                            ", not " + std::to_string(bytes));
    }
    // Up to here the stride counts bytes of a contiguous buffer. For a uint8 view taken with
    // [::2], the array's stride is 2, and a 640-byte row starts 1280 bytes after the one before; a
    // reversed view makes it negative.
    m_rowStride *= m_array.strides(0) / m_sampleBytes;  // a 1-D view with a step
    m_sampleStride = m_array.strides(0);
  } else {
    throw py::value_error("a frame is a 2-D array of rows (or 1-D bytes), not shape " +
                          Shape(m_array));
  }
  CheckSize(m_width, m_height);
  m_rowBytes = tarvik::SourceRowBytes(kind, m_width);
  // Strides of dimensions of one element say nothing.
  if (m_height == 1) m_rowStride = ptrdiff_t(m_rowBytes);
  // With these two strides normalised, a frame of one row or one sample can pass the in-place test
  // in Rows(), whatever numpy reports for that dimension.
  if (m_rowBytes == m_sampleBytes) m_sampleStride = m_sampleBytes;
}

// The result points either into the array or into `storage`, so both must stay alive and `storage`
// must not be resized while the core reads.
tarvik::FrameBuffers SourceFrame::Rows(std::vector<uint8_t>& storage) const {
  tarvik::FrameBuffers b;
  if (!m_swap && m_sampleStride == m_sampleBytes && m_rowStride > 0) {
    b.src = m_first;
    b.srcStride = m_rowStride;
    // The last row counts without the gap after it, as the array may end there: 480 rows of 1280
    // bytes at stride 2000 span 479 * 2000 + 1280 = 959280 bytes.
    b.srcBytes = size_t(int64_t(m_height - 1) * m_rowStride + m_rowBytes);
    return b;
  }
  // Gathered into packed rows, Y160 samples turned big-endian.
  storage.resize(size_t(m_rowBytes) * size_t(m_height));
  const int64_t samples = m_rowBytes / m_sampleBytes;
  for (int32_t r = 0; r < m_height; ++r) {
    const uint8_t* in = m_first + ptrdiff_t(r) * m_rowStride;
    uint8_t* out = storage.data() + size_t(r) * size_t(m_rowBytes);
    if (m_sampleBytes == 1) {
      for (int64_t i = 0; i < samples; ++i) out[i] = in[i * m_sampleStride];
    } else {
      // Picks the high byte's position in the source: 0x1234 lies as 34 12 in little-endian, so
      // s[1] is written first. With big-endian input the bytes keep their order and only the gaps
      // go.
      const int hi = m_swap ? 1 : 0;
      for (int64_t i = 0; i < samples; ++i) {
        const uint8_t* s = in + i * m_sampleStride;
        out[2 * i] = s[hi];
        out[2 * i + 1] = s[1 - hi];
      }
    }
  }
  b.src = storage.data();
  b.srcStride = ptrdiff_t(m_rowBytes);
  b.srcBytes = storage.size();
  return b;
}

// A negative stride puts the last row or sample below the first. With 480 rows at stride -640 the
// lowest byte lies 479 * 640 = 306560 bytes before m_first; positive strides add nothing.
const uint8_t* SourceFrame::Lowest() const {
  ptrdiff_t low = std::min<ptrdiff_t>(0, m_rowStride * (m_height - 1));
  const int64_t samples = m_rowBytes / m_sampleBytes;
  low += std::min<ptrdiff_t>(0, m_sampleStride * ptrdiff_t(samples - 1));
  return m_first + low;
}

// Mirrors Lowest(), then adds one sample's size so that the result is an exclusive end.
const uint8_t* SourceFrame::Highest() const {
  ptrdiff_t high = std::max<ptrdiff_t>(0, m_rowStride * (m_height - 1));
  const int64_t samples = m_rowBytes / m_sampleBytes;
  high += std::max<ptrdiff_t>(0, m_sampleStride * ptrdiff_t(samples - 1));
  return m_first + high + m_sampleBytes;
}

DestinationFrame::DestinationFrame(const py::handle& out, int32_t width, int32_t height)
    : m_width(width), m_height(height) {
  if (out.is_none()) {
    m_array = py::array_t<uint8_t>({py::ssize_t(height), py::ssize_t(width), py::ssize_t(3)});
    m_lowest = static_cast<uint8_t*>(m_array.mutable_data());
    // The new array is contiguous with its top row lowest, hence the negative stride: -1920 for a
    // width of 640.
    m_stride = -ptrdiff_t(3) * width;
    return;
  }
  if (!py::isinstance<py::array>(out))
    throw py::type_error(std::string("out is a numpy array, not ") + Py_TYPE(out.ptr())->tp_name);
  m_array = py::reinterpret_borrow<py::array>(out);
  const py::dtype dtype = m_array.dtype();
  if (dtype.kind() != 'u' || dtype.itemsize() != 1)
    throw py::type_error("out is a uint8 array, not " + Text(dtype));
  if (m_array.ndim() != 3 || m_array.shape(0) != height || m_array.shape(1) != width ||
      m_array.shape(2) != 3)
    throw py::value_error("out has shape " + Shape(m_array) + "; the frame needs (" +
                          std::to_string(height) + ", " + std::to_string(width) + ", 3)");
  if (!m_array.writeable()) throw py::value_error("out is read-only");
  // Pixels are written as packed triples, so only the distance between rows is free. The stride
  // between pixels is ignored for a width of 1, where numpy may report anything.
  if ((m_array.strides(2) != 1) || (width > 1 && m_array.strides(1) != 3))
    throw py::value_error("out's pixels must lie packed in its rows (strides (..., 3, 1)), not " +
                          Text(m_array.attr("strides")));
  const ptrdiff_t rowStride = height > 1 ? m_array.strides(0) : ptrdiff_t(3) * width;
  uint8_t* top = static_cast<uint8_t*>(m_array.mutable_data());
  // Rows going down in memory are the core's negative stride; a flipped view its positive one.
  if (rowStride >= 0) {
    m_lowest = top;
    m_stride = -rowStride;
  } else {
    // In a view flipped with [::-1], the first row is the highest in memory. With 480 rows at
    // stride -1920, the lowest row starts 919680 bytes before it, and the core's stride becomes
    // +1920.
    m_lowest = top + rowStride * (height - 1);
    m_stride = -rowStride;
  }
}

void DestinationFrame::Fill(tarvik::FrameBuffers& frame) const {
  frame.dst = m_lowest;
  frame.dstStride = m_stride;
  const int64_t bytes = tarvik::DestinationBytes(m_width, m_height, m_stride);
  // A negative result must not reach the cast, which would turn it into a huge size_t; it becomes
  // a size of 0.
  frame.dstBytes = bytes < 0 ? 0 : size_t(bytes);
}

// Works in place on finished pixels, so it belongs after the conversion and runs once; a second
// call would restore B G R. Row direction does not matter, so the rows are walked upwards from the
// lowest.
void DestinationFrame::SwapRedBlue() const {
  const ptrdiff_t step = m_stride < 0 ? -m_stride : m_stride;
  for (int32_t r = 0; r < m_height; ++r) {
    uint8_t* p = m_lowest + ptrdiff_t(r) * step;
    for (int32_t x = 0; x < m_width; ++x, p += 3) std::swap(p[0], p[2]);
  }
}

// Compares whole address ranges, not single bytes. The left and right halves of one wide array
// count as overlapping although they share no pixel, while buffers that merely touch do not, as
// both ends are exclusive.
bool DestinationFrame::Overlaps(const SourceFrame& source) const {
  const ptrdiff_t step = m_stride < 0 ? -m_stride : m_stride;
  const uint8_t* end = m_lowest + step * (m_height - 1) + 3 * ptrdiff_t(m_width);
  return m_lowest < source.Highest() && source.Lowest() < end;
}

}  // namespace tarvik_python
