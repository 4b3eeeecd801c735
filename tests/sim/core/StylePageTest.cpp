// The settings page read from an adapted style: tabs in order, and on each
// what it shows in the order the factory list has it.

#include <gtest/gtest.h>

#include "StylePage.h"

namespace {

// A slider, a choice with a parameter inside it, a tab without a key, a
// link and a note; the items of a choice are part of it, not controls.
const char* const kStyle = R"(<S>
  <Tab key="image" name="IDS_TAB_IMAGE">
    <Param id="34" value="50" type="slider" min="0" max="100" name="IDS_BRIGHTNESS"/>
    <Param id="2368" value="1" type="combo" name="IDS_WDR_MODE">
      <Item index="0" name="IDS_OFF"/><Item index="1" name="IDS_WDR_DIGITAL"/>
      <Param id="2369" value="50" type="slider" min="0" max="100" unit="%" name="IDS_WDR_LEVEL"/>
    </Param>
  </Tab>
  <Tab name="IDS_TAB_MORE">
    <Link name="IDS_LENS_CALIBRATE" page="lens_calibration.html"/>
    <Param id="17" type="button" name="IDS_IRIS_OPEN"/>
    <Note name="IDS_HINT"/>
  </Tab>
</S>)";

TEST(StylePage, TabsAndTheirControlsInDocumentOrder)
{
    vtsim::StylePage stPage;
    ASSERT_TRUE(vtsim::parseStylePage(kStyle, stPage));
    const std::vector<vtsim::PageTab>& vecTabs = stPage.tabs;
    ASSERT_EQ(2u, vecTabs.size());
    EXPECT_EQ("image", vecTabs[0].strKey);
    EXPECT_EQ("IDS_TAB_IMAGE", vecTabs[0].strName);
    EXPECT_EQ("", vecTabs[1].strKey);

    const std::vector<vtsim::PageControl>& vecImage = vecTabs[0].controls;
    ASSERT_EQ(3u, vecImage.size()) << "the choice's items are no controls";
    EXPECT_EQ(34u, vecImage[0].nKey);
    EXPECT_TRUE(vecImage[0].bRange);
    EXPECT_EQ(100, vecImage[0].nMax);
    EXPECT_EQ(2368u, vecImage[1].nKey);
    ASSERT_EQ(2u, vecImage[1].items.size());
    EXPECT_EQ("IDS_WDR_DIGITAL", vecImage[1].items[1].strName);
    EXPECT_EQ(1, vecImage[1].nFactory);
    EXPECT_EQ(2369u, vecImage[2].nKey) << "a parameter inside another follows it";
    EXPECT_EQ("%", vecImage[2].strUnit);

    const std::vector<vtsim::PageControl>& vecMore = vecTabs[1].controls;
    ASSERT_EQ(3u, vecMore.size());
    EXPECT_EQ("Link", vecMore[0].strElement);
    EXPECT_FALSE(vecMore[0].bParameter);
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"page", "lens_calibration.html"}}),
              vecMore[0].attributes);
    EXPECT_FALSE(vecMore[1].bParameter) << "without a value an element is no parameter";
    EXPECT_EQ("Note", vecMore[2].strElement);
}

// The factory list counts every element with "id" and "value", shown on a
// tab or not, as the library builds it.
TEST(StylePage, ParametersInFactoryOrderWhereverTheyStand)
{
    vtsim::StylePage stPage;
    ASSERT_TRUE(vtsim::parseStylePage(R"(<S id="1" value="1">
      <Tab id="2" value="2"><Param id="3" value="3"><Item index="0"><Param id="4" value="4"/></Item></Param></Tab>
      <Tab><Param id="5" value="5"/></Tab></S>)",
                                      stPage));
    std::vector<u32> vecKeys;
    for (const vtsim::PageControl& stParameter : stPage.parameters)
        vecKeys.push_back(stParameter.nKey);
    EXPECT_EQ((std::vector<u32>{1, 2, 3, 4, 5}), vecKeys);
    ASSERT_EQ(2u, stPage.tabs.size());
    ASSERT_EQ(1u, stPage.tabs[0].controls.size()) << "a parameter inside a choice item is no control";
    EXPECT_EQ(3u, stPage.tabs[0].controls[0].nKey);
}

TEST(StylePage, TextsThatAreNoStyle)
{
    vtsim::StylePage stPage;
    for (const char* pszText : {"", "<S><Tab>", "no xml"})
        EXPECT_FALSE(vtsim::parseStylePage(pszText, stPage)) << pszText;
}

}  // namespace
