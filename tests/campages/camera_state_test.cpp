// The state the pages of one camera share: one per camera, kept while anyone holds it.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "camera_state.h"

namespace {

using campages::CameraState;
using campages::CameraStateOf;
using campages::CameraVersion;

TEST(CameraState, OnePerCameraSharedByItsPages) {
  int first = 0, second = 0;  // two cameras, known by their addresses
  std::shared_ptr<CameraState> a = CameraStateOf(&first);
  std::shared_ptr<CameraState> b = CameraStateOf(&first);
  std::shared_ptr<CameraState> other = CameraStateOf(&second);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, other);

  a->HoldRows()[11].value = 42;
  a->SetVersion(CameraVersion::k130);
  EXPECT_EQ(b->HoldRows()[11].value, 42);
  EXPECT_EQ(b->Version(), CameraVersion::k130);
  EXPECT_EQ(other->HoldRows()[11].value, 0);
  EXPECT_EQ(other->Version(), CameraVersion::k131);
}

TEST(CameraState, ACameraNobodyHoldsStartsAfresh) {
  int camera = 0;
  std::shared_ptr<CameraState> state = CameraStateOf(&camera);
  state->HoldRows()[3].valid = true;
  state->SetVersion(CameraVersion::k130);
  state.reset();
  // The same key may name another camera now: it starts with nothing of the last one.
  state = CameraStateOf(&camera);
  EXPECT_FALSE(state->HoldRows()[3].valid);
  EXPECT_EQ(state->Version(), CameraVersion::k131);
}

TEST(CameraState, RowsAreByFeatureId) {
  int camera = 0;
  std::shared_ptr<CameraState> state = CameraStateOf(&camera);
  CameraState::HeldRows rows = state->HoldRows();
  rows[0].value = 1;
  rows[15].value = 2;
  EXPECT_EQ(rows[0].value, 1);
  EXPECT_EQ(rows[15].value, 2);
  // The thread holding them may take them again.
  EXPECT_EQ(state->HoldRows()[15].value, 2);
}

// Pages on several window threads: cameras come and go while the rows of one are changed.
TEST(CameraStateUnderThreads, PagesOfTheSameAndOfOtherCamerasOnSeveralThreads) {
  int shared = 0;
  std::shared_ptr<CameraState> held = CameraStateOf(&shared);
  constexpr int kThreads = 4, kRounds = 2000;
  std::vector<std::thread> threads;
  std::vector<int> own(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        std::shared_ptr<CameraState> state = CameraStateOf(&shared);
        ++state->HoldRows()[0].value;
        state->SetVersion(i % 2 ? CameraVersion::k130 : CameraVersion::k131);
        CameraStateOf(&own[size_t(t)])->HoldRows()[1].value = i;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(held->HoldRows()[0].value, kThreads * kRounds);
}

}  // namespace
