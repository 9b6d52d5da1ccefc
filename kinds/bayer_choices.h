// The Bayer choices of a conversion, each written once as a table: the patterns (the colours
// of the first two rows' sites) and the demosaic kernels, with their names and how command
// lines, sessions and recordings parse them. A new kernel is one row of kKernels.
#pragma once

#include <cstdint>
#include <string>

namespace tarvik {

// nPattern values: row kinds of the even and the odd source rows.
enum BayerPattern : int32_t { kGB_RG = 0, kBG_GR = 1, kRG_GB = 2, kGR_BG = 3 };

struct PatternRow {
  BayerPattern pattern;
  const char* name;       // "GB/RG": first row's two sites, then the second row's
  const char* gstFormat;  // the video/x-bayer format, "gbrg"
};
constexpr int kPatternCount = 4;
extern const PatternRow kPatterns[kPatternCount];

// "GB/RG", "BG/GR", "RG/GB", "GR/BG"; null for any other value.
const char* BayerPatternName(int32_t pattern);
bool IsBayerPattern(int32_t pattern);
// A pattern by its name with or without the slash ("RG/GB", "RGGB") or its number ("2"), in
// any case; false when the text names none.
bool ParsePattern(const std::string& text, int32_t* pattern);
// The names for messages, with one more choice last when given: "GB/RG, BG/GR, RG/GB, GR/BG or
// off".
std::string PatternChoices(const std::string& more = "");

// nAlgorithm values.
enum DemosaicKernel : int32_t { kKernel3x3 = 1, kKernel5x5 = 2, kKernelDirectional = 3 };

struct KernelRow {
  DemosaicKernel kernel;
  const char* name;         // "3x3": command lines, sessions, recordings, lists
  const char* description;  // "3x3 (bilinear)"
};
constexpr int kKernelCount = 3;
extern const KernelRow kKernels[kKernelCount];

// The row of a kernel number; null for a number that is no kernel.
const KernelRow* FindKernel(int32_t kernel);
// The kernel's position in kKernels (as lists show them), 0 for a number that is no kernel; and
// the kernel at a position, the first for a position outside the table.
int KernelPosition(int32_t kernel);
int32_t KernelAt(int position);
bool IsKernel(int32_t kernel);
// "3x3", "5x5", "directional"; null for any other value.
const char* KernelName(int32_t kernel);
// The kernel of a name as recordings hold it (exact: "5x5"); 0 when none has it.
int32_t KernelNamed(const std::string& name);
// The kernel of a name in any case ("5X5"), as command lines take it; false when none has it.
bool ParseKernel(const std::string& text, int32_t* kernel);
// The names for messages: "3x3, 5x5 or directional".
std::string KernelChoices();

}  // namespace tarvik
