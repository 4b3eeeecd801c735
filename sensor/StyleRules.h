#pragma once
// The style rules of the library on parsed documents, each able to say what
// it did: the merge of the UI style with its diversity rules, the
// adaptation to the ISP's dynamic ranges and the parameter list of a style.
// mergeStyle, getDnaStyle and getFctData are made of them. The simulator's
// factory file check runs the same rules on documents it parsed itself,
// where TinyXML keeps the row and column of every node, and learns from
// the reports where each rule acted. Not installed, not exported; a rule
// that nobody asked to report tests one null pointer.

#include <cstddef>
#include <cstdint>
#include <string>

#include <tinyxml.h>

#include "SensorXml.h"
#include "ia_ioctrl.h"

// A condition of a rule group compares the first
// SNS_STYLE_CONDITION_VALUE_SIZE - 1 characters of its detail field.
#define SNS_STYLE_CONDITION_VALUE_SIZE 10

// ---- The merge (SensorStyle.cpp)

// What an operation of a rule group is to the merge: a tab operation, or
// why the merge passes it by.
enum class TabRule {
    modify,
    addAfter,
    remove,  // "Delete"
    unknownOperation,  // another element name
    noTabKey,  // no "tab_key"
    noContent,  // a Modify or AddAfter without a child element
};
TabRule tabRuleOf(const char* operation, const char* tab_key, const TiXmlElement* content);
inline bool appliesTab(TabRule p_eRule)
{
    return p_eRule == TabRule::modify || p_eRule == TabRule::addAfter || p_eRule == TabRule::remove;
}
inline bool bringsTab(TabRule p_eRule) { return p_eRule == TabRule::modify || p_eRule == TabRule::addAfter; }

// What one operation did to the style.
enum class TabOutcome {
    applied,
    noTabs,  // the style has no tab at all (reported)
    passedBy,  // the rule is none the merge applies (tabRuleOf says why)
    noSuchTab,  // no tab has its tab_key
};
// updateStyleTab, saying what it did.
TabOutcome applyTabRule(TiXmlDocument* doc_style, const char* operation, const char* tab_key,
                        const TiXmlElement* content);

// Conditions and operations of the rule groups from p_pGroup on, against
// the most a diversity document may hold (SensorStyle.h).
struct StyleRuleCount {
    int nConditions = 0;
    int nOperations = 0;
    bool fits() const;
};
StyleRuleCount countStyleRules(const TiXmlElement* p_pGroup);

// Told of every operation of a group that applies, once it has acted.
class StyleMergeReport {
public:
    virtual void operation(const TiXmlElement* p_pOperation, TabRule p_eRule, TabOutcome p_eOutcome) = 0;

protected:
    ~StyleMergeReport() = default;
};

// What the merge of two documents gave, and the text it hands on.
struct StyleMergeResult {
    bool bRulesFit = true;  // else the rules were refused whole
    int nApplied = 0;  // operations of the groups that applied
    std::string strText;  // the text handed on; empty when the style is refused
    XmlCheck stMerged;  // the bounds on the merged document's saved text
    size_t nMergedBytes = 0;
    bool bUnmerged = false;  // the merged text was refused, the style's own taken
    XmlCheck stUsed;  // the bounds on the text handed on (or refused)
    size_t nUsedBytes = 0;
};

// The merge of mergeStyle on parsed documents: the groups of doc_style_div
// that the detail fields select are applied to doc_style in place, which
// keeps the merged document even where its text is refused; every failure
// is reported as mergeStyle reports it.
StyleMergeResult mergeStyleDocuments(TiXmlDocument& doc_style, const TiXmlDocument& doc_style_div,
                                     const char* detail, StyleMergeReport* p_pReport);

// ---- The adaptation to the ISP (SensorDnaStyle.cpp)

// Told what the adaptation does, command by command.
class DnaStyleReport {
public:
    // The range the ISP gives dynamic command p_nCmd, its allowed values
    // bounded to the record, and the default the adaptation sets: the
    // style's own where the ISP allows it.
    virtual void range(int p_nCmd, const int32_t* p_pAllowed, int p_nAllowed, int p_nDefault) = 0;
    // p_pElement carries the command's id; the adaptation of it begins.
    virtual void adapting(const TiXmlElement* p_pElement) = 0;
    // The choice p_pChoice of p_pElement, which the ISP does not allow, is
    // about to be removed.
    virtual void dropping(const TiXmlElement* p_pElement, const TiXmlElement* p_pChoice) = 0;
    // p_pElement is adapted: its value set, its choices fitted.
    virtual void adapted(const TiXmlElement* p_pElement) = 0;
    // The child p_pChild of p_pElement has no "index": the command's
    // adaptation ends there, with the value set and the children before it
    // fitted.
    virtual void unindexed(const TiXmlElement* p_pElement, const TiXmlElement* p_pChild) = 0;
    // After that, each later element with the command's id, which the
    // adaptation does not reach: it keeps its value and its choices.
    virtual void missed(const TiXmlElement* p_pElement) = 0;

protected:
    ~DnaStyleReport() = default;
};

// The ISP's dynamic commands, asked for as getDnaStyle asks (a failure
// reported; the list is then as the ISP left it).
ia_dynamic_params_cmds_st dynamicCommands();

// The adaptation of getDnaStyle on a parsed document: for each command of
// p_stCommands the ISP is asked for its range (and says it, as getDnaStyle
// prints it), and every element below p_pRoot with that id is adapted.
void adaptToIsp(TiXmlElement* p_pRoot, const ia_dynamic_params_cmds_st& p_stCommands,
                DnaStyleReport* p_pReport);

// The bounds getFctData reads an adapted text back with, on p_strText.
XmlCheck checkAdaptedStyle(const std::string& p_strText);

// ---- The parameter list (SensorDnaStyle.cpp)

// A parameter of the style: an element with "id" (its key) and "value"
// (its factory default).
inline bool isStyleParameter(const TiXmlElement* p_pElement)
{
    return p_pElement->Attribute("id") != nullptr && p_pElement->Attribute("value") != nullptr;
}

// Calls p_fnVisit(element) for p_pElement and every element below it that
// is a parameter, in the order of the factory list: depth first, an element
// before its children. A visit that returns false ends the walk, which then
// returns false.
template <class Visit> bool visitStyleParameters(TiXmlElement* p_pElement, Visit&& p_fnVisit)
{
    if (p_pElement == nullptr)
        return true;
    if (isStyleParameter(p_pElement) && !p_fnVisit(p_pElement))
        return false;
    for (TiXmlElement* pChild = p_pElement->FirstChildElement(); pChild != nullptr;
         pChild = pChild->NextSiblingElement()) {
        if (!visitStyleParameters(pChild, p_fnVisit))
            return false;
    }
    return true;
}
