/*
 * Reports the parameters of a style that break a rule, each at the attribute it is written in.
 * checkParameters first tests id and value as numbers, then hands the parameter on to the range
 * and choice checks. checkDuplicateKeys groups the parameters by key and judges the groups. Both
 * list them with styleParameters and convert numbers with libraryNumber, so they compare what the
 * library reads, not the raw text.
 */
#include "StyleParams.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>

#include "KeyCatalog.h"
#include "LocatedXml.h"
#include "SensorXml.h"
#include "StyleRules.h"

namespace vtsim {

namespace {

// The whole text a decimal number of 32 bits, as a person means it.
bool isDecimal32(const char* p_pszText)
{
    // An empty text has to be refused here: strtoll would read no digits, leave pEnd at the
    // terminator and let it pass as 0.
    if (p_pszText == nullptr || *p_pszText == '\0')
        return false;
    char* pEnd = nullptr;
    errno = 0;
    long long nValue = strtoll(p_pszText, &pEnd, 10);
    // Text left after the digits fails at *pEnd, so "12a" is refused, and so is "0x10", where
    // reading stops at the x. strtoll skips leading blanks, so " 12" is caught by isspace alone.
    // "2147483648" fits 64 bits and fails only against INT32_MAX.
    return errno == 0 && *pEnd == '\0' && nValue >= INT32_MIN && nValue <= INT32_MAX &&
           !isspace(static_cast<unsigned char>(*p_pszText));
}

// False, with the error reported, for an attribute that is there but no
// decimal number.
bool checkNumber(const TiXmlElement* p_pElement, const char* p_pszName, CheckReport& p_objReport)
{
    const char* pszText = p_pElement->Attribute(p_pszName);
    // An attribute that is not there passes; a caller that needs it has to look for it first, as
    // checkRange does.
    if (pszText == nullptr || isDecimal32(pszText))
        return true;
    p_objReport.error(whereOf(p_pElement, p_pszName),
                      std::string(p_pszName) + " '" + pszText + "' is not a 32-bit decimal number");
    return false;
}

// The bounds belong to the range: with 0..10 the value 10 passes and 11 is reported. With only one
// of min and max there is no check, and when min is above max that is reported instead of the
// value.
void checkRange(const TiXmlElement* p_pParam, const std::string& p_strLabel, CheckReport& p_objReport)
{
    if (p_pParam->Attribute("min") == nullptr || p_pParam->Attribute("max") == nullptr)
        return;
    if (!checkNumber(p_pParam, "min", p_objReport) || !checkNumber(p_pParam, "max", p_objReport))
        return;
    long nMin = libraryNumber(p_pParam, "min"), nMax = libraryNumber(p_pParam, "max");
    long nValue = libraryNumber(p_pParam, "value");
    std::string strRange = std::to_string(nMin) + ".." + std::to_string(nMax);
    if (nMin > nMax)
        p_objReport.error(whereOf(p_pParam, "min"), "range " + strRange + " of " + p_strLabel + " is empty");
    else if (nValue < nMin || nValue > nMax)
        p_objReport.error(whereOf(p_pParam, "value"), "factory value " + std::to_string(nValue) + " of " +
                                                          p_strLabel + " is outside its range " + strRange);
}

// An index that is no number is reported and left out of the list. When no index is left the value
// is not judged, so a parameter without choices passes.
void checkChoices(const TiXmlElement* p_pParam, const std::string& p_strLabel, CheckReport& p_objReport)
{
    std::vector<int64_t> vecChoices;
    for (const TiXmlElement* pItem : choiceItems(p_pParam))
        if (checkNumber(pItem, "index", p_objReport))
            vecChoices.push_back(libraryNumber(pItem, "index"));
    long nValue = libraryNumber(p_pParam, "value");
    if (!vecChoices.empty() && std::find(vecChoices.begin(), vecChoices.end(), nValue) == vecChoices.end())
        p_objReport.error(whereOf(p_pParam, "value"), "factory value " + std::to_string(nValue) + " of " +
                                                          p_strLabel + " is not one of its choices (" +
                                                          listValues(vecChoices) + ")");
}

}  // namespace

long libraryNumber(const TiXmlElement* p_pElement, const char* p_pszName)
{
    long nValue = 0;
    // The result of the read is not looked at: a missing attribute gives 0, which the caller
    // cannot tell from a written 0.
    readXmlLong(p_pElement, p_pszName, nValue);
    return nValue;
}

std::vector<TiXmlElement*> styleParameters(TiXmlElement* p_pRoot)
{
    std::vector<TiXmlElement*> vecParams;
    visitStyleParameters(p_pRoot, [&vecParams](TiXmlElement* p_pParam) {
        vecParams.push_back(p_pParam);
        return true;
    });
    return vecParams;
}

// Takes direct children only, whatever their element name, in the order they are written.
std::vector<TiXmlElement*> choiceItems(const TiXmlElement* p_pParameter)
{
    std::vector<TiXmlElement*> vecItems;
    for (const TiXmlElement* pChild = p_pParameter->FirstChildElement(); pChild != nullptr;
         pChild = pChild->NextSiblingElement())
        if (pChild->Attribute("index") != nullptr)
            vecItems.push_back(const_cast<TiXmlElement*>(pChild));
    return vecItems;
}

void checkParameters(TiXmlElement* p_pRoot, const KeyCatalog& p_objKeys, CheckReport& p_objReport)
{
    for (const TiXmlElement* pParam : styleParameters(p_pRoot)) {
        bool bId = checkNumber(pParam, "id", p_objReport);
        bool bValue = checkNumber(pParam, "value", p_objReport);
        u32 nKey = static_cast<u32>(libraryNumber(pParam, "id"));
        // An id that is no number is already reported, so the table is not asked for it too. A
        // missing id passes checkNumber and is looked up as key 0.
        if (bId && p_objKeys.byKey(nKey) == nullptr)
            p_objReport.error(whereOf(pParam, "id"),
                              "key " + std::to_string(nKey) + " is not in the key-command table");
        if (!bValue)
            continue;
        checkRange(pParam, p_objKeys.label(nKey), p_objReport);
        checkChoices(pParam, p_objKeys.label(nKey), p_objReport);
    }
}

void checkDuplicateKeys(TiXmlElement* p_pRoot, const KeyCatalog& p_objKeys, CheckReport& p_objReport)
{
    // Each key's parameters in the order of the style, which is the order
    // of the factory list and of every scheme.
    std::vector<std::pair<u32, std::vector<const TiXmlElement*>>> vecKeys;
    for (const TiXmlElement* pParam : styleParameters(p_pRoot)) {
        u32 nKey = static_cast<u32>(libraryNumber(pParam, "id"));
        // Searching a vector keeps the keys in the order they first appear, so the reports follow
        // the style.
        auto itKey =
            std::find_if(vecKeys.begin(), vecKeys.end(), [nKey](const auto& k) { return k.first == nKey; });
        if (itKey == vecKeys.end())
            vecKeys.push_back({nKey, {pParam}});
        else
            itKey->second.push_back(pParam);
    }
    for (const auto& stKey : vecKeys) {
        const std::vector<const TiXmlElement*>& vecParams = stKey.second;
        if (vecParams.size() < 2)
            continue;
        std::string strLabel = p_objKeys.label(stKey.first);
        long nFirst = libraryNumber(vecParams[0], "value");
        bool bSame = std::all_of(vecParams.begin(), vecParams.end(), [nFirst](const TiXmlElement* p) {
            return libraryNumber(p, "value") == nFirst;
        });
        // With equal defaults the ISP ends on the same value whichever comes last, hence only a
        // warning, one for each repeat. Different defaults give a single error per key, at the
        // last parameter.
        if (bSame) {
            for (size_t i = 1; i < vecParams.size(); ++i)
                p_objReport.warning(whereOf(vecParams[i], "id"),
                                    strLabel + " is a parameter twice (first at " +
                                        formatPlace(whereOf(vecParams[0])) + "): every scheme stores both");
            continue;
        }
        // The library sends a scheme's records to the ISP one after the
        // other: the last default is the one the camera runs with.
        std::string strDefaults;
        for (size_t i = 0; i + 1 < vecParams.size(); ++i)
            strDefaults += (i == 0 ? "" : ", ") + std::to_string(libraryNumber(vecParams[i], "value")) +
                           " (at " + formatPlace(whereOf(vecParams[i], "value")) + ")";
        long nLast = libraryNumber(vecParams.back(), "value");
        p_objReport.error(
            whereOf(vecParams.back(), "value"),
            strLabel + " is a parameter " +
                (vecParams.size() == 2 ? std::string("twice") : std::to_string(vecParams.size()) + " times") +
                " with different defaults, " + strDefaults + " and " + std::to_string(nLast) +
                ": the ISP is sent them in turn and the camera runs with the last, " + std::to_string(nLast) +
                "; every scheme stores all of them");
    }
}

std::string listValues(std::vector<int64_t> p_vecValues)
{
    // Sorted and without repeats, runs show up as neighbours that differ by one. The vector is a
    // copy, so the caller's order stays.
    std::sort(p_vecValues.begin(), p_vecValues.end());
    p_vecValues.erase(std::unique(p_vecValues.begin(), p_vecValues.end()), p_vecValues.end());
    std::string strList;
    for (size_t i = 0; i < p_vecValues.size();) {
        size_t j = i;
        while (j + 1 < p_vecValues.size() && p_vecValues[j + 1] == p_vecValues[j] + 1)
            ++j;
        // For 0, 1, 2, 3, 5, 6 the first run goes from index 0 to 3 and gives "0..3". 5 and 6 are
        // only a pair, j - i is 1, so each is written by itself and the result is "0..3, 5, 6".
        std::string strRun = j - i >= 2
                                 ? std::to_string(p_vecValues[i]) + ".." + std::to_string(p_vecValues[j])
                                 : std::to_string(p_vecValues[i]);
        strList += (strList.empty() ? "" : ", ") + strRun;
        i = j - i >= 2 ? j + 1 : i + 1;
    }
    return strList;
}

}  // namespace vtsim
