// The conversion settings as Python passes them (names, floats, None) and as the core takes
// them, checked once, each fault a ValueError or TypeError with a one-line reason.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "converter.h"

namespace tarvik_python {

namespace py = pybind11;

// The pattern of a frame converted without demosaic.
constexpr int32_t kNoBayer = -1;

struct ConvertSettings {
  tarvik::InputKind kind = tarvik::kInputNone;
  int32_t pattern = kNoBayer;  // tarvik::BayerPattern
  int32_t kernel = tarvik::kKernel5x5;
  int32_t gains[3] = {100, 100, 100};  // red, green, blue in hundredths
  int32_t dataBits = 10;               // Y160 only
  int32_t threads = 0;                 // 0: the machine's cores
  bool rgb = false;                    // output R G B instead of B G R
};

// "Y411" ... "RGB24".
tarvik::InputKind KindOf(const std::string& name);
// None, a pattern's name ("RG/GB", also "rggb" in any case) or its number 0..3.
int32_t PatternOf(const py::handle& bayer);
py::object PatternObject(int32_t pattern);  // its name, None for kNoBayer
// "3x3", "5x5", ...: the kernels the core has.
int32_t KernelOf(const std::string& name);
const char* KernelText(int32_t kernel);
std::vector<std::string> KernelNames();
std::vector<std::string> PatternNames();
std::vector<std::string> KindNames();
// Three numbers, 1.0 = unity.
void GainsOf(const py::handle& gains, int32_t hundredths[3]);
py::tuple GainsObject(const int32_t hundredths[3]);
int32_t DataBitsOf(int32_t bits);
int32_t ThreadsOf(int32_t threads);
bool RgbOrderOf(const std::string& order);

// The whole of them, checked against each other (a pattern only for the mono kinds).
ConvertSettings SettingsOf(const std::string& kind, const py::handle& bayer,
                           const std::string& kernel, const py::handle& gains, int32_t dataBits,
                           int32_t threads, const std::string& order);
tarvik::Settings CoreSettings(const ConvertSettings& s);

// A Bayer conversion of a size the kernels cannot take.
void CheckDemosaicSize(const ConvertSettings& s, int32_t width, int32_t height);

}  // namespace tarvik_python
