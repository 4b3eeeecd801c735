#include "Observation.h"

#include <cstring>

namespace model {

namespace {

// A file's records, as many whole ones as it holds.
std::vector<KeyVal> recordsOf(const std::string& p_strBytes)
{
    std::vector<KeyVal> vecRecords(p_strBytes.size() / sizeof(KeyVal));
    memcpy(static_cast<void*>(vecRecords.data()), p_strBytes.data(), vecRecords.size() * sizeof(KeyVal));
    return vecRecords;
}

std::string signedText(u32 p_nValue) { return std::to_string(static_cast<int32_t>(p_nValue)); }

std::string fileText(const std::optional<std::string>& p_optBytes)
{
    if (!p_optBytes)
        return "missing";
    return std::to_string(p_optBytes->size()) + " bytes";
}

std::string modeWord(int p_nMode)
{
    return p_nMode == 0 ? "manual" : p_nMode == 1 ? "auto" : std::to_string(p_nMode);
}

// The records of a scheme file where model and library part: expect-saved
// lines for the model's records that the library's file lacks or holds
// otherwise (by key, as expect-saved reads them), at most a few.
void compareRecords(int p_nScheme, const std::string& p_strModel, const std::string& p_strLibrary,
                    const std::function<std::string(u32)>& p_fnName, std::vector<Difference>& p_vecOut)
{
    std::vector<KeyVal> vecModel = recordsOf(p_strModel);
    std::vector<KeyVal> vecLibrary = recordsOf(p_strLibrary);
    std::string strFile = "sensor" + std::to_string(p_nScheme) + ".cfg";
    if (p_strModel.size() != p_strLibrary.size() || vecModel.size() != vecLibrary.size())
        p_vecOut.push_back({"file", strFile, fileText(p_strModel), fileText(p_strLibrary), ""});
    const size_t kShown = 6;
    size_t nShown = 0;
    for (size_t i = 0; i < vecModel.size() && nShown < kShown; ++i) {
        const KeyVal& stWanted = vecModel[i];
        const KeyVal* pFound = nullptr;
        for (const KeyVal& stRecord : vecLibrary)
            if (stRecord.key == stWanted.key) {
                pFound = &stRecord;
                break;
            }
        bool bSamePlace = i < vecLibrary.size() && vecLibrary[i].key == stWanted.key &&
                          vecLibrary[i].value == stWanted.value;
        if (bSamePlace)
            continue;
        ++nShown;
        std::string strWhat =
            p_fnName(stWanted.key) + " in " + strFile + " (record " + std::to_string(i) + ")";
        std::string strGot = pFound == nullptr ? "no record" : signedText(pFound->value);
        if (pFound != nullptr && pFound->value == stWanted.value)
            strGot += ", at another place";
        p_vecOut.push_back({"file", strWhat, signedText(stWanted.value), strGot,
                            pFound != nullptr && pFound->value == stWanted.value
                                ? ""
                                : "expect-saved " + std::to_string(p_nScheme) + " " + p_fnName(stWanted.key) +
                                      " " + signedText(stWanted.value)});
    }
}

}  // namespace

std::vector<Difference> compare(const World& p_stWorld, const Observation& p_stModel,
                                const Observation& p_stLibrary, bool p_bHostCall,
                                const std::function<std::string(u32)>& p_fnName)
{
    std::vector<Difference> vecOut;
    if (p_bHostCall && p_stModel.strResult != p_stLibrary.strResult)
        vecOut.push_back({"result", "the host call's result", p_stModel.strResult, p_stLibrary.strResult,
                          "expect-result \"" + p_stModel.strResult + "\""});
    if (p_stModel.nScheme != p_stLibrary.nScheme)
        vecOut.push_back(
            {"scheme", "the current scheme", std::to_string(p_stModel.nScheme),
             std::to_string(p_stLibrary.nScheme),
             p_stModel.nScheme >= 0 ? "expect-scheme " + std::to_string(p_stModel.nScheme) : ""});
    if (p_stModel.nMode != p_stLibrary.nMode)
        vecOut.push_back({"mode", "the scheme mode", modeWord(p_stModel.nMode), modeWord(p_stLibrary.nMode),
                          "expect-mode " + modeWord(p_stModel.nMode)});
    for (size_t s = 0; s < p_stModel.stores.size() && s < p_stLibrary.stores.size(); ++s)
        for (size_t i = 0; i < p_stWorld.keys.size(); ++i) {
            u32 nWanted = p_stModel.stores[s][i];
            u32 nGot = p_stLibrary.stores[s][i];
            if (nWanted == nGot)
                continue;
            u32 nKey = p_stWorld.keys[i];
            vecOut.push_back(
                {"stored", p_fnName(nKey) + " stored in scheme " + std::to_string(s), signedText(nWanted),
                 signedText(nGot),
                 "expect-stored " + std::to_string(s) + " " + p_fnName(nKey) + " " + signedText(nWanted)});
        }
    for (const auto& [nCmd, nWanted] : p_stModel.isp) {
        auto it = p_stLibrary.isp.find(nCmd);
        int32_t nGot = it == p_stLibrary.isp.end() ? 0 : it->second;
        if (nGot == nWanted)
            continue;
        KeyRow stRow{0, 0, Handler::None};
        for (const KeyRow& stCandidate : keyTable())
            if (stCandidate.nCmd == nCmd)
                stRow = stCandidate;
        vecOut.push_back({"isp", "the ISP's command " + std::to_string(nCmd), std::to_string(nWanted),
                          std::to_string(nGot),
                          stRow.nKey != 0
                              ? "expect-isp " + p_fnName(stRow.nKey) + " " + std::to_string(nWanted)
                              : "expect-command " + std::to_string(nCmd) + " " + std::to_string(nWanted)});
    }
    for (u32 nCmd : notifiedCommands()) {
        auto itModel = p_stModel.told.find(nCmd);
        auto itLibrary = p_stLibrary.told.find(nCmd);
        bool bModel = itModel != p_stModel.told.end();
        bool bLibrary = itLibrary != p_stLibrary.told.end();
        if (bModel == bLibrary && (!bModel || itModel->second == itLibrary->second))
            continue;
        vecOut.push_back(
            {"video", "the video module's last view of command " + std::to_string(nCmd),
             bModel ? std::to_string(itModel->second) : "never told",
             bLibrary ? std::to_string(itLibrary->second) : "never told",
             bModel ? "expect-video " + p_fnName(nCmd) + " " + std::to_string(itModel->second) : ""});
    }
    u32 nSchemes = p_stWorld.nSchemeSum;
    for (size_t f = 0; f < p_stModel.files.size() && f < p_stLibrary.files.size(); ++f) {
        const std::optional<std::string>& optModel = p_stModel.files[f];
        const std::optional<std::string>& optLibrary = p_stLibrary.files[f];
        bool bVersion = f == nSchemes;
        std::string strWhich = bVersion ? "version" : std::to_string(f);
        std::string strName = bVersion ? "snsversion.cfg" : "sensor" + std::to_string(f) + ".cfg";
        if (optModel.has_value() != optLibrary.has_value()) {
            vecOut.push_back({"file", strName, fileText(optModel), fileText(optLibrary),
                              "expect-file " + strWhich + (optModel ? " present" : " missing")});
            continue;
        }
        if (!optModel || *optModel == *optLibrary)
            continue;
        if (!bVersion) {
            compareRecords(static_cast<int>(f), *optModel, *optLibrary, p_fnName, vecOut);
            continue;
        }
        u32 nVersion = 0;
        memcpy(&nVersion, optModel->data(), std::min(sizeof(nVersion), optModel->size()));
        vecOut.push_back({"version", strName, fileText(optModel) + ", version " + std::to_string(nVersion),
                          fileText(optLibrary), "expect-version " + std::to_string(nVersion)});
    }
    if (p_stModel.nWarnings != p_stLibrary.nWarnings)
        vecOut.push_back(
            {"log", "version warnings in the error log", std::to_string(p_stModel.nWarnings),
             std::to_string(p_stLibrary.nWarnings),
             "expect-errlog " + std::to_string(p_stModel.nWarnings) + " \"check the sensor version\""});
    return vecOut;
}

}  // namespace model
