// Scheme files at start that this library did not write: files of other
// keys or of random bytes, things that are no regular file, and the
// temporary files of saves cut short. A start reads only what it can trust
// and waits for nothing.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ControllerTestSupport.h"
#include "FifoWatch.h"

namespace {

using vt::Sets;

// Scheme 0 saved with brightness 77 and the version of this library, so
// that a start keeps the saved schemes.
class SchemeFilesTest : public vt::ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        std::vector<KeyVal> vecSaved = vt::tinyScheme(1, 0, 0, 24, 0);
        vt::setValue(vecSaved, KEY_BRIGHTNESS, 77);
        vt::writeScheme(vt::schemeFile(0), vecSaved);
        vt::writeScheme(vt::schemeFile(1), vt::tinyScheme(0, 0, 0, 24, 0));
        vt::writeVersion(8);
    }
};

// What stands in scheme 1's file is not read: the scheme holds the
// factory values, and switching to it sends what the factory values
// change, nothing else.
TEST_F(SchemeFilesTest, AFileThatIsNoSchemeFileOfThisLibraryGivesTheFactoryValues)
{
    std::vector<KeyVal> vecSwapped = vt::tinyScheme(1, 0, 0, 24, 0);
    vt::setValue(vecSwapped, KEY_BRIGHTNESS, 90);
    std::swap(vecSwapped[6], vecSwapped[7]);
    std::vector<KeyVal> vecOtherKeys = vt::tinyScheme(1, 0, 0, 24, 0);
    vt::setValue(vecOtherKeys, KEY_BRIGHTNESS, 90);
    vecOtherKeys[8].key = 9999;
    std::string strRandom;
    for (int i = 0; i < 192; ++i)
        strRandom += static_cast<char>((i * 151 + 7) % 256);
    struct Case {
        const char* name;
        std::function<void(const std::string&)> lay;
        std::string cond;
    } cases[] = {
        {"random bytes", [&](const std::string& f) { ASSERT_TRUE(vt::writeFile(f, strRandom)); },
         "nForeign == nRecords"},
        {"keys out of order", [&](const std::string& f) { vt::writeScheme(f, vecSwapped); },
         "nForeign == nRecords"},
        {"another key list", [&](const std::string& f) { vt::writeScheme(f, vecOtherKeys); },
         "nForeign == nRecords"},
        {"a folder", [](const std::string& f) { ASSERT_TRUE(vt::makeDirs(f)); }, "file.open(file_name)"},
        {"a device", [](const std::string& f) { ASSERT_EQ(0, symlink("/dev/zero", f.c_str())); },
         "file.open(file_name)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, unlink(vt::schemeFile(1).c_str()));
        c.lay(vt::schemeFile(1));
        start();
        manual();
        std::vector<std::string> vecConds = vt::assertConds(m_strInitOut);
        ASSERT_FALSE(vecConds.empty());
        EXPECT_EQ(c.cond, vecConds.front());
        for (const KeyVal& kv : vt::tinyFactory())
            EXPECT_EQ(kv.value, cached(1, kv.key)) << "key " << kv.key;
        EXPECT_EQ(77u, cached(0, KEY_BRIGHTNESS));

        isp_sim::clearCallLog();
        ASSERT_TRUE(m_objController.setParamScheme(1));
        EXPECT_EQ((Sets{{KEY_BRIGHTNESS, 50}}), vt::sentSets());
        stop();
        std::filesystem::remove_all(vt::schemeFile(1));
        vt::writeScheme(vt::schemeFile(1), vt::tinyScheme(0, 0, 0, 24, 0));
    }
}

// A pipe in the place of any file a start reads (whose open would wait for
// a writer for ever) is never opened, and the start goes on.
TEST_F(SchemeFilesTest, NoStartWaitsForAPipe)
{
    for (const std::string& strPath :
         {vt::schemeFile(1), std::string(vt::kVersionFile), std::string(vt::kStyleFile),
          std::string(vt::kDiversityFile), std::string(vt::kDebugSign), std::string(vt::kMachineInfoFile)}) {
        SCOPED_TRACE(strPath);
        vt::clearDevice();
        vt::layDevice(vt::kTinyStyle);
        vt::writeScheme(vt::schemeFile(0), vt::tinyScheme(1, 0, 0, 24, 0));
        vt::writeScheme(vt::schemeFile(1), vt::tinyScheme(0, 0, 0, 24, 0));
        vt::writeVersion(8);
        unlink(strPath.c_str());
        {
            vt::FifoWatch objPipe(strPath);
            ASSERT_TRUE(objPipe.made());
            start();
            EXPECT_EQ(0, objPipe.opens());
            stop();
        }
    }
}

// A cut during a save leaves its temporary file beside the old one; the
// next start removes it and reads the file the save would have replaced.
TEST_F(SchemeFilesTest, TemporaryFilesOfSavesCutShortAreRemovedAtStart)
{
    const std::vector<std::string> vecLeftovers = {vt::schemeFile(0) + ".tmp", vt::schemeFile(1) + ".tmp",
                                                   std::string(vt::kVersionFile) + ".tmp"};
    for (const std::string& strPath : vecLeftovers)
        ASSERT_TRUE(vt::writeFile(strPath, "half a sa"));
    start();
    for (const std::string& strPath : vecLeftovers)
        EXPECT_FALSE(vt::fileExists(strPath)) << strPath;
    EXPECT_EQ(77u, cached(0, KEY_BRIGHTNESS));
    EXPECT_EQ(std::vector<std::string>{}, vt::assertConds(m_strInitOut));
}

}  // namespace
