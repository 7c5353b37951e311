#pragma once

#include "platform/DeviceWatcher.h"

#include <memory>

/** What the Linux and the Windows device watcher share (DeviceWatcher.h). */
namespace platform {

/** The system's watcher: the OS's arrival and removal notices plus the simulated devices. */
std::unique_ptr<DeviceWatcher> createSystemWatcher();
/** Makes watcher report the simulated devices of this process; the id is for removeSimulatedPortListener. */
int followSimulatedPorts(DeviceWatcher *watcher);

} // namespace platform
