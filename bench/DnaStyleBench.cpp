// getDnaStyle on the shipped camera style with the shipped ISP profile,
// against TinyXML's own parse and print of the same text (the floor: the
// adaptation parses and prints the style once, plus its tree walks, ISP
// queries and printed lines). The shared main sends standard output to
// /dev/null while a benchmark runs, so the always-printed lines are part of
// the cost.

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchPairs.h"
#include "IspSim.h"
#include "SensorDnaStyle.h"
#include "SensorXml.h"

namespace {

std::string shippedStyle()
{
    std::ifstream in(VT_SOURCE_DIR "/data/device/Style.xml", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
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
    if (!isp_sim::loadProfile(VT_SOURCE_DIR "/data/device/IMX327.profile")) {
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

// The input checks of the call alone: the size and depth scan and the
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

}  // namespace

VT_BENCH_PAIRS({"getDnaStyle, shipped style", "BM_GetDnaStyle", "BM_TinyXmlParsePrint"},
               {"getDnaStyle's input checks, share of the call", "BM_InputChecks", "BM_GetDnaStyle", 0.05});
