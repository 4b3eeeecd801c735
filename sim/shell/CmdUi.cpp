// Commands on the texts the user interface gets: the adapted style, the
// language texts and the camera version.

#include "Commands.h"
#include "TextParse.h"

namespace vtsim {

namespace cmd {

void style(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(1);
    std::string strStyle = p_objSession.device().uiStyle();
    // The library's prints of the adaptation are not part of the style.
    p_objSession.showPending();
    if (!p_objArgs.has(0)) {
        p_objSession.raw(strStyle.empty() || strStyle.back() == '\n' ? strStyle : strStyle + "\n");
        return;
    }
    const std::string& strFile = p_objArgs.at(0, "FILE");
    writeFileAtomically(strFile, strStyle);
    p_objSession.print("adapted style written to %s (%zu bytes)", strFile.c_str(), strStyle.size());
}

void lang(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(1);
    int nId = p_objArgs.has(0) ? requireInt32(p_objArgs.at(0, "ID"), "ID") : 0;
    std::string strLanguage = p_objSession.device().languageText(nId);
    std::string strCommon = p_objSession.device().commonText(nId);
    auto orEmpty = [](const std::string& p_strText) {
        return p_strText.empty() ? std::string("(empty)") : p_strText;
    };
    TextTable objTable({"language " + std::to_string(nId), "text"}, "ll");
    objTable.add({"language text", orEmpty(strLanguage)});
    objTable.add({"common text", orEmpty(strCommon)});
    p_objSession.table(objTable);
}

void version(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(0);
    p_objSession.line(p_objSession.device().cameraVersion());
}

}  // namespace cmd

}  // namespace vtsim
