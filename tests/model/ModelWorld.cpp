#include "ModelWorld.h"

#include <algorithm>

namespace model {

namespace {

using H = Handler;

// key, ISP command, handler, in the table's own order.
const std::vector<KeyRow> kTable = {
    {34, 34, H::Plain},           {2337, 2337, H::Plain},  {2353, 2353, H::Plain},
    {2321, 2321, H::Plain},       {96, 96, H::Plain},      {16, 16, H::Plain},
    {49, 49, H::Plain},           {50, 50, H::Plain},      {65, 65, H::Plain},
    {66, 66, H::Plain},           {80, 80, H::Plain},      {81, 81, H::Plain},
    {82, 82, H::Plain},           {17, 83, H::User},       {18, 84, H::User},
    {768, 768, H::Plain},         {770, 770, H::Plain},    {771, 771, H::Plain},
    {144, 144, H::Plain},         {147, 147, H::Plain},    {160, 160, H::Plain},
    {161, 161, H::Plain},         {162, 162, H::Plain},    {163, 163, H::Plain},
    {164, 164, H::Plain},         {165, 165, H::Plain},    {166, 166, H::Plain},
    {167, 167, H::Plain},         {2304, 2304, H::Plain},  {2305, 2305, H::Plain},
    {2306, 2306, H::Plain},       {2307, 2307, H::Plain},  {2308, 2308, H::Plain},
    {2309, 2309, H::Plain},       {2312, 2312, H::Plain},  {2313, 2313, H::Plain},
    {2368, 2368, H::Hwdr},        {2369, 2369, H::Plain},  {112, 112, H::Plain},
    {113, 113, H::Plain},         {128, 128, H::Plain},    {129, 129, H::Plain},
    {130, 130, H::Plain},         {2416, 2416, H::Dis},    {2417, 2417, H::Plain},
    {2400, 2400, H::Plain},       {2401, 2401, H::Plain},  {176, 176, H::Plain},
    {2384, 2384, H::Mirror},      {2385, 2385, H::Beaway}, {145, 145, H::DnThr},
    {146, 146, H::DnThr},         {149, 149, H::DnTime},   {150, 150, H::DnTime},
    {151, 151, H::DnTime},        {152, 152, H::DnTime},   {1536, 1536, H::Plain},
    {1537, 1537, H::Plain},       {1538, 1538, H::Plain},  {1539, 1539, H::User},
    {1616, 1616, H::User},        {1570, 1570, H::User},   {1569, 1569, H::User},
    {1553, 1553, H::User},        {1554, 1554, H::User},   {1584, 1584, H::Plain},
    {1571, 1571, H::Plain},       {8000, 0, H::None},      {8001, 0, H::None},
    {8002, 0, H::None},           {8003, 0, H::None},      {8004, 0, H::None},
    {1552, 1552, H::Plain},       {1568, 1568, H::Plain},  {2432, 2432, H::ImageAdjust},
    {2433, 2433, H::Plain},       {2434, 2434, H::Plain},  {2435, 2435, H::Plain},
    {2436, 2436, H::ImageAdjust}, {2437, 2437, H::Plain},  {2438, 2438, H::Plain},
    {2439, 2439, H::ImageAdjust}, {2497, 2464, H::User},   {2512, 2512, H::Plain},
    {2528, 2528, H::Plain},
};

const std::vector<u32> kNotified = {2368, 2384, 2385, 2416, 2432, 2436, 2439};

}  // namespace

const std::vector<KeyRow>& keyTable() { return kTable; }

KeyRow rowOf(u32 p_nKey)
{
    for (const KeyRow& stRow : kTable)
        if (stRow.nKey == p_nKey)
            return stRow;
    return {p_nKey, p_nKey, Handler::Plain};
}

const std::vector<u32>& notifiedCommands() { return kNotified; }

int World::position(u32 p_nKey) const
{
    auto it = std::find(keys.begin(), keys.end(), p_nKey);
    return it == keys.end() ? -1 : static_cast<int>(it - keys.begin());
}

std::vector<u32> World::comparedCommands() const
{
    std::vector<u32> vecCmds;
    for (const KeyRow& stRow : kTable)
        if (stRow.nCmd != 0)
            vecCmds.push_back(stRow.nCmd);
    for (u32 nKey : unknownKeys)
        vecCmds.push_back(nKey);
    std::sort(vecCmds.begin(), vecCmds.end());
    vecCmds.erase(std::unique(vecCmds.begin(), vecCmds.end()), vecCmds.end());
    return vecCmds;
}

}  // namespace model
