/*
 * Each text is asked of the core's present controller at the time of the call; nothing is kept
 * here, so a replaced controller needs no refresh.
 */
#include "LibraryTexts.h"

#include "ISensorController.h"

namespace vtsim {

std::string LibraryTexts::uiStyle() { return m_objCore.controller().getUIStyleFile(); }

std::string LibraryTexts::languageText(int p_nLanguageId)
{
    return m_objCore.controller().getUILanguageFile(p_nLanguageId);
}

std::string LibraryTexts::commonText(int p_nLanguageId)
{
    return m_objCore.controller().getUICommonFile(p_nLanguageId);
}

std::string LibraryTexts::cameraVersion() { return readCameraVersion(m_objCore.controller()); }

}  // namespace vtsim
