// getDnaStyle on the shipped camera style with the shipped ISP profile,
// against TinyXML's own parse and print of the same text (the floor: the
// adaptation parses and prints the style once, plus its tree walks, ISP
// queries and printed lines). Standard output goes to /dev/null, so the
// always-printed lines are part of the cost.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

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

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The style's printed lines go to /dev/null, the benchmark's report to
    // standard error.
    if (freopen("/dev/null", "w", stdout) == nullptr)
        return 1;
    benchmark::ConsoleReporter objReporter;
    objReporter.SetOutputStream(&std::cerr);
    objReporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&objReporter);
    benchmark::Shutdown();
    return 0;
}
