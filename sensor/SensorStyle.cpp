#include "SensorStyle.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "SensorDebug.h"
#include "SensorFile.h"
#include "SensorText.h"
#include "SensorXml.h"

/*
 * Applies the rule groups of ui_styleDiversity that the module's detail
 * fields select to the style *ui_style, and replaces *ui_style (C heap) by
 * the merged document as TinyXML saves it. Conditions of a group are
 * alternatives: the first one that holds applies the group, once. Parse
 * failures are reported and the merge goes on with what was parsed; the
 * result is always SNS_SUCCESS.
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

    TiXmlElement* node_first = nullptr;
    SNS_ASSERT(NULL != (node_first = doc_style_div.RootElement()));
    for (; node_first != nullptr; node_first = node_first->NextSiblingElement()) {
        for (const TiXmlAttribute* modi_attr = node_first->FirstAttribute(); modi_attr != nullptr;
             modi_attr = modi_attr->Next()) {
            SNS_DEBUG("modi_attr->Name()(%s), modi_attr->Value()(%s)\n", modi_attr->Name(),
                      modi_attr->Value());

            // Room for 9 characters: a longer detail value is compared cut.
            char nVal[10] = {0};
            if (0 != getDetailFieldToStr(detail, modi_attr->Name(), nVal, sizeof(nVal)) ||
                NULL == strstr(modi_attr->Value(), nVal)) {
                SNS_DEBUG("modi_attr->Name()(%s), modi_attr->Value()(%s) nVal(%s)\n", modi_attr->Name(),
                          modi_attr->Value(), nVal);
                continue;
            }

            SNS_DEBUG("modi_attr->Name()(%s), modi_attr->Value()(%s)\n", modi_attr->Name(),
                      modi_attr->Value());
            TiXmlElement* node_second = nullptr;
            SNS_ASSERT(NULL != (node_second = node_first->FirstChildElement()));
            for (; node_second != nullptr; node_second = node_second->NextSiblingElement()) {
                SNS_DEBUG("modi_attr->Name()(%s), modi_attr->Value()(%s)\n", modi_attr->Name(),
                          modi_attr->Value());
                updateStyleTab(&doc_style, node_second->Value(), node_second->Attribute("tab_key"),
                               node_second->FirstChildElement());
                SNS_DEBUG("modi_attr->Name()(%s), modi_attr->Value()(%s)\n", modi_attr->Name(),
                          modi_attr->Value());
            }
            break;
        }
    }

    doc_style.SaveFile(SNS_MERGE_STYLE_FILE);
    // The printed text is as large as the merge file: built only when shown.
    if (sensorPrintShown(SNS_PRINT_INFO))
        SNS_INFO_C(SNS_COLOR_MAGENTA, "%s\n", printXmlText(doc_style).c_str());

    INT64 file_len = getFileLen(SNS_MERGE_STYLE_FILE);
    free(*ui_style);
    *ui_style = allocTextBuffer(file_len);
    SNS_ASSERT_TEXT("loadFromFile(\"/tmp/merge_style.xml\", *ui_style, file_len) > 0",
                    loadTextBuffer(SNS_MERGE_STYLE_FILE, *ui_style, file_len) > 0);
    return SNS_SUCCESS;
}

/*
 * Applies one operation to the first tab (child of the root) whose "key" is
 * tab_key: "Modify" replaces it in place by a copy of content, "AddAfter"
 * inserts a copy of content right after it, "Delete" removes it. A missing
 * tab, an unknown operation, an operation without tab_key and a Modify or
 * AddAfter without content leave the document as it is. Always 0.
 */
int updateStyleTab(TiXmlDocument* doc_style, const char* operation, const char* tab_key,
                   const TiXmlElement* content)
{
    TiXmlElement* root = doc_style != nullptr ? doc_style->RootElement() : nullptr;
    TiXmlElement* tab_node = nullptr;
    SNS_ASSERT_TEXT("NULL != (tab_node = doc_style->RootElement()->FirstChildElement())",
                    NULL != (tab_node = root != nullptr ? root->FirstChildElement() : nullptr));
    if (tab_node == nullptr || operation == nullptr || tab_key == nullptr)
        return 0;

    for (; tab_node != nullptr; tab_node = tab_node->NextSiblingElement()) {
        const char* key = tab_node->Attribute("key");
        if (key != nullptr && 0 == strcmp(key, tab_key))
            break;
    }
    if (tab_node == nullptr)
        return 0;

    if (0 == strcmp(operation, "Modify")) {
        if (content == nullptr)
            return 0;
        root->InsertAfterChild(tab_node, *content);
        root->RemoveChild(tab_node);
    } else if (0 == strcmp(operation, "AddAfter")) {
        if (content == nullptr)
            return 0;
        root->InsertAfterChild(tab_node, *content);
    } else if (0 == strcmp(operation, "Delete")) {
        root->RemoveChild(tab_node);
    }
    return 0;
}
