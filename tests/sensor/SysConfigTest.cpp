// System configuration: the module copy, the scheme count, the device type
// and the choice and merge of the style files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DeviceSandbox.h"
#include "ModuleConfigure.h"
#include "SensorDnaStyle.h"
#include "StyleTestSupport.h"
#include "XmlTestSupport.h"
#include "sensor.h"

namespace {

// Runs initSysConf against a small device file tree and checks the structure it fills and the
// assertion reports it prints. The fixture writes a machine information file and a style and
// diversity file for both cameras and domes; a test then changes files or the module
// configuration, calls init(), and compares the fields and the captured output. Changes must come
// before init(), because that is when they are read. The remaining tests cover release, a second
// initialisation and the global structure.
const char* const kMachineInfo = "/mnt/mtd/code/factory_setting/machineinfo.ini";
const char* const kStyleDir = "/hd1/moduleConfig/sensorConfig/style/";
const char* const kDiversityDir = "/hd1/moduleConfig/sensorConfig/styleDiversity/";

// The two pairs are built so that the merged text shows which files were used: the camera pair
// deletes tab a and leaves b, the dome pair deletes b and leaves a. The kind attribute names the
// style file as well.
const char* const kCameraStyle = "<Style kind=\"camera\"><Tab key=\"a\" /><Tab key=\"b\" /></Style>";
const char* const kDomeStyle = "<Style kind=\"dome\"><Tab key=\"a\" /><Tab key=\"b\" /></Style>";
const char* const kCameraDiversity = "<G sensor=\"S2M\"><Delete tab_key=\"a\" /></G>";
const char* const kDomeDiversity = "<G sensor=\"S2M\"><Delete tab_key=\"b\" /></G>";

// Derives from plain testing::Test so that the parameterised fixtures below can add
// WithParamInterface with their own case type.
class SysConf : public testing::Test {
protected:
    void SetUp() override
    {
        vt::clearDevice();
        ASSERT_TRUE(vt::makeDirs("/mnt/mtd/code/factory_setting"));
        ASSERT_TRUE(vt::makeDirs(kStyleDir));
        ASSERT_TRUE(vt::makeDirs(kDiversityDir));
        writeStyles();
        // Type 1 selects the camera files, so tests that leave this alone work with Style.xml and
        // StyleDiversity.xml.
        writeMachineInfo(1);
        m_objConfigure.setModuleId(17);
        // Values in the detail text end at a closing parenthesis. S2M matches the sensor attribute
        // of both diversity texts.
        m_objConfigure.setDetail("max_scheme=2)sensor=S2M)");
        m_objConfigure.setParameters("bus=i2c-0)");
        memset(&m_stConf, 0, sizeof(m_stConf));
    }

    // Also runs after a test that has already released the structure, so uinitSysConf has to cope
    // with being called again.
    void TearDown() override { uinitSysConf(&m_stConf); }

    static void writeStyles()
    {
        ASSERT_TRUE(vt::writeFile(std::string(kStyleDir) + "Style.xml", kCameraStyle));
        ASSERT_TRUE(vt::writeFile(std::string(kStyleDir) + "Style_dome.xml", kDomeStyle));
        ASSERT_TRUE(vt::writeFile(std::string(kDiversityDir) + "StyleDiversity.xml", kCameraDiversity));
        ASSERT_TRUE(vt::writeFile(std::string(kDiversityDir) + "StyleDiversity_dome.xml", kDomeDiversity));
    }

    // Replaces the whole file, so a test can call it again before init() to change the device
    // type.
    static void writeMachineInfo(int p_nDeviceType)
    {
        ASSERT_TRUE(vt::writeFile(kMachineInfo, "[machine]\ndevicetype=" + std::to_string(p_nDeviceType) +
                                                    "\nhardwaremodel=VTC-T\nhardwarecode=HW0001\n"));
    }

    void init()
    {
        // Starts at -1 so that the 0 expected below can only come from the call. That 0 is
        // expected even when files are missing: such problems show only as reports in m_strOut,
        // which each call overwrites.
        int nResult = -1;
        m_strOut = vt::captureStdout([&] { nResult = initSysConf(m_objConfigure, &m_stConf); });
        EXPECT_EQ(0, nResult);
    }

    ModuleConfigure m_objConfigure;
    SysConfig m_stConf;
    std::string m_strOut;
};

TEST_F(SysConf, CopiesTheModuleConfiguration)
{
    init();
    EXPECT_EQ(17, m_stConf.moduleConfig.moduleId);
    // The fixture sets neither reserved text, yet both must come out as "xxx".
    EXPECT_STREQ("xxx", m_stConf.moduleConfig.reserved1);
    EXPECT_STREQ("xxx", m_stConf.moduleConfig.reserved2);
    EXPECT_STREQ("max_scheme=2)sensor=S2M)", m_stConf.moduleConfig.detail);
    EXPECT_STREQ("bus=i2c-0)", m_stConf.moduleConfig.parameters);
    EXPECT_EQ(0u, m_stConf.nLanguageSum);
    EXPECT_EQ(nullptr, m_stConf.pLanguageTab);
    EXPECT_TRUE(vt::assertConds(m_strOut).empty()) << m_strOut;
}

TEST_F(SysConf, LongTextsAreCutToTheirFields)
{
    // 11 + 600 = 611 characters, of which the field keeps 511: the sensor entry and 500 times 'd'.
    // The parameters are cut from 300 to 255 in the same way.
    std::string strDetail = "sensor=S2M)" + std::string(600, 'd');
    m_objConfigure.setDetail(strDetail);
    m_objConfigure.setParameters(std::string(300, 'p'));
    init();
    EXPECT_EQ(strDetail.substr(0, 511), std::string(m_stConf.moduleConfig.detail));
    EXPECT_EQ(std::string(255, 'p'), std::string(m_stConf.moduleConfig.parameters));
    // The detail has no max_scheme entry, so the default of 4 applies.
    EXPECT_EQ(4u, m_stConf.nSchemeSum);
}

struct SchemeCase {
    const char* szName;
    const char* szDetail;
    u32 nSchemeSum;
    const char* szReport;  // detail line of the report; null: none
};

// The default of 4 stands in for an absent entry, one without its closing parenthesis and one
// outside 0 to 32; only the last is reported. An entry with nothing before the parenthesis counts
// as 0, not as the default.
const SchemeCase kSchemeCases[] = {
    {"Absent", "sensor=S2M)", 4, nullptr},
    {"Two", "max_scheme=2)sensor=S2M)", 2, nullptr},
    {"Empty", "max_scheme=)", 0, nullptr},
    {"NoClosingParenthesis", "max_scheme=2", 4, nullptr},
    {"AtTheBound", "max_scheme=32)", 32, nullptr},
    {"BeyondTheBound", "max_scheme=33)", 4, "max_scheme(33) out of 0 to 32, 4 used\n"},
    {"Huge", "max_scheme=999999999)", 4, "max_scheme(999999999) out of 0 to 32, 4 used\n"},
    {"Negative", "max_scheme=-1)", 4, "max_scheme(-1) out of 0 to 32, 4 used\n"},
};

class SysConfSchemes : public SysConf, public testing::WithParamInterface<SchemeCase> {};

TEST_P(SysConfSchemes, ComeFromMaxSchemeWithinTheBound)
{
    const SchemeCase& c = GetParam();
    m_objConfigure.setDetail(c.szDetail);
    init();
    EXPECT_EQ(c.nSchemeSum, m_stConf.nSchemeSum);
    // The whole list is compared, so a case without a report also fails on an unrelated assertion.
    EXPECT_EQ(c.szReport != nullptr
                  ? std::vector<std::string>{"p_stSysConf->nSchemeSum <= SNS_SCHEME_SUM_MAX"}
                  : std::vector<std::string>{},
              vt::assertConds(m_strOut))
        << m_strOut;
    if (c.szReport != nullptr) {
        EXPECT_NE(std::string::npos, m_strOut.find(c.szReport)) << m_strOut;
    }
}

INSTANTIATE_TEST_SUITE_P(Detail, SysConfSchemes, testing::ValuesIn(kSchemeCases),
                         [](const testing::TestParamInfo<SchemeCase>& p_stInfo) {
                             // Becomes part of the test name, so names must be unique within a
                             // table and hold only characters GoogleTest accepts there.
                             return p_stInfo.param.szName;
                         });

struct DeviceCase {
    const char* szName;
    // Kept apart from nDeviceType because 0 here means that the file is removed, while nDeviceType
    // is the value expected after init().
    int nWritten;  // 0: no machine information file
    s32 nDeviceType;
    const char* szStyle;
    const char* szDetailLine;  // printed detail line of the report, if any
    std::vector<std::string> vecConds;
};

const char* const kTypeCond =
    "DEVICE_TYPE_CAMERA == p_stSysConf->nDeviceType || DEVICE_TYPE_DOME == p_stSysConf->nDeviceType";

// A type that is neither 1 nor 4 is reported but stays in nDeviceType as read, and the dome files
// are used. Without the file the type is 0, so the failed parse is reported first and the type
// check second.
const DeviceCase kDeviceCases[] = {
    {"Camera", 1, 1, "<Style kind=\"camera\"><Tab key=\"b\" /></Style>", "", {}},
    {"Dome", 4, 4, "<Style kind=\"dome\"><Tab key=\"a\" /></Style>", "", {}},
    {"InvalidIsReportedAndTakenForADome",
     3,
     3,
     "<Style kind=\"dome\"><Tab key=\"a\" /></Style>",
     "machineinfo, devicetype(3) error, must be 1 or 4\n",
     {kTypeCond}},
    {"MissingMachineInfo",
     0,
     0,
     "<Style kind=\"dome\"><Tab key=\"a\" /></Style>",
     "machineinfo, devicetype(0) error, must be 1 or 4\n",
     {"SystemInfoParser::parseMachineInfo(\"/mnt/mtd/code/factory_setting/machineinfo.ini\", machineInfo)",
      kTypeCond}},
};

class SysConfDevices : public SysConf, public testing::WithParamInterface<DeviceCase> {};

TEST_P(SysConfDevices, ChooseTheStyleFiles)
{
    const DeviceCase& c = GetParam();
    if (c.nWritten != 0) {
        writeMachineInfo(c.nWritten);
    } else {
        ASSERT_EQ(0, remove(kMachineInfo));
    }
    init();
    EXPECT_EQ(c.nDeviceType, m_stConf.nDeviceType);
    ASSERT_NE(nullptr, m_stConf.szUIStyle);
    // The merged text has been through TinyXML, so the expected text is brought into the same
    // printed form before comparing.
    EXPECT_EQ(vt::tinyPrinted(c.szStyle), m_stConf.szUIStyle);
    EXPECT_EQ(c.vecConds, vt::assertConds(m_strOut)) << m_strOut;
    if (*c.szDetailLine) {
        EXPECT_NE(std::string::npos, m_strOut.find(c.szDetailLine));
    }
}

INSTANTIATE_TEST_SUITE_P(MachineInfo, SysConfDevices, testing::ValuesIn(kDeviceCases),
                         [](const testing::TestParamInfo<DeviceCase>& p_stInfo) {
                             return p_stInfo.param.szName;
                         });

struct MissingCase {
    const char* szName;
    const char* szRemoved;
    const char* szStyle;  // empty: an empty text
    std::vector<std::string> vecConds;
};

// Conditions are listed in the order they are printed. A missing style fails at every later stage
// too, down to reading back the merge result, and leaves an empty text. A missing diversity file
// costs only the merge: the camera style keeps both its tabs.
const MissingCase kMissingCases[] = {
    {"Style",
     "/hd1/moduleConfig/sensorConfig/style/Style.xml",
     "",
     {"file.open(file_name)",
      "loadFromFile(strStyleFileName.c_str(), p_stSysConf->szUIStyle, getFileLen(strStyleFileName.c_str())) "
      "> 0",
      "doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)",
      "NULL != (tab_node = doc_style->RootElement()->FirstChildElement())",
      "loadFromFile(\"/tmp/merge_style.xml\", *ui_style, file_len) > 0"}},
    {"Diversity",
     "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml",
     kCameraStyle,
     {"file.open(file_name)",
      "loadFromFile(strStyleDivFileName.c_str(), ui_styleDiversity, getFileLen(strStyleDivFileName.c_str())) "
      "> 0",
      "doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)",
      "NULL != (node_first = doc_style_div.RootElement())"}},
};

class SysConfMissing : public SysConf, public testing::WithParamInterface<MissingCase> {};

TEST_P(SysConfMissing, FilesAreReportedAndGiveAValidText)
{
    const MissingCase& c = GetParam();
    // A result of 0 also proves that the file was there to remove, so a wrong path in the table
    // cannot pass unnoticed.
    ASSERT_EQ(0, remove(c.szRemoved));
    init();
    ASSERT_NE(nullptr, m_stConf.szUIStyle);
    EXPECT_EQ(*c.szStyle ? vt::tinyPrinted(c.szStyle) : std::string(), m_stConf.szUIStyle);
    EXPECT_EQ(c.vecConds, vt::assertConds(m_strOut)) << m_strOut;
}

INSTANTIATE_TEST_SUITE_P(Files, SysConfMissing, testing::ValuesIn(kMissingCases),
                         [](const testing::TestParamInfo<MissingCase>& p_stInfo) {
                             return p_stInfo.param.szName;
                         });

TEST_F(SysConf, EmptyStyleFileIsReported)
{
    ASSERT_TRUE(vt::writeFile(std::string(kStyleDir) + "Style.xml", ""));
    init();
    ASSERT_NE(nullptr, m_stConf.szUIStyle);
    EXPECT_STREQ("", m_stConf.szUIStyle);
    // Only the first report matters here. The file exists, so file.open does not fail as it does
    // for a missing file; the load is reported because its count of 0 is not above 0.
    std::vector<std::string> vecConds = vt::assertConds(m_strOut);
    ASSERT_FALSE(vecConds.empty());
    EXPECT_EQ("loadFromFile(strStyleFileName.c_str(), p_stSysConf->szUIStyle, "
              "getFileLen(strStyleFileName.c_str())) > 0",
              vecConds.front());
}

// Files that each fit the bounds, whose merge does not: the style is used
// unmerged, and its factory values are there.
TEST_F(SysConf, AMergeBeyondTheBoundsLeavesTheStyleUnmerged)
{
    // Each file carries a filler of 70000 characters and stays below the limit of 131072 bytes,
    // but the merged text would hold both, over 140000.
    const std::string strStyle = "<Style><Tab key=\"a\"><P id=\"34\" value=\"50\" f=\"" +
                                 std::string(70000, 'x') + "\" /></Tab></Style>";
    ASSERT_TRUE(vt::writeFile(std::string(kStyleDir) + "Style.xml", strStyle));
    ASSERT_TRUE(vt::writeFile(std::string(kDiversityDir) + "StyleDiversity.xml",
                              "<G sensor=\"S2M\"><AddAfter tab_key=\"a\"><Tab key=\"b\"><P id=\"35\" "
                              "value=\"1\" f=\"" +
                                  std::string(70000, 'y') + "\" /></Tab></AddAfter></G>"));
    init();
    EXPECT_EQ(
        std::vector<std::string>{"checkXmlText(strText.c_str(), TIXML_ENCODING_UTF8, XmlLimits()).fits()"},
        vt::assertConds(m_strOut));
    ASSERT_NE(nullptr, m_stConf.szUIStyle);
    EXPECT_EQ(vt::tinyPrinted(strStyle), m_stConf.szUIStyle);

    std::vector<KeyVal> vecKeyVal(SNS_FCT_KEYVAL_MAX);
    u32 nNum = 0;
    vt::captureStdout([&] { getFctData(m_stConf.szUIStyle, vecKeyVal.data(), &nNum); });
    // Only the pair from the style may appear. A second one, 35 with value 1, would mean that the
    // diversity tab had been merged in.
    ASSERT_EQ(1u, nNum);
    EXPECT_EQ((KeyVal{34, 50}), vecKeyVal[0]);
}

TEST_F(SysConf, UinitFreesTheTextsAndResetsThePointers)
{
    init();
    ASSERT_NE(nullptr, m_stConf.szUIStyle);
    // The table is a local array while its texts come from strdup: uinitSysConf must free the
    // texts but not the table. The second entry's szCommonFile stays null, so a missing text is
    // covered too.
    LanguageEntry arrLanguages[2];
    memset(arrLanguages, 0, sizeof(arrLanguages));
    arrLanguages[0].szLanguageFile = strdup("<lang id=\"0\" />");
    arrLanguages[0].szCommonFile = strdup("<common />");
    arrLanguages[1].szLanguageFile = strdup("<lang id=\"1\" />");
    m_stConf.pLanguageTab = arrLanguages;
    m_stConf.nLanguageSum = 2;

    uinitSysConf(&m_stConf);
    EXPECT_EQ(nullptr, m_stConf.szUIStyle);
    EXPECT_EQ(nullptr, arrLanguages[0].szLanguageFile);
    EXPECT_EQ(nullptr, arrLanguages[0].szCommonFile);
    EXPECT_EQ(nullptr, arrLanguages[1].szLanguageFile);
    // Kept as they were: the module copy, the counts and the device type.
    EXPECT_EQ(2u, m_stConf.nLanguageSum);
    EXPECT_EQ(2u, m_stConf.nSchemeSum);
    EXPECT_EQ(1, m_stConf.nDeviceType);
    EXPECT_EQ(17, m_stConf.moduleConfig.moduleId);

    // A second release finds nothing left to free.
    uinitSysConf(&m_stConf);
    // The array ends with this test, and TearDown releases the structure once more; the pointer
    // must not lead it there.
    m_stConf.pLanguageTab = nullptr;
}

TEST_F(SysConf, ReinitAfterUinitStartsAfresh)
{
    init();
    uinitSysConf(&m_stConf);
    // With the type changed from 1 to 4, a value or text kept from the first run would show up as
    // camera data.
    writeMachineInfo(4);
    init();
    EXPECT_EQ(4, m_stConf.nDeviceType);
    EXPECT_EQ(vt::tinyPrinted("<Style kind=\"dome\"><Tab key=\"a\" /></Style>"), m_stConf.szUIStyle);
}

// Needs no fixture: the tests above fill their own m_stConf and leave g_stSysConf alone.
TEST(SysConfGlobal, IsZeroBeforeTheFirstInit)
{
    EXPECT_EQ(nullptr, g_stSysConf.szUIStyle);
    EXPECT_EQ(0u, g_stSysConf.nSchemeSum);
    EXPECT_EQ(0, g_stSysConf.nDeviceType);
    EXPECT_EQ(0, g_stSysConf.moduleConfig.moduleId);
}

}  // namespace
