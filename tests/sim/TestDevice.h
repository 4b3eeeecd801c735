#pragma once
// The simulated camera of an in-process test: a fresh device seeded with
// the shipped factory files, on the sensor profile the shipped module
// names, with the library's waits a hundred times shorter and its prints
// left on standard output.

#include <memory>

#include "DeviceSandbox.h"
#include "SimDevice.h"

namespace simtest {

inline std::unique_ptr<vtsim::SimDevice> startDevice()
{
    vt::clearDevice();
    vtsim::SimOptions stOptions;
    stOptions.strFactoryDir = vt::sourcePath("data/device");
    stOptions.strProfile = vt::sourcePath("data/device/S2M.profile");
    stOptions.dWaitScale = 0.01;
    stOptions.bCaptureConsole = false;
    return std::make_unique<vtsim::SimDevice>(stOptions);
}

}  // namespace simtest
