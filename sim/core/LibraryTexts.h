#pragma once
// The texts the library gives the user interface: the UI style adapted to
// the ISP (what the settings page draws), the language and common texts,
// and the camera version text from the ISP. Each is the library's own read,
// with the ISP calls it makes.

#include <string>

#include "DeviceCore.h"

namespace vtsim {

class LibraryTexts {
public:
    explicit LibraryTexts(DeviceCore& p_objCore) : m_objCore(p_objCore) {}

    std::string uiStyle();
    std::string languageText(int p_nLanguageId);
    std::string commonText(int p_nLanguageId);
    // Throws SimError when the ISP gives no version text.
    std::string cameraVersion();

private:
    DeviceCore& m_objCore;
};

}  // namespace vtsim
