/*
 * Draws the random steps of a test session, mixing plausible operations with faults and malformed
 * input. next() chooses a kind by weight and fills in its arguments, leaving record arrays to
 * set() and value lists to text(), which both draw from key() and value(). Each draw advances one
 * random state, so adding or removing a draw changes the steps after it. The model passed in is
 * only asked about the flash and its files, so that a file step fits what is there.
 */
#include "Generator.h"

namespace model {

namespace {

// The keys the handlers treat apart, the dynamic ones, a plain one or two,
// one-shot actions and the window.
const std::vector<u32> kHotKeys = {34, 2337, 2368, 2416, 2384, 2385, 2436, 2432, 145,  146,  149,  151,
                                   49, 65,   16,   1536, 1539, 17,   2497, 8000, 8001, 8002, 8003, 8004};
// Times around the windows the generated values make.
const std::vector<int> kTimes = {0, 359, 360, 479, 480, 719, 720, 1079, 1080, 1170, 1200, 1379, 1380, 1439};
const std::vector<u32> kCommonValues = {50, 60, 61, 100, 30, 70, 12, 36, 4};
// text() prints values as signed, so 0xFFFFFFFF appears there as -1.
const std::vector<u32> kOddValues = {0xFFFFFFFFu, 255, 2147483647, 7, 99999};
const std::vector<int> kIspResults = {-1, -4, -5, -2, 3};
const std::vector<u32> kNotifiedKeys = {2368, 2436, 2432, 2416, 2384};
const std::vector<int> kVideoResults = {-1, 1, -7};

}  // namespace

// splitmix64: small, and the same everywhere.
uint64_t Random::next()
{
    // The unsigned wrap is intended: the odd increment takes the state through all 64-bit values
    // before one repeats, and the lines below only scramble the output.
    uint64_t z = (m_nState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// From 8 to 60 steps.
size_t Generator::sessionLength() { return 8 + m_objRandom.below(53); }

u32 Generator::key()
{
    uint32_t nRoll = m_objRandom.below(100);
    if (nRoll < 70)
        return m_objRandom.pick(kHotKeys);
    // Without unknown keys their 5 in 100 goes to the table's keys, since there would be nothing
    // to pick from.
    if (nRoll < 95 || m_stWorld.unknownKeys.empty())
        return m_objRandom.pick(m_stWorld.keys);
    return m_objRandom.pick(m_stWorld.unknownKeys);
}

u32 Generator::value(u32 p_nKey)
{
    switch (p_nKey) {
    case 8000: return m_objRandom.below(2);
    case 8001:
    // 24 is listed twice to double its odds, because the end of the day is an edge; 25, like
    // minute 60 below, lies past the range.
    case 8003: return m_objRandom.pick(std::vector<u32>{0, 6, 8, 12, 18, 20, 23, 24, 24, 25});
    case 8002:
    case 8004: return m_objRandom.pick(std::vector<u32>{0, 0, 30, 59, 60});
    default: break;
    }
    int nPos = m_stWorld.position(p_nKey);
    // A key outside the table counts as factory value 0, for which nFactory - 1 below wraps to
    // 0xFFFFFFFF.
    u32 nFactory = nPos >= 0 ? m_stWorld.factory[static_cast<size_t>(nPos)] : 0;
    uint32_t nRoll = m_objRandom.below(100);
    if (nRoll < 50)
        return m_objRandom.pick(std::vector<u32>{nFactory, nFactory + 1, nFactory - 1, 0, 1, 2, 3});
    if (nRoll < 88)
        return m_objRandom.pick(kCommonValues);
    return m_objRandom.pick(kOddValues);
}

Step Generator::set(Step::Kind p_eKind)
{
    Step stStep;
    stStep.eKind = p_eKind;
    stStep.bCache = !m_objRandom.chance(15);
    size_t nRecords = p_eKind == Step::Set ? 1 : 2 + m_objRandom.below(4);
    for (size_t i = 0; i < nRecords; ++i) {
        // Repeating a whole earlier record, key and value, exercises the cache's skip, which fresh
        // draws would seldom hit.
        if (!m_vecRecent.empty() && m_objRandom.chance(20)) {
            stStep.records.push_back(m_objRandom.pick(m_vecRecent));
            continue;
        }
        // A key already in this array may return with a new value, so the order of records
        // matters. The first record has none to copy, hence i > 0.
        u32 nKey = i > 0 && m_objRandom.chance(25)
                       ? stStep.records[m_objRandom.below(static_cast<uint32_t>(i))].key
                       : key();
        stStep.records.push_back({nKey, value(nKey)});
    }
    for (const KeyVal& stRecord : stStep.records)
        m_vecRecent.push_back(stRecord);
    // Only the last six records stay, so repeats remain close to the step that first sent them.
    const size_t kRecent = 6;
    if (m_vecRecent.size() > kRecent)
        m_vecRecent.erase(m_vecRecent.begin(), m_vecRecent.end() - kRecent);
    return stStep;
}

std::string Generator::text()
{
    if (m_objRandom.chance(2)) {
        // More items than a scheme holds.
        std::string strText;
        // The <= makes one item more than there are keys, just enough for the list to be refused
        // whole.
        for (size_t i = 0; i <= m_stWorld.keys.size(); ++i)
            strText += "(34," + std::to_string(i % 100) + ")";
        return strText;
    }
    std::string strText;
    size_t nItems = 1 + m_objRandom.below(5);
    for (size_t i = 0; i < nItems; ++i) {
        if (m_objRandom.chance(15))
            strText += m_objRandom.pick(std::vector<std::string>{",", "x", ")", ";"});
        if (m_objRandom.chance(10)) {
            strText += m_objRandom.pick(std::vector<std::string>{"(5,x)", "(x,5)", "(34 ,60)", "(2337,)"});
            continue;
        }
        u32 nKey = key();
        // The optional space follows the comma, as in "(34, 60)"; the one before the comma belongs
        // to the malformed items above.
        strText += "(" + std::to_string(static_cast<int32_t>(nKey)) + "," +
                   (m_objRandom.chance(10) ? " " : "") + std::to_string(static_cast<int32_t>(value(nKey))) +
                   ")";
    }
    return strText;
}

Step Generator::next(const ControllerModel& p_objModel)
{
    struct Weight {
        Step::Kind eKind;
        uint32_t nWeight;
    };
    static const std::vector<Weight> kWeights = {
        {Step::Set, 22},        {Step::SetArray, 5}, {Step::SetText, 6}, {Step::Get, 3},
        {Step::All, 3},         {Step::Restore, 3},  {Step::Scheme, 7},  {Step::Mode, 4},
        {Step::Flush, 8},       {Step::Revert, 4},   {Step::Reset, 3},   {Step::Clock, 5},
        {Step::Pass, 12},       {Step::IspFail, 4},  {Step::IspHeal, 1}, {Step::VideoRefuse, 2},
        {Step::VideoAccept, 1}, {Step::Flash, 3},    {Step::File, 2},    {Step::PowerCut, 3},
    };
    uint32_t nTotal = 0;
    for (const Weight& stWeight : kWeights)
        nTotal += stWeight.nWeight;
    // The roll walks down the table: 30 loses 22 for Set and 5 for SetArray, and the 3 left is
    // under 6, so SetText is chosen.
    uint32_t nRoll = m_objRandom.below(nTotal);
    Step::Kind eKind = Step::Pass;
    for (const Weight& stWeight : kWeights) {
        if (nRoll < stWeight.nWeight) {
            eKind = stWeight.eKind;
            break;
        }
        nRoll -= stWeight.nWeight;
    }
    Step stStep;
    stStep.eKind = eKind;
    u32 nSchemes = m_stWorld.nSchemeSum;
    switch (eKind) {
    case Step::Set:
    case Step::SetArray: return set(eKind);
    case Step::SetText:
        stStep.bCache = !m_objRandom.chance(15);
        stStep.strText = text();
        return stStep;
    case Step::Get:
    case Step::Restore: stStep.records.push_back({key(), 0}); return stStep;
    case Step::Scheme:
        // Now and then the index lies just outside either end of the table, which the controller
        // must refuse without switching.
        stStep.nA = m_objRandom.chance(8)
                        ? m_objRandom.pick(std::vector<int>{-1, static_cast<int>(nSchemes) + 1})
                        : static_cast<int>(m_objRandom.below(nSchemes + 1));
        return stStep;
    case Step::Mode: stStep.nA = static_cast<int>(m_objRandom.below(2)); return stStep;
    case Step::Clock: stStep.nA = m_objRandom.pick(kTimes); return stStep;
    case Step::Pass:
        stStep.nA = m_objRandom.chance(70) ? 1 : 2 + static_cast<int>(m_objRandom.below(2));
        return stStep;
    case Step::IspFail: {
        u32 nKey = m_objRandom.pick(kHotKeys);
        // The window keys, 8000 and up, are replaced by key 34 before the command is looked up.
        KeyRow stRow = rowOf(nKey >= 8000 ? 34 : nKey);
        stStep.nA = static_cast<int>(stRow.nCmd);
        stStep.nB = m_objRandom.pick(kIspResults);
        stStep.nC = m_objRandom.chance(70) ? 1 : 0;
        return stStep;
    }
    case Step::VideoRefuse:
        stStep.nA = static_cast<int>(m_objRandom.pick(kNotifiedKeys));
        stStep.nB = m_objRandom.pick(kVideoResults);
        return stStep;
    case Step::Flash:
        stStep.nA = p_objModel.flash() != FlashFault::None && m_objRandom.chance(60)
                        ? 0
                        : 1 + static_cast<int>(m_objRandom.below(2));
        return stStep;
    case Step::File: {
        // Files are tampered with only while the flash has no fault; otherwise the step becomes a
        // Flash step with 0.
        if (p_objModel.flash() != FlashFault::None) {
            stStep.eKind = Step::Flash;
            stStep.nA = 0;
            return stStep;
        }
        stStep.nA = m_objRandom.chance(20) ? -1 : static_cast<int>(m_objRandom.below(nSchemes));
        uint32_t nTamper = m_objRandom.below(stStep.nA < 0 ? 2 : 3);
        // A missing file allows only tamper 0, and the version file never gets 2.
        if (nTamper > 0 && !p_objModel.filePresent(stStep.nA))
            nTamper = 0;
        // Tamper 2 needs two records, as its count runs from 1 to one less than the file holds: 5
        // records give 1 to 4.
        if (nTamper == 2 && p_objModel.fileRecords(stStep.nA) < 2)
            nTamper = 1;
        stStep.nB = static_cast<int>(nTamper);
        if (nTamper == 2)
            stStep.nC = 1 + static_cast<int>(m_objRandom.below(p_objModel.fileRecords(stStep.nA) - 1));
        return stStep;
    }
    // The remaining kinds, such as Flush or PowerCut, take no arguments.
    default: return stStep;
    }
}

}  // namespace model
