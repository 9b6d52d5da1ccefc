// A camera as the page logic sees it: registers that remember what was written and log every
// access, and features that answer from a table.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "camera_bus.h"

namespace campages_test {

using Write = std::pair<uint32_t, uint32_t>;  // address, value

class FakeRegisters : public campages::RegisterBus {
 public:
  std::map<uint32_t, uint32_t> values;  // unset registers read 0
  std::vector<uint32_t> reads;
  std::vector<Write> writes;

  uint32_t ReadRegister(uint32_t address) override {
    reads.push_back(address);
    auto it = values.find(address);
    return it == values.end() ? 0 : it->second;
  }
  void WriteRegister(uint32_t address, uint32_t value) override {
    writes.emplace_back(address, value);
    values[address] = value;
  }
};

struct FeatureWrite {
  uint32_t id;
  int32_t value;
  uint32_t flags;
};

class FakeFeatures : public campages::FeatureBus {
 public:
  std::map<uint32_t, iidc::CameraFeatureRecord> features;  // missing: GetFeature fails
  std::vector<uint32_t> gets;
  std::vector<FeatureWrite> sets;
  int32_t setResult = 0;  // HRESULT of SetFeature

  void Offer(uint32_t id, int32_t minimum, int32_t maximum, int32_t value, uint32_t flags) {
    iidc::CameraFeatureRecord r{};
    r.nMinimum = minimum;
    r.nMaximum = maximum;
    r.nValue = value;
    r.dwFlags = flags;
    features[id] = r;
  }
  bool GetFeature(uint32_t id, iidc::CameraFeatureRecord& record) override {
    gets.push_back(id);
    auto it = features.find(id);
    if (it == features.end()) return false;
    record = it->second;
    return true;
  }
  int32_t SetFeature(uint32_t id, const iidc::CameraFeatureRecord& record) override {
    sets.push_back({id, record.nValue, record.dwFlags});
    return setResult;
  }
};

}  // namespace campages_test
