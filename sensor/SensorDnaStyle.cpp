// The ISP adaptation of the style (SensorDnaStyle.h, named as the camera
// application includes it).

#include "SensorDnaStyle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SensorDnaStyleInternal.h"
#include "SensorReport.h"
#include "SensorXml.h"
#include "StyleRules.h"

namespace {

// A count reported by the ISP, bounded to its record: negative counts are
// 0, counts above the record's room are cut to it.
int boundedCount(int32_t p_nCount, int p_nMax)
{
    if (p_nCount < 0)
        return 0;
    return p_nCount > p_nMax ? p_nMax : p_nCount;
}

bool isAllowed(long p_nValue, const ia_dynamic_params_attr_st* attr)
{
    int nItems = boundedCount(attr->items_cnt, IA_DYNAMIC_ITEMS_MAX);
    for (int i = 0; i < nItems; ++i) {
        if (attr->item[i] == p_nValue)
            return true;
    }
    return false;
}

bool hasId(const TiXmlElement* element, int cmd)
{
    long nId = 0;
    return readXmlLong(element, "id", nId) && nId == cmd;
}

// Calls p_fnVisit for every element from element on that carries cmd's id,
// not looking inside one that does: the elements doDnaStyle adapts, in its
// order.
template <class Visit> void visitDnaElements(TiXmlElement* element, int cmd, Visit&& p_fnVisit)
{
    if (element == nullptr)
        return;
    if (hasId(element, cmd)) {
        p_fnVisit(element);
        return;
    }
    for (TiXmlElement* pChild = element->FirstChildElement(); pChild != nullptr;
         pChild = pChild->NextSiblingElement())
        visitDnaElements(pChild, cmd, p_fnVisit);
}

// doDnaStyle, telling p_pReport (when given) what it does; p_nReached
// counts the elements it begins to adapt.
int adaptElement(TiXmlElement* element, int cmd, const ia_dynamic_params_attr_st* attr,
                 DnaStyleReport* p_pReport, int& p_nReached)
{
    SNS_REPORTS_AS("doDnaStyle");
    if (element == nullptr)
        return 0;
    if (attr == nullptr)
        return -1;

    if (hasId(element, cmd)) {
        ++p_nReached;
        if (p_pReport != nullptr)
            p_pReport->adapting(element);
        SNS_DEBUG("_________________cmd(%d) default(%d)__________________\n", cmd, attr->param_dft);
        element->SetAttribute("value", attr->param_dft);
        TiXmlElement* pNext = nullptr;
        for (TiXmlElement* pChild = element->FirstChildElement(); pChild != nullptr; pChild = pNext) {
            pNext = pChild->NextSiblingElement();
            long nIndex = 0;
            if (!readXmlLong(pChild, "index", nIndex)) {
                if (p_pReport != nullptr)
                    p_pReport->unindexed(element, pChild);
                return -1;
            }
            if (!isAllowed(nIndex, attr)) {
                SNS_DEBUG("_________________delete comboitem(%s)__________________\n",
                          pChild->Attribute("index"));
                if (p_pReport != nullptr)
                    p_pReport->dropping(element, pChild);
                element->RemoveChild(pChild);
            }
        }
        if (p_pReport != nullptr)
            p_pReport->adapted(element);
        return 0;
    }

    for (TiXmlElement* pChild = element->FirstChildElement(); pChild != nullptr;
         pChild = pChild->NextSiblingElement()) {
        if (adaptElement(pChild, cmd, attr, p_pReport, p_nReached) != 0)
            return -1;
    }
    return 0;
}

// The adaptation of one command; a failure tells p_pReport of the
// elements it did not reach.
int adaptCommand(TiXmlElement* p_pRoot, int cmd, const ia_dynamic_params_attr_st* attr,
                 DnaStyleReport* p_pReport)
{
    int nReached = 0;
    int nResult = adaptElement(p_pRoot, cmd, attr, p_pReport, nReached);
    if (nResult != 0 && p_pReport != nullptr) {
        int nSeen = 0;
        visitDnaElements(p_pRoot, cmd, [&](const TiXmlElement* pElement) {
            if (++nSeen > nReached)
                p_pReport->missed(pElement);
        });
    }
    return nResult;
}

}  // namespace

XmlLimits adaptedStyleLimits()
{
    // Every element may gain a value, one attribute more; and TinyXML's
    // printer puts each text among elements on a line of its own, indented
    // by its level, where the saved style keeps it inline.
    const size_t kValueBytes = sizeof(" value=\"-2147483648\"") - 1;
    const size_t kLineBytes = 4 * SNS_XML_DEPTH_MAX + 1;
    XmlLimits stLimits;
    stLimits.nBytes = SNS_XML_TEXT_MAX + SNS_XML_NODES_MAX * (kValueBytes + 2 * kLineBytes);
    stLimits.nAttributes = SNS_XML_ATTRIBUTES_MAX + 1;
    stLimits.nAllAttributes = SNS_XML_ALL_ATTRIBUTES_MAX + SNS_XML_NODES_MAX;
    return stLimits;
}

ia_dynamic_params_cmds_st dynamicCommands()
{
    SNS_REPORTS_AS("getDnaStyle");
    ia_dynamic_params_cmds_st dnaCmdList;
    memset(&dnaCmdList, 0, sizeof(dnaCmdList));
    SNS_ASSERT_TEXT(
        "SNS_SUCCESS == ia_ioctrl(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, (void*)(&dnaCmdList))",
        SNS_SUCCESS ==
            ia_ioctrl(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, static_cast<void*>(&dnaCmdList)));
    return dnaCmdList;
}

/*
 * For every dynamic command of dnaCmdList the style's default is kept when
 * the ISP allows it, else the ISP's default takes its place, and choice
 * items the ISP does not allow are removed. The lines printed without a
 * level check are the ISP's answer, printed on every call.
 */
void adaptToIsp(TiXmlElement* p_pRoot, const ia_dynamic_params_cmds_st& dnaCmdList, DnaStyleReport* p_pReport)
{
    SNS_REPORTS_AS("getDnaStyle");
    SNS_DEBUG("dnaCmdList.cmd_cnt(%d)\n", dnaCmdList.cmd_cnt);
    // Zeroed once: a failed range query leaves the previous command's
    // record (or zeros), never undefined bytes.
    ia_dynamic_params_attr_st dnaParamList;
    memset(&dnaParamList, 0, sizeof(dnaParamList));
    int nCmds = boundedCount(dnaCmdList.cmd_cnt, IA_DYNAMIC_CMDS_MAX);
    for (int i = 0; i < nCmds; ++i) {
        int cmd = dnaCmdList.cmd_list[i];
        SNS_DEBUG("dnaCmdList.cmd_list[%d] = cmd(%d)\n", i, cmd);
        SNS_ASSERT_TEXT(
            "SNS_SUCCESS == ia_ioctrl((ia_cmd_e)dnaCmdList.cmd_list[i], IA_CMD_OPT_GET_PARAM_RNAGE, "
            "(void*)(&dnaParamList))",
            SNS_SUCCESS == ia_ioctrl(static_cast<ia_cmd_e>(dnaCmdList.cmd_list[i]),
                                     IA_CMD_OPT_GET_PARAM_RNAGE, static_cast<void*>(&dnaParamList)));

        int nVal = 0;
        printf("dnaCmdList.cmd_list[%d] = param_dft(%d)\n", i, dnaParamList.param_dft);
        getDnaValbyCmdId(p_pRoot, cmd, nVal);

        printf("dnaCmdList.cmd_list[%d] = dnaParamList.items_cnt(%d)\n", i, dnaParamList.items_cnt);
        int nItems = boundedCount(dnaParamList.items_cnt, IA_DYNAMIC_ITEMS_MAX);
        for (int j = 0; j < nItems; ++j) {
            printf(" dnaParamList.item[%d] = %d nVal = %d \n", j, dnaParamList.item[j], nVal);
            if (dnaParamList.item[j] == nVal)
                dnaParamList.param_dft = nVal;
        }
        printf("dnaCmdList.cmd_list[%d] = param_dft(%d)\n", i, dnaParamList.param_dft);
        if (p_pReport != nullptr)
            p_pReport->range(cmd, dnaParamList.item, nItems, dnaParamList.param_dft);

        SNS_ASSERT_TEXT(
            "SNS_SUCCESS == doDnaStyle(objStyleXmlDoc.RootElement(), dnaCmdList.cmd_list[i], &dnaParamList)",
            SNS_SUCCESS == adaptCommand(p_pRoot, dnaCmdList.cmd_list[i], &dnaParamList, p_pReport));
    }
}

XmlCheck checkAdaptedStyle(const std::string& p_strText)
{
    return checkXmlText(p_strText.c_str(), TIXML_ENCODING_UTF8, adaptedStyleLimits());
}

/*
 * The style szStyle adapted to the ISP's dynamic ranges (adaptToIsp), as
 * XML text in out. Always SNS_SUCCESS.
 */
int getDnaStyle(const char* szStyle, std::string& out)
{
    ia_dynamic_params_cmds_st dnaCmdList = dynamicCommands();

    TiXmlDocument objStyleXmlDoc;
    SNS_ASSERT_TEXT("objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)",
                    loadXmlText(objStyleXmlDoc, szStyle, TIXML_ENCODING_UTF8));

    adaptToIsp(objStyleXmlDoc.RootElement(), dnaCmdList, nullptr);
    out = printXmlText(objStyleXmlDoc);
    return SNS_SUCCESS;
}

/*
 * Adapts every element with "id" cmd: its "value" becomes attr's default
 * and its child elements whose "index" the ISP does not allow are removed.
 * The children of a matching element are not searched further. -1 when a
 * child of a matching element has no "index" (the value is set and the
 * children before it are handled by then), else 0.
 */
int doDnaStyle(TiXmlElement* element, int cmd, const ia_dynamic_params_attr_st* attr)
{
    int nReached = 0;
    return adaptElement(element, cmd, attr, nullptr, nReached);
}

/*
 * nVal = the "value" of the element with "id" cmd; with several such
 * elements the last one in document order wins, and nVal is untouched when
 * none has a value. Always 0.
 */
int getDnaValbyCmdId(TiXmlElement* element, int cmd, int& nVal)
{
    if (element == nullptr)
        return 0;
    if (hasId(element, cmd)) {
        long nValue = 0;
        if (readXmlLong(element, "value", nValue))
            nVal = static_cast<int>(nValue);
        return 0;
    }
    for (TiXmlElement* pChild = element->FirstChildElement(); pChild != nullptr;
         pChild = pChild->NextSiblingElement())
        getDnaValbyCmdId(pChild, cmd, nVal);
    return 0;
}

/*
 * The factory parameter list: the parameters of the adapted style p_szStyle
 * in document order, at most SNS_FCT_KEYVAL_MAX of them. Always SNS_SUCCESS.
 */
int getFctData(char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum)
{
    std::string strDnaStyle;
    SNS_ASSERT(SNS_SUCCESS == getDnaStyle(p_szStyle, strDnaStyle));

    TiXmlDocument objDnaStyleDoc;
    SNS_ASSERT_TEXT(
        "objDnaStyleDoc.LoadMem(strDnaStyle.c_str(), TIXML_ENCODING_UTF8)",
        loadXmlText(objDnaStyleDoc, strDnaStyle.c_str(), TIXML_ENCODING_UTF8, adaptedStyleLimits()));

    *p_pnKeyValNum = 0;
    TiXmlElement* pRootNode = objDnaStyleDoc.RootElement();
    SNS_ASSERT(SNS_SUCCESS == style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum), "p_pnKeyValNum(%u)\n",
               *p_pnKeyValNum);
    return SNS_SUCCESS;
}

int style2KeyVal(TiXmlElement* element, KeyVal* p_pKeyVal, u32* p_pnKeyValNum)
{
    return style2KeyVal(element, p_pKeyVal, p_pnKeyValNum, SNS_FCT_KEYVAL_MAX);
}

/*
 * Appends the parameters of element and its descendants (depth first) to
 * p_pKeyVal at *p_pnKeyValNum. A parameter that finds the array full
 * (p_nKeyValMax records) is not stored and makes the walk end with -1, so
 * the array keeps the first p_nKeyValMax parameters; else 0.
 */
int style2KeyVal(TiXmlElement* element, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, u32 p_nKeyValMax)
{
    bool bAll = visitStyleParameters(element, [&](const TiXmlElement* pParameter) {
        if (*p_pnKeyValNum >= p_nKeyValMax)
            return false;
        long nId = 0;
        long nValue = 0;
        readXmlLong(pParameter, "id", nId);
        readXmlLong(pParameter, "value", nValue);
        p_pKeyVal[*p_pnKeyValNum].key = static_cast<u32>(nId);
        p_pKeyVal[*p_pnKeyValNum].value = static_cast<u32>(nValue);
        ++*p_pnKeyValNum;
        return true;
    });
    return bAll ? 0 : -1;
}
