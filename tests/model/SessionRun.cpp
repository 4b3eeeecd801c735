/*
 * Runs one sequence of steps against the real library on a simulated device and against the model,
 * and compares the two after the start and after each step. readCamera() comes first and yields
 * the World both sides are measured by; runSteps() and runRandom() then go through runBoth(),
 * which makes a fresh DeviceRun and ControllerModel per session. A divergence goes to shrink(),
 * which replays smaller candidates, and script() writes the result out. Sessions share the
 * device's folders and the simulated ISP, so they must run one after another.
 */
#include "SessionRun.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>

#include "CommandLine.h"
#include "Commands.h"
#include "DeviceState.h"
#include "Folders.h"
#include "ISensorController.h"
#include "IspSim.h"
#include "SimDevice.h"
#include "ia_ioctrl.h"

namespace model {

namespace {

const char* const kErrorLogs[] = {"/mnt/mtd/log/SensorError.log", "/mnt/mtd/log/SensorError.log.1",
                                  "/mnt/mtd/log/SensorError.log.2", "/mnt/mtd/log/SensorError.log.3"};
const char* const kVersionWarning = "check the sensor version";

// The first line of every session: warnings, the version warning among
// them, are written to the error log from debug level 4 on.
const char* const kPrelude = "debug 4";

// Keys the table lacks that the sessions send as well: the ISP takes them
// as their own commands.
const std::vector<u32> kUnknownKeys = {12, 7777};

// Empties the folder and leaves the folder itself in place. One that cannot be opened is passed
// over, and failed removals are not reported.
void removeBelow(const std::string& p_strDir)
{
    DIR* pDir = opendir(p_strDir.c_str());
    if (pDir == nullptr)
        return;
    // The names are collected and the handle closed before anything is removed, so deleting does
    // not disturb the listing.
    std::vector<std::string> vecNames;
    while (dirent* pEntry = readdir(pDir))
        if (strcmp(pEntry->d_name, ".") != 0 && strcmp(pEntry->d_name, "..") != 0)
            vecNames.push_back(pEntry->d_name);
    closedir(pDir);
    for (const std::string& strName : vecNames) {
        std::string strPath = p_strDir + "/" + strName;
        if (vt::isFolder(strPath) && access(strPath.c_str(), F_OK) == 0) {
            removeBelow(strPath);
            rmdir(strPath.c_str());
        } else {
            unlink(strPath.c_str());
        }
    }
}

// Counts lines, not occurrences, over all the logs; a log that does not exist adds nothing.
int countWarnings()
{
    int nCount = 0;
    for (const char* pszLog : kErrorLogs) {
        std::ifstream objLog(pszLog);
        std::string strLine;
        while (std::getline(objLog, strLine))
            if (strLine.find(kVersionWarning) != std::string::npos)
                ++nCount;
    }
    return nCount;
}

void clearLogs()
{
    for (const char* pszLog : kErrorLogs)
        unlink(pszLog);
}

// Gives no value for a folder or an unreadable file, which keeps a missing file apart from an
// empty one.
std::optional<std::string> fileBytes(const std::string& p_strPath)
{
    std::string strBytes;
    if (!vt::isFolder(p_strPath) && vt::readFile(p_strPath, strBytes))
        return strBytes;
    return std::nullopt;
}

vtsim::SimOptions deviceOptions(const Setup& p_stSetup)
{
    vtsim::SimOptions stOptions;
    stOptions.strFactoryDir = p_stSetup.strFactoryDir;
    stOptions.strProfile = p_stSetup.strProfile;
    stOptions.bStepped = true;
    stOptions.bCaptureConsole = true;
    return stOptions;
}

bool hasKind(const Divergence& p_stFound, const std::string& p_strKind)
{
    for (const Difference& stDifference : p_stFound.differences)
        if (stDifference.strKind == p_strKind)
            return true;
    return false;
}

using Clock = std::chrono::steady_clock;

double since(Clock::time_point p_objBegin)
{
    return std::chrono::duration<double>(Clock::now() - p_objBegin).count();
}

}  // namespace

// A key without a name is written as a signed number: 4294967295 becomes -1.
std::string Camera::name(u32 p_nKey) const
{
    auto it = mapNames.find(p_nKey);
    return it != mapNames.end() ? it->second : std::to_string(static_cast<int32_t>(p_nKey));
}

void clearDevice()
{
    // What follows deletes everything below two absolute paths, so without the sandbox's marker
    // file nothing is touched.
    if (!vt::fileExists("/.vistune-sandbox"))
        throw std::runtime_error("not inside the device sandbox");
    removeBelow("/mnt");
    removeBelow("/hd1");
}

Camera readCamera(const Setup& p_stSetup)
{
    Camera stCamera;
    World& stWorld = stCamera.stWorld;
    stWorld.unknownKeys = kUnknownKeys;
    std::string strError;
    if (!isp_sim::loadProfile(p_stSetup.strProfile, &strError))
        throw std::runtime_error("ISP profile " + p_stSetup.strProfile + ": " + strError);
    // Read after the profile is loaded and before a device starts, so that nothing the library
    // sends is mixed into the power-on values.
    for (u32 nCmd : stWorld.comparedCommands())
        stWorld.ispPowerOn[nCmd] = isp_sim::value(static_cast<int32_t>(nCmd));
    ia_dynamic_params_cmds_st stCmds{};
    if (ia_ioctrl(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &stCmds) == 0)
        for (int32_t i = 0; i < stCmds.cmd_cnt && i < IA_DYNAMIC_CMDS_MAX; ++i) {
            ia_dynamic_params_attr_st stAttr{};
            if (ia_ioctrl(static_cast<ia_cmd_e>(stCmds.cmd_list[i]), IA_CMD_OPT_GET_PARAM_RNAGE, &stAttr) !=
                0)
                continue;
            DynamicRange stRange{static_cast<u32>(stCmds.cmd_list[i]), stAttr.param_dft, {}};
            for (int32_t k = 0; k < stAttr.items_cnt && k < IA_DYNAMIC_ITEMS_MAX; ++k)
                stRange.items.push_back(stAttr.item[k]);
            stWorld.dynamic.push_back(stRange);
        }
    // The first clearing makes the device start from an empty flash and disk; the inner scope ends
    // the device before the second one removes its files.
    clearDevice();
    {
        vtsim::SimDevice objDevice(deviceOptions(p_stSetup));
        stWorld.nSchemeSum = objDevice.core().schemeSum();
        for (u32 nKey : objDevice.core().keys().factoryOrder()) {
            const vtsim::KeyInfo* pKey = objDevice.core().keys().byKey(nKey);
            // keys and factory grow together and are matched by index, so a key without info still
            // needs its entry, 0.
            stWorld.keys.push_back(nKey);
            stWorld.factory.push_back(static_cast<u32>(pKey != nullptr ? pKey->nFactory : 0));
        }
        for (const vtsim::KeyInfo& stKey : objDevice.core().keys().all())
            if (!stKey.strName.empty())
                stCamera.mapNames[stKey.nKey] = stKey.strName;
        objDevice.console().take();
    }
    clearDevice();
    return stCamera;
}

// Clearing has to come before the device is made, or it would start on the previous session's
// files. The prelude runs ahead of the first comparison, just as script() writes it first.
DeviceRun::DeviceRun(const Setup& p_stSetup)
{
    clearDevice();
    m_pDevice = std::make_unique<vtsim::SimDevice>(deviceOptions(p_stSetup));
    m_pOut = fopen("/dev/null", "w");
    if (m_pOut == nullptr)
        throw std::runtime_error("cannot open /dev/null");
    m_pSession = std::make_unique<vtsim::Session>(*m_pDevice, m_pOut, false);
    m_pSession->setConsoleMode(vtsim::ConsoleMode::Off);
    m_pSession->run(vtsim::splitLine(kPrelude).front());
}

DeviceRun::~DeviceRun()
{
    // The session was given the device and the output file, so it goes before both.
    m_pSession.reset();
    m_pDevice.reset();
    if (m_pOut != nullptr)
        fclose(m_pOut);
}

void DeviceRun::run(const Step& p_stStep, const Camera& p_stCamera)
{
    std::string strLine = p_stStep.line([&](u32 p_nKey) { return p_stCamera.name(p_nKey); });
    // A line may split into several commands, run in order. A refusal ends the whole run with an
    // error instead of passing for a divergence.
    try {
        for (const std::vector<std::string>& vecWords : vtsim::splitLine(strLine))
            m_pSession->run(vecWords);
    } catch (const vtsim::SimError& e) {
        throw std::runtime_error("vtsim refused the step '" + strLine + "': " + e.what());
    }
    m_pDevice->console().take();
}

// Fills what compare() sets beside the model's own observation, each store's values in the order
// of p_stWorld.keys.
Observation DeviceRun::observe(const World& p_stWorld)
{
    Observation stSeen;
    m_pDevice->host().lastResult(stSeen.strResult);
    ISensorController& objController = m_pDevice->host().controller();
    objController.getParamScheme(stSeen.nScheme);
    objController.getParamMode(stSeen.nMode);
    // One store more than there are schemes: with nSchemeSum 3 the stores read are 0 to 3, while
    // the files below are those of schemes 0 to 2 and then the version file.
    for (u32 s = 0; s <= p_stWorld.nSchemeSum; ++s) {
        std::vector<u32> vecValues;
        for (u32 nKey : p_stWorld.keys) {
            // A read that leaves nValue alone shows as this odd value, not as a believable 0.
            u32 nValue = 0xDEADBEEF;
            objController.getKeyValFromCache(s, nKey, nValue);
            vecValues.push_back(nValue);
        }
        stSeen.stores.push_back(vecValues);
    }
    for (u32 nCmd : p_stWorld.comparedCommands())
        stSeen.isp[nCmd] = isp_sim::value(static_cast<int32_t>(nCmd));
    for (u32 nCmd : notifiedCommands()) {
        int nValue = 0;
        if (m_pDevice->videoGate().lastTold(static_cast<int>(nCmd), nValue))
            stSeen.told[nCmd] = nValue;
    }
    for (u32 s = 0; s < p_stWorld.nSchemeSum; ++s)
        stSeen.files.push_back(fileBytes(vtsim::schemeFile(static_cast<int>(s))));
    stSeen.files.push_back(fileBytes(vtsim::devicepath::kVersionFile));
    stSeen.nWarnings = countWarnings();
    m_pDevice->events().take();
    m_pDevice->console().take();
    return stSeen;
}

// Steps other than File run in any state. Tampering needs a flash without a fault, and a file to
// work on unless the step removes it: removing an absent file is allowed.
bool runnable(const Step& p_stStep, const ControllerModel& p_objModel)
{
    if (p_stStep.eKind != Step::File)
        return true;
    if (p_objModel.flash() != FlashFault::None)
        return false;
    return static_cast<Tamper>(p_stStep.nB) == Tamper::Remove || p_objModel.filePresent(p_stStep.nA);
}

namespace {

// One session on both sides, its steps given or made as it goes.
template <class NextStep>
std::optional<Divergence> runBoth(const Camera& p_stCamera, const Setup& p_stSetup, size_t p_nSteps,
                                  NextStep p_fnNext, bool* p_pbInvalid, std::map<std::string, long>* p_pPaths)
{
    auto fnName = [&](u32 p_nKey) { return p_stCamera.name(p_nKey); };
    const World& stWorld = p_stCamera.stWorld;
    DeviceRun objLibrary(p_stSetup);
    ControllerModel objModel(stWorld, p_stSetup.stRules);
    objModel.countPaths(p_pPaths);
    objModel.start();
    // The start is compared before any step and reported as step -1, which shrink() turns into a
    // session of no steps.
    std::vector<Difference> vecDifferences =
        compare(stWorld, objModel.observe(), objLibrary.observe(stWorld), false, fnName);
    if (!vecDifferences.empty())
        return Divergence{-1, vecDifferences};
    for (size_t i = 0; i < p_nSteps; ++i) {
        // The model has taken the steps so far, so p_fnNext can choose by its present state. It is
        // called once per index, in rising order.
        Step stStep = p_fnNext(i, objModel);
        if (!runnable(stStep, objModel)) {
            // Set to true here and otherwise left alone, so the caller clears it beforehand.
            if (p_pbInvalid != nullptr)
                *p_pbInvalid = true;
            return std::nullopt;
        }
        // observe() counts the warnings found in the logs, so they are emptied first and the count
        // covers this step alone.
        clearLogs();
        objLibrary.run(stStep, p_stCamera);
        objModel.apply(stStep);
        vecDifferences =
            compare(stWorld, objModel.observe(), objLibrary.observe(stWorld), stStep.isHostCall(), fnName);
        if (!vecDifferences.empty())
            return Divergence{static_cast<int>(i), vecDifferences};
    }
    return std::nullopt;
}

}  // namespace

std::optional<Divergence> runSteps(const Camera& p_stCamera, const Setup& p_stSetup,
                                   const std::vector<Step>& p_vecSteps, bool* p_pbInvalid)
{
    return runBoth(
        p_stCamera, p_stSetup, p_vecSteps.size(),
        [&](size_t p_nIndex, const ControllerModel&) { return p_vecSteps[p_nIndex]; }, p_pbInvalid, nullptr);
}

std::optional<Divergence> runRandom(const Camera& p_stCamera, const Setup& p_stSetup,
                                    Generator& p_objGenerator, std::vector<Step>& p_vecSteps,
                                    std::map<std::string, long>* p_pPaths)
{
    p_vecSteps.clear();
    return runBoth(
        p_stCamera, p_stSetup, p_objGenerator.sessionLength(),
        [&](size_t, const ControllerModel& p_objModel) {
            // Recorded before it runs, so after a divergence at step i the list holds exactly i +
            // 1 steps.
            p_vecSteps.push_back(p_objGenerator.next(p_objModel));
            return p_vecSteps.back();
        },
        nullptr, p_pPaths);
}

namespace {

// Simpler forms of one step, the simplest first.
std::vector<Step> simpler(const Step& p_stStep, const World& p_stWorld)
{
    std::vector<Step> vecOut;
    // Each candidate is the original step with one change, offered where it alters something: an
    // unchanged step would pass fnTry again and again, and shrink() would take that for progress.
    auto with = [&](auto p_fnChange) {
        Step stStep = p_stStep;
        p_fnChange(stStep);
        vecOut.push_back(stStep);
    };
    switch (p_stStep.eKind) {
    case Step::SetArray:
        // Three records give three candidates of two; from two, the record left over becomes a
        // plain Set. The array then falls through to the changes it shares with Set.
        for (size_t i = 0; i < p_stStep.records.size(); ++i)
            with([&](Step& s) {
                s.records.erase(s.records.begin() + static_cast<long>(i));
                if (s.records.size() == 1)
                    s.eKind = Step::Set;
            });
        [[fallthrough]];
    case Step::Set:
        if (!p_stStep.bCache)
            with([](Step& s) { s.bCache = true; });
        for (size_t i = 0; i < p_stStep.records.size(); ++i) {
            int nPos = p_stWorld.position(p_stStep.records[i].key);
            u32 nFactory = nPos >= 0 ? p_stWorld.factory[static_cast<size_t>(nPos)] : 0;
            if (p_stStep.records[i].value != nFactory)
                with([&](Step& s) { s.records[i].value = nFactory; });
        }
        break;
    case Step::SetText: {
        if (!p_stStep.bCache)
            with([](Step& s) { s.bCache = true; });
        // Each piece up to a ")" left out in turn.
        std::vector<std::string> vecPieces;
        size_t nAt = 0;
        // "(a)(b)c" is cut into "(a)", "(b)" and "c", giving the candidates "(b)c", "(a)c" and
        // "(a)(b)". A single piece is kept, or the text would be empty.
        while (nAt < p_stStep.strText.size()) {
            size_t nEnd = p_stStep.strText.find(')', nAt);
            nEnd = nEnd == std::string::npos ? p_stStep.strText.size() : nEnd + 1;
            vecPieces.push_back(p_stStep.strText.substr(nAt, nEnd - nAt));
            nAt = nEnd;
        }
        for (size_t i = 0; vecPieces.size() > 1 && i < vecPieces.size(); ++i)
            with([&](Step& s) {
                s.strText.clear();
                for (size_t k = 0; k < vecPieces.size(); ++k)
                    if (k != i)
                        s.strText += vecPieces[k];
            });
        break;
    }
    case Step::Pass:
        if (p_stStep.nA > 1)
            with([](Step& s) { s.nA = 1; });
        break;
    case Step::IspFail:
        if (p_stStep.nC == 0)
            with([](Step& s) { s.nC = 1; });
        break;
    default: break;
    }
    return vecOut;
}

}  // namespace

Shrunk shrink(const Camera& p_stCamera, const Setup& p_stSetup, std::vector<Step> p_vecSteps,
              const Divergence& p_stFound, double p_dSeconds)
{
    Clock::time_point objBegin = Clock::now();
    // differences must not be empty here, which holds for what runBoth() returns. A candidate
    // counts when this kind is among its own differences, at whatever step it parts.
    const std::string strKind = p_stFound.differences.front().strKind;
    Shrunk stBest;
    stBest.divergence = p_stFound;
    // Steps after the divergence play no part: nStep 4 keeps five steps, nStep -1 none.
    p_vecSteps.resize(static_cast<size_t>(p_stFound.nStep + 1));
    stBest.steps = p_vecSteps;
    // Keeps a candidate that parts in the same way, cut after the step where it parts.
    auto fnTry = [&](const std::vector<Step>& p_vecCandidate) {
        ++stBest.nRuns;
        bool bInvalid = false;
        std::optional<Divergence> optFound = runSteps(p_stCamera, p_stSetup, p_vecCandidate, &bInvalid);
        if (!optFound || !hasKind(*optFound, strKind))
            return false;
        // A candidate may part before its end, so the best can lose more steps than were taken
        // out; the loops below ask for its size anew each time.
        stBest.steps.assign(p_vecCandidate.begin(), p_vecCandidate.begin() + (optFound->nStep + 1));
        stBest.divergence = *optFound;
        return true;
    };
    bool bProgress = true;
    // One removal can make another possible, so passes repeat until one changes nothing. The time
    // is looked at between runs, so the last run may overshoot it.
    while (bProgress && since(objBegin) < p_dSeconds) {
        bProgress = false;
        // Leave out runs of steps, long ones first.
        for (size_t nChunk = std::max<size_t>(1, stBest.steps.size() / 2);
             nChunk >= 1 && since(objBegin) < p_dSeconds; nChunk /= 2) {
            // Twelve steps, if none can go, are tried in chunks of 6, 3 and 1.
            size_t nAt = 0;
            while (nAt < stBest.steps.size() && since(objBegin) < p_dSeconds) {
                std::vector<Step> vecCandidate = stBest.steps;
                size_t nEnd = std::min(vecCandidate.size(), nAt + nChunk);
                vecCandidate.erase(vecCandidate.begin() + static_cast<long>(nAt),
                                   vecCandidate.begin() + static_cast<long>(nEnd));
                // On success the steps behind have moved up to nAt, so it stays; otherwise the
                // chunk is needed and is stepped over.
                if (fnTry(vecCandidate))
                    bProgress = true;
                else
                    nAt += nChunk;
            }
            if (nChunk == 1)
                break;
        }
        // Then make each step simpler.
        for (size_t i = 0; i < stBest.steps.size() && since(objBegin) < p_dSeconds; ++i)
            for (const Step& stSimpler : simpler(stBest.steps[i], p_stCamera.stWorld)) {
                std::vector<Step> vecCandidate = stBest.steps;
                vecCandidate[i] = stSimpler;
                if (i < stBest.steps.size() && fnTry(vecCandidate)) {
                    bProgress = true;
                    // The remaining forms were made from the step as it was before this change;
                    // the next pass makes new ones.
                    break;
                }
            }
    }
    return stBest;
}

std::string script(const Camera& p_stCamera, const Setup& p_stSetup, uint64_t p_nSeed, size_t p_nFoundSteps,
                   const Shrunk& p_stShrunk)
{
    auto fnName = [&](u32 p_nKey) { return p_stCamera.name(p_nKey); };
    const Divergence& stFound = p_stShrunk.divergence;
    std::string strRules = p_stSetup.stRules.offList();
    std::string strOut;
    strOut += "# The library and the model of its contract part here: found by\n";
    strOut += "# tools/model-check --seed " + std::to_string(p_nSeed) +
              (strRules.empty() ? "" : " --old " + strRules) + ", shrunk from " +
              std::to_string(p_nFoundSteps) + " steps to " + std::to_string(p_stShrunk.steps.size()) + ".\n";
    strOut += "# Run it with tools/vtsim test; it fails at its first expect line while they part.\n";
    strOut += stFound.nStep < 0 ? "# At the first start, model against library:\n"
                                : "# After the last step, model against library:\n";
    for (const Difference& stDifference : stFound.differences)
        strOut += "#   " + stDifference.strWhat + ": " + stDifference.strModel + " against " +
                  stDifference.strLibrary + "\n";
    strOut += std::string(kPrelude) + "\n";
    // runBoth() empties the logs before each step, the script does not; clearing right before the
    // last step makes its expected count cover that step alone.
    bool bLog = hasKind(stFound, "log");
    for (size_t i = 0; i < p_stShrunk.steps.size(); ++i) {
        if (bLog && static_cast<int>(i) == stFound.nStep)
            strOut += "errlog clear\n";
        strOut += p_stShrunk.steps[i].line(fnName) + "\n";
    }
    // Differences may share an expect line; it is printed once, at its first place, and those
    // without one appear just in the header.
    std::set<std::string> setSeen;
    for (const Difference& stDifference : stFound.differences)
        if (!stDifference.strExpect.empty() && setSeen.insert(stDifference.strExpect).second)
            strOut += stDifference.strExpect + "\n";
    return strOut;
}

}  // namespace model
