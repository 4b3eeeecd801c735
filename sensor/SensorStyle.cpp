#include "SensorStyle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "SensorFile.h"
#include "SensorReport.h"
#include "SensorText.h"
#include "SensorXml.h"
#include "StyleRules.h"

namespace {

// Applies each group from node_first on whose conditions one holds for the
// detail fields; the number of operations applied.
int applyGroups(TiXmlDocument& doc_style, const TiXmlElement* node_first, const char* detail,
                StyleMergeReport* p_pReport)
{
    SNS_REPORTS_AS("mergeStyle");
    int nApplied = 0;
    for (; node_first != nullptr; node_first = node_first->NextSiblingElement()) {
        for (const TiXmlAttribute* modi_attr = node_first->FirstAttribute(); modi_attr != nullptr;
             modi_attr = modi_attr->Next()) {
            SNS_DEBUG("modi_attr->Name()(%s), modi_attr->Value()(%s)\n", modi_attr->Name(),
                      modi_attr->Value());

            // Room for 9 characters: a longer detail value is compared cut.
            char nVal[SNS_STYLE_CONDITION_VALUE_SIZE] = {0};
            if (0 != getDetailFieldToStr(detail, modi_attr->Name(), nVal, sizeof(nVal)) ||
                NULL == strstr(modi_attr->Value(), nVal)) {
                SNS_DEBUG("modi_attr->Name()(%s), modi_attr->Value()(%s) nVal(%s)\n", modi_attr->Name(),
                          modi_attr->Value(), nVal);
                continue;
            }

            SNS_DEBUG("modi_attr->Name()(%s), modi_attr->Value()(%s)\n", modi_attr->Name(),
                      modi_attr->Value());
            const TiXmlElement* node_second = nullptr;
            SNS_ASSERT(NULL != (node_second = node_first->FirstChildElement()));
            for (; node_second != nullptr; node_second = node_second->NextSiblingElement()) {
                SNS_DEBUG("modi_attr->Name()(%s), modi_attr->Value()(%s)\n", modi_attr->Name(),
                          modi_attr->Value());
                const char* operation = node_second->Value();
                const char* tab_key = node_second->Attribute("tab_key");
                const TiXmlElement* content = node_second->FirstChildElement();
                TabOutcome eOutcome = applyTabRule(&doc_style, operation, tab_key, content);
                if (p_pReport != nullptr)
                    p_pReport->operation(node_second, tabRuleOf(operation, tab_key, content), eOutcome);
                ++nApplied;
                SNS_DEBUG("modi_attr->Name()(%s), modi_attr->Value()(%s)\n", modi_attr->Name(),
                          modi_attr->Value());
            }
            break;
        }
    }
    return nApplied;
}

// The document as TinyXML saves it, and whether getDnaStyle takes that
// text: the bounds every later reader of the style applies.
XmlCheck savedText(const TiXmlDocument& p_objDoc, std::string& p_strText, size_t& p_nBytes)
{
    XmlCheck stCheck;
    if (!saveXmlText(p_objDoc, p_strText, SNS_XML_TEXT_MAX, p_nBytes)) {
        stCheck.eBound = XmlBound::bytes;
        stCheck.nLimit = SNS_XML_TEXT_MAX;
        return stCheck;
    }
    return checkXmlText(p_strText.c_str(), TIXML_ENCODING_UTF8, XmlLimits());
}

/*
 * The text the merge hands on: the merged document as TinyXML saves it. A
 * merge can add tabs, and TinyXML's printing indents every line, so the
 * merge of a style and a diversity document that each fit can be a text
 * that getDnaStyle would refuse, leaving the camera without factory
 * values. Such a merge is refused and p_pUnmerged, the style as it was
 * before the merge (null when no rule was applied), is used; a style whose
 * own saved text is beyond the bounds is refused (empty).
 */
void judgeMergedText(const TiXmlDocument& doc_style, const TiXmlDocument* p_pUnmerged,
                     StyleMergeResult& p_stMerge)
{
    SNS_REPORTS_AS("mergeStyle");
    std::string strText;
    p_stMerge.stMerged = savedText(doc_style, strText, p_stMerge.nMergedBytes);
    p_stMerge.stUsed = p_stMerge.stMerged;
    p_stMerge.nUsedBytes = p_stMerge.nMergedBytes;
    if (p_pUnmerged != nullptr && !p_stMerge.stMerged.fits()) {
        SNS_ASSERT_TEXT("checkXmlText(strText.c_str(), TIXML_ENCODING_UTF8, XmlLimits()).fits()", false,
                        "merged style refused: %zu bytes, %s; the style is used unmerged\n",
                        p_stMerge.nMergedBytes, describeXmlCheck(p_stMerge.stMerged).c_str());
        p_stMerge.bUnmerged = true;
        p_stMerge.stUsed = savedText(*p_pUnmerged, strText, p_stMerge.nUsedBytes);
    }
    SNS_ASSERT_TEXT("checkXmlText(strText.c_str(), TIXML_ENCODING_UTF8, XmlLimits()).fits()",
                    p_stMerge.stUsed.fits(), "style refused: %zu bytes, %s\n", p_stMerge.nUsedBytes,
                    describeXmlCheck(p_stMerge.stUsed).c_str());
    if (p_stMerge.stUsed.fits())
        p_stMerge.strText = std::move(strText);
}

bool writeAll(int p_nFd, const std::string& p_strText)
{
    size_t nDone = 0;
    while (nDone < p_strText.size()) {
        ssize_t nWritten = write(p_nFd, p_strText.data() + nDone, p_strText.size() - nDone);
        if (nWritten < 0 && errno == EINTR)
            continue;
        if (nWritten <= 0)
            return false;
        nDone += static_cast<size_t>(nWritten);
    }
    return true;
}

/*
 * Leaves the merged text in the merge file; null, or what went wrong. The
 * library runs as root and /tmp is everybody's: the file is never reached
 * through a symbolic link, and only a regular file without a second name
 * is written (a FIFO there would not even block the open).
 */
const char* saveMergeFile(const std::string& p_strText)
{
    int nFd = open(SNS_MERGE_STYLE_FILE, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (nFd < 0)
        return strerror(errno);
    struct stat stFile;
    const char* szFault = nullptr;
    if (fstat(nFd, &stFile) != 0)
        szFault = strerror(errno);
    else if (!S_ISREG(stFile.st_mode))
        szFault = "not a regular file";
    else if (stFile.st_nlink != 1)
        szFault = "a file with another name";
    else if (ftruncate(nFd, 0) != 0 || !writeAll(nFd, p_strText))
        szFault = strerror(errno);
    if (close(nFd) != 0 && szFault == nullptr)
        szFault = strerror(errno);
    return szFault;
}

}  // namespace

bool StyleRuleCount::fits() const
{
    return nConditions <= SNS_STYLE_CONDITIONS_MAX && nOperations <= SNS_STYLE_OPERATIONS_MAX;
}

StyleRuleCount countStyleRules(const TiXmlElement* p_pGroup)
{
    StyleRuleCount stCount;
    for (; p_pGroup != nullptr; p_pGroup = p_pGroup->NextSiblingElement()) {
        for (const TiXmlAttribute* pCondition = p_pGroup->FirstAttribute(); pCondition != nullptr;
             pCondition = pCondition->Next())
            ++stCount.nConditions;
        for (const TiXmlElement* pOperation = p_pGroup->FirstChildElement(); pOperation != nullptr;
             pOperation = pOperation->NextSiblingElement())
            ++stCount.nOperations;
    }
    return stCount;
}

/*
 * The merge on parsed documents: the groups of doc_style_div that the
 * detail fields select are applied to doc_style, each operation told to
 * p_pReport (when given) once it has acted, and the merged document is
 * judged against the bounds of its readers. A diversity document without
 * groups, or with more conditions or operations than the merge applies, is
 * reported and not applied.
 */
StyleMergeResult mergeStyleDocuments(TiXmlDocument& doc_style, const TiXmlDocument& doc_style_div,
                                     const char* detail, StyleMergeReport* p_pReport)
{
    SNS_REPORTS_AS("mergeStyle");
    StyleMergeResult stMerge;
    const TiXmlElement* node_first = nullptr;
    SNS_ASSERT(NULL != (node_first = doc_style_div.RootElement()));
    StyleRuleCount stRules = countStyleRules(node_first);
    stMerge.bRulesFit = stRules.fits();
    SNS_ASSERT_TEXT(
        "stRules.nConditions <= SNS_STYLE_CONDITIONS_MAX && "
        "stRules.nOperations <= SNS_STYLE_OPERATIONS_MAX",
        stMerge.bRulesFit, "diversity refused: %d conditions and %d operations, at most %d and %d\n",
        stRules.nConditions, stRules.nOperations, SNS_STYLE_CONDITIONS_MAX, SNS_STYLE_OPERATIONS_MAX);
    // Kept for a merge that must be refused: a copy costs less than a parse.
    TiXmlDocument doc_unmerged;
    if (stMerge.bRulesFit && node_first != nullptr)
        doc_unmerged = doc_style;
    stMerge.nApplied = stMerge.bRulesFit ? applyGroups(doc_style, node_first, detail, p_pReport) : 0;
    judgeMergedText(doc_style, stMerge.nApplied > 0 ? &doc_unmerged : nullptr, stMerge);
    return stMerge;
}

/*
 * Applies the rule groups of ui_styleDiversity that the module's detail
 * fields select to the style *ui_style, and replaces *ui_style (C heap) by
 * the merged document as TinyXML saves it. Conditions of a group are
 * alternatives: the first one that holds applies the group, once. Parse
 * failures are reported and the merge goes on with what was parsed; a
 * diversity document with too many conditions or operations is reported
 * and not applied; a merged text that later readers would refuse is
 * reported and the style is used unmerged. A copy of the text is left in
 * the merge file. The result is always SNS_SUCCESS.
 */
int mergeStyle(ModuleConfig* moduleConfig, char** ui_style, char* ui_styleDiversity)
{
    const char* detail = moduleConfig != nullptr ? moduleConfig->detail : "";
    TiXmlDocument doc_style;
    TiXmlDocument doc_style_div;

    SNS_ASSERT_TEXT("doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)",
                    loadXmlText(doc_style, *ui_style, TIXML_ENCODING_UTF8));
    SNS_ASSERT_TEXT("doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)",
                    loadXmlText(doc_style_div, ui_styleDiversity, TIXML_ENCODING_UTF8));

    StyleMergeResult stMerge = mergeStyleDocuments(doc_style, doc_style_div, detail, nullptr);
    const std::string& strMerged = stMerge.strText;
    const char* szFault = saveMergeFile(strMerged);
    SNS_ASSERT_TEXT("doc_style.SaveFile(\"/tmp/merge_style.xml\")", szFault == nullptr, "%s\n", szFault);
    SNS_INFO_C(SNS_COLOR_MAGENTA, "%s\n", strMerged.c_str());

    // The text is handed on as it was saved, not read back from a file
    // others can replace; an empty one is reported as its empty file was.
    free(*ui_style);
    *ui_style = allocTextBuffer(static_cast<INT64>(strMerged.size()));
    if (*ui_style != nullptr)
        memcpy(*ui_style, strMerged.data(), strMerged.size());
    SNS_ASSERT_TEXT("loadFromFile(\"/tmp/merge_style.xml\", *ui_style, file_len) > 0", !strMerged.empty());
    return SNS_SUCCESS;
}

TabRule tabRuleOf(const char* operation, const char* tab_key, const TiXmlElement* content)
{
    bool bModify = operation != nullptr && 0 == strcmp(operation, "Modify");
    bool bAddAfter = operation != nullptr && 0 == strcmp(operation, "AddAfter");
    if (!bModify && !bAddAfter && (operation == nullptr || 0 != strcmp(operation, "Delete")))
        return TabRule::unknownOperation;
    if (tab_key == nullptr)
        return TabRule::noTabKey;
    if ((bModify || bAddAfter) && content == nullptr)
        return TabRule::noContent;
    return bModify ? TabRule::modify : bAddAfter ? TabRule::addAfter : TabRule::remove;
}

/*
 * Applies one operation to the first tab (child of the root) whose "key" is
 * tab_key: "Modify" replaces it in place by a copy of content, "AddAfter"
 * inserts a copy of content right after it, "Delete" removes it. A missing
 * tab, an unknown operation, an operation without tab_key and a Modify or
 * AddAfter without content leave the document as it is; the outcome says
 * which. A style without tabs is reported.
 */
TabOutcome applyTabRule(TiXmlDocument* doc_style, const char* operation, const char* tab_key,
                        const TiXmlElement* content)
{
    SNS_REPORTS_AS("updateStyleTab");
    TiXmlElement* root = doc_style != nullptr ? doc_style->RootElement() : nullptr;
    TiXmlElement* tab_node = nullptr;
    SNS_ASSERT_TEXT("NULL != (tab_node = doc_style->RootElement()->FirstChildElement())",
                    NULL != (tab_node = root != nullptr ? root->FirstChildElement() : nullptr));
    if (tab_node == nullptr)
        return TabOutcome::noTabs;
    TabRule eRule = tabRuleOf(operation, tab_key, content);
    if (!appliesTab(eRule))
        return TabOutcome::passedBy;

    for (; tab_node != nullptr; tab_node = tab_node->NextSiblingElement()) {
        const char* key = tab_node->Attribute("key");
        if (key != nullptr && 0 == strcmp(key, tab_key))
            break;
    }
    if (tab_node == nullptr)
        return TabOutcome::noSuchTab;

    if (eRule != TabRule::remove)
        root->InsertAfterChild(tab_node, *content);
    if (eRule != TabRule::addAfter)
        root->RemoveChild(tab_node);
    return TabOutcome::applied;
}

/*
 * updateStyleTab: applyTabRule without its outcome. Always 0.
 */
int updateStyleTab(TiXmlDocument* doc_style, const char* operation, const char* tab_key,
                   const TiXmlElement* content)
{
    applyTabRule(doc_style, operation, tab_key, content);
    return 0;
}
