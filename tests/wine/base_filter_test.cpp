// CBaseFilter's state changes over two pins: a pin that fails to start leaves the filter
// stopped, with the pins started before it stopped again.
#include <gtest/gtest.h>

#include <atomic>

#include "harness.h"
#include "streams.h"

namespace wt {
namespace {

// {0B7C5E42-6A2D-4C8F-8E13-2F9D41A7C601}
const CLSID CLSID_TwoInputs = {
    0x0b7c5e42, 0x6a2d, 0x4c8f, {0x8e, 0x13, 0x2f, 0x9d, 0x41, 0xa7, 0xc6, 0x01}};

// A code of its own, so that getting it back from Run or Pause shows that the pin's result is
// passed on unchanged.
constexpr HRESULT kFault = E_ABORT;

// Takes any type; counts its starts and stops and can refuse to start.
class CountingPin : public CBaseInputPin {
 public:
  CountingPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
      : CBaseInputPin(L"counting pin", pFilter, pLock, phr, pName) {}

  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  // Counts the attempt even when it is refused, so a failed start is still seen as one call.
  HRESULT Active() override {
    ++m_cActive;
    return m_hrActive;
  }
  // The base class still does its part of the stop; the count is just added.
  HRESULT Inactive() override {
    ++m_cInactive;
    return CBaseInputPin::Inactive();
  }

  std::atomic<int> m_cActive{0}, m_cInactive{0};
  std::atomic<HRESULT> m_hrActive{S_OK};
};

class TwoInputs : public CBaseFilter {
 public:
  TwoInputs()
      : CBaseFilter(L"two inputs", nullptr, &m_lock, CLSID_TwoInputs),
        m_first(this, &m_lock, &m_hr, L"First"),
        m_second(this, &m_lock, &m_hr, L"Second") {}

  int GetPinCount() override { return 2; }
  // The order matters to the test: the first pin is started before the second, so a refusal by the
  // second finds one pin to stop again.
  CBasePin* GetPin(int n) override { return n == 0 ? &m_first : n == 1 ? &m_second : nullptr; }

  // Members are built in this order. The lock and m_hr must precede the pins, whose constructors
  // receive their addresses; declared later, m_hr's initializer would overwrite a failure the pins
  // had stored.
  CCritSec m_lock;
  HRESULT m_hr = S_OK;
  CountingPin m_first, m_second;
};

TEST(BaseFilter, APinThatFailsToStartStopsThePinsStartedBeforeIt) {
  for (bool viaRun : {false, true}) {
    SCOPED_TRACE(viaRun ? "Run" : "Pause");
    // The plain pointer reaches the pins and counters, and the ComPtr holds the reference, so the
    // pointer is good for this pass of the loop.
    auto* two = new TwoInputs;
    ComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(two));
    Graph g;
    const MediaType type = InputType(kY800, 16, 8);
    ASSERT_EQ(S_OK, g.Build(TestSource::Create(type, 16 * 8), filter, nullptr));
    // Both pins are connected, each to its own source, so that starting the filter involves both
    // of them. Samples are 16 * 8 = 128 bytes.
    ComPtr<TestSource> second = TestSource::Create(type, 16 * 8);
    ASSERT_EQ(S_OK, g.graph->AddFilter(second.Get(), L"second source"));
    ASSERT_EQ(S_OK, g.graph->ConnectDirect(&g.source->Out(), &two->m_first, nullptr));
    ASSERT_EQ(S_OK, g.graph->ConnectDirect(&second->Out(), &two->m_second, nullptr));

    two->m_second.m_hrActive = kFault;
    // Run from the stopped state has to start the pins as Pause does, so the same counts are
    // expected both ways.
    EXPECT_EQ(kFault, viaRun ? two->Run(0) : two->Pause());
    EXPECT_EQ(State_Stopped, two->State());
    EXPECT_EQ(1, two->m_first.m_cActive.load());
    EXPECT_EQ(1, two->m_first.m_cInactive.load()) << "the first pin was left started";
    EXPECT_EQ(1, two->m_second.m_cActive.load());
    EXPECT_EQ(0, two->m_second.m_cInactive.load()) << "a pin that did not start was stopped";

    // The failure must not stick: the same filter starts once the pin agrees. The counts go on
    // from the first attempt, so each pin has 2 starts. The first pin ends with 2 stops, one from
    // the failed start and one from Stop, and the second with 1.
    two->m_second.m_hrActive = S_OK;
    EXPECT_EQ(S_OK, viaRun ? two->Run(0) : two->Pause());
    EXPECT_EQ(viaRun ? State_Running : State_Paused, two->State());
    EXPECT_EQ(2, two->m_first.m_cActive.load());
    EXPECT_EQ(2, two->m_second.m_cActive.load());
    EXPECT_EQ(S_OK, two->Stop());
    EXPECT_EQ(2, two->m_first.m_cInactive.load());
    EXPECT_EQ(1, two->m_second.m_cInactive.load());
  }
}

}  // namespace
}  // namespace wt
