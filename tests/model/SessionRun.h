#pragma once
// A session run twice in step: on the simulated camera (the real library,
// driven through vtsim's own commands on a test device, so that the script
// the check prints is what it ran) and on the model; after every step the
// two are compared on all the model knows. Then the shrinking of a session
// that diverges, and the vtsim script that shows it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ControllerModel.h"
#include "Generator.h"
#include "Observation.h"
#include "Step.h"

namespace vtsim {
class SimDevice;
class Session;
}  // namespace vtsim

namespace model {

struct Setup {
    std::string strFactoryDir;  // what vtsim seeds a fresh device with
    std::string strProfile;  // the simulated ISP's profile
    ModelRules stRules;
};

// The camera as a fresh test device shows it before anything was done,
// and its keys' names for the script.
struct Camera {
    World stWorld;
    std::map<u32, std::string> mapNames;  // KEY_ names of the keys the simulator knows
    std::string name(u32 p_nKey) const;
};
Camera readCamera(const Setup& p_stSetup);

// The library's side: a fresh test device with vtsim's shell over it.
class DeviceRun {
public:
    explicit DeviceRun(const Setup& p_stSetup);
    ~DeviceRun();
    DeviceRun(const DeviceRun&) = delete;
    DeviceRun& operator=(const DeviceRun&) = delete;

    // Runs the step's vtsim line; throws std::runtime_error when vtsim refuses it.
    void run(const Step& p_stStep, const Camera& p_stCamera);
    Observation observe(const World& p_stWorld);
    vtsim::SimDevice& device() { return *m_pDevice; }

private:
    std::unique_ptr<vtsim::SimDevice> m_pDevice;
    FILE* m_pOut = nullptr;
    std::unique_ptr<vtsim::Session> m_pSession;
};

// Removes the device's flash and disk, so that the next device is seeded afresh.
void clearDevice();

struct Divergence {
    int nStep = -1;  // the step after which they part; -1: at the first start
    std::vector<Difference> differences;
};

// Whether a step can run in the state the model is in: what the generator
// keeps to, and what a shrunk session must keep to as well.
bool runnable(const Step& p_stStep, const ControllerModel& p_objModel);

// Runs the steps on both; the first divergence, if any. A step that cannot
// run in the state reached (possible in a shrunk session) ends the run
// without one, with *p_pbInvalid set.
std::optional<Divergence> runSteps(const Camera& p_stCamera, const Setup& p_stSetup,
                                   const std::vector<Step>& p_vecSteps, bool* p_pbInvalid = nullptr);

// A fresh session from the generator, run as it is made; the steps made
// go into p_vecSteps.
std::optional<Divergence> runRandom(const Camera& p_stCamera, const Setup& p_stSetup,
                                    Generator& p_objGenerator, std::vector<Step>& p_vecSteps,
                                    std::map<std::string, long>* p_pPaths = nullptr);

// A shorter session that still diverges in the same way (a difference of
// the same kind), and its divergence.
struct Shrunk {
    std::vector<Step> steps;
    Divergence divergence;
    int nRuns = 0;
};
Shrunk shrink(const Camera& p_stCamera, const Setup& p_stSetup, std::vector<Step> p_vecSteps,
              const Divergence& p_stFound, double p_dSeconds);

// The vtsim script: a header saying where they part, the steps, and the
// expect lines stating what the model expects there.
std::string script(const Camera& p_stCamera, const Setup& p_stSetup, uint64_t p_nSeed, size_t p_nFoundSteps,
                   const Shrunk& p_stShrunk);

}  // namespace model
