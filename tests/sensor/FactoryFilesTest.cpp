// The factory files the device ships (data/device/): the two UI styles, their
// diversity rules, the machine information, the module configuration and
// the sensor profile of the simulated ISP, checked on their own and merged
// for every hardware the module configuration lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "ControllerTestSupport.h"
#include "DeviceSandbox.h"
#include "IspSim.h"
#include "MachineInfo.h"
#include "ModuleConfigure.h"
#include "ModuleConfigureParser.h"
#include "SensorDnaStyle.h"
#include "SensorKeyVal.h"
#include "SensorXml.h"
#include "StyleTestSupport.h"
#include "SystemInfoParser.h"
#include "sensor.h"

namespace {

// The keys of the controller's key-command table, in table order, as a
// controller started on a device builds it.
const std::vector<u32>& tableKeys()
{
    // Built once, at the first call, and kept for the whole program. That first call wipes the
    // device folders and loads the tiny profile, so a test with files or a profile of its own must
    // lay them after it.
    static const std::vector<u32> s_vecKeys = [] {
        vt::clearDevice();
        vt::layDevice(vt::kTinyStyle);
        isp_sim::loadProfileText(vt::kTinyProfile);
        RuntimeControl::setWaitScale(0.01);
        ISensorController objController;
        vt::captureStdout([&] { objController.init(vt::moduleConfigure("max_scheme=1)")); });
        std::vector<u32> vecKeys;
        // The keys are copied while the controller is up, before uinit. If init left no table, the
        // list stays empty and the check for 85 keys fails.
        for (int32_t i = 0; g_pKeyCmdMap != nullptr && i < g_nKeyCmdNum; ++i)
            vecKeys.push_back(g_pKeyCmdMap[i].key);
        objController.uinit();
        vt::clearDevice();
        return vecKeys;
    }();
    return s_vecKeys;
}

// The first use may build the table, with the same reset of the device as tableKeys().
bool isTableKey(u32 p_nKey)
{
    return std::find(tableKeys().begin(), tableKeys().end(), p_nKey) != tableKeys().end();
}

const char* const kStyleFiles[] = {"Style.xml", "Style_dome.xml"};
const char* const kProfile = "data/device/S2M.profile";

std::string shipped(const std::string& p_strName)
{
    return vt::readFile(vt::sourcePath("data/device/" + p_strName));
}

// A failed ASSERT leaves just this function: the test is marked as failed, but its caller runs on.
void loadShippedProfile()
{
    std::string strError;
    ASSERT_TRUE(isp_sim::loadProfile(vt::sourcePath(kProfile), &strError)) << strError;
}

std::vector<KeyVal> parametersOf(const TiXmlElement* p_pRoot)
{
    // Room for 200 records, twice the 100 a style may have, so that a style somewhat too long is
    // counted in full and fails the size check instead of the conversion.
    std::vector<KeyVal> vecKeyVal(200);
    u32 nNum = 0;
    EXPECT_EQ(0, style2KeyVal(const_cast<TiXmlElement*>(p_pRoot), vecKeyVal.data(), &nNum, 200));
    // Cut to the records really found; the rest are zero records that would look like key 0.
    vecKeyVal.resize(nNum);
    return vecKeyVal;
}

std::vector<std::string> tabKeys(const TiXmlElement* p_pRoot)
{
    std::vector<std::string> vecKeys;
    for (const TiXmlElement* pTab = p_pRoot->FirstChildElement(); pTab; pTab = pTab->NextSiblingElement())
        vecKeys.push_back(pTab->Attribute("key") ? pTab->Attribute("key") : "(none)");
    return vecKeys;
}

// Every child of a parameter is a choice item with an "index", and a
// parameter with choices has one of them as its default.
void expectItemsHaveIndex(const TiXmlElement* p_pElement)
{
    // Only an element with both attributes is a parameter; tabs and other containers are just
    // walked through.
    bool bParam = p_pElement->Attribute("id") && p_pElement->Attribute("value");
    // A parameter without children takes a free value, so its default needs no match and counts as
    // listed from the start.
    bool bDefaultListed = p_pElement->FirstChildElement() == nullptr;
    for (const TiXmlElement* pChild = p_pElement->FirstChildElement(); pChild;
         pChild = pChild->NextSiblingElement()) {
        if (bParam) {
            EXPECT_NE(nullptr, pChild->Attribute("index"))
                << "item of parameter " << p_pElement->Attribute("id");
            // Compared as text, not as numbers: value "0" matches index "0" but would not match
            // "00".
            if (pChild->Attribute("index") &&
                std::string(pChild->Attribute("index")) == p_pElement->Attribute("value"))
                bDefaultListed = true;
        }
        // Descends into every child, so one call on the root covers the whole style.
        expectItemsHaveIndex(pChild);
    }
    if (bParam) {
        EXPECT_TRUE(bDefaultListed) << "default of parameter " << p_pElement->Attribute("id")
                                    << " is a choice";
    }
}

class FactoryStyle : public testing::TestWithParam<const char*> {};

TEST_P(FactoryStyle, HoldsEveryTableKeyOnceAfterTheSchemeWindow)
{
    TiXmlDocument objDoc;
    ASSERT_TRUE(loadXmlText(objDoc, shipped(GetParam()).c_str(), TIXML_ENCODING_UTF8)) << objDoc.ErrorDesc();
    const TiXmlElement* pRoot = objDoc.RootElement();
    ASSERT_NE(nullptr, pRoot);
    // TinyXML accepts several top-level elements, and the diversity files make use of that; a
    // style must not.
    EXPECT_EQ(nullptr, pRoot->NextSiblingElement()) << "one root";

    std::vector<std::string> vecTabs = tabKeys(pRoot);
    EXPECT_EQ("scheme", vecTabs.front());
    // A set drops repeated names, so equal sizes mean that no tab key occurs twice.
    EXPECT_EQ(vecTabs.size(), std::set<std::string>(vecTabs.begin(), vecTabs.end()).size())
        << "unique tab keys";
    EXPECT_EQ(vecTabs.end(), std::find(vecTabs.begin(), vecTabs.end(), "(none)"));

    std::vector<KeyVal> vecParams = parametersOf(pRoot);
    // Stops the test here if there are fewer than five records, since the loop below indexes the
    // first five.
    ASSERT_GE(vecParams.size(), 5u);
    EXPECT_LE(vecParams.size(), 100u);
    // The window must come first and in order, keys 8000 to 8004: tinyScheme in the test support
    // likewise fills it by position.
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(8000 + i, vecParams[i].key);
    std::multiset<u32> setKeys;
    for (const KeyVal& kv : vecParams)
        setKeys.insert(kv.key);
    ASSERT_EQ(85u, tableKeys().size());
    // Each table key once and 85 records in total leave no room for a key outside the table, as
    // long as the table itself repeats none.
    for (u32 nKey : tableKeys())
        EXPECT_EQ(1u, setKeys.count(nKey)) << "key " << nKey;
    EXPECT_EQ(85u, vecParams.size());
    expectItemsHaveIndex(pRoot);
}

TEST_P(FactoryStyle, EveryDynamicCommandOfTheProfileIsAParameterWithItsDefault)
{
    // Replaces whatever profile an earlier test left in the simulator.
    loadShippedProfile();
    ia_dynamic_params_cmds_st stCmds{};
    ASSERT_EQ(0, ia_ioctrl(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &stCmds));
    // With an empty list the loop below would check nothing and the test would pass without proof.
    ASSERT_GT(stCmds.cmd_cnt, 0);

    TiXmlDocument objDoc;
    ASSERT_TRUE(loadXmlText(objDoc, shipped(GetParam()).c_str(), TIXML_ENCODING_UTF8));
    std::vector<KeyVal> vecParams = parametersOf(objDoc.RootElement());
    for (int i = 0; i < stCmds.cmd_cnt; ++i) {
        ia_dynamic_params_attr_st stAttr{};
        ASSERT_EQ(0,
                  ia_ioctrl(static_cast<ia_cmd_e>(stCmds.cmd_list[i]), IA_CMD_OPT_GET_PARAM_RNAGE, &stAttr));
        // Searches the first items_cnt entries of item only; reaching the end means that the
        // default is not among the allowed values.
        EXPECT_NE(stAttr.item + stAttr.items_cnt,
                  std::find(stAttr.item, stAttr.item + stAttr.items_cnt, stAttr.param_dft))
            << "default of " << stCmds.cmd_list[i] << " allowed";
        auto it = std::find_if(vecParams.begin(), vecParams.end(), [&](const KeyVal& kv) {
            return kv.key == static_cast<u32>(stCmds.cmd_list[i]);
        });
        EXPECT_NE(vecParams.end(), it) << "command " << stCmds.cmd_list[i];
    }

    // Adapts the whole style to the profile once more, this time looking only for assertion lines
    // on the console.
    std::string strAdapted;
    std::string strOut = vt::captureStdout([&] { getDnaStyle(shipped(GetParam()).c_str(), strAdapted); });
    EXPECT_TRUE(vt::assertConds(strOut).empty()) << strOut;
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, FactoryStyle, testing::ValuesIn(kStyleFiles),
    [](const testing::TestParamInfo<const char*>& p_stInfo) {
        // Test names may hold letters, digits and underscores but no dot, so "Style_dome.xml"
        // becomes "Style_dome".
        return std::string(p_stInfo.param).substr(0, std::string(p_stInfo.param).find('.'));
    });

struct DiversityFiles {
    const char* szDiversity;
    const char* szStyle;
};

class FactoryDiversity : public testing::TestWithParam<DiversityFiles> {};

TEST_P(FactoryDiversity, RulesNameTabsOfTheirStyle)
{
    TiXmlDocument objStyle;
    ASSERT_TRUE(loadXmlText(objStyle, shipped(GetParam().szStyle).c_str(), TIXML_ENCODING_UTF8));
    std::vector<std::string> vecTabs = tabKeys(objStyle.RootElement());
    // These are the tabs of the style before any merge, so a rule cannot refer to a tab that
    // another rule adds.
    std::set<std::string> setTabs(vecTabs.begin(), vecTabs.end());

    TiXmlDocument objDiversity;
    ASSERT_TRUE(loadXmlText(objDiversity, shipped(GetParam().szDiversity).c_str(), TIXML_ENCODING_UTF8))
        << objDiversity.ErrorDesc();
    int nGroups = 0;
    // The groups are top-level elements side by side, so the walk goes over the siblings of the
    // first root.
    for (const TiXmlElement* pGroup = objDiversity.RootElement(); pGroup;
         pGroup = pGroup->NextSiblingElement()) {
        ++nGroups;
        // The attributes of a group are its conditions, and each needs a value.
        EXPECT_NE(nullptr, pGroup->FirstAttribute()) << "group " << nGroups << " has a condition";
        for (const TiXmlAttribute* pAttr = pGroup->FirstAttribute(); pAttr; pAttr = pAttr->Next())
            EXPECT_NE('\0', *pAttr->Value()) << "group " << nGroups << " condition " << pAttr->Name();
        ASSERT_NE(nullptr, pGroup->FirstChildElement()) << "group " << nGroups << " has operations";
        for (const TiXmlElement* pOp = pGroup->FirstChildElement(); pOp; pOp = pOp->NextSiblingElement()) {
            std::string strOp = pOp->Value();
            ASSERT_TRUE(strOp == "Modify" || strOp == "AddAfter" || strOp == "Delete") << strOp;
            ASSERT_NE(nullptr, pOp->Attribute("tab_key"));
            // Holds for all three operations: for Modify and Delete it is the tab concerned, for
            // AddAfter the tab after which the new one goes.
            EXPECT_EQ(1u, setTabs.count(pOp->Attribute("tab_key"))) << pOp->Attribute("tab_key");
            // A Delete needs no replacement tab, so the checks of the content do not apply.
            if (strOp == "Delete")
                continue;
            const TiXmlElement* pTab = pOp->FirstChildElement();
            ASSERT_NE(nullptr, pTab) << strOp << " " << pOp->Attribute("tab_key");
            ASSERT_NE(nullptr, pTab->Attribute("key"));
            // A modified tab must keep its key. An added tab may bring one that the style does not
            // have.
            if (strOp == "Modify") {
                EXPECT_STREQ(pOp->Attribute("tab_key"), pTab->Attribute("key"));
            }
            expectItemsHaveIndex(pTab);
            // A rule must not bring in a parameter that the controller has no command for.
            for (const KeyVal& kv : parametersOf(pTab))
                EXPECT_TRUE(isTableKey(kv.key)) << kv.key;
        }
    }
    EXPECT_GE(nGroups, 2);
}

INSTANTIATE_TEST_SUITE_P(Shipped, FactoryDiversity,
                         testing::Values(DiversityFiles{"StyleDiversity.xml", "Style.xml"},
                                         DiversityFiles{"StyleDiversity_dome.xml", "Style_dome.xml"}),
                         [](const testing::TestParamInfo<DiversityFiles>& p_stInfo) {
                             // The names depend on the order of the values above: index 0 is the
                             // camera pair, the other the dome pair.
                             return p_stInfo.index == 0 ? "Camera" : "Dome";
                         });

// The merge of the shipped files for each hardware of the module configuration.
struct HardwareCase {
    const char* szName;
    // Model and code together select the module in the module configuration; both also go into the
    // machine information.
    const char* szModel;
    const char* szCode;
    int nDeviceType;
    u32 nSchemeSum;
    // Expected tabs of the merged style. They are compared in order, so a tab in the wrong place
    // fails too.
    std::vector<std::string> vecTabs;
    // Expected number of factory records: 85 when every table key is present, fewer when the rules
    // take tabs away.
    size_t nParams;
    std::vector<KeyVal> vecDynamic;  // factory values of the dynamic parameters
};

const std::vector<KeyVal> kCameraDynamic = {{49, 3}, {65, 36}, {2368, 0}, {2416, 0}};
// Differs from the camera only in key 2416, which is 1 here and 0 there.
const std::vector<KeyVal> kDomeDynamic = {{49, 3}, {65, 36}, {2368, 0}, {2416, 1}};

// The tab lists show what the rules removed. The fixed lens has neither "lens" nor "lenscal" and
// 72 records, 13 below the full 85; the mini dome lacks "lenscal", "irlight" and "offset" and has
// 69.
const HardwareCase kHardwareCases[] = {
    {"CameraMotorLens",
     "VTC-200-Z4",
     "HW0301",
     1,
     4,
     {"scheme", "image", "exposure", "whitebalance", "daynight", "irlight", "noise", "wdr", "enhance", "lens",
      "lenscal", "offset", "video"},
     85,
     kCameraDynamic},
    {"CameraFixedLens",
     "VTC-200-F",
     "HW0302",
     1,
     4,
     {"scheme", "image", "exposure", "whitebalance", "daynight", "irlight", "noise", "wdr", "enhance",
      "offset", "video"},
     72,
     kCameraDynamic},
    {"CameraStarlight",
     "VTC-400-S",
     "HW0311",
     1,
     4,
     {"scheme", "image", "exposure", "whitebalance", "daynight", "irlight", "noise", "wdr", "enhance", "lens",
      "lenscal", "offset", "video"},
     85,
     kCameraDynamic},
    {"DomeLongZoom",
     "VTD-200-X33",
     "HW0412",
     4,
     4,
     {"scheme", "lens", "lenscal", "image", "exposure", "whitebalance", "daynight", "irlight", "noise", "wdr",
      "enhance", "offset", "video"},
     85,
     kDomeDynamic},
    {"MiniDome",
     "VTD-M200-X4",
     "HW0420",
     4,
     2,
     {"scheme", "lens", "image", "exposure", "whitebalance", "daynight", "noise", "wdr", "enhance", "video"},
     69,
     kDomeDynamic},
};

// Every case starts from an empty device and gets both styles and both rule files. The tab order
// then tells which pair was merged: the domes have "lens" right after "scheme", the cameras
// "image".
class FactoryDevice : public testing::TestWithParam<HardwareCase> {
protected:
    void SetUp() override
    {
        vt::clearDevice();
        const std::string strStyleDir = "/hd1/moduleConfig/sensorConfig/style/";
        const std::string strDivDir = "/hd1/moduleConfig/sensorConfig/styleDiversity/";
        ASSERT_TRUE(vt::makeDirs("/mnt/mtd/code/factory_setting"));
        ASSERT_TRUE(vt::makeDirs(strStyleDir));
        ASSERT_TRUE(vt::makeDirs(strDivDir));
        for (const char* szName : {"Style.xml", "Style_dome.xml"})
            ASSERT_TRUE(
                vt::copyFile(vt::sourcePath(std::string("data/device/") + szName), strStyleDir + szName));
        for (const char* szName : {"StyleDiversity.xml", "StyleDiversity_dome.xml"})
            ASSERT_TRUE(
                vt::copyFile(vt::sourcePath(std::string("data/device/") + szName), strDivDir + szName));
        ASSERT_TRUE(vt::copyFile(vt::sourcePath("data/device/moduleConfig.xml"),
                                 "/hd1/moduleConfig/moduleConfig.xml"));
        ASSERT_TRUE(vt::copyFile(vt::sourcePath("data/device/machineinfo.ini"),
                                 "/mnt/mtd/code/factory_setting/machineinfo.ini"));
        loadShippedProfile();
    }
};

TEST_P(FactoryDevice, MergesAndAdaptsWithoutReports)
{
    const HardwareCase& c = GetParam();
    MachineInfo objMachine;
    ASSERT_TRUE(
        SystemInfoParser::parseMachineInfo("/mnt/mtd/code/factory_setting/machineinfo.ini", objMachine));
    // The shipped machine information describes a single hardware. The case that matches it checks
    // the file as shipped; for the others it is rewritten, which has to happen before initSysConf
    // runs.
    if (objMachine.getHardwareModel() != c.szModel) {
        ASSERT_TRUE(vt::writeFile("/mnt/mtd/code/factory_setting/machineinfo.ini",
                                  "[machine]\ndevicetype=" + std::to_string(c.nDeviceType) +
                                      "\nhardwaremodel=" + c.szModel + "\nhardwarecode=" + c.szCode + "\n"));
    } else {
        EXPECT_EQ(c.nDeviceType, objMachine.getDeviceType());
        EXPECT_EQ(c.szCode, objMachine.getHardwareCode());
    }

    std::list<ModuleConfigure> lstModules;
    ASSERT_TRUE(
        ModuleConfigureParser::parse("/hd1/moduleConfig/moduleConfig.xml", c.szModel, c.szCode, lstModules));
    const ModuleConfigure& objModule = lstModules.front();
    // Strictly less, because the fixed-size fields also need room for the terminating zero.
    EXPECT_LT(objModule.getDetail().size(), sizeof(ModuleConfig::detail));
    EXPECT_LT(objModule.getParameters().size(), sizeof(ModuleConfig::parameters));

    SysConfig stConf;
    // Keeps its full size, so only the first nNum records count and the searches below end there,
    // not at end().
    std::vector<KeyVal> vecFactory(SNS_FCT_KEYVAL_MAX);
    u32 nNum = 0;
    // The order matters: initSysConf provides the merged style, getFctData draws the factory
    // records from it, and keyval_correct then works on those records in place.
    std::string strOut = vt::captureStdout([&] {
        initSysConf(objModule, &stConf);
        getFctData(stConf.szUIStyle, vecFactory.data(), &nNum);
        keyval_correct(vecFactory.data(), nNum);
    });
    EXPECT_TRUE(vt::assertConds(strOut).empty()) << strOut;
    EXPECT_EQ(c.nDeviceType, stConf.nDeviceType);
    EXPECT_EQ(c.nSchemeSum, stConf.nSchemeSum);

    TiXmlDocument objMerged;
    ASSERT_TRUE(loadXmlText(objMerged, stConf.szUIStyle, TIXML_ENCODING_UTF8));
    EXPECT_EQ(c.vecTabs, tabKeys(objMerged.RootElement()));
    // Also guards the loops below, which rely on at least five records.
    ASSERT_EQ(c.nParams, nNum);
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(8000 + i, vecFactory[i].key);
    // Checked after the correction, so these are the values a device would really start with.
    for (const KeyVal& kvDynamic : c.vecDynamic) {
        auto it = std::find_if(vecFactory.begin(), vecFactory.begin() + nNum,
                               [&](const KeyVal& kv) { return kv.key == kvDynamic.key; });
        ASSERT_NE(vecFactory.begin() + nNum, it) << kvDynamic.key;
        EXPECT_EQ(kvDynamic, *it);
    }
    // Comes last, after the final use of the merged style held in stConf.
    uinitSysConf(&stConf);
}

INSTANTIATE_TEST_SUITE_P(Hardware, FactoryDevice, testing::ValuesIn(kHardwareCases),
                         [](const testing::TestParamInfo<HardwareCase>& p_stInfo) {
                             // Used as the test name, so each szName must be unique and free of
                             // blanks and dashes.
                             return p_stInfo.param.szName;
                         });

}  // namespace
