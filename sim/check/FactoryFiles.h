#pragma once
// The factory files the check reads: the shipped ones of a factory folder,
// those a device state keeps where the camera keeps them, or files named
// one by one in place of the shipped ones.

#include <string>
#include <vector>

namespace vtsim {

struct FactoryFiles {
    std::string strMachineInfo;
    std::string strModuleConfig;
    std::string strStyle;
    std::string strDiversity;
    std::string strStyleDome;
    std::string strDiversityDome;
    std::string strProfile;  // the simulated ISP's sensor profile
    bool bState = false;  // a device state, whose saved schemes are read too
    std::string strState;  // its folder, "" for the device itself
};

// The shipped files of p_strFactoryDir (data/device), with p_strProfile.
FactoryFiles shippedFiles(const std::string& p_strFactoryDir, const std::string& p_strProfile);
// The files of the state folder p_strState (mnt/ and hd1/ of a device).
FactoryFiles stateFiles(const std::string& p_strState, const std::string& p_strProfile);
// p_strPath in place of the file its name says it is (Style.xml,
// moduleConfig.xml, *.profile, ...); throws SimError for a name that is none
// of them.
void nameFile(FactoryFiles& p_stFiles, const std::string& p_strPath);

// The path as the user would write it: relative to the working folder when
// it lies below it.
std::string shownPath(const std::string& p_strPath);

}  // namespace vtsim
