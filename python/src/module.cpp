// The extension module tarvik._tarvik; the package tarvik (python/tarvik) re-exports it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "camera_frames.h"
#include "convert.h"
#include "convert_settings.h"
#include "recordings.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvik_python {
namespace {

// The raw string lets quotes and parentheses stand unescaped up to the closing delimiter. The
// defaults named here are set separately in the m.def call below, so change both together. In the
// second example Y, U and V are all 128; chroma at its midpoint adds no colour, which gives equal
// B, G and R.
const char* const kConvertDoc =
    R"doc(Converts one camera frame into top-down (h, w, 3) uint8 pixels, B G R like OpenCV.

frame: the frame's rows as a 2-D array, (h, row_bytes) uint8 (a Y422 frame of
    640x480 is (480, 1280)); Y160 also as (h, w) uint16 of either byte order ('>u2'
    is the camera's own). Rows may lie apart (a slice of a wider array is read in
    place). Or any 1-D bytes-like object of packed rows, with width= and height=.
kind: "Y411", "Y422", "Y444", "Y800", "Y160" or "RGB24" (RGB24 rows as a DIB
    holds them: B G R, bottom row first).
bayer: None (grey), or the mosaic of Y800/Y160 frames: "GB/RG", "BG/GR",
    "RG/GB", "GR/BG" (first row's two sites, then the second's; also "rggb"), or 0..3.
kernel: the demosaic kernel, one of tarvik.KERNELS ("3x3" bilinear, "5x5"
    gradient-corrected, ...).
gains: red, green, blue gains of the Bayer path, 1.0 = unity (0..32).
data_bits: significant bits of Y160 samples: 10, 12, 14 or 16.
threads: threads for one frame, 0 = the machine's cores (small frames use one).
out: a (h, w, 3) uint8 writable array to write into (any row stride).
order: "bgr" (default) or "rgb".
depth: 8 (default), or 16 for a Y160 mosaic (bayer= given): demosaiced at its
    data bits into (h, w, 3) uint16 pixels in the mosaic's scale (0 .. 2**data_bits - 1),
    on one thread; out= is then a uint16 array.

The GIL is released while the frame converts. A bad kind, size, stride or dtype
raises ValueError or TypeError, and nothing is written.

>>> import numpy as np, tarvik
>>> mosaic = np.zeros((480, 640), np.uint8)
>>> tarvik.convert(mosaic, "Y800", bayer="RG/GB", kernel="5x5").shape
(480, 640, 3)
>>> uyvy = np.full((480, 1280), 128, np.uint8)
>>> tarvik.convert(uyvy, "Y422")[0, 0].tolist()
[128, 128, 128]
)doc";

// The `is out` line in the example relies on DestinationFrame taking a reference to the caller's
// array rather than copying it, so that the very same Python object can be handed back.
const char* const kConverterDoc = R"doc(A converter for a stream of frames of one kind and size.

Keeps its worker threads and settings between frames, so that frames after the
first cost no set-up. Settings are attributes (bayer, kernel, gains, data_bits,
threads, order) and take the values convert() takes; frames given to convert()
are as convert() takes them. One converter converts one frame at a time; several
converters convert at once.

>>> import numpy as np, tarvik
>>> c = tarvik.Converter("Y800", 640, 480, bayer="RG/GB")
>>> c.kernel = "3x3"
>>> out = np.empty((480, 640, 3), np.uint8)
>>> c.convert(np.zeros((480, 640), np.uint8), out=out) is out
True
)doc";

// The example caps the camera with islice, so that a balance which is not reached ends in the
// ValueError described here once 200 frames are used up. Its last line expects red to be raised
// and blue lowered, since the balance moves both towards green.
const char* const kOnePushDoc =
    R"doc(Balances white: converts frames (any iterable of frames, e.g. a Recording or a
SimCamera) until the one-push white balance is done, and returns the new gains
(red, green, blue), which the converter then keeps (also .gains).

Each frame moves red and blue a step towards green; the balance is done once a
frame is grey on average, or two seconds after it started. A few tens of frames
are usually enough; ValueError when the frames run out first, and for a
converter without a Bayer pattern.

>>> import itertools, tarvik
>>> cam = tarvik.SimCamera("1.31", kind="Y800", width=640, height=480)
>>> c = tarvik.Converter("Y800", 640, 480, bayer=cam.bayer)
>>> red, green, blue = c.one_push(itertools.islice(cam, 200))
>>> red > 1.0 > blue
True
)doc";

// At 30 frames a second, neighbouring time stamps are about 333333 units apart. The example opens
// the recording only after the with block, because leaving that block is what closes the writer.
const char* const kWriterDoc = R"doc(Writes a recording (NAME.json + NAME.raw) from numpy frames.

Frames are as convert() takes them (for this kind and size) and go to NAME.raw in
packed rows; time stamps are in 100 ns units. Every frame is kept (write() waits
while the writer's queue is full). The recording is usable even when the program
dies before close() (the frames up to the last sync, at most two seconds back).

>>> import numpy as np, tarvik, tempfile, os
>>> name = os.path.join(tempfile.mkdtemp(), "run1")
>>> with tarvik.RecordingWriter(name, "Y800", 64, 48, frame_rate=30, bayer="RG/GB") as w:
...     for i in range(3):
...         w.write(np.full((48, 64), i, np.uint8))
>>> len(tarvik.Recording(name))
3
)doc";

// The example passes cam.kind and cam.bayer on to convert(), as the frame array itself carries
// neither the pixel kind nor the mosaic's pattern.
const char* const kSimCameraDoc =
    R"doc(The simulated IIDC camera: a moving test scene, frames as numpy arrays.

profile: "1.31", "1.30", "no-trigger" or "many-modes". kind, width, height pick
one of the profile's fixed modes (.modes); without them the profile's default.
Y800 and Y160 frames carry a Bayer mosaic (pattern .bayer). read() or iteration
gives the next frame, as convert() takes it: (h, row_bytes) uint8 rows, Y160
(h, w) big-endian uint16.

>>> import tarvik
>>> cam = tarvik.SimCamera(kind="Y800", width=640, height=480)
>>> frame = cam.read()
>>> tarvik.convert(frame, cam.kind, bayer=cam.bayer).shape
(480, 640, 3)
)doc";

}  // namespace
}  // namespace tarvik_python

// Runs when Python imports the extension. The name given to the macro must match the built
// module's file name, because the import looks for an init function named after it. No binding
// here releases the GIL through a call guard: arguments are read and errors raised with it held,
// and code that converts must release it itself.
PYBIND11_MODULE(_tarvik, m) {
  using namespace tarvik_python;
  m.doc() = "The IIDC camera conversion core, recordings and the simulated camera for numpy.";
  m.attr("__version__") = TARVIK_VERSION;
  // The cast from std::vector to a Python list comes from pybind11/stl.h. Wrapping the list in a
  // tuple keeps callers from changing these constants.
  m.attr("KINDS") = py::tuple(py::cast(KindNames()));
  m.attr("PATTERNS") = py::tuple(py::cast(PatternNames()));
  m.attr("KERNELS") = py::tuple(py::cast(KernelNames()));

  // pybind11 matches the names to ConvertOnce's parameters by position alone. Swapping two of the
  // same type, such as data_bits and threads, would still compile but pass each value to the
  // other's parameter. Everything after kw_only() must be given by name. Default objects are
  // created once, at import, and shared by all calls, so the gains default is an immutable tuple.
  m.def("convert", &ConvertOnce, kConvertDoc, "frame"_a, "kind"_a, py::kw_only(),
        "bayer"_a = py::none(), "kernel"_a = "5x5", "gains"_a = py::make_tuple(1.0, 1.0, 1.0),
        "data_bits"_a = 10, "threads"_a = 0, "out"_a = py::none(), "order"_a = "bgr", "depth"_a = 8,
        "width"_a = py::none(), "height"_a = py::none());

  // Kind, width and height are read-only because they are fixed for the life of a converter; the
  // other settings have setters. The defaults repeat those of convert() and should stay equal to
  // them, as the class text says both take the same values. The NoticeSink base is not registered,
  // so OnePushFinished cannot be called from Python.
  py::class_<Converter>(m, "Converter", kConverterDoc)
      .def(py::init<const std::string&, int32_t, int32_t, const py::handle&, const std::string&,
                    const py::handle&, int32_t, int32_t, const std::string&>(),
           "kind"_a, "width"_a, "height"_a, py::kw_only(), "bayer"_a = py::none(),
           "kernel"_a = "5x5", "gains"_a = py::make_tuple(1.0, 1.0, 1.0), "data_bits"_a = 10,
           "threads"_a = 0, "order"_a = "bgr")
      .def("convert", &Converter::Convert, "Converts one frame; see tarvik.convert.", "frame"_a,
           "out"_a = py::none())
      .def("one_push", &Converter::OnePush, kOnePushDoc, "frames"_a)
      .def_property_readonly("kind", &Converter::Kind)
      .def_property_readonly("width", &Converter::Width)
      .def_property_readonly("height", &Converter::Height)
      .def_property("bayer", &Converter::Bayer, &Converter::SetBayer)
      .def_property("kernel", &Converter::Kernel, &Converter::SetKernel)
      .def_property("gains", &Converter::Gains, &Converter::SetGains)
      .def_property("data_bits", &Converter::DataBits, &Converter::SetDataBits)
      .def_property("threads", &Converter::Threads, &Converter::SetThreads)
      .def_property("order", &Converter::Order, &Converter::SetOrder);

  // The leading underscore marks this as internal by Python convention; the docstrings speak of
  // tarvik.Recording instead.
  m.def("_open_recording", &OpenRecording, "path"_a);

  // Unlike in convert(), data_bits defaults to None, so an omitted value can be told from a given
  // 10. __enter__ takes and returns the Python object itself, so `as w` names the same writer and
  // no copy is attempted. __exit__ swallows the three exception arguments through py::args and
  // closes the writer whether or not the block failed; it returns None, so an exception from the
  // block still propagates.
  py::class_<RecordingWriter>(m, "RecordingWriter", kWriterDoc)
      .def(py::init<const py::handle&, const std::string&, int32_t, int32_t, double,
                    const py::handle&, const py::handle&, const std::string&, const py::handle&>(),
           "path"_a, "kind"_a, "width"_a, "height"_a, py::kw_only(), "frame_rate"_a = 30.0,
           "data_bits"_a = py::none(), "bayer"_a = py::none(), "kernel"_a = "5x5",
           "gains"_a = py::make_tuple(1.0, 1.0, 1.0))
      .def("write", &RecordingWriter::Write, "Appends one frame (timestamp: 100 ns units).",
           "frame"_a, "timestamp"_a = py::none())
      .def("close", &RecordingWriter::Close, "Finishes the recording (complete: true).")
      .def("__enter__", [](py::object self) { return self; })
      .def("__exit__", [](RecordingWriter& w, py::args) { w.Close(); })
      .def_property_readonly("frames", &RecordingWriter::Frames)
      .def_property_readonly("path", &RecordingWriter::Path);

  // The camera is its own iterator: __iter__ returns the same object, and __next__ is the same
  // method as read(). Loops and direct reads therefore draw on one sequence of frames, and a
  // second loop goes on from where the first stopped. Only the profile may be given by position;
  // kind, width and height need their names.
  py::class_<SimCameraFrames>(m, "SimCamera", kSimCameraDoc)
      .def(py::init<const std::string&, const py::handle&, const py::handle&, const py::handle&>(),
           "profile"_a = "1.31", py::kw_only(), "kind"_a = py::none(), "width"_a = py::none(),
           "height"_a = py::none())
      .def("read", &SimCameraFrames::Read, "The next frame.")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &SimCameraFrames::Read)
      .def_property_readonly("modes", &SimCameraFrames::Modes)
      .def_property_readonly("profile", &SimCameraFrames::Profile)
      .def_property_readonly("kind", &SimCameraFrames::Kind)
      .def_property_readonly("width", &SimCameraFrames::Width)
      .def_property_readonly("height", &SimCameraFrames::Height)
      .def_property_readonly("frame_rate", &SimCameraFrames::FrameRate)
      .def_property_readonly("bayer", &SimCameraFrames::Bayer)
      .def_property_readonly("frame_number", &SimCameraFrames::FrameNumber);
}
