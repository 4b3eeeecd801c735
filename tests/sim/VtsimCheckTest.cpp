// vtsim check on the factory files: the shipped ones pass with the
// warnings of what the ISP drops; a table of broken files, one fault each,
// gets exactly its errors; a device state is read and left as it was; the
// command line refuses what it cannot follow.

#include <gtest/gtest.h>

#include <cstring>

#include "DeviceSandbox.h"
#include "SimRun.h"

namespace {

// Runs vtsim check as a program and compares its exit status and printed lines with what is
// expected. A table row goes through layFixture, which writes the changed factory file below
// /tmp/check, and then through runVtsim; the errors or warnings found in the output are compared
// as whole, ordered lists. Expected texts hold the marks {f} and {d}, which placed turns into real
// paths. Status 0 is a run without errors, 1 one with errors, 2 a refused command line. Tests of a
// device state first clear the device and run the status command, because they then change files
// which that run leaves there.
const char* const kFolder = "/tmp/check";

std::string shippedFolder() { return vt::sourcePath("data/device"); }

// The text is returned by value, so a caller can break its copy and write it elsewhere while the
// file in the source tree stays as it is.
std::string shipped(const std::string& p_strName) { return vt::readFile(shippedFolder() + "/" + p_strName); }

// Every "{f}" in p_strText made p_strFixture, every "{d}" the shipped folder.
std::string placed(std::string p_strText, const std::string& p_strFixture)
{
    // {f} is replaced before {d}, so a {d} within the fixture's path would be replaced as well.
    for (const auto& stMark : {std::make_pair(std::string("{f}"), p_strFixture),
                               std::make_pair(std::string("{d}"), shippedFolder())}) {
        // The search goes on from the start of the inserted text, not from behind it. A path that
        // held its own mark would therefore keep the loop running for ever. An empty fixture is
        // fine: the mark is cut out and the search goes on at the same place.
        for (size_t n = p_strText.find(stMark.first); n != std::string::npos;
             n = p_strText.find(stMark.first, n))
            p_strText.replace(n, stMark.first.size(), stMark.second);
    }
    return p_strText;
}

// Keeps the lines in the order they were printed, which the exact comparisons of the tests rely
// on. The mark is searched as plain text, not as a pattern.
std::vector<std::string> linesWith(const simtest::Run& p_stRun, const char* p_pszMark)
{
    std::vector<std::string> vecLines;
    for (const std::string& strLine : p_stRun.outLines())
        if (strLine.find(p_pszMark) != std::string::npos)
            vecLines.push_back(strLine);
    return vecLines;
}

// For lines whose place in the output is not part of the expectation. The pattern goes to
// lineMatches, so {*} can stand for text the test leaves open.
bool hasLine(const std::vector<std::string>& p_vecLines, const std::string& p_strPattern)
{
    for (const std::string& strLine : p_vecLines)
        if (simtest::lineMatches(p_strPattern, strLine))
            return true;
    return false;
}

// The colons and blanks belong to the mark: they keep the closing line, such as "0 errors, 4
// warnings", out of the list.
std::vector<std::string> errors(const simtest::Run& p_stRun) { return linesWith(p_stRun, ": error: "); }
std::vector<std::string> warnings(const simtest::Run& p_stRun) { return linesWith(p_stRun, ": warning: "); }

// What the S2M's ISP drops from both shipped styles.
const std::vector<std::string> kShippedDrops = {
    "{d}/Style.xml:94:13: warning: the ISP drops choice 48 (48dB) of KEY_MAX_GAIN (65)",
    "{d}/Style.xml:178:13: warning: the ISP drops choice 3 (IDS_WDR_3_FRAME) of KEY_WDR_MODE (2368)",
    "{d}/Style_dome.xml:121:13: warning: the ISP drops choice 48 (48dB) of KEY_MAX_GAIN (65)",
    "{d}/Style_dome.xml:205:13: warning: the ISP drops choice 3 (IDS_WDR_3_FRAME) of KEY_WDR_MODE (2368)",
};

// Keeps the order, as the result is compared entry by entry with the printed lines. Tests of the
// shipped files pass an empty p_strFixture, because their lines hold {d} but no {f}.
std::vector<std::string> placedAll(const std::vector<std::string>& p_vecLines,
                                   const std::string& p_strFixture)
{
    std::vector<std::string> vecPlaced;
    for (const std::string& strLine : p_vecLines)
        vecPlaced.push_back(placed(strLine, p_strFixture));
    return vecPlaced;
}

TEST(VtsimCheck, TheShippedFilesPassWithTheChoicesTheIspDrops)
{
    // Without a file, a profile or a state the command checks the shipped files, both the camera's
    // style and the dome's, against the S2M sensor.
    simtest::Run stRun = simtest::runVtsim({"check"});
    EXPECT_EQ(0, stRun.nStatus) << stRun.strOut << stRun.strErr;
    EXPECT_EQ(std::vector<std::string>{}, errors(stRun));
    EXPECT_EQ(placedAll(kShippedDrops, ""), warnings(stRun));
    std::vector<std::string> vecOut = stRun.outLines();
    // Ends the test when nothing was printed, because front() and back() must not be called on an
    // empty vector.
    ASSERT_FALSE(vecOut.empty());
    // The end of this line is the module's detail text, 58 characters long. DetailTooLong builds
    // on that length: 58 + 520 + 1 gives the 579 characters of its error.
    EXPECT_EQ("vtsim check: unit VTC-200-Z4 HW0301, device type 1 (camera), module 17: "
              "max_scheme=4)sensor=S2M)lens=Z4X)irled=850nm)board=BL0301)",
              vecOut.front());
    // The 85 parameters are the base of two cases below: 16 more make the 101 of
    // MoreThanTheFactoryList, and 500 more the 585 of FittedStyleBeyondTheStyleBounds.
    EXPECT_TRUE(simtest::lineMatches("vtsim check: the camera page ({*}/Style.xml with "
                                     "{*}/StyleDiversity.xml): 13 tabs, 85 parameters, the unit's",
                                     vecOut[2]));
    EXPECT_EQ("vtsim check: 0 errors, 4 warnings", vecOut.back());
}

// The second sensor has fewer choices: the same files, other warnings.
TEST(VtsimCheck, AnotherSensorsProfileDropsOtherChoices)
{
    // Only the profile is replaced; the styles stay the shipped ones, so a difference in the
    // warnings comes from the sensor.
    simtest::Run stRun = simtest::runVtsim({"check", "--profile", vt::sourcePath("data/device/S4M.profile")});
    EXPECT_EQ(0, stRun.nStatus) << stRun.strOut;
    EXPECT_EQ(std::vector<std::string>{}, errors(stRun));
    // The slash before the name and the colon after it keep the lines of Style_dome.xml out, so
    // the list below needs to name the camera's style only.
    std::vector<std::string> vecCamera;
    for (const std::string& strLine : warnings(stRun))
        if (strLine.find("/Style.xml:") != std::string::npos)
            vecCamera.push_back(strLine);
    // Choice 48 of the gain and choice 3 of the WDR mode are dropped for the S2M too. The other
    // five lines are the S4M's own, among them choice 42 of the gain, which the S2M still allows.
    EXPECT_EQ(
        placedAll(
            {"{d}/Style.xml:49:13: warning: the ISP drops choice 2 (IDS_GAIN_PRIORITY) of KEY_EXPOSE_MODE "
             "(16)",
             "{d}/Style.xml:71:13: warning: the ISP drops choice 9 (1/5000) of KEY_MAX_SHUTTER (49)",
             "{d}/Style.xml:72:13: warning: the ISP drops choice 10 (1/10000) of KEY_MAX_SHUTTER (49)",
             "{d}/Style.xml:93:13: warning: the ISP drops choice 42 (42dB) of KEY_MAX_GAIN (65)",
             "{d}/Style.xml:94:13: warning: the ISP drops choice 48 (48dB) of KEY_MAX_GAIN (65)",
             "{d}/Style.xml:177:13: warning: the ISP drops choice 2 (IDS_WDR_2_FRAME) of KEY_WDR_MODE (2368)",
             "{d}/Style.xml:178:13: warning: the ISP drops choice 3 (IDS_WDR_3_FRAME) of KEY_WDR_MODE "
             "(2368)"},
            ""),
        vecCamera);
    // The second line names the ISP and the profile in use, which shows that the option was
    // followed. at() throws when the line is missing, so a short output fails the test.
    EXPECT_TRUE(
        simtest::lineMatches("vtsim check: ISP IA-SIM 3.4.0 S4M-1440P build 2026-11-20 ({*}/S4M.profile)",
                             stRun.outLines().at(1)));
}

// One row is one changed file and the lines the check must print for it. kWarned uses the same
// type for files that pass; its vecErrors then holds warnings.
struct BrokenCase {
    // Becomes the last part of the test's name, so it must be unique within its table and made of
    // letters, digits and underscores, as GoogleTest demands.
    const char* pszName;
    const char* pszFile;  // the shipped file the case breaks, at /tmp/check/
    std::string strOld;  // replaced by strNew once; empty: strNew is the file
    std::string strNew;
    // Whole lines in the order they are printed. {d} is needed where a change in one file is
    // reported at another, as when a profile leaves a choice of the shipped styles without a
    // value.
    std::vector<std::string> vecErrors;  // {f}: the broken file, {d}: the shipped folder
};

// GoogleTest finds this function by the argument's type and prints the name in its messages;
// without it, it would show the bytes of the struct.
void PrintTo(const BrokenCase& p_stCase, std::ostream* p_pOut) { *p_pOut << p_stCase.pszName; }

// Brings the style just above the limit: 85 shipped parameters and 16 more make 101, one over the
// 100 of the factory list, so exactly the last one, KEY_SENSOR_FPS, is dropped.
std::string manyBrightness()
{
    std::string strParams;
    // Every copy has the shipped factory value 50. Another value would add the error for a key
    // with different defaults, and the case expects one error only.
    for (int i = 0; i < 16; ++i)
        strParams += "<Param id=\"34\" value=\"50\" />";
    // The result takes the place of the opening of the video tab, so it ends with that same
    // opening, and the rest of the shipped tag follows it.
    return "<Tab key=\"more\">" + strParams + "</Tab>\n    <Tab key=\"video\"";
}

// A count of 0 or less gives an empty text. The exact counts matter: NestedTooDeep puts 31
// elements below the root and the tab, which makes 33 levels, so the last of them, at column 133,
// is the first beyond the 32 allowed.
std::string repeated(const std::string& p_strText, int p_nTimes)
{
    std::string strAll;
    for (int i = 0; i < p_nTimes; ++i)
        strAll += p_strText;
    return strAll;
}

// p_nCount attributes more for one element.
std::string attributes(int p_nCount)
{
    // The number in each name keeps the names distinct, as XML allows an attribute only once in an
    // element. The leading blank lets the text follow another attribute directly. With 33 the
    // added ones alone pass the limit of 32.
    std::string strText;
    for (int i = 0; i < p_nCount; ++i)
        strText += " a" + std::to_string(i) + "=\"1\"";
    return strText;
}

// The comment is p_nBytes + 9 bytes long, 5 for its opening and 4 for its end. TooLarge thus adds
// 130009 bytes to a style of 14366, which gives the 144375 in its error.
std::string bigComment(size_t p_nBytes) { return "<!-- " + std::string(p_nBytes, 'x') + " -->"; }

// Four tabs of 200 elements written on one line each: TinyXML saves every
// element on a line of its own, indented, 10 bytes more each.
std::string compactTabs()
{
    // The sizes are chosen around the limit of 131072 bytes. Each tab takes 28227 bytes, so the
    // four make 112908 and the file 127274, which can still be read. Saving adds 10 bytes to each
    // of the 800 elements and 5 to each tab's end: 127274 + 8000 + 20 = 135294, the size in the
    // error. A changed count or padding has to keep the file below the limit and the saved text
    // above it.
    std::string strTabs;
    for (int k = 0; k < 4; ++k)
        strTabs += "<Tab key=\"pad" + std::to_string(k) + "\">" +
                   repeated("<P pad=\"" + std::string(130, 'x') + "\"/>", 200) + "</Tab>\n    ";
    return strTabs;
}

// 500 elements of KEY_MAX_GAIN without a value, after a comment of
// p_nBytes: fitted to the ISP, each gets a value, 11 bytes more each.
std::string valuelessGains(size_t p_nBytes)
{
    // For 101000 bytes of filler the file has 128446 bytes, below the limit of 131072. The 500
    // values add 5500 bytes, which takes the fitted style to about 133946, above it. The case
    // shows that this alone brings no error: the one it expects is for the 585 parameters.
    std::string strTabs = bigComment(p_nBytes) + "\n    ";
    for (int k = 0; k < 2; ++k)
        strTabs += "<Tab key=\"many" + std::to_string(k) + "\">\n" +
                   repeated("        <Param id=\"65\" />\n", 250) + "    </Tab>\n    ";
    return strTabs;
}

const BrokenCase kBroken[] = {
    // Texts the library does not read.
    {"NotXml",
     "Style.xml",
     "<Param id=\"34\" value=\"50\"",
     "<Param id=\"34\" value=\"50\" <",
     {"{f}:19:35: error: the XML does not parse: Error reading Attributes."}},
    {"NestedTooDeep",
     "Style.xml",
     "<Tab key=\"video\" name=\"IDS_TAB_VIDEO\">",
     "<Tab key=\"video\" name=\"IDS_TAB_VIDEO\">" + repeated("<a>", 31) + repeated("</a>", 31),
     {"{f}:257:133: error: the library's input bounds refuse the text: its elements nest deeper than the 32 "
      "levels the library reads"}},
    {"TooLarge",
     "Style.xml",
     "<Tab key=\"video\"",
     bigComment(130000) + "<Tab key=\"video\"",
     {"{f}: error: the library's input bounds refuse the text: it has 144375 bytes, more than the 131072 the "
      "library reads"}},
    {"ControlCharacter",
     "Style.xml",
     "<Param id=\"34\" value=\"50\"",
     "<Param id=\"34\" value=\"5\x01\"",
     {"{f}:19:32: error: the library's input bounds refuse the text: it holds the control character 0x01, "
      "which "
      "XML does not allow"}},
    {"TabsInValues",
     "Style.xml",
     "<Param id=\"34\" value=\"50\"",
     "<Param id=\"34\" value=\"50\" hint=\"" + std::string(4097, '\t') + "\"",
     {"{f}:19:9: error: the library's input bounds refuse the text: it has more than 4096 control characters "
      "in "
      "values, the library's limit"}},
    {"EmptyFile", "Style.xml", "", "", {"{f}: error: the file is empty"}},
    {"NulByte",
     "Style.xml",
     "</SensorConfig>",
     std::string("</SensorConfig>\0<Tab />", 23),
     {"{f}:265:16: error: a NUL byte: the library reads the text no further"}},
    {"NoTab", "Style.xml", "", "<SensorConfig />\n", {"{f}:1:1: error: the style holds no tab"}},
    // Parameters against their own file.
    {"KeyNotInTheTable",
     "Style.xml",
     "<Param id=\"34\"",
     "<Param id=\"9999\"",
     {"{f}:19:16: error: key 9999 is not in the key-command table"}},
    {"IdNotANumber",
     "Style.xml",
     "<Param id=\"34\"",
     "<Param id=\"34x\"",
     {"{f}:19:16: error: id '34x' is not a 32-bit decimal number"}},
    {"ValueOutsideItsRange",
     "Style.xml",
     "<Param id=\"34\" value=\"50\"",
     "<Param id=\"34\" value=\"120\"",
     {"{f}:19:24: error: factory value 120 of KEY_BRIGHTNESS (34) is outside its range 0..100"}},
    {"EmptyRange",
     "Style.xml",
     "min=\"0\" max=\"100\" name=\"IDS_BRIGHTNESS\"",
     "min=\"100\" max=\"0\" name=\"IDS_BRIGHTNESS\"",
     {"{f}:19:49: error: range 100..0 of KEY_BRIGHTNESS (34) is empty"}},
    {"ValueNotAChoice",
     "Style.xml",
     "<Param id=\"2528\" value=\"1\"",
     "<Param id=\"2528\" value=\"7\"",
     {"{f}:23:26: error: factory value 7 of KEY_GAMMA (2528) is not one of its choices (0..3)"}},
    {"MoreThanTheFactoryList",
     "Style.xml",
     "<Tab key=\"video\"",
     manyBrightness(),
     {"{f}:259:16: error: the style holds 101 parameters, 1 more than the 100 of the factory list: the "
      "camera "
      "drops KEY_SENSOR_FPS (2497) and those after it"}},
    // The time window every scheme keeps in its first five entries.
    {"WindowNotFirst",
     "Style.xml",
     "<Param id=\"8001\" value=\"0\" type=\"number\" min=\"0\" max=\"23\" name=\"IDS_SCHEME_START_HOUR\" />",
     "",
     {"{f}:14:16: error: parameter 2 of the style is KEY_SCHEME_START_MIN (8002); every scheme keeps its "
      "time "
      "window in its first five: KEY_SCHEME_ENABLE, KEY_SCHEME_START_HOUR, KEY_SCHEME_START_MIN, "
      "KEY_SCHEME_END_HOUR, KEY_SCHEME_END_MIN"}},
    {"WindowStartsAfterMidnight",
     "Style.xml",
     "<Param id=\"8001\" value=\"0\" type=\"number\" min=\"0\" max=\"23\"",
     "<Param id=\"8001\" value=\"25\" type=\"number\"",
     {"{f}:13:26: error: the factory window starts at 25:00, after 24:00: flush refuses it (505)"}},
    {"WindowEndsAfterMidnight",
     "Style.xml",
     "<Param id=\"8004\" value=\"0\"",
     "<Param id=\"8004\" value=\"30\"",
     {"{f}:15:26: error: the factory window ends at 24:30, after 24:00: flush refuses it (506)"}},
    {"WindowEndsBeforeItStarts",
     "Style.xml",
     "<Param id=\"8003\" value=\"24\"",
     "<Param id=\"8003\" value=\"0\"",
     {"{f}:13:26: error: the factory window starts at 00:00, not before its end 00:00: flush refuses it "
      "(507)"}},
    // The ISP's ranges.
    {"ValueTheIspDoesNotAllow",
     "Style.xml",
     "<Param id=\"65\" value=\"36\"",
     "<Param id=\"65\" value=\"48\"",
     {"{f}:87:24: error: factory value 48 of KEY_MAX_GAIN (65) is not allowed by the ISP (it allows 12, 18, "
      "24, "
      "30, 36, 42): the camera uses 36"}},
    {"RangeBeyondTheIsp",
     "Style.xml",
     "<Param id=\"66\"",
     "<Param id=\"49\" value=\"3\" min=\"0\" max=\"20\" /><Param id=\"66\"",
     {"{f}:96:34: error: range 0..20 of KEY_MAX_SHUTTER (49) holds values the ISP does not allow (it allows "
      "0..10)"}},
    {"ChoiceWithoutIndex",
     "Style.xml",
     "<Item index=\"12\" name=\"12dB\" />",
     "<Note /><Item index=\"12\" name=\"12dB\" />",
     {"{f}:88:13: error: child <Note> of KEY_MAX_GAIN (65) has no index: the library stops fitting it to the "
      "ISP "
      "here"}},
    // An element of the key after the one the fitting stops at keeps its
    // value.
    {"ElementAfterAChildWithoutIndex",
     "Style.xml",
     "<Item index=\"48\" name=\"48dB\" />\n        </Param>\n",
     "<Item index=\"48\" name=\"48dB\" />\n            <Note />\n        </Param>\n        <Param id=\"65\" "
     "value=\"48\" />\n",
     {"{f}:95:13: error: child <Note> of KEY_MAX_GAIN (65) has no index: the library stops fitting it to the "
      "ISP here",
      "{f}:97:24: error: KEY_MAX_GAIN (65) is a parameter twice with different defaults, 36 (at {f}:87:24) "
      "and "
      "48: the ISP is sent them in turn and the camera runs with the last, 48; every scheme stores all of "
      "them",
      "{f}:97:24: error: factory value 48 of KEY_MAX_GAIN (65) is not allowed by the ISP (it allows 12, 18, "
      "24, "
      "30, 36, 42): the camera uses 48"}},
    // The diversity rules.
    {"TabKeyOfNoTab",
     "StyleDiversity.xml",
     "<Delete tab_key=\"lens\" />",
     "<Delete tab_key=\"lense\" />",
     {"{f}:35:13: error: tab_key 'lense' names no tab of the style: the operation changes nothing"}},
    {"TabGoneBeforeTheOperation",
     "StyleDiversity.xml",
     "<AddAfter tab_key=\"lens\">",
     "<Delete tab_key=\"lens\" /><AddAfter tab_key=\"lens\">",
     {"{f}:38:40: error: tab_key 'lens' names no tab of the style: the operation changes nothing"}},
    {"UnknownOperation",
     "StyleDiversity.xml",
     "<Delete tab_key=\"lens\" />",
     "<Remove tab_key=\"lens\" />",
     {"{f}:35:5: error: unknown operation <Remove>: the merge knows Modify, AddAfter and Delete"}},
    {"OperationWithoutTabKey",
     "StyleDiversity.xml",
     "<Delete tab_key=\"lens\" />",
     "<Delete key=\"lens\" />",
     {"{f}:35:5: error: <Delete> has no tab_key: the merge skips it"}},
    {"AddAfterWithoutTab",
     "StyleDiversity.xml",
     "<Tab key=\"lenscal\" name=\"IDS_TAB_LENS_CALIBRATION\">\n"
     "            <Link name=\"IDS_LENS_CALIBRATE\" page=\"lens_calibration.html\" />\n"
     "            <Note name=\"IDS_LENS_CALIBRATE_HINT\" />\n"
     "        </Tab>",
     "",
     {"{f}:38:5: error: <AddAfter> holds no tab: the merge skips it"}},
    {"GroupWithoutOperation",
     "StyleDiversity.xml",
     "<Delete tab_key=\"irlight\" />",
     "",
     {"{f}:45:1: error: rule group <Variant> holds no operation"}},
    {"NewTabValueOutsideItsRange",
     "StyleDiversity.xml",
     "<Param id=\"2306\" value=\"60\"",
     "<Param id=\"2306\" value=\"160\"",
     {"{f}:18:30: error: factory value 160 of KEY_2D_NR_STRG_A (2306) is outside its range 0..100"}},
    {"MergedStyleTooLarge",
     "StyleDiversity.xml",
     "<Note name=\"IDS_LENS_CALIBRATE_HINT\" />",
     "<Note name=\"IDS_LENS_CALIBRATE_HINT\" text=\"" + std::string(120000, 'y') + "\" />",
     {"{f}:38:5: error: the library's input bounds refuse the merged style (it has 134561 bytes, more than "
      "the 131072 the library reads): the camera uses {d}/Style.xml without its diversity rules"}},
    // The style as TinyXML saves it is too large with and without the rules.
    {"StyleSavedBeyondTheBounds",
     "Style.xml",
     "<Tab key=\"video\"",
     compactTabs() + "<Tab key=\"video\"",
     {"{d}/StyleDiversity.xml:38:5: error: the library's input bounds refuse the style (it has 135294 bytes, "
      "more than the 131072 the library reads): the camera's page and factory values are empty"}},
    // Within what getFctData reads back, if beyond what a style may have.
    {"FittedStyleBeyondTheStyleBounds",
     "Style.xml",
     "<Tab key=\"video\"",
     valuelessGains(101000) + "<Tab key=\"video\"",
     {"{f}:275:16: error: the style holds 585 parameters, 485 more than the 100 of the factory list: the "
      "camera drops KEY_MAX_GAIN (65) and those after it"}},
    {"DiversityWithTooManyOperations",
     "StyleDiversity.xml",
     "<Delete tab_key=\"irlight\" />",
     repeated("<Delete tab_key=\"irlight\" />", 65),
     {"{f}: error: 5 conditions and 68 operations, more than the 64 and 64 the library applies: the camera "
      "uses the style without these rules"}},
    {"ElementWithTooManyAttributes",
     "Style.xml",
     "<Param id=\"34\" value=\"50\"",
     "<Param id=\"34\" value=\"50\"" + attributes(33),
     {"{f}:19:9: error: the library's input bounds refuse the text: it has more than 32 attributes in one "
      "element, the library's limit"}},
    // The unit.
    {"DeviceTypeNeitherCameraNorDome",
     "machineinfo.ini",
     "devicetype=1",
     "devicetype=3",
     {"{f}:4: error: devicetype 3 is neither 1 (camera) nor 4 (dome): the camera takes the dome's files"}},
    {"MachineInfoMalformed",
     "machineinfo.ini",
     "devicetype=1",
     "devicetype",
     {"{f}:4: error: {f} is malformed (line 4)"}},
    {"MachineInfoWithoutDeviceType",
     "machineinfo.ini",
     "devicetype=1",
     "",
     {"{f}: error: {f} has no devicetype in [machine]"}},
    {"ModuleWithoutId",
     "moduleConfig.xml",
     "<module id=\"17\">",
     "<module id=\"x17\">",
     {"{f}:8: error: module without a valid id in line 8 of {f} skipped"}},
    {"ModuleConfigNotXml",
     "moduleConfig.xml",
     "</moduleConfig>",
     "</moduleConfi>",
     {"{f}:37: error: cannot read {f}: Error reading end tag. (line 37)"}},
    {"DetailTooLong",
     "moduleConfig.xml",
     "board=BL0301)</detail>",
     "board=BL0301)" + std::string(520, 'z') + ")</detail>",
     {"{f}:10:13: error: the detail text has 579 characters; the library keeps the first 511"}},
    // The ISP profile.
    {"ProfileDefaultNotAnItem",
     "S2M.profile",
     "dynamic 65 36 12",
     "dynamic 65 48 12",
     {"{f}:28: error: default 48 of dynamic command 65 is not one of its items"}},
    // Both styles offer the stabilisation switch this ISP has no value of.
    {"IspAllowsNoChoice",
     "S2M.profile",
     "dynamic 2416 0 0 1",
     "dynamic 2416 5 5",
     {"{d}/Style.xml:200:9: error: the ISP allows none of the choices of KEY_ANTI_SHAKE_SWITCH (2416) (it "
      "allows 5)",
      "{d}/Style_dome.xml:227:9: error: the ISP allows none of the choices of KEY_ANTI_SHAKE_SWITCH (2416) "
      "(it "
      "allows 5)"}},
    {"ProfileNotANumber",
     "S2M.profile",
     "dynamic 65 36",
     "dynamic 65 x36",
     {"{f}:28: error: not a decimal number"}},
    {"ProfileNumberTooLarge",
     "S2M.profile",
     "dynamic 65 36",
     "dynamic 65 99999999999",
     {"{f}:28: error: number 99999999999 does not fit 32 bits"}},
    // A tag left open at a line's end is shown there, not at the next line.
    {"TagOpenAtTheLineEnd",
     "Style.xml",
     "<Param id=\"34\" value=\"50\" type=\"slider\" min=\"0\" max=\"100\" name=\"IDS_BRIGHTNESS\" />",
     "<Param id=\"34\" value=\"50\" type=\"slider\" min=\"0\" max=\"100\" name=\"IDS_BRIGHTNESS\"",
     {"{f}:19:88: error: the XML does not parse: Error reading Attributes."}},
    // The ISP is sent both defaults in turn, and keeps the last.
    {"KeyTwiceWithOtherDefaults",
     "Style.xml",
     "<Param id=\"2337\" value=\"50\"",
     "<Param id=\"34\" value=\"70\" /><Param id=\"2337\" value=\"50\"",
     {"{f}:20:24: error: KEY_BRIGHTNESS (34) is a parameter twice with different defaults, 50 (at "
      "{f}:19:24) and 70: the ISP is sent them in turn and the camera runs with the last, 70; every scheme "
      "stores all of them"}},
};

// Clears the device before each case, so that no case sees what an earlier one left there, and
// makes the folder after that. When the folder cannot be made, the ASSERT in SetUp keeps the
// test's body from running.
class VtsimCheckBroken : public testing::TestWithParam<BrokenCase> {
protected:
    void SetUp() override
    {
        vt::clearDevice();
        ASSERT_TRUE(vt::makeDirs(kFolder));
    }
};

// The shipped file of the case, broken, at /tmp/check/; its path.
std::string layFixture(const BrokenCase& c)
{
    // Starts from the shipped text at each call, so a case needs to state its change only, and the
    // rest of the file is known to pass.
    std::string strText = shipped(c.pszFile);
    // An empty strOld cannot go to find, which would report it at position 0 and put strNew before
    // the shipped text. Here strNew becomes the whole file, and for EmptyFile, where both are
    // empty, the file has no bytes.
    if (c.strOld.empty()) {
        strText = c.strNew;
    } else {
        // Only the first place where the text occurs is changed, so strOld must be long enough to
        // name the right one. It is compared exactly, with its blanks and line ends.
        size_t nAt = strText.find(c.strOld);
        // Fails the case when the shipped file no longer holds the text, as after an edit there.
        // The test goes on, and the guard below is needed because replace throws at npos.
        EXPECT_NE(std::string::npos, nAt) << c.strOld;
        if (nAt != std::string::npos)
            strText.replace(nAt, c.strOld.size(), c.strNew);
    }
    // The fixture keeps the shipped file's name. By that name the check knows which factory file
    // it is given, and it takes the others from the shipped folder.
    std::string strFixture = std::string(kFolder) + "/" + c.pszFile;
    EXPECT_TRUE(vt::writeFile(strFixture, strText));
    return strFixture;
}

// Gives names such as Faults/VtsimCheckBroken.GetsExactlyItsErrors/NotXml, by which a single case
// can be run with a filter. Both tables of BrokenCase use it.
std::string caseName(const testing::TestParamInfo<BrokenCase>& p_stInfo) { return p_stInfo.param.pszName; }

// A fault must bring its own errors and no others: one more line, one less or another order fails
// the case. Warnings are not compared here, so the choices the ISP drops do not matter.
TEST_P(VtsimCheckBroken, GetsExactlyItsErrors)
{
    const BrokenCase& c = GetParam();
    std::string strFixture = layFixture(c);
    simtest::Run stRun = simtest::runVtsim({"check", strFixture});
    EXPECT_EQ(1, stRun.nStatus) << stRun.strOut << stRun.strErr;
    // The marks are replaced here and not in the table, since the fixture's path is known only
    // once layFixture has written the file. Adding the whole output shows the warnings too when
    // the case fails.
    EXPECT_EQ(placedAll(c.vecErrors, strFixture), errors(stRun)) << stRun.strOut;
}

INSTANTIATE_TEST_SUITE_P(Faults, VtsimCheckBroken, testing::ValuesIn(kBroken), caseName);

// Files the camera takes as they are, with something a person should look
// at: the warnings besides the choices the ISP drops, and no error.
const BrokenCase kWarned[] = {
    {"GroupWithoutCondition",
     "StyleDiversity.xml",
     "<Variant lens=\"Z4X,Z5X,Z12X\">",
     "<Variant>",
     {"{f}:37:1: warning: rule group <Variant> has no condition: it never applies"}},
    {"StyleWithoutAKey",
     "Style.xml",
     "<Param id=\"66\" value=\"0\" type=\"slider\" min=\"0\" max=\"100\" name=\"IDS_FIX_GAIN\" />",
     "",
     {"{f}:7:1: warning: the style holds no parameter for 1 key of the key-command table: KEY_FIX_GAIN"}},
    // A fixed lens: the rule for it takes the lens tab off the page.
    {"OperationHidesKeys",
     "moduleConfig.xml",
     "lens=Z4X)irled=850nm)board=BL0301)",
     "lens=M12)irled=850nm)board=BL0301)",
     {"{d}/StyleDiversity.xml:35:5: warning: the operation hides 13 keys from every scheme: "
      "KEY_AUTO_FOCUS_MODE, "
      "KEY_AUTO_FOCUS_NEAR_LIMIT, KEY_AUTO_FOCUS_SENSITIVITY, KEY_AUTO_FOCUS_ONCE, KEY_MF_POSITION, "
      "KEY_FOCUS_NEAR, KEY_FOCUS_FAR, KEY_MZ_POSITION, KEY_ZOOM_IN, KEY_ZOOM_OUT, KEY_MZOOM_SPEED, "
      "KEY_DIGITAL_ZOOM, KEY_LENS_RESET"}},
    {"DetailFieldLongerThanTheMergeReads",
     "moduleConfig.xml",
     "lens=Z4X)",
     "lens=Z4X-MOTORIZED)",
     {"{f}:10:13: warning: field lens=Z4X-MOTORIZED) has 13 characters; the style merge compares its first "
      "9"}},
    {"KeyTwiceAfterTheMerge",
     "StyleDiversity.xml",
     "<Link name=\"IDS_LENS_CALIBRATE\"",
     "<Param id=\"1552\" value=\"0\" type=\"hidden\" /><Link name=\"IDS_LENS_CALIBRATE\"",
     {"{f}:40:13: warning: KEY_MF_POSITION (1552) is a parameter twice (first at {d}/Style.xml:241:9): every "
      "scheme stores both"}},
};

// Takes over the setup and the parameter type but is a class of its own. GoogleTest runs every
// TEST_P of a class with every table given to it, so with one class the broken files would also be
// expected to pass.
class VtsimCheckWarned : public VtsimCheckBroken {};

TEST_P(VtsimCheckWarned, GetsItsWarningsAndNoError)
{
    const BrokenCase& c = GetParam();
    std::string strFixture = layFixture(c);
    simtest::Run stRun = simtest::runVtsim({"check", strFixture});
    // A warning alone leaves the status at 0; only errors make it 1.
    EXPECT_EQ(0, stRun.nStatus) << stRun.strOut << stRun.strErr;
    EXPECT_EQ(std::vector<std::string>{}, errors(stRun)) << stRun.strOut;
    // Leaves out the warnings that the shipped styles bring in any case, so a row lists only what
    // its own change causes. The text searched for has to stay the wording that the check prints.
    std::vector<std::string> vecOthers;
    for (const std::string& strLine : warnings(stRun))
        if (strLine.find("the ISP drops choice") == std::string::npos)
            vecOthers.push_back(strLine);
    EXPECT_EQ(placedAll(c.vecErrors, strFixture), vecOthers) << stRun.strOut;
}

INSTANTIATE_TEST_SUITE_P(Findings, VtsimCheckWarned, testing::ValuesIn(kWarned), caseName);

// Puts the values in the first records of a saved scheme and leaves their keys as they are. That
// works because every scheme keeps its window in its first five entries: enable, start hour and
// minute, end hour and minute. An ASSERT that fails here ends this function but not the test that
// called it.
void writeWindow(const std::string& p_strFile, std::vector<u32> p_vecWindow)
{
    std::vector<KeyVal> vecRecords = simtest::schemeRecords(p_strFile);
    ASSERT_GE(vecRecords.size(), p_vecWindow.size());
    for (size_t i = 0; i < p_vecWindow.size(); ++i)
        vecRecords[i].value = p_vecWindow[i];
    // The file is the plain sequence of KeyVal records without a header, so the bytes of the
    // vector are written as they lie in memory.
    std::string strBytes(reinterpret_cast<const char*>(vecRecords.data()),
                         vecRecords.size() * sizeof(KeyVal));
    ASSERT_TRUE(vt::writeFile(p_strFile, strBytes));
}

// Joins both trees of the device, /mnt first, into one list, so that two states can be compared
// with a single ==.
std::vector<std::pair<std::string, std::string>> device()
{
    std::vector<std::pair<std::string, std::string>> vecFiles = simtest::snapshot("/mnt");
    std::vector<std::pair<std::string, std::string>> vecHd1 = simtest::snapshot("/hd1");
    vecFiles.insert(vecFiles.end(), vecHd1.begin(), vecHd1.end());
    return vecFiles;
}

// This test's own device is the state: "/" holds its mnt/ and hd1/.
TEST(VtsimCheck, ReadsADeviceStateAndItsSavedWindowsWithoutWritingThere)
{
    vt::clearDevice();
    // After this run the device holds the scheme files and the factory files below /hd1 that the
    // tests of a device state read or change.
    ASSERT_EQ(0, simtest::runVtsim({"-c", "status"}).nStatus);
    // Scheme 1 is switched on and runs from 22:00 to 06:00. Its start is not before its end, which
    // is what flush refuses with 507; a window past midnight cannot be one scheme.
    writeWindow("/mnt/mtd/code/config_file/sensor1.cfg", {1, 22, 0, 6, 0});
    // Taken after the window is written and before the check runs, so only what the check itself
    // does can make a difference.
    auto vecBefore = device();
    simtest::Run stRun = simtest::runVtsim({"check", "--state", "/"});
    EXPECT_EQ(1, stRun.nStatus) << stRun.strOut << stRun.strErr;
    EXPECT_EQ(
        std::vector<std::string>{
            "/mnt/mtd/code/config_file/sensor1.cfg: error: the window of scheme 1 starts "
            "at 22:00, not before its end 06:00: flush refuses it (507)"},
        errors(stRun));
    // The camera's style is now the one on the device, below /hd1, and not the one in the shipped
    // folder.
    EXPECT_TRUE(simtest::lineMatches(
        "vtsim check: the camera page (/hd1/moduleConfig/sensorConfig/style/Style.xml with {*}): 13 tabs, 85 "
        "parameters, the unit's",
        stRun.outLines().at(2)));
    // Compares to a bool, so a failure prints the message and not the contents of every file of
    // the device.
    EXPECT_TRUE(vecBefore == device()) << "the check changed the device";
}

// An empty scheme file is damaged, as schemes marks it; so is a cut one.
TEST(VtsimCheck, ADamagedSavedSchemeIsAnError)
{
    vt::clearDevice();
    ASSERT_EQ(0, simtest::runVtsim({"-c", "status"}).nStatus);
    ASSERT_TRUE(vt::writeFile("/mnt/mtd/code/config_file/sensor2.cfg", ""));
    // 13 bytes do not divide into whole KeyVal records, which is how the check tells a cut file.
    ASSERT_TRUE(vt::writeFile("/mnt/mtd/code/config_file/sensor3.cfg", std::string(13, 'x')));
    simtest::Run stRun = simtest::runVtsim({"check", "--state", "/"});
    EXPECT_EQ(1, stRun.nStatus) << stRun.strOut << stRun.strErr;
    // The parentheses around the vector are needed: the preprocessor does not see braces as
    // grouping, and the comma between the two texts would otherwise split the macro's argument.
    EXPECT_EQ(
        (std::vector<std::string>{
            "/mnt/mtd/code/config_file/sensor2.cfg: error: the saved scheme 2 is damaged: empty",
            "/mnt/mtd/code/config_file/sensor3.cfg: error: the saved scheme 3 is damaged: 13 bytes, not "
            "whole records"}),
        errors(stRun));
}

// The camera keeps SNS_SCHEME_SUM_DEFAULT schemes when max_scheme is beyond
// the most it keeps: the check reads those, not a file the camera never
// opens.
TEST(VtsimCheck, ReadsTheSavedSchemesTheCameraKeeps)
{
    vt::clearDevice();
    ASSERT_EQ(0, simtest::runVtsim({"-c", "status"}).nStatus);
    const std::string strModules = "/hd1/moduleConfig/moduleConfig.xml";
    std::string strText = vt::readFile(strModules);
    size_t nAt = strText.find("max_scheme=4)");
    ASSERT_NE(std::string::npos, nAt);
    // The mark is 13 characters long. With 40 in place of 4 the number is beyond the most the
    // camera keeps, and the default number of schemes applies.
    ASSERT_TRUE(vt::writeFile(strModules, strText.replace(nAt, 13, "max_scheme=40)")));
    // Two files are damaged in the same way. Scheme 3 is among those kept and must be reported,
    // which shows that saved schemes are read at all; scheme 5 is not, and must not appear.
    ASSERT_TRUE(vt::writeFile("/mnt/mtd/code/config_file/sensor3.cfg", ""));
    ASSERT_TRUE(vt::writeFile("/mnt/mtd/code/config_file/sensor5.cfg", ""));
    simtest::Run stRun = simtest::runVtsim({"check", "--state", "/"});
    EXPECT_EQ(
        std::vector<std::string>{
            "/mnt/mtd/code/config_file/sensor3.cfg: error: the saved scheme 3 is damaged: empty"},
        errors(stRun))
        << stRun.strOut;
}

// A factory file is known by what it holds when it bears no shipped name,
// or by what --as says; the check says which it took it for, and checks it
// in that file's place.
TEST(VtsimCheck, KnowsAFileByWhatItHolds)
{
    vt::clearDevice();
    const std::string strFolder = "/tmp/check/kinds/";
    ASSERT_TRUE(vt::makeDirs(strFolder));
    // The copies bear names that say nothing to the check, so it has to go by their contents. The
    // order of the rows is the order of the arguments, and so that of the notes expected.
    const struct {
        const char* pszShipped;
        const char* pszCopy;
        const char* pszTaken;  // what the note says it is taken for
    } kCopies[] = {
        {"Style.xml", "new-page.xml", "Style.xml"},
        {"Style_dome.xml", "dome-page.xml", "Style_dome.xml"},
        {"StyleDiversity.xml", "rules.xml", "StyleDiversity.xml"},
        {"StyleDiversity_dome.xml", "rules-dome.xml", "StyleDiversity_dome.xml"},
        {"machineinfo.ini", "unit.txt", "machineinfo.ini"},
        {"moduleConfig.xml", "modules.txt", "moduleConfig.xml"},
        {"S4M.profile", "sensor.txt", "the ISP's profile"},
    };
    std::vector<std::string> vecArgs = {"check"}, vecNotes;
    for (const auto& c : kCopies) {
        std::string strText = shipped(c.pszShipped);
        // One copy gets an unknown key. Its error, reported at new-page.xml, shows that the copy
        // was checked in place of the shipped style and not only named in a note.
        if (std::string(c.pszShipped) == "Style.xml")
            strText.replace(strText.find("<Param id=\"34\""), 14, "<Param id=\"9999\"");
        ASSERT_TRUE(vt::writeFile(strFolder + c.pszCopy, strText));
        vecArgs.push_back(strFolder + c.pszCopy);
        vecNotes.push_back("vtsim check: " + strFolder + c.pszCopy + " is taken for " + c.pszTaken +
                           " by what it holds (--as KIND says otherwise)");
    }
    simtest::Run stRun = simtest::runVtsim(vecArgs);
    EXPECT_EQ(1, stRun.nStatus) << stRun.strOut << stRun.strErr;
    std::vector<std::string> vecOut = stRun.outLines();
    // Needed before the next comparison, which takes as many lines from the start of the output as
    // there are notes.
    ASSERT_GT(vecOut.size(), vecNotes.size());
    // The notes come before the rest of the report, one for each file, in the order of the
    // arguments.
    EXPECT_EQ(vecNotes, std::vector<std::string>(vecOut.begin(), vecOut.begin() + vecNotes.size()));
    EXPECT_EQ(std::vector<std::string>{strFolder +
                                       "new-page.xml:19:16: error: key 9999 is not in the key-command table"},
              errors(stRun));
    EXPECT_TRUE(hasLine(vecOut, "vtsim check: ISP IA-SIM 3.4.0 S4M-1440P build 2026-11-20 (" + strFolder +
                                    "sensor.txt)"));
    // The copy of the dome's style is paired with the copy of the dome's rules, although the
    // camera's style and rules are given in the same run.
    EXPECT_TRUE(hasLine(vecOut, "vtsim check: the dome page (" + strFolder + "dome-page.xml with " +
                                    strFolder + "rules-dome.xml): 12 tabs, 85 parameters"));

    // A style diversity goes with the dome's style beside it; --as says
    // what a file is whatever it holds.
    ASSERT_TRUE(vt::writeFile(strFolder + "rules-b.xml", shipped("StyleDiversity_dome.xml")));
    // Only the dome's style is given with the rules here, and the rules are a further copy under
    // another name, so the pairing cannot come from the file's name.
    simtest::Run stPaired =
        simtest::runVtsim({"check", strFolder + "dome-page.xml", strFolder + "rules-b.xml"});
    EXPECT_TRUE(hasLine(stPaired.outLines(), "vtsim check: the dome page (" + strFolder +
                                                 "dome-page.xml with " + strFolder +
                                                 "rules-b.xml): 12 tabs, 85 parameters"))
        << stPaired.strOut;
    // new-page.xml holds the camera's style, which the first run took for Style.xml. With --as it
    // becomes the dome page, and its unknown key is still found at the same place.
    simtest::Run stAs = simtest::runVtsim({"check", "--as", "style-dome", strFolder + "new-page.xml"});
    EXPECT_EQ(std::vector<std::string>{strFolder +
                                       "new-page.xml:19:16: error: key 9999 is not in the key-command table"},
              errors(stAs));
    EXPECT_TRUE(
        hasLine(stAs.outLines(), "vtsim check: the dome page (" + strFolder + "new-page.xml with {*}"))
        << stAs.strOut;
}

// A row is a command line that must be refused before a report is printed.
struct UsageCase {
    const char* pszName;
    // What follows the word check; the test puts that word in front.
    std::vector<std::string> args;
    // Without the hint at --help that the test adds, since each refusal ends with the same one.
    std::string strError;
};

const UsageCase kUsage[] = {
    {"StateNotAFolder", {"--state", "/tmp/none"}, "vtsim: check: --state /tmp/none is not a folder"},
    {"StateAndFiles",
     {"--state", "/", "/tmp/Style.xml"},
     "vtsim: check: give --state DIR or FILES, not both"},
    {"FileOfNoKnownKind",
     {"/tmp/check-notes.txt"},
     "vtsim: check: cannot tell which factory file /tmp/check-notes.txt is: neither XML nor the lines of "
     "machine information or a profile (--as KIND says it)"},
    {"MissingFileOfNoKnownName",
     {"/tmp/Style.txt"},
     "vtsim: check: cannot tell which factory file /tmp/Style.txt is: cannot read it: No such file or "
     "directory "
     "(--as KIND says it)"},
    {"TwoFilesOfOneName",
     {"/tmp/a/Style.xml", "/tmp/b/Style.xml"},
     "vtsim: check: two files for one factory file (Style.xml): /tmp/b/Style.xml"},
    {"TwoFilesOfOneKind",
     {"/tmp/a/Style.xml", "--as", "style", "/tmp/check-notes.txt"},
     "vtsim: check: two files for one factory file (Style.xml): /tmp/check-notes.txt"},
    {"UnknownKind",
     {"--as", "styles", "/tmp/a.xml"},
     "vtsim: check: --as styles: the kinds are style, style-dome, diversity, diversity-dome, machine-info, "
     "module-config and profile"},
    {"KindOfNoFile",
     {"/tmp/a/Style.xml", "--as", "style"},
     "vtsim: check: --as style names the kind of the FILE after it, and none follows"},
    {"UnknownOption", {"--all"}, "vtsim: check: unknown option --all"},
    {"MissingValue", {"--profile"}, "vtsim: check: missing the value of --profile"},
};

void PrintTo(const UsageCase& p_stCase, std::ostream* p_pOut) { *p_pOut << p_stCase.pszName; }

// No SetUp, unlike the fixture for broken files: the one file the rows need is written in the
// test's body.
class VtsimCheckUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(VtsimCheckUsage, RefusesWhatItCannotFollow)
{
    // The text is neither XML nor the lines of machine information or a profile, so its contents
    // give no kind. In TwoFilesOfOneKind the same file is accepted as a style because --as says
    // so, and then meets the other one.
    ASSERT_TRUE(vt::writeFile("/tmp/check-notes.txt", "the styles of the new housing\n"));
    std::vector<std::string> vecArgs = {"check"};
    vecArgs.insert(vecArgs.end(), GetParam().args.begin(), GetParam().args.end());
    simtest::Run stRun = simtest::runVtsim(vecArgs);
    // 2 tells a wrong command line from a check that found errors, which ends with 1.
    EXPECT_EQ(2, stRun.nStatus);
    // The whole of the error output is this one line; a second message would fail the case.
    EXPECT_EQ(std::vector<std::string>{GetParam().strError + " (vtsim check --help shows the options)"},
              stRun.errLines());
    // The refusal comes before the first line of the report, so a script never gets half a report.
    EXPECT_EQ("", stRun.strOut);
}

// A lambda takes the place of caseName here, as that function accepts the parameters of BrokenCase
// only.
INSTANTIATE_TEST_SUITE_P(CommandLine, VtsimCheckUsage, testing::ValuesIn(kUsage),
                         [](const testing::TestParamInfo<UsageCase>& p_stInfo) {
                             return p_stInfo.param.pszName;
                         });

// The launcher reads a file below this machine's /tmp, which its sandbox
// hides, where it lies, and makes no state folder.
TEST(VtsimCheck, TheLauncherReadsFilesWhereTheyLie)
{
    // Starts without a state folder, so that one found at the end could only come from the
    // launcher.
    vt::clearDevice();
    ASSERT_TRUE(vt::makeDirs("/tmp/launch"));
    std::string strStyle = shipped("Style.xml");
    // The replaced text, 14 characters, is the same as in the test of file kinds, and so is the
    // place of the error, 19:16. The fault proves that this file was read: the shipped style would
    // bring no error.
    strStyle.replace(strStyle.find("<Param id=\"34\""), 14, "<Param id=\"9999\"");
    ASSERT_TRUE(vt::writeFile("/tmp/launch/Style.xml", strStyle));
    // Runs the launcher script itself and not the program through runVtsim, since finding the file
    // outside the sandbox is the script's work. --build tells it where the built program lies.
    simtest::Run stRun = simtest::runProgram({"/bin/bash", vt::sourcePath("tools/vtsim"), "--build",
                                              VT_BINARY_DIR, "check", "/tmp/launch/Style.xml"});
    EXPECT_EQ(1, stRun.nStatus) << stRun.strOut << stRun.strErr;
    // The error names the path as it was given, so the user can open the file from the message.
    EXPECT_EQ(
        std::vector<std::string>{
            "/tmp/launch/Style.xml:19:16: error: key 9999 is not in the key-command table"},
        errors(stRun));
    EXPECT_FALSE(vt::fileExists("/vistune-device"));
}

}  // namespace
