#include "camera_state.h"

#include <map>

namespace campages {

std::shared_ptr<CameraState> CameraStateOf(const void* camera) {
  static std::mutex statesLock;
  static std::map<const void*, std::weak_ptr<CameraState>> states;
  std::lock_guard<std::mutex> hold(statesLock);
  // A camera nobody holds any more is forgotten, so its key may name another camera later.
  for (auto it = states.begin(); it != states.end();)
    it = it->second.expired() ? states.erase(it) : std::next(it);
  std::weak_ptr<CameraState>& known = states[camera];
  std::shared_ptr<CameraState> state = known.lock();
  if (!state) {
    state = std::make_shared<CameraState>();
    known = state;
  }
  return state;
}

}  // namespace campages
