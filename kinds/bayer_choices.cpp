/*
 * Looks up Bayer patterns and demosaic kernels in two constant tables and turns numbers, names and
 * list positions into one another. Pattern names are found by indexing the table with the pattern
 * number, while kernels are searched by value because their numbers start at 1. The parsers write
 * their output only on a match, so a caller's default survives unknown text.
 */
#include "bayer_choices.h"

#include <vector>

#include "text_parse.h"

namespace tarvik {

// Row order must follow the enum values, because BayerPatternName uses the pattern number as the
// index.
const PatternRow kPatterns[kPatternCount] = {
    {kGB_RG, "GB/RG", "gbrg"},
    {kBG_GR, "BG/GR", "bggr"},
    {kRG_GB, "RG/GB", "rggb"},
    {kGR_BG, "GR/BG", "grbg"},
};

const KernelRow kKernels[kKernelCount] = {
    {kKernel3x3, "3x3", "3x3 (bilinear)"},
    {kKernel5x5, "5x5", "5x5 (gradient-corrected)"},
    {kKernelDirectional, "directional", "directional (edge-directed, colour differences)"},
};

bool IsBayerPattern(int32_t pattern) { return pattern >= 0 && pattern < kPatternCount; }

const char* BayerPatternName(int32_t pattern) {
  return IsBayerPattern(pattern) ? kPatterns[pattern].name : nullptr;
}

bool ParsePattern(const std::string& text, int32_t* pattern) {
  const std::string up = text::Upper(text);
  for (const PatternRow& p : kPatterns) {
    const std::string name = p.name;
    // Drops the character at index 2, the slash: "GB/RG" gives "GB" + "RG" = "GBRG".
    const std::string joined = name.substr(0, 2) + name.substr(3);
    if (up == name || up == joined || up == std::to_string(p.pattern)) {
      *pattern = p.pattern;
      return true;
    }
  }
  return false;
}

const KernelRow* FindKernel(int32_t kernel) {
  for (const KernelRow& k : kKernels)
    if (k.kernel == kernel) return &k;
  return nullptr;
}

bool IsKernel(int32_t kernel) { return FindKernel(kernel) != nullptr; }

int KernelPosition(int32_t kernel) {
  const KernelRow* k = FindKernel(kernel);
  // The distance from the table's start is the position: kernel 2 sits in row 1. An unknown number
  // gives 0 as well, the same as 3x3, so only IsKernel tells the two apart.
  return k ? int(k - kKernels) : 0;
}

int32_t KernelAt(int position) {
  return kKernels[position >= 0 && position < kKernelCount ? position : 0].kernel;
}

const char* KernelName(int32_t kernel) {
  const KernelRow* k = FindKernel(kernel);
  return k ? k->name : nullptr;
}

int32_t KernelNamed(const std::string& name) {
  for (const KernelRow& k : kKernels)
    if (name == k.name) return k.kernel;
  // No kernel has the number 0, so it can stand for no match.
  return 0;
}

bool ParseKernel(const std::string& text, int32_t* kernel) {
  const std::string up = text::Upper(text);
  for (const KernelRow& k : kKernels) {
    if (up == text::Upper(k.name)) {
      *kernel = k.kernel;
      return true;
    }
  }
  return false;
}

std::string KernelChoices() {
  std::vector<std::string> names;
  for (const KernelRow& k : kKernels) names.push_back(k.name);
  return text::ChoiceList(names);
}

std::string PatternChoices(const std::string& more) {
  std::vector<std::string> names;
  for (const PatternRow& p : kPatterns) names.push_back(p.name);
  if (!more.empty()) names.push_back(more);
  return text::ChoiceList(names);
}

}  // namespace tarvik
