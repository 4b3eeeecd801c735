// Every report names, after "fun:", the operation the library's texts give
// it, wherever its code lives: field engineers filter the error log by these
// names. Each row makes one report happen on a small device and checks the
// name of every report of that kind and text the run printed.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ControllerThreadSupport.h"
#include "MergeStyleText.h"
#include "SensorStyle.h"

namespace {

// One printed report: its tag, its "fun:" and the first line of its text
// (for an assertion failure, the condition line).
struct Printed {
    std::string tag;
    std::string fun;
    std::string text;
};

std::vector<Printed> reportsOf(const std::string& p_strOut)
{
    std::vector<Printed> vecReports;
    std::vector<std::string> vecLines = vt::textLines(p_strOut);
    // A report takes two lines, so the loop ends one line early to keep vecLines[i + 1] in range.
    // Writing the bound as i + 1 also holds for empty output, where size() - 1 would wrap around.
    for (size_t i = 0; i + 1 < vecLines.size(); ++i) {
        const std::string& strLine = vecLines[i];
        size_t nTag = strLine.find("[sensor ");
        size_t nFun = strLine.find(" fun:");
        size_t nAt = strLine.find(" line:");
        // A line counts as the head of a report when it holds all three marks and " line:" comes
        // after " fun:"; otherwise the length taken for the name below would wrap around.
        if (nTag == std::string::npos || nFun == std::string::npos || nAt == std::string::npos || nAt < nFun)
            continue;
        std::string strText = vecLines[i + 1];
        const std::string strFailed = "   ~~~Assertion failed.";
        // Cuts the closing words off an assertion line so that a row can be compared with the bare
        // condition. The size is tested first because the subtraction is unsigned.
        if (strText.size() >= strFailed.size() &&
            strText.compare(strText.size() - strFailed.size(), strFailed.size(), strFailed) == 0)
            strText.resize(strText.size() - strFailed.size());
        // The tag runs from its bracket through the closing one, as in "[sensor dbg]". The name
        // starts 5 characters after nFun, the length of " fun:", and ends before " line:", so "
        // fun:init line:" yields "init".
        vecReports.push_back(Printed{strLine.substr(nTag, strLine.find(']', nTag) + 1 - nTag),
                                     strLine.substr(nFun + 5, nAt - nFun - 5), strText});
    }
    return vecReports;
}

class ReportNamesTest : public vt::ControllerTest {
protected:
    // Two schemes on file, scheme 1 with another brightness and an iris
    // nudge; every print shown, assertions never ending the process.
    void lay()
    {
        // All rows run inside one test, so SetUp cannot separate them. This is called before each
        // row and rebuilds the files, the ISP profile and the fault list, so that what one row
        // removed or broke does not reach the next.
        vt::clearDevice();
        vt::layDevice(vt::kTinyStyle);
        std::string strError;
        ASSERT_TRUE(isp_sim::loadProfileText(vt::kTinyProfile, &strError)) << strError;
        // A fault set by failOnce that its row did not use up would otherwise strike a call of a
        // later row.
        isp_sim::clearFaults();
        vt::writeScheme(vt::schemeFile(0), vt::tinyScheme(1, 0, 0, 24, 0));
        std::vector<KeyVal> vecOther = vt::tinyScheme(0, 0, 0, 24, 0);
        // Scheme 1 has to differ from scheme 0, or a switch would have nothing to show: 61 is the
        // value refused in the switch rows, and the iris nudge is there for the row about the
        // one-shot action held back.
        vt::setValue(vecOther, KEY_BRIGHTNESS, 61);
        vt::setValue(vecOther, KEY_IRIS_UP, 1);
        vt::writeScheme(vt::schemeFile(1), vecOther);
        vt::writeVersion(8);
        ASSERT_TRUE(vt::writeFile(vt::kDebugSign, "7\n0\n"));
    }

public:
    // Public, like the helpers below, because the rows are lambdas outside the class that reach
    // the fixture through a reference.
    ISensorController& controller() { return m_objController; }
    // The output of a start.
    std::string started(const std::string& p_strDetail = "max_scheme=2)")
    {
        // The start captures its own output in m_strInitOut. A row that wants a damaged device has
        // to change the files or set the fault before calling this.
        start(p_strDetail);
        return m_strInitOut;
    }
    // The output of p_fnStep on a started controller in manual mode.
    std::string after(const std::function<void(ISensorController&)>& p_fnStep)
    {
        // The start and the change to manual mode happen before the capture, so their reports
        // cannot satisfy a row that is about p_fnStep. Files changed inside the step change after
        // the start has read them.
        start();
        manual();
        return vt::captureStdout([&] { p_fnStep(m_objController); });
    }
    void end()
    {
        // The merge rows do not start the controller, so there may be nothing to stop. The uinit
        // row calls end() itself, and the loop then calls it again.
        if (m_bInited)
            stop();
        // The video modules are locals of the test body while the controller belongs to the
        // fixture and outlives them, so it must not keep a pointer to one. It also gives the next
        // row a controller without a module.
        m_objController.setVideoStreamModule(nullptr);
    }
};

// The style merge on its own, as initSysConf calls it.
std::string merged(const char* p_szDetail, const std::string& p_strStyle, const std::string& p_strDiversity)
{
    // Needs no controller, which is why the rows using it ignore their R argument.
    return vt::captureStdout([&] { vt::mergeStyleText(p_szDetail, p_strStyle, p_strDiversity); });
}

// Builds a parameter text that repeats key 34: a count of 3 gives "(34,0)(34,1)(34,2)". The row
// with 25 items goes one past the 24 records that init reports for this device.
std::string schemeItems(int p_nCount)
{
    std::string strText;
    for (int i = 0; i < p_nCount; ++i)
        strText += "(34," + std::to_string(i) + ")";
    return strText;
}

TEST_F(ReportNamesTest, EveryReportNamesItsOperation)
{
    using R = ReportNamesTest;
    using C = ISensorController;
    // Answers notifications with -1 for the "not taken" rows. Both modules are declared ahead of
    // the table because its lambdas hold references to them.
    vt::RecordingVideo objRefusing;
    objRefusing.failWith(-1);
    vt::LockedVideo objLocked;
    // Used twice in one merge, once in the style and once in the tab a rule adds, which brings the
    // merged text above 140,000 characters.
    const std::string strWide(70000, 'x');
    struct Case {
        const char* name;
        const char* tag;
        const char* fun;
        const char* text;  // the first line of the report's text begins so; "\n" at its end: is so
        // Produces the output to search. It may prepare the device first, since lay() has already
        // run by then.
        std::function<std::string(R&)> run;
    } cases[] = {
        // Parameter application.
        {"unknown key", "[sensor assert]", "setParameters", "-1 != findFromKeyCmdMap(",
         [](R& t) {
             // A key that the command map does not hold, so the lookup gives -1 and the condition
             // fails.
             return t.after([](C& c) {
                 KeyVal kv{5555, 9};
                 c.setParameters(&kv, 1, true);
             });
         }},
        {"refused record", "[sensor err]", "setParameters", "set KEY_CONTRAST (2353,3) func:",
         [](R& t) {
             // Set inside the step, after the start, so that a set sent during the start cannot
             // use up the single failure. The same holds for the other steps that call failOnce.
             return t.after([](C& c) {
                 isp_sim::failOnce(2353, IA_CMD_OPT_SET, -4);
                 c.setParameter(KEY_CONTRAST, 3, true);
             });
         }},
        {"key the schemes do not hold", "[sensor dbg]", "setParameters", "SET_KEY_VAL FAILED",
         [](R& t) { return t.after([](C& c) { c.setParameter(KEY_METER_AREA, 1, true); }); }},
        {"key refused in a switch", "[sensor warn]", "setParameters", "switch_to(1): key(34)",
         [](R& t) {
             return t.after([](C& c) {
                 isp_sim::failOnce(34, IA_CMD_OPT_SET, -4);
                 c.setParamScheme(1);
             });
         }},
        {"ISP call", "[sensor dbg]", "doIaCmd", "====================== cmd:34 dir:0 val:60",
         [](R& t) { return t.after([](C& c) { c.setParameter(KEY_BRIGHTNESS, 60, true); }); }},
        {"one-shot action held back", "[sensor dbg]", "doIaCmd_User", "ignored auto focus once",
         [](R& t) { return t.after([](C& c) { c.setParamScheme(1); }); }},
        // Schemes and the sensor thread.
        {"switch", "[sensor dbg]", "switch_to", "switch_to(): 0 -> 1",
         [](R& t) { return t.after([](C& c) { c.setParamScheme(1); }); }},
        {"switch with a refusal", "[sensor assert]", "switch_to",
         "SNS_SUCCESS == setParameters(m_ppUserKeyVal[",
         [](R& t) {
             // The same refusal as in the row "key refused in a switch". It is reported at two
             // levels, as a warning by setParameters and as a failed assertion by switch_to, and
             // each must carry its own name.
             return t.after([](C& c) {
                 isp_sim::failOnce(34, IA_CMD_OPT_SET, -4);
                 c.setParamScheme(1);
             });
         }},
        {"switch by the clock", "[sensor dbg]", "sensorThread", "SCHEME: auto switch_to(0)",
         [](R& t) { return t.started(); }},
        {"scheme out of range", "[sensor assert]", "setParamScheme", "p_nScheme >= 0 && ",
         [](R& t) { return t.after([](C& c) { c.setParamScheme(-1); }); }},
        {"mode out of range", "[sensor assert]", "setParamMode", "0 == p_nMode || 1 == p_nMode",
         [](R& t) {
             return t.after([](C& c) {
                 // 2 is neither of the two modes the condition allows. The call with 0 then ends
                 // the step on a valid mode.
                 c.setParamMode(2);
                 c.setParamMode(0);
             });
         }},
        {"window starting after 24:00", "[sensor dbg]", "paramCheck",
         "failed!!!! nParamSchemeStartTime(2500)\n",
         [](R& t) {
             // The 25 under key 8001 is printed as 2500, so hours count in hundreds and 24:00 is
             // 2400. The line break closing the expected text matters: without it, a report that
             // goes on with the end time after the same words would match too.
             return t.after([](C& c) {
                 c.setParameters("(8001,25)", true);
                 c.flush();
             });
         }},
        {"window ending after 24:00", "[sensor dbg]", "paramCheck", "failed!!!! nParamSchemeEndTime(2500)",
         [](R& t) {
             return t.after([](C& c) {
                 c.setParameters("(8003,25)", true);
                 c.flush();
             });
         }},
        {"window ending before its start", "[sensor dbg]", "paramCheck",
         "failed!!!! nParamSchemeStartTime(1800) nParamSchemeEndTime(800)",
         [](R& t) {
             // 18 and 8 become 1800 and 800. Both lie below 2400, so it is only their order that
             // is wrong here.
             return t.after([](C& c) {
                 c.setParameters("(8001,18)(8003,8)", true);
                 c.flush();
             });
         }},
        // The start.
        {"start", "[sensor dbg]", "init", "m_nKeyValNum(24)", [](R& t) { return t.started(); }},
        {"start done", "[sensor dbg]", "init", "ISensorController::initSensor  success",
         [](R& t) { return t.started(); }},
        {"no version file", "[sensor warn]", "init", "check the sensor version",
         [](R& t) {
             unlink(vt::kVersionFile);
             return t.started();
         }},
        {"version file not written", "[sensor assert]", "init", "SNS_SUCCESS == setVersion(m_nVersion)",
         [](R& t) {
             unlink(vt::kVersionFile);
             // A directory with an entry in it takes the file's name. It can neither be opened for
             // writing nor be replaced by a file, so setVersion has to fail.
             vt::makeDirs(std::string(vt::kVersionFile) + "/x");
             return t.started();
         }},
        {"no scheme 0", "[sensor assert]", "init",
         "SNS_SUCCESS == keyValFromFile(szFileName, m_ppUserKeyVal[0]",
         [](R& t) {
             unlink(vt::schemeFile(0).c_str());
             // With a directory under the name of scheme 0, no records can be read from there.
             vt::makeDirs(vt::schemeFile(0));
             return t.started();
         }},
        {"too many schemes", "[sensor assert]", "initSysConf",
         "p_stSysConf->nSchemeSum <= SNS_SCHEME_SUM_MAX", [](R& t) { return t.started("max_scheme=99)"); }},
        {"no machine information", "[sensor assert]", "initSysConf", "SystemInfoParser::parseMachineInfo(",
         [](R& t) {
             unlink(vt::kMachineInfoFile);
             return t.started();
         }},
        {"no diversity file", "[sensor assert]", "initSysConf", "loadFromFile(strStyleDivFileName.c_str()",
         [](R& t) {
             unlink(vt::kDiversityFile);
             return t.started();
         }},
        {"length of no file", "[sensor assert]", "getFileLen", "file.open(file_name)",
         [](R& t) {
             // The cause is the same as in the row before, but the report looked for comes from
             // the function that measures the file, not from its caller.
             unlink(vt::kDiversityFile);
             return t.started();
         }},
        {"file read", "[sensor dbg]", "loadFromFile", "open file:", [](R& t) { return t.started(); }},
        // The style merge and the factory values.
        {"diversity not parsed", "[sensor assert]", "mergeStyle", "doc_style_div.LoadMem(",
         [](R&) { return merged("sensor=B)", vt::kTinyStyle, "<G"); }},
        {"rule looked at", "[sensor dbg]", "mergeStyle", "modi_attr->Name()(sensor)",
         [](R&) {
             // The rule is meant for sensor X while the machine has B. The report still appears,
             // so it belongs to looking at a rule and not to applying it.
             return merged("sensor=B)", vt::kTinyStyle, "<G sensor=\"X\"><Delete tab_key=\"no\"/></G>");
         }},
        {"rule without operations", "[sensor assert]", "mergeStyle", "NULL != (node_second = ",
         [](R&) { return merged("sensor=B)", vt::kTinyStyle, "<G sensor=\"B\"/>"); }},
        {"merge too large", "[sensor assert]", "mergeStyle", "checkXmlText(strText.c_str(), ",
         [&](R&) {
             return merged("sensor=B)", "<S><Tab key=\"a\" v=\"" + strWide + "\"/></S>",
                           "<G sensor=\"B\"><AddAfter tab_key=\"a\"><Tab key=\"b\" v=\"" + strWide +
                               "\"/></AddAfter></G>");
         }},
        {"merged text", "[sensor info]", "mergeStyle", "<S>",
         [](R&) { return merged("sensor=B)", vt::kTinyStyle, "<None/>"); }},
        {"style without tabs", "[sensor assert]", "updateStyleTab", "NULL != (tab_node = ",
         [](R&) { return merged("sensor=B)", "<S/>", "<G sensor=\"B\"><Delete tab_key=\"a\"/></G>"); }},
        {"dynamic commands", "[sensor dbg]", "getDnaStyle", "dnaCmdList.cmd_cnt(",
         [](R& t) { return t.started(); }},
        {"dynamic commands refused", "[sensor assert]", "getDnaStyle",
         "SNS_SUCCESS == ia_ioctrl(IA_CMD_DYNAMIC_PARAMS_CMDS_GET",
         [](R& t) {
             // Set before the start because the command list is requested while the controller
             // starts.
             isp_sim::failOnce(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, -1);
             return t.started();
         }},
        {"style not parsed", "[sensor assert]", "getDnaStyle", "objStyleXmlDoc.LoadMem(",
         [](R& t) {
             vt::writeFile(vt::kStyleFile, "");
             return t.started();
         }},
        {"adapted style not parsed", "[sensor assert]", "getFctData", "objDnaStyleDoc.LoadMem(",
         [](R& t) {
             // The same empty style file as in the row before, now checked for the second parse it
             // makes fail, the one in getFctData.
             vt::writeFile(vt::kStyleFile, "");
             return t.started();
         }},
        {"dynamic range applied", "[sensor dbg]", "doDnaStyle", "_________________cmd(",
         [](R& t) {
             // Replaces the small device from lay() with the shipped camera's files. The debug
             // file is written again afterwards so that the dbg report is printed whatever the new
             // layout left there.
             vt::layShippedCamera();
             vt::writeFile(vt::kDebugSign, "7\n0\n");
             return t.started("max_scheme=4)sensor=S2M)");
         }},
        {"correction", "[sensor dbg]", "keyval_correct", "before correct: (",
         [](R& t) {
             vt::layShippedCamera();
             vt::writeFile(vt::kDebugSign, "7\n0\n");
             // The output of the start is dropped here. Corrections printed by getAllParameters
             // are the ones this row has to find.
             t.started("max_scheme=4)sensor=S2M)");
             return vt::captureStdout([&] {
                 std::string strAll;
                 t.controller().getAllParameters(strAll);
             });
         }},
        // Parameters one by one and as texts.
        {"get", "[sensor dbg]", "getParameter", "p_nKey(34)\n",
         [](R& t) {
             return t.after([](C& c) {
                 int nVal = 0;
                 c.getParameter(KEY_BRIGHTNESS, nVal);
             });
         }},
        {"get the ISP refuses", "[sensor assert]", "getParameter",
         "SNS_SUCCESS == doIaCmd(p_nKey, IA_CMD_OPT_GET, &p_nVal)",
         [](R& t) {
             return t.after([](C& c) {
                 // An earlier row uses KEY_METER_AREA as a key the schemes do not hold, so its
                 // value has to come from the ISP, where the fault is waiting.
                 isp_sim::failOnce(KEY_METER_AREA, IA_CMD_OPT_GET, -1);
                 int nVal = 0;
                 c.getParameter(KEY_METER_AREA, nVal);
             });
         }},
        {"set", "[sensor dbg]", "setParameter", "p_Parameters22222222222(34, 60)",
         [](R& t) { return t.after([](C& c) { c.setParameter(KEY_BRIGHTNESS, 60, true); }); }},
        {"set as text", "[sensor dbg]", "setParameters", "p_Parameters1111111111((34,60))",
         [](R& t) { return t.after([](C& c) { c.setParameters("(34,60)", true); }); }},
        {"text of too many items", "[sensor assert]", "setParameters", "nNum <= m_nKeyValSum",
         [](R& t) { return t.after([](C& c) { c.setParameters(schemeItems(25), true); }); }},
        {"all", "[sensor dbg]", "getAllParameters", "current scheme: 0\n",
         [](R& t) {
             return t.after([](C& c) {
                 std::string strAll;
                 c.getAllParameters(strAll);
             });
         }},
        // Saving, restoring, reverting and resetting.
        {"restore", "[sensor dbg]", "restore", "p_nKey(34)\n",
         [](R& t) { return t.after([](C& c) { c.restore(KEY_BRIGHTNESS); }); }},
        {"restore of no key", "[sensor assert]", "restore", "-1 != nPos",
         [](R& t) { return t.after([](C& c) { c.restore(4242); }); }},
        {"revert", "[sensor dbg]", "resetToLastParameters", "\n",
         [](R& t) { return t.after([](C& c) { c.resetToLastParameters(); }); }},
        {"revert without a file", "[sensor assert]", "resetToLastParameters",
         "SNS_SUCCESS == keyValFromFile(szTmp, ",
         [](R& t) {
             return t.after([](C& c) {
                 unlink(vt::schemeFile(0).c_str());
                 c.resetToLastParameters();
             });
         }},
        {"scheme file missing", "[sensor assert]", "keyValFromFile", "file.open(file_name)\n",
         [](R& t) {
             return t.after([](C& c) {
                 // The same step as in the row before. One missing file gives two reports, from
                 // keyValFromFile and from its caller resetToLastParameters.
                 unlink(vt::schemeFile(0).c_str());
                 c.resetToLastParameters();
             });
         }},
        {"scheme file short", "[sensor assert]", "keyValFromFile", "nSize == sizeof(KeyVal)*p_nKeyValNum",
         [](R& t) {
             return t.after([](C& c) {
                 // 16 bytes are two records of 8 bytes, where the 24 records of a scheme need 192.
                 vt::writeFile(vt::schemeFile(0), std::string(16, '\0'));
                 c.resetToLastParameters();
             });
         }},
        {"scheme file of other keys", "[sensor assert]", "keyValFromFile", "nForeign == nRecords",
         [](R& t) {
             return t.after([](C& c) {
                 // 192 bytes is the right size for 24 records, so the size check passes and the
                 // row reaches the check on keys: the repeated byte gives 24 keys that the schemes
                 // do not know.
                 vt::writeFile(vt::schemeFile(0), std::string(192, '\x5a'));
                 c.resetToLastParameters();
             });
         }},
        {"save blocked", "[sensor assert]", "keyValToFile",
         "file.open(file_name, KelFile::modeWrite | KelFile::modeTruncate)",
         [](R& t) {
             return t.after([](C& c) {
                 // The save goes through a file with ".tmp" added to the name. A directory of that
                 // name makes the open fail, and the scheme file itself is not touched by the row.
                 vt::makeDirs(vt::schemeFile(0) + ".tmp");
                 c.flush();
             });
         }},
        {"save blocked, its size", "[sensor assert]", "keyValToFile", "nSize == sizeof(KeyVal)*p_nKeyValSum",
         [](R& t) {
             return t.after([](C& c) {
                 // The same obstacle as above, seen in the second report: with no file open, the
                 // size written cannot equal that of the records.
                 vt::makeDirs(vt::schemeFile(0) + ".tmp");
                 c.flush();
             });
         }},
        {"version file not saved", "[sensor assert]", "flush", "SNS_SUCCESS == setVersion(m_nVersion)",
         [](R& t) {
             return t.after([](C& c) {
                 unlink(vt::kVersionFile);
                 vt::makeDirs(std::string(vt::kVersionFile) + ".tmp");
                 c.flush();
             });
         }},
        {"version file not saved, its size", "[sensor assert]", "saveToFile",
         "file_len == (nSize=file.write(data, file_len))",
         [](R& t) {
             return t.after([](C& c) {
                 unlink(vt::kVersionFile);
                 // The same obstacle as in the row before. The failure is reported by saveToFile,
                 // which writes the bytes, as well as by flush, which asked for the version.
                 vt::makeDirs(std::string(vt::kVersionFile) + ".tmp");
                 c.flush();
             });
         }},
        {"reset", "[sensor dbg]", "resetParameters", "resetting\n",
         [](R& t) { return t.after([](C& c) { c.resetParameters(); }); }},
        {"reset keeping the version file", "[sensor assert]", "resetParameters",
         "SNS_SUCCESS == removeVersion()",
         [](R& t) {
             return t.after([](C& c) {
                 unlink(vt::kVersionFile);
                 // A directory that is not empty cannot be deleted like a file, so removeVersion
                 // fails and the reset has to report it.
                 vt::makeDirs(std::string(vt::kVersionFile) + "/x");
                 c.resetParameters();
             });
         }},
        {"reset without the module", "[sensor assert]", "resetParameters", "!lstConfigure.empty()",
         [](R& t) {
             // Well-formed but without any module entry, so the list of configurations the reset
             // looks for comes out empty.
             vt::writeFile("/hd1/moduleConfig/moduleConfig.xml", "<moduleConfig/>");
             return t.after([](C& c) { c.resetParameters(); });
         }},
        // Lens, UI texts and the special handlers.
        {"exec status", "[sensor dbg]", "getCmdExecStatus", "=================  get exec status cmd(",
         [](R& t) {
             return t.after([](C& c) {
                 int nVal = 0;
                 c.getCmdExecStatus(1539, nVal);
             });
         }},
        {"style text", "[sensor info]", "getUIStyleFile", "<S>",
         [](R& t) { return t.after([](C& c) { c.getUIStyleFile(); }); }},
        {"common texts", "[sensor dbg]", "getUICommonFile", "LanguageId(1)",
         [](R& t) { return t.after([](C& c) { c.getUICommonFile(1); }); }},
        {"language texts", "[sensor dbg]", "getUILanguageFile", "LanguageId(2)",
         [](R& t) { return t.after([](C& c) { c.getUILanguageFile(2); }); }},
        {"wide dynamic range refused", "[sensor assert]", "doHwdr", "SNS_SUCCESS == doIaCmd(p_nKey, ",
         [](R& t) {
             return t.after([](C& c) {
                 isp_sim::failOnce(KEY_WDR_MODE, IA_CMD_OPT_SET, -1);
                 c.setParameter(KEY_WDR_MODE, 1, true);
             });
         }},
        {"image offset refused", "[sensor assert]", "doImageAdjust", "SNS_SUCCESS == doIaCmd(p_nKey, ",
         [](R& t) {
             return t.after([](C& c) {
                 isp_sim::failOnce(KEY_CAP_OFF_ADJ_H_CUR, IA_CMD_OPT_SET, -1);
                 c.setParameter(KEY_CAP_OFF_ADJ_H_CUR, 1, true);
             });
         }},
        {"mirror", "[sensor dbg]", "doMirror", "nMirror(",
         [](R& t) { return t.after([](C& c) { c.setParameter(KEY_MIRROR, 1, true); }); }},
        {"stabilisation not taken", "[sensor assert]", "doDIS", "SNS_SUCCESS == notifyToVideo(p_nKey, ",
         [&](R& t) {
             return t.after([&](C& c) {
                 // The module is attached after the start, so that the notification refused is the
                 // one from the setParameter call below.
                 c.setVideoStreamModule(&objRefusing);
                 c.setParameter(KEY_ANTI_SHAKE_SWITCH, 1, true);
             });
         }},
        {"mirror not taken", "[sensor assert]", "doMirror", "SNS_SUCCESS == notifyToVideo(p_nKey, nMirror)",
         [&](R& t) {
             return t.after([&](C& c) {
                 c.setVideoStreamModule(&objRefusing);
                 c.setParameter(KEY_MIRROR, 1, true);
             });
         }},
        {"corridor mode not taken", "[sensor assert]", "doBeaway", "SNS_SUCCESS == notifyToVideo(",
         [&](R& t) {
             return t.after([&](C& c) {
                 c.setVideoStreamModule(&objRefusing);
                 c.setParameter(KEY_BEAWAY, 1, true);
             });
         }},
        // A throw on a notification another thread's call handed over (the
        // call had returned): reported for the handler that told it.
        {"module throws on a handed-over notification", "[sensor assert]", "doDIS",
         "no exception from the video module",
         [&](R& t) {
             return t.after([&](C& c) {
                 c.setVideoStreamModule(&objLocked);
                 // Two threads read and write this flag. It holds the first notification open
                 // until the second call has returned, which is what forces the handover.
                 std::atomic<bool> bHandedOver{false};
                 objLocked.setCallback([&](int p_nKey, int) -> int {
                     // Keeps the delivering thread inside the module for as long as the other call
                     // needs to queue its notification.
                     if (p_nKey == KEY_WDR_MODE)
                         vt::eventually([&] { return bHandedOver.load(); });
                     // Runs on the delivering thread, whose own call was for KEY_WDR_MODE. The
                     // report must still name doDIS, the handler behind the queued notification.
                     if (p_nKey == KEY_ANTI_SHAKE_SWITCH)
                         throw std::runtime_error("video module fault");
                     return 0;
                 });
                 std::thread objDelivering([&] { c.setParameter(KEY_WDR_MODE, 1, true); });
                 // Waits until the first notification is inside the module. Without this, the next
                 // call could arrive first and deliver its own notification.
                 vt::eventually([&] { return objLocked.count() > 0; });
                 c.setParameter(KEY_ANTI_SHAKE_SWITCH, 1, true);
                 bHandedOver = true;
                 // The join comes before the callback is removed and before the flag goes out of
                 // scope, because the callback refers to that flag.
                 objDelivering.join();
                 objLocked.setCallback(nullptr);
             });
         }},
        // uinit while a pass of the sensor thread (switching back from a
        // scheme the host chose to the one the clock selects) is inside a
        // callback that does not return for 4 s.
        {"uinit waiting on a callback", "[sensor assert]", "uinit", "the sensor thread's pass ends",
         [&](R& t) {
             std::vector<KeyVal> vecOther = vt::tinyScheme(0, 0, 0, 24, 0);
             // Gives scheme 1 a wide dynamic range value that differs from scheme 0, so that
             // switching back to scheme 0 sends a notification with value 0, the one the callback
             // waits for.
             vt::setValue(vecOther, KEY_WDR_MODE, 1);
             vt::writeScheme(vt::schemeFile(1), vecOther);
             // Uses started() and not after(), because manual mode would keep the sensor thread
             // from switching back by the clock.
             t.started();
             C& c = t.controller();
             c.setVideoStreamModule(&objLocked);
             std::atomic<bool> bInside{false};
             objLocked.setCallback([&](int p_nKey, int p_nValue) {
                 // The exchange lets one notification sleep and the later ones pass, and it tells
                 // the waiting thread that the pass is now inside the callback.
                 if (p_nKey == KEY_WDR_MODE && p_nValue == 0 && !bInside.exchange(true))
                     std::this_thread::sleep_for(std::chrono::seconds(4));
                 return 0;
             });
             c.setParamScheme(1);
             // The controller must not be ended before the pass is stuck in the callback, or uinit
             // would have nothing to wait for.
             vt::eventually([&] { return bInside.load(); });
             // Ends the controller inside the capture, because the report comes from uinit and the
             // loop's own end() runs after the output has been taken.
             std::string strOut = vt::captureStdout([&] { t.end(); });
             objLocked.setCallback(nullptr);
             return strOut;
         }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        lay();
        std::string strOut = row.run(*this);
        end();
        std::string strText = row.text;
        // A closing line break in the table asks for the whole line and is taken off before
        // comparing. The "revert" row consists of nothing else: it matches an empty text only,
        // where a prefix test would accept every report.
        bool bWhole = !strText.empty() && strText.back() == '\n';
        if (bWhole)
            strText.pop_back();
        int nFound = 0;
        for (const Printed& report : reportsOf(strOut)) {
            // rfind with position 0 looks at the start of the text only, so it is a prefix test.
            // Reports with another tag or text are passed over, not counted as errors.
            if (report.tag != row.tag ||
                (bWhole ? report.text != strText : report.text.rfind(strText, 0) != 0))
                continue;
            ++nFound;
            // Checked for each matching report, not just the first, so a single one under another
            // name fails the row.
            EXPECT_EQ(row.fun, report.fun) << report.text;
        }
        // Without this, a row whose report was not printed would pass unnoticed. It is an EXPECT,
        // so the remaining rows still run.
        EXPECT_LT(0, nFound) << "no such report:\n" << strOut;
    }
}

}  // namespace
