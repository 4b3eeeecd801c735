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
// The kinds of factory file, by the names the camera's files bear:
// "machineinfo.ini", "moduleConfig.xml", "Style.xml", "Style_dome.xml",
// "StyleDiversity.xml", "StyleDiversity_dome.xml", and "profile" for the
// ISP's sensor profile.
//
// The kind a --as word names (style, style-dome, diversity,
// diversity-dome, machine-info, module-config, profile, or a kind's own
// name); empty for none.
std::string kindNamed(const std::string& p_strWord);
// The kind a file's name says, empty when it bears no shipped name.
std::string kindOfName(const std::string& p_strPath);
// The kind of file its content shows: its root element and shape (a style's
// tabs of parameters, with product="SpeedDome" on a dome's; rule groups of
// Modify, AddAfter and Delete with a tab_key; modules of hardware), or the
// lines of an ini file or a profile. A style diversity is the dome's when
// p_bDome says the style beside it is, or its name holds "dome"; else the
// camera's. Empty, with p_strWhy, when the content tells no kind.
std::string kindOfContent(const std::string& p_strPath, bool p_bDome, std::string& p_strWhy);

// p_strPath in place of the file of kind p_strKind.
void nameFile(FactoryFiles& p_stFiles, const std::string& p_strPath, const std::string& p_strKind);

// The path as the user would write it: relative to the working folder when
// it lies below it.
std::string shownPath(const std::string& p_strPath);

}  // namespace vtsim
