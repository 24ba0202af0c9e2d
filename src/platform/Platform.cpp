#include "platform/Platform.h"

#include <mutex>

#include "platform/HeadlessBackend.h"
#include "state/HeldMessageBoxes.h"

namespace platform {
namespace {
std::mutex installMutex;
std::unique_ptr<Backend> installed;
}  // namespace

BoxAnswer Backend::ShowMessageBox(const BoxRequest& request) {
  if (request.buttons == BoxButtons::Ok && request.tells == BoxTells::EvaluationFailure &&
      HoldMessageBox(request.caption, request.text))
    return BoxAnswer::Ok;
  return PresentMessageBox(request);
}

Backend& Current() {
  std::lock_guard lock(installMutex);
  if (!installed) installed = std::make_unique<HeadlessBackend>();
  return *installed;
}

std::unique_ptr<Backend> Install(std::unique_ptr<Backend> backend) {
  std::lock_guard lock(installMutex);
  std::swap(installed, backend);
  return backend;
}

}  // namespace platform
