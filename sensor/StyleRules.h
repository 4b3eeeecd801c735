#pragma once
// The style rules of the library on parsed documents, each able to say what
// it did: the merge of the UI style with its diversity rules. mergeStyle is
// made of them. The simulator's factory file check runs the same rules on
// documents it parsed itself, where TinyXML keeps the row and column of
// every node, and learns from the reports where each rule acted. Not
// installed, not exported; a rule that nobody asked to report tests one
// null pointer.

#include <cstddef>
#include <string>

#include <tinyxml.h>

#include "SensorXml.h"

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
