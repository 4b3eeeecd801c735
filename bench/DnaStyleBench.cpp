// The style code on the shipped camera files with the shipped ISP profile.
//
// getDnaStyle on the shipped style against TinyXML's own parse and print of
// the same text (the floor: the adaptation parses and prints the style
// once, plus its tree walks, ISP queries and printed lines), and the share
// of its input checks. The shared main sends standard output to /dev/null
// while a benchmark runs, so the always-printed lines are part of the cost.
//
// Then the costliest inputs within the bounds of SensorXml.h and
// SensorStyle.h, each against the shipped files doing the same work, held
// to twenty times their cost (debug level 1 without a sign file, as on a
// camera in the field):
//
// - mergeStyle: a style of 121,422 bytes with 1021 nodes and 4080
//   attributes, and a diversity document of 107,121 bytes with 1024 nodes,
//   64 conditions and 64 operations that each add a tab of 14 nodes. Their
//   values are the bytes TinyXML prints at most cost: double quotes, each
//   "&quot;", and 4096 tabs in each document, each a reference, one sprintf.
//   The merge is too large, and so is the style saved unmerged: the merge
//   parses and saves everything, saves again, and refuses the style;
// - getDnaStyle and getFctData: the merged form (126,061 bytes) of a style
//   of 1016 parameters of a dynamic command without a value, each one a
//   match, a debug print check and a new attribute, and 4096 tabs in their
//   values, each a reference in the merged form;
// - getUIStyleFile of the same style, under the controller lock.

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "BenchPairs.h"
#include "DeviceSandbox.h"
#include "ISensorController.h"
#include "IspSim.h"
#include "MergeStyleText.h"
#include "ModuleConfigure.h"
#include "RuntimeControl.h"
#include "SensorDebug.h"
#include "SensorDnaStyle.h"
#include "SensorStyle.h"
#include "SensorXml.h"

namespace {

const char* const kDetail = "max_scheme=4)sensor=S2M)lens=Z4X)irled=850nm)board=BL0301)";

std::string sourceFile(const char* p_szName)
{
    std::ifstream in(std::string(VT_SOURCE_DIR "/data/device/") + p_szName, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string shippedStyle() { return sourceFile("Style.xml"); }

// A distinct attribute name for every i.
std::string nameOf(int i)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string strName(1, kLetters[i % 52]);
    for (i /= 52; i > 0; i /= 52)
        strName += kLetters[i % 52];
    return strName;
}

// Attributes of empty values, named b, c, d, ...
std::string emptyAttributes(int p_nCount)
{
    std::string strText;
    for (int i = 1; i <= p_nCount; ++i)
        strText += " " + nameOf(i) + "=''";
    return strText;
}

// The share of value i of p_nValues values that hold SNS_XML_REFERENCES_MAX
// tabs between them.
size_t tabsOf(int i, int p_nValues)
{
    const int kTabs = SNS_XML_REFERENCES_MAX;
    return static_cast<size_t>(kTabs * (i + 1) / p_nValues - kTabs * i / p_nValues);
}

// Value i of p_nValues single-quoted values of p_nBytes: its tabs, then
// double quotes.
std::string costliestValue(int i, int p_nValues, size_t p_nBytes)
{
    size_t nTabs = tabsOf(i, p_nValues);
    return std::string(nTabs, '\t') + std::string(p_nBytes - nTabs, '"');
}

std::string costliestMergeStyle()
{
    std::string strStyle = "<S>";
    for (int t = 0; t < 255; ++t) {
        strStyle += "<T key='t" + std::to_string(t) + "'>";
        for (int p = 0; p < 3; ++p)
            strStyle += "<P id='" + std::to_string(t * 3 + p) + "' f='" +
                        costliestValue(t * 3 + p, 765, 120) + "'" + emptyAttributes(3) + "/>";
        strStyle += "</T>";
    }
    return strStyle + "</S>";
}

std::string costliestMergeDiversity()
{
    std::string strDiversity;
    for (int g = 0; g < 63; ++g)
        strDiversity += "<G " + nameOf(g) + "s='x'/>";
    strDiversity += "<G sensor='S2M'>";
    for (int i = 0; i < 64; ++i) {
        strDiversity += "<AddAfter tab_key='t" + std::to_string(i * 3) + "'><T key='n'>";
        for (int k = 0; k < 13; ++k)
            strDiversity += "<P a='" + costliestValue(i * 13 + k, 832, 100) + "'" + emptyAttributes(3) + "/>";
        strDiversity += "</T></AddAfter>";
    }
    return strDiversity + "</G>";
}

std::string costliestDnaStyleFile()
{
    std::string strStyle = "<S>";
    for (int t = 0; t < 4; ++t) {
        strStyle += "<T>";
        // The merged form must fit the bounds: a tab takes six bytes of it,
        // as the reference the merge saves, a double quote too.
        for (int p = 0; p < 254; ++p) {
            size_t nTabs = tabsOf(t * 254 + p, 1016);
            strStyle +=
                "<P id='49' f='" + std::string(nTabs, '\t') + std::string(97 - 6 * nTabs, 'x') + "'/>";
        }
        strStyle += "</T>";
    }
    return strStyle + "</S>";
}

// What init hands every later reader: the style merged with its diversity.
std::string merged(const std::string& p_strStyle, const std::string& p_strDiversity)
{
    return vt::mergeStyleText(kDetail, p_strStyle, p_strDiversity).strText;
}

struct Inputs {
    std::string strShippedStyle = shippedStyle();
    std::string strShippedDiversity = sourceFile("StyleDiversity.xml");
    std::string strShippedMerged;
    std::string strMergeStyle = costliestMergeStyle();
    std::string strMergeDiversity = costliestMergeDiversity();
    std::string strDnaStyleFile = costliestDnaStyleFile();
    std::string strDnaStyle;

    Inputs()
    {
        vt::layShippedCamera();
        unlink(SNS_DEBUG_SIGN_FILE);
        isp_sim::loadProfile(VT_SOURCE_DIR "/data/device/S2M.profile");
        strShippedMerged = merged(strShippedStyle, strShippedDiversity);
        strDnaStyle = merged(strDnaStyleFile, strShippedDiversity);
    }
};

const Inputs& inputs()
{
    static const Inputs* s_pInputs = new Inputs;  // lives to the end of the process
    return *s_pInputs;
}

void BM_TinyXmlParsePrint(benchmark::State& state)
{
    const std::string strStyle = shippedStyle();
    for (auto _ : state) {
        TiXmlDocument objDoc;
        objDoc.Parse(strStyle.c_str(), nullptr, TIXML_ENCODING_UTF8);
        TiXmlPrinter objPrinter;
        objDoc.Accept(&objPrinter);
        std::string strOut = objPrinter.Str();
        benchmark::DoNotOptimize(strOut.data());
    }
    state.counters["style_bytes"] = static_cast<double>(strStyle.size());
}
BENCHMARK(BM_TinyXmlParsePrint);

void BM_GetDnaStyle(benchmark::State& state)
{
    const std::string strStyle = shippedStyle();
    if (!isp_sim::loadProfile(VT_SOURCE_DIR "/data/device/S2M.profile")) {
        state.SkipWithError("profile not loaded");
        return;
    }
    for (auto _ : state) {
        std::string strOut;
        getDnaStyle(strStyle.c_str(), strOut);
        benchmark::DoNotOptimize(strOut.data());
    }
    state.counters["style_bytes"] = static_cast<double>(strStyle.size());
}
BENCHMARK(BM_GetDnaStyle);

// The input checks of the call alone: the scan against the bounds and the
// copy with zeros behind it that TinyXML parses. Against the whole call,
// the ratio is the share of its time they take.
void BM_InputChecks(benchmark::State& state)
{
    const std::string strStyle = shippedStyle();
    for (auto _ : state) {
        benchmark::DoNotOptimize(xmlTextFits(strStyle.c_str(), TIXML_ENCODING_UTF8));
        std::vector<char> vecText(strStyle.size() + 1 + SNS_XML_ZERO_TAIL, '\0');
        memcpy(vecText.data(), strStyle.data(), strStyle.size());
        benchmark::DoNotOptimize(vecText.data());
    }
}
BENCHMARK(BM_InputChecks);

void runMerge(benchmark::State& state, const std::string& p_strStyle, const std::string& p_strDiversity)
{
    for (const std::string* pText : {&p_strStyle, &p_strDiversity}) {
        XmlCheck stCheck = checkXmlText(pText->c_str(), TIXML_ENCODING_UTF8, XmlLimits());
        if (!stCheck.fits()) {
            state.SkipWithError(("an input beyond the bounds: " + describeXmlCheck(stCheck)).c_str());
            return;
        }
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(merged(p_strStyle, p_strDiversity).size());
    state.counters["in_bytes"] = static_cast<double>(p_strStyle.size() + p_strDiversity.size());
}

void BM_MergeShipped(benchmark::State& state)
{
    runMerge(state, inputs().strShippedStyle, inputs().strShippedDiversity);
}
BENCHMARK(BM_MergeShipped)->UseRealTime();

void BM_MergeCostliest(benchmark::State& state)
{
    runMerge(state, inputs().strMergeStyle, inputs().strMergeDiversity);
}
BENCHMARK(BM_MergeCostliest)->UseRealTime();

void runDna(benchmark::State& state, const std::string& p_strStyle)
{
    if (p_strStyle.empty()) {
        state.SkipWithError("the style was refused by its merge");
        return;
    }
    for (auto _ : state) {
        std::string strOut;
        getDnaStyle(p_strStyle.c_str(), strOut);
        benchmark::DoNotOptimize(strOut.data());
    }
    state.counters["style_bytes"] = static_cast<double>(p_strStyle.size());
}

void BM_DnaShipped(benchmark::State& state) { runDna(state, inputs().strShippedMerged); }
BENCHMARK(BM_DnaShipped)->UseRealTime();

void BM_DnaCostliest(benchmark::State& state) { runDna(state, inputs().strDnaStyle); }
BENCHMARK(BM_DnaCostliest)->UseRealTime();

void runFactory(benchmark::State& state, const std::string& p_strStyle)
{
    std::vector<char> vecStyle(p_strStyle.begin(), p_strStyle.end());
    vecStyle.push_back('\0');
    std::vector<KeyVal> vecKeyVal(SNS_FCT_KEYVAL_MAX);
    u32 nNum = 0;
    for (auto _ : state) {
        getFctData(vecStyle.data(), vecKeyVal.data(), &nNum);
        benchmark::DoNotOptimize(nNum);
    }
    state.counters["records"] = static_cast<double>(nNum);
}

void BM_FactoryShipped(benchmark::State& state) { runFactory(state, inputs().strShippedMerged); }
BENCHMARK(BM_FactoryShipped)->UseRealTime();

void BM_FactoryCostliest(benchmark::State& state) { runFactory(state, inputs().strDnaStyle); }
BENCHMARK(BM_FactoryCostliest)->UseRealTime();

// One controller, started afresh on the style file a side asks for (outside
// the timed loop) when the other side left another one.
struct Camera {
    ISensorController objController;
    const std::string* pStyleFile = nullptr;

    void startWith(const std::string& p_strStyleFile)
    {
        if (pStyleFile == &p_strStyleFile)
            return;
        if (pStyleFile != nullptr)
            objController.uinit();
        vt::writeFile("/hd1/moduleConfig/sensorConfig/style/Style.xml", p_strStyleFile);
        for (int i = 0; i < 4; ++i)
            unlink(("/mnt/mtd/code/config_file/sensor" + std::to_string(i) + ".cfg").c_str());
        unlink("/mnt/mtd/code/config_file/snsversion.cfg");
        RuntimeControl::setWaitScale(0.01);
        objController.init(shippedModule());
        objController.setParamMode(0);
        pStyleFile = &p_strStyleFile;
    }

    static ModuleConfigure shippedModule()
    {
        ModuleConfigure objConfigure;
        objConfigure.setModuleId(17);
        objConfigure.setDetail(kDetail);
        return objConfigure;
    }
};

Camera& camera()
{
    static Camera* s_pCamera = new Camera;  // lives to the end of the process
    return *s_pCamera;
}

void runUiStyle(benchmark::State& state, const std::string& p_strStyleFile)
{
    camera().startWith(p_strStyleFile);
    size_t nBytes = 0;
    for (auto _ : state) {
        nBytes = camera().objController.getUIStyleFile().size();
        benchmark::DoNotOptimize(nBytes);
    }
    state.counters["text_bytes"] = static_cast<double>(nBytes);
}

void BM_UiStyleShipped(benchmark::State& state) { runUiStyle(state, inputs().strShippedStyle); }
BENCHMARK(BM_UiStyleShipped)->UseRealTime();

void BM_UiStyleCostliest(benchmark::State& state) { runUiStyle(state, inputs().strDnaStyleFile); }
BENCHMARK(BM_UiStyleCostliest)->UseRealTime();

}  // namespace

VT_BENCH_PAIRS({"getDnaStyle, shipped style", "BM_GetDnaStyle", "BM_TinyXmlParsePrint"},
               {"getDnaStyle's input checks, share of the call", "BM_InputChecks", "BM_GetDnaStyle", 0.05},
               {"mergeStyle, costliest files within the bounds", "BM_MergeCostliest/real_time",
                "BM_MergeShipped/real_time", 20},
               {"getDnaStyle, costliest style within the bounds", "BM_DnaCostliest/real_time",
                "BM_DnaShipped/real_time", 20},
               {"getFctData, costliest style within the bounds", "BM_FactoryCostliest/real_time",
                "BM_FactoryShipped/real_time", 20},
               {"getUIStyleFile, costliest style within the bounds", "BM_UiStyleCostliest/real_time",
                "BM_UiStyleShipped/real_time", 20});
