#pragma once
// The settings page of sim/web as the shell's page service: the page that
// --serve keeps for the whole run, and those the serve command opens.

#include <memory>

#include "PageService.h"
#include "SimDevice.h"

namespace vtsim {

class WebPages : public PageService {
public:
    explicit WebPages(SimDevice& p_objDevice) : m_objDevice(p_objDevice) {}

    // Serves the run's page on 127.0.0.1:p_nPort (0: a free port); throws
    // SimError when it cannot.
    void serveForRun(int p_nPort);
    const ServedPage* runPage() const override { return m_pRunPage.get(); }
    std::unique_ptr<ServedPage> open(int p_nPort) override;

private:
    SimDevice& m_objDevice;
    std::unique_ptr<ServedPage> m_pRunPage;
};

}  // namespace vtsim
