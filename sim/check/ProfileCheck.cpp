/*
 * Reads and parses the sensor profile, checks each dynamic range and loads the text into the
 * simulated ISP. A first load comes before the file is read, so an early return leaves the ISP
 * with that and not with an earlier profile. Faulty ranges are reported but do not keep the
 * profile from being loaded.
 */
#include "ProfileCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Folders.h"
#include "IspProfile.h"
#include "IspSim.h"

namespace vtsim {

std::string checkProfile(const std::string& p_strFile, CheckReport& p_objReport)
{
    isp_sim::loadProfileText("");
    std::string strText;
    if (!vt::readFile(p_strFile, strText)) {
        p_objReport.error({p_strFile}, std::string("cannot read it: ") + strerror(errno));
        return std::string();
    }
    isp_sim::Profile stProfile;
    std::string strError;
    int nLine = 0;
    if (!isp_sim::parseProfile(strText, stProfile, strError, &nLine)) {
        // The text names its line itself: "line 3: not a decimal number".
        size_t nColon = strError.find(": ");
        // The line number goes into the place, so the text is cut behind ": "; without a colon it
        // is used whole.
        p_objReport.error({p_strFile, nLine},
                          nColon != std::string::npos ? strError.substr(nColon + 2) : strError);
        return std::string();
    }
    // An empty list is reported once, without a second error that the default is missing from it.
    for (const isp_sim::DynamicRange& stRange : stProfile.dynamic) {
        std::string strCmd = "dynamic command " + std::to_string(stRange.cmd);
        if (stRange.items.empty())
            p_objReport.error({p_strFile, stRange.line}, strCmd + " allows no value");
        else if (std::find(stRange.items.begin(), stRange.items.end(), stRange.dft) == stRange.items.end())
            p_objReport.error({p_strFile, stRange.line}, "default " + std::to_string(stRange.dft) + " of " +
                                                             strCmd + " is not one of its items");
    }
    isp_sim::loadProfileText(strText);
    return stProfile.version;
}

}  // namespace vtsim
