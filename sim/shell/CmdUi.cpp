// Commands on the texts the user interface gets: the adapted style, the
// language texts and the camera version.

#include <climits>
#include <cstdlib>

#include <algorithm>

#include "Commands.h"
#include "TextParse.h"

namespace vtsim {

namespace {

bool within(const std::string& p_strPath, const std::string& p_strFolder)
{
    return p_strPath == p_strFolder || p_strPath.rfind(p_strFolder + "/", 0) == 0;
}

// Why a file the user names would be written where the user never finds
// it, or empty: the device sandbox's /tmp is its own, but for the trees
// the sandbox lends it (VISTUNE_SANDBOX_KEEP), which lie at their paths.
std::string unseenPlace(const std::string& p_strFile)
{
    std::string strFolder =
        p_strFile.find('/') == std::string::npos ? "." : p_strFile.substr(0, p_strFile.rfind('/'));
    char szReal[PATH_MAX];
    if (realpath(strFolder.empty() ? "/" : strFolder.c_str(), szReal) == nullptr || !within(szReal, "/tmp"))
        return std::string();
    const char* pszKept = getenv("VISTUNE_SANDBOX_KEEP");
    std::string strKept = pszKept != nullptr ? pszKept : "";
    for (size_t nStart = 0; nStart <= strKept.size();) {
        size_t nEnd = std::min(strKept.find(':', nStart), strKept.size());
        if (nEnd > nStart && within(szReal, strKept.substr(nStart, nEnd - nStart)))
            return std::string();
        nStart = nEnd + 1;
    }
    return quoted(p_strFile) +
           " would be written into the device sandbox's own /tmp, which nobody outside it sees: name a file "
           "below the folder vtsim was started in";
}

}  // namespace

namespace cmd {

void style(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(1);
    std::string strStyle = p_objSession.device().texts().uiStyle();
    // The library's prints of the adaptation are not part of the style.
    p_objSession.showPending();
    if (!p_objArgs.has(0)) {
        p_objSession.raw(strStyle.empty() || strStyle.back() == '\n' ? strStyle : strStyle + "\n");
        return;
    }
    const std::string& strFile = p_objArgs.at(0, "FILE");
    std::string strUnseen = unseenPlace(strFile);
    if (!strUnseen.empty())
        p_objArgs.fail(strUnseen);
    writeFileAtomically(strFile, strStyle);
    p_objSession.print("adapted style written to %s (%zu bytes)", strFile.c_str(), strStyle.size());
}

void lang(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(1);
    int nId = p_objArgs.has(0) ? requireInt32(p_objArgs.at(0, "ID"), "ID") : 0;
    std::string strLanguage = p_objSession.device().texts().languageText(nId);
    std::string strCommon = p_objSession.device().texts().commonText(nId);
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
    p_objSession.line(p_objSession.device().texts().cameraVersion());
}

}  // namespace cmd

}  // namespace vtsim
