// The machine information and module configuration readers against tables
// of good and bad files.

#include <gtest/gtest.h>

#include <list>
#include <string>

#include "DeviceSandbox.h"
#include "ModuleConfigureParser.h"
#include "SystemInfoParser.h"

namespace {

// Feeds the two readers with files placed on a sandboxed device and compares the return value, the
// parsed values and the exact text printed to stdout. Both table tests follow one path: placeFile
// clears the device and lays down the case's file, the capture starts, the reader runs, and the
// capture ends before anything is compared. The module table also gives the model and code to look
// up. Two more tests cover copying a ModuleConfigure and reading the device data of the source
// tree, where the first reader's result is the second one's search key.
const char* const MACHINE_INFO = "/mnt/mtd/code/factory_setting/machineinfo.ini";
const char* const MODULE_CONFIG = "/hd1/moduleConfig/moduleConfig.xml";

// Stands for a folder where the file should be.
const char* const A_FOLDER = "(a folder)";

// Writes the file (none when p_szBytes is null, a folder for A_FOLDER) on a
// cleared device and returns its path.
std::string placeFile(const char* p_szPath, const char* p_szBytes)
{
    // Without this the "missing file" case would find the file of the case before it.
    vt::clearDevice();
    std::string strPath(p_szPath);
    // The parent folder is made even when no file follows, so a missing file is tested apart from
    // a missing folder. For "/hd1/moduleConfig/moduleConfig.xml" it is "/hd1/moduleConfig".
    vt::makeDirs(strPath.substr(0, strPath.rfind('/')));
    // Compares the pointer, not the text: a case must pass A_FOLDER itself to get a folder.
    if (p_szBytes == A_FOLDER) {
        vt::makeDirs(strPath);
    } else if (p_szBytes) {
        // An empty string still gets here and gives an empty file; only a null pointer gives none.
        // The bytes come as a C string, so a case cannot hold a NUL.
        vt::writeFile(strPath, p_szBytes);
    }
    return strPath;
}

}  // namespace

TEST(ParserTest, MachineInfo)
{
    // In a failing case the expected type is 0 and both strings are empty, because a failed parse
    // must leave the MachineInfo at its defaults, even when some keys were read before the error.
    struct Case {
        const char* szName;
        const char* szFile;  // null: no file
        bool bParsed;
        int nDeviceType;
        const char* szModel;
        const char* szCode;
        const char* szOutput;
    };
    const Case arrCases[] = {
        {"camera", "[machine]\ndevicetype=1\nhardwaremodel=HX-2000\nhardwarecode=0102\n", true, 1, "HX-2000",
         "0102", ""},
        {"dome, spaces, comments, unknown keys and sections",
         "; factory\n[other]\ndevicetype=9\n[Machine]\n  DeviceType = 4 ; dome\nserial=77\n"
         "hardwaremodel = SD-9\nhardwarecode=A1\n",
         true, 4, "SD-9", "A1", ""},
        {"empty model and code", "[machine]\ndevicetype=1\nhardwaremodel=\nhardwarecode=\n", true, 1, "", "",
         ""},
        {"missing file", nullptr, false, 0, "", "",
         "[runtime] machineinfo: cannot read /mnt/mtd/code/factory_setting/machineinfo.ini\n"},
        {"a folder in its place", A_FOLDER, false, 0, "", "",
         "[runtime] machineinfo: cannot read /mnt/mtd/code/factory_setting/machineinfo.ini\n"},
        {"empty file", "", false, 0, "", "",
         "[runtime] machineinfo: /mnt/mtd/code/factory_setting/machineinfo.ini has no devicetype "
         "in [machine]\n"},
        {"no code", "[machine]\ndevicetype=1\nhardwaremodel=HX-2000\n", false, 0, "", "",
         "[runtime] machineinfo: /mnt/mtd/code/factory_setting/machineinfo.ini has no "
         "hardwarecode in [machine]\n"},
        {"keys outside the section", "devicetype=1\nhardwaremodel=HX\nhardwarecode=1\n", false, 0, "", "",
         "[runtime] machineinfo: /mnt/mtd/code/factory_setting/machineinfo.ini has no devicetype "
         "in [machine]\n"},
        {"device type not a number", "[machine]\ndevicetype=camera\nhardwaremodel=HX\nhardwarecode=1\n",
         false, 0, "", "",
         "[runtime] machineinfo: /mnt/mtd/code/factory_setting/machineinfo.ini is malformed "
         "(line 2)\n"},
        {"device type out of range",
         "[machine]\ndevicetype=99999999999999999999\nhardwaremodel=HX\nhardwarecode=1\n", false, 0, "", "",
         "[runtime] machineinfo: /mnt/mtd/code/factory_setting/machineinfo.ini is malformed "
         "(line 2)\n"},
        {"broken section line", "[machine\ndevicetype=1\nhardwaremodel=HX\nhardwarecode=1\n", false, 0, "",
         "",
         "[runtime] machineinfo: /mnt/mtd/code/factory_setting/machineinfo.ini is malformed "
         "(line 1)\n"},
        {"line without equals",
         "[machine]\ndevicetype=1\ngarbage\nhardwaremodel=HX\n"
         "hardwarecode=1\n",
         false, 0, "", "",
         "[runtime] machineinfo: /mnt/mtd/code/factory_setting/machineinfo.ini is malformed "
         "(line 3)\n"},
    };
    for (const Case& c : arrCases) {
        std::string strPath = placeFile(MACHINE_INFO, c.szFile);
        // A new object for each case, so that values left from an earlier success cannot hide a
        // failed parse that changed nothing.
        MachineInfo objInfo;
        // Started after placeFile, so that only what the parser prints is compared.
        testing::internal::CaptureStdout();
        bool bParsed = SystemInfoParser::parseMachineInfo(strPath, objInfo);
        std::string strOutput = testing::internal::GetCapturedStdout();
        EXPECT_EQ(bParsed, c.bParsed) << c.szName;
        EXPECT_EQ(objInfo.getDeviceType(), c.nDeviceType) << c.szName;
        EXPECT_EQ(objInfo.getHardwareModel(), c.szModel) << c.szName;
        EXPECT_EQ(objInfo.getHardwareCode(), c.szCode) << c.szName;
        EXPECT_EQ(strOutput, c.szOutput) << c.szName;
    }
}

namespace {

// The first two hardware entries share a model and differ only in code, so a lookup by model alone
// would return the wrong modules. The unknown attribute and elements must be skipped without a
// message. "&#x5e7f;" has to arrive as the UTF-8 bytes e5 b9 bf.
const char* const TWO_MODELS = R"(<?xml version="1.0" encoding="UTF-8"?>
<moduleConfig version="1">
  <hardware model="HX-2000" code="0102">
    <module id="6">
      <parameters>sensor=s2m</parameters>
      <detail>max_scheme=4)dn_mode=1)</detail>
    </module>
    <module id="7" extra="ignored">
      <detail>max_scheme=2)</detail>
      <unknown/>
    </module>
  </hardware>
  <hardware model="HX-2000" code="0103">
    <module id="9"><detail>max_scheme=8)</detail></module>
  </hardware>
  <other/>
  <hardware model="SD-9" code="A1">
    <module id="-3"><parameters>p&amp;q</parameters><detail>&#x5e7f;=1)</detail></module>
  </hardware>
</moduleConfig>
)";

// One expected module; a case lists them in the order of the file, which the result list must
// keep.
struct Module {
    int nId;
    const char* szParameters;
    const char* szDetail;
};

}  // namespace

// Files TinyXML must never be handed.
std::string nestedModuleConfig(int p_nLevels)
{
    // The tags are left open on purpose. The root counts as a tag too, so n levels give n + 1 tags
    // in 14 + 3n bytes.
    std::string strText = "<moduleConfig>";
    for (int i = 0; i < p_nLevels; ++i)
        strText += "<a>";
    return strText;
}
// 300014 bytes, so the size limit refuses it before its tags matter; the expected message is the
// one about 65536 bytes.
const std::string kNestedTooDeep = nestedModuleConfig(100000);
// 1025 tags in 3086 bytes: one over the tag limit and far below the size limit, so only the tag
// count can refuse it.
const std::string kManyTags = nestedModuleConfig(1024);
// Exactly 1024 tags, the highest count let through. The expected error is then an XML one about
// the unclosed elements, which shows that the text did reach the XML parser.
const std::string kFewEnoughTags = nestedModuleConfig(1023);
// The dashes alone fill the 65536 bytes and the markup around them goes over. With only two tags,
// nothing but the size can refuse it.
const std::string kTooLarge = "<moduleConfig><!--" + std::string(64 * 1024, '-') + "--></moduleConfig>";

TEST(ParserTest, ModuleConfigure)
{
    // The file pointer may come from c_str() of the strings above; these live at namespace scope
    // and so outlast the table.
    struct Case {
        const char* szName;
        const char* szFile;  // null: no file
        const char* szModel;
        const char* szCode;
        bool bParsed;
        std::vector<Module> vecModules;
        const char* szOutput;
    };
    const Case arrCases[] = {
        {"two modules of one model and code",
         TWO_MODELS,
         "HX-2000",
         "0102",
         true,
         {{6, "sensor=s2m", "max_scheme=4)dn_mode=1)"}, {7, "", "max_scheme=2)"}},
         ""},
        {"same model, other code", TWO_MODELS, "HX-2000", "0103", true, {{9, "", "max_scheme=8)"}}, ""},
        {"entities and UTF-8", TWO_MODELS, "SD-9", "A1", true, {{-3, "p&q", "\xe5\xb9\xbf=1)"}}, ""},
        {"unknown code",
         TWO_MODELS,
         "HX-2000",
         "9999",
         false,
         {},
         "[runtime] moduleConfig: no module for model \"HX-2000\" code \"9999\" in "
         "/hd1/moduleConfig/moduleConfig.xml\n"},
        {"missing file",
         nullptr,
         "HX-2000",
         "0102",
         false,
         {},
         "[runtime] moduleConfig: cannot read /hd1/moduleConfig/moduleConfig.xml: Failed to open "
         "file\n"},
        {"a folder in its place",
         A_FOLDER,
         "HX-2000",
         "0102",
         false,
         {},
         "[runtime] moduleConfig: cannot read /hd1/moduleConfig/moduleConfig.xml: not a regular "
         "file\n"},
        {"empty file",
         "",
         "HX-2000",
         "0102",
         false,
         {},
         "[runtime] moduleConfig: cannot read /hd1/moduleConfig/moduleConfig.xml: Error document "
         "empty.\n"},
        {"not well-formed",
         "<moduleConfig>\n<hardware model=\"HX-2000\" code=\"0102\">\n<module id=\"6\">\n"
         "</moduleConfig>\n",
         "HX-2000",
         "0102",
         false,
         {},
         "[runtime] moduleConfig: cannot read /hd1/moduleConfig/moduleConfig.xml: Error reading "
         "end tag. (line 4)\n"},
        {"other root",
         "<config><hardware model=\"HX-2000\" code=\"0102\"><module id=\"6\"/>"
         "</hardware></config>",
         "HX-2000",
         "0102",
         false,
         {},
         "[runtime] moduleConfig: /hd1/moduleConfig/moduleConfig.xml has no <moduleConfig> "
         "root\n"},
        {"bad ids skipped",
         "<moduleConfig>\n<hardware model=\"HX\" code=\"1\">\n<module id=\"x\"/>\n<module/>\n"
         "<module id=\"12\"/>\n<module id=\"99999999999\"/>\n</hardware>\n</moduleConfig>\n",
         "HX",
         "1",
         true,
         {{12, "", ""}},
         "[runtime] moduleConfig: module without a valid id in line 3 of "
         "/hd1/moduleConfig/moduleConfig.xml skipped\n"
         "[runtime] moduleConfig: module without a valid id in line 4 of "
         "/hd1/moduleConfig/moduleConfig.xml skipped\n"
         "[runtime] moduleConfig: module without a valid id in line 6 of "
         "/hd1/moduleConfig/moduleConfig.xml skipped\n"},
        {"nested too deep",
         kNestedTooDeep.c_str(),
         "HX",
         "1",
         false,
         {},
         "[runtime] moduleConfig: cannot read /hd1/moduleConfig/moduleConfig.xml: larger than 65536 bytes\n"},
        {"one tag too many",
         kManyTags.c_str(),
         "HX",
         "1",
         false,
         {},
         "[runtime] moduleConfig: cannot read /hd1/moduleConfig/moduleConfig.xml: more than 1024 tags\n"},
        {"tags within the count are parsed",
         kFewEnoughTags.c_str(),
         "HX",
         "1",
         false,
         {},
         "[runtime] moduleConfig: cannot read /hd1/moduleConfig/moduleConfig.xml: Error reading Element "
         "value.\n"},
        {"too large",
         kTooLarge.c_str(),
         "HX",
         "1",
         false,
         {},
         "[runtime] moduleConfig: cannot read /hd1/moduleConfig/moduleConfig.xml: larger than 65536 bytes\n"},
        {"cut inside a UTF-8 sequence in a value",
         "<a b=\"\xda",
         "HX",
         "1",
         false,
         {},
         "[runtime] moduleConfig: cannot read /hd1/moduleConfig/moduleConfig.xml: Error parsing Element. "
         "(line 1)\n"},
        {"cut inside a UTF-8 sequence in text",
         "<a>x\xf0",
         "HX",
         "1",
         false,
         {},
         "[runtime] moduleConfig: cannot read /hd1/moduleConfig/moduleConfig.xml: Error reading Element "
         "value.\n"},
        {"lines counted across CR LF and CR line ends",
         "<moduleConfig>\r\n<hardware model=\"HX\" code=\"1\">\r<module id=\"6\">\r\n</moduleConfig>\r\n",
         "HX",
         "1",
         false,
         {},
         "[runtime] moduleConfig: cannot read /hd1/moduleConfig/moduleConfig.xml: Error reading end tag. "
         "(line 4)\n"},
        {"hardware without attributes matches empty model and code",
         "<moduleConfig><hardware><module id=\"1\"/></hardware></moduleConfig>",
         "",
         "",
         true,
         {{1, "", ""}},
         ""},
    };
    for (const Case& c : arrCases) {
        std::string strPath = placeFile(MODULE_CONFIG, c.szFile);
        // Starts with one stale element: parse must replace the list's content, and leave it empty
        // when it fails.
        std::list<ModuleConfigure> lstConfigure(1);
        testing::internal::CaptureStdout();
        bool bParsed = ModuleConfigureParser::parse(strPath, c.szModel, c.szCode, lstConfigure);
        std::string strOutput = testing::internal::GetCapturedStdout();
        EXPECT_EQ(bParsed, c.bParsed) << c.szName;
        EXPECT_EQ(strOutput, c.szOutput) << c.szName;
        // Must be fatal, since the loop below steps through both sequences with one iterator and
        // would run off a shorter list. It also ends the test, so later cases are not run after a
        // mismatch.
        ASSERT_EQ(lstConfigure.size(), c.vecModules.size()) << c.szName;
        auto it = lstConfigure.begin();
        for (const Module& m : c.vecModules) {
            EXPECT_EQ(it->getModuleId(), m.nId) << c.szName;
            EXPECT_EQ(it->getParameters(), m.szParameters) << c.szName;
            EXPECT_EQ(it->getDetail(), m.szDetail) << c.szName;
            ++it;
        }
    }
}

TEST(ParserTest, ModuleConfigureIsACopyableValue)
{
    ModuleConfigure objFirst;
    // Checked before any setter runs: a new object has id 0 and an empty detail.
    EXPECT_EQ(objFirst.getModuleId(), 0);
    EXPECT_EQ(objFirst.getDetail(), "");
    objFirst.setModuleId(6);
    objFirst.setDetail("max_scheme=4)");
    objFirst.setParameters("p");
    ModuleConfigure objCopy = objFirst;
    // Changed after the copy was taken; a copy that shared its text with the original would now
    // show "changed".
    objFirst.setDetail("changed");
    EXPECT_EQ(objCopy.getModuleId(), 6);
    EXPECT_EQ(objCopy.getDetail(), "max_scheme=4)");
    EXPECT_EQ(objCopy.getParameters(), "p");
}

TEST(ParserTest, DeviceDataFilesOfThisTreeParse)
{
    vt::clearDevice();
    // The folders are made here and not by placeFile, which clears the device on each call and
    // would remove the first file while placing the second.
    ASSERT_TRUE(vt::makeDirs("/mnt/mtd/code/factory_setting"));
    ASSERT_TRUE(vt::makeDirs("/hd1/moduleConfig"));
    ASSERT_TRUE(vt::copyFile(vt::sourcePath("data/device/machineinfo.ini"), MACHINE_INFO));
    ASSERT_TRUE(vt::copyFile(vt::sourcePath("data/device/moduleConfig.xml"), MODULE_CONFIG));
    MachineInfo objInfo;
    // Fatal, because the lookup below needs the model and code read here.
    ASSERT_TRUE(SystemInfoParser::parseMachineInfo(MACHINE_INFO, objInfo));
    std::list<ModuleConfigure> lstConfigure;
    // Finds modules only if the model and code in machineinfo.ini also stand in a hardware entry
    // of moduleConfig.xml, so the two data files have to be changed together.
    EXPECT_TRUE(ModuleConfigureParser::parse(MODULE_CONFIG, objInfo.getHardwareModel(),
                                             objInfo.getHardwareCode(), lstConfigure));
    EXPECT_FALSE(lstConfigure.empty());
}
