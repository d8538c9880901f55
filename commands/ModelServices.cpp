#include "commands/ModelServices.h"

#include <atomic>

namespace {

// Registered on the UI thread, read by workers.
std::atomic<ModelServices*> gServices{nullptr};

} // namespace

void SetModelServices(ModelServices* services)
{
  gServices.store(services);
}

ModelServices* GetModelServices()
{
  return gServices.load();
}
