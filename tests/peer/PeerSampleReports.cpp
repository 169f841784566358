/*
 * Fills the model with report templates and reports, and renders the model itself as the XML those
 * reports read. AddSampleReports walks a table of report kinds and gives each a template, a report
 * and one stylesheet shared by both. The stylesheets select records by component name and field
 * name, so the names ModelReportXML writes and the ones in the table's tests must stay the same.
 * Both sides put free text through Escaped, which keeps the XML well formed.
 */
#include "peer/PeerSampleReports.h"

#include "peer/PeerFrames.h"
#include "peer/PeerIssueViews.h"
#include "peer/PeerModel.h"
#include "peer/PeerProjects.h"
#include "peer/PeerReportDefs.h"
#include "peer/PeerReports.h"

#include <exception>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

// Walks the text byte by byte, so bytes of 0x80 and above pass unchanged and UTF-8 stays whole.
// The cast to unsigned matters: with a signed char those bytes would compare as below 0x20 and be
// dropped.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // Control characters other than tab and line ends are no XML characters.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r')
                out += c;
        }
    }
    return out;
}

// Escapes both parts, the name too, since field names come from the model and stand inside a
// quoted attribute.
std::string Field(const std::string& name, const std::string& value)
{
    return "<field name=\"" + Escaped(name) + "\">" + Escaped(value) + "</field>";
}

// An issue's field values by field ID, from the property list the client stored.
std::map<uint32_t, std::string> FieldValues(const std::string& props)
{
    // The list is a u16 length and that many bytes of entries, each a u16 field ID, a u16 text
    // length and the text. An ID that occurs twice keeps its last text.
    std::map<uint32_t, std::string> values;
    try
    {
        CPeerReader in(props);
        const uint16_t length = in.U16();
        const std::string body = in.Bytes(length); // the reader keeps a reference to it
        CPeerReader entries(body);
        // An entry needs at least 4 bytes for its ID and length, so a shorter rest ends the loop
        // without an error.
        while (entries.Left() >= 4)
        {
            const uint16_t id = entries.U16();
            std::string text = entries.Bytes(entries.U16());
            // A stored text may end in a NUL, which is not part of the value; one is removed.
            if (!text.empty() && text.back() == '\0')
                text.pop_back();
            values[id] = text;
        }
    }
    catch (const std::exception&)
    {
        // A list cut short keeps the values read before.
    }
    return values;
}

// The main stylesheet of a standard report: the records of one component, those that `test`
// selects, as the rows of the intermediate table, their field names as its columns.
std::string TableXSLT(const std::string& title, const std::string& component,
                      const std::string& test)
{
    // The test goes unescaped into a select attribute in double quotes, so it must use single
    // quotes and no markup characters. For the open tasks the path becomes
    // report/data[@component='tasks']/record[field[@name='State']='Open']. The columns are read
    // from the first selected record, so a selection without records yields a table without
    // columns.
    const std::string records = "report/data[@component='" + component + "']/record" +
                                (test.empty() ? "" : "[" + test + "]");
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
           "  <xsl:output method=\"xml\" encoding=\"UTF-8\"/>\n"
           "  <xsl:param name=\"gImagePath\" select=\"''\"/>\n"
           "  <xsl:template match=\"/\">\n"
           "    <xsl:variable name=\"records\" select=\"" +
           records +
           "\"/>\n"
           "    <matrix>\n"
           "      <title>" +
           Escaped(title) +
           "</title>\n"
           "      <columns><xsl:for-each select=\"$records[1]/field\"><column><xsl:value-of "
           "select=\"@name\"/></column></xsl:for-each></columns>\n"
           "      <xsl:for-each select=\"$records\"><row><xsl:for-each select=\"field\"><cell>"
           "<xsl:value-of select=\".\"/></cell></xsl:for-each></row></xsl:for-each>\n"
           "    </matrix>\n"
           "  </xsl:template>\n"
           "</xsl:stylesheet>\n";
}

} // namespace

// Reads the model anew at each call and keeps nothing between calls. The lookups by state and
// issue type use the map's operator[], so an unknown state gives an empty name and a type without
// fields adds none.
std::string ModelReportXML(CPeerModel& model)
{
    std::map<uint32_t, std::string> states;
    for (const TModelIssueState& state : model.GetIssueStates())
        states[state.m_nID] = state.m_strName;
    std::map<uint32_t, std::vector<TModelIssueField>> fields; // by issue type
    for (const TModelIssueField& field : model.GetIssueFields())
        fields[field.m_nType].push_back(field);

    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report name=\"Sample\">";
    xml += "<data component=\"issues\">";
    for (const TModelIssue& issue : model.GetIssues())
    {
        const std::map<uint32_t, std::string> values = FieldValues(issue.m_strProps);
        xml += "<record id=\"" + std::to_string(issue.m_nID) + "\">";
        xml += Field("Reference", issue.m_strRef);
        xml += Field("State", states[issue.m_nState]);
        // Every field of the type is written, with an empty text when the issue has no value.
        // Records of one type thus have the same fields in the same order, and their cells line up
        // with the columns taken from the first record.
        for (const TModelIssueField& field : fields[issue.m_nType])
        {
            const auto value = values.find(field.m_nID);
            xml += Field(field.m_strName, value == values.end() ? std::string() : value->second);
        }
        xml += "</record>";
    }
    xml += "</data><data component=\"changesets\">";
    for (const TModelChangeset& changeset : model.GetChangesets())
    {
        // A stream the model does not find leaves an empty name; the changeset's record is written
        // all the same.
        const std::optional<TModelStream> stream = model.FindStreamSummary(changeset.m_nStream);
        xml += "<record id=\"" + std::to_string(changeset.m_nID) + "\">";
        xml += Field("Changeset", std::to_string(changeset.m_nID));
        xml += Field("Stream", stream ? stream->m_strName : std::string());
        xml += Field("User", changeset.m_strUser);
        xml += Field("Description", changeset.m_strDescription);
        xml += Field("Items", std::to_string(changeset.m_aItems.size()));
        xml += "</record>";
    }
    xml += "</data><data component=\"tasks\">";
    static const char* const kStates[] = {"Open", "Completed", "Closed", "Rejected"};
    for (const TModelProjectItem& item : model.Projects().All())
    {
        // Projects, versions and features share this list with the tasks; type 3 is the task, as
        // in the sample project.
        if (item.m_nType != 3)
            continue;
        xml += "<record id=\"" + std::to_string(item.m_nID) + "\">";
        xml += Field("Task", std::to_string(item.m_nTaskNumber));
        xml += Field("Name", item.m_strName);
        // States 0 to 3 index the names; a higher one gives an empty text instead of reading past
        // the array. The My Tasks stylesheet compares with "Open", the name of state 0.
        xml += Field("State", item.m_nState < 4 ? kStates[item.m_nState] : "");
        xml += Field("Priority", std::to_string(item.m_nPriority));
        xml += "</record>";
    }
    xml += "</data></report>\n";
    return xml;
}

void AddSampleReports(CPeerModel& model, uint32_t bug)
{
    // The issue reports read their issues through a view: one of every bug.
    TModelIssueView view;
    view.m_strName = "All Bugs";
    view.m_aFilters = {{bug, ""}};
    // Added before the reports, because those that read issues store its ID.
    const uint32_t allBugs = model.IssueViews().Add(view);

    // One row makes one template and one report. The component and the test must name what
    // ModelReportXML writes, or the report's table comes out empty.
    struct TKind
    {
        uint8_t m_nCategory;
        const char* m_pName;
        uint32_t m_nComponents; // the XML components its reports ask for
        uint32_t m_nParamType;
        uint32_t m_nParamFlags; // the parameters it offers
        const char* m_pComponent;
        const char* m_pTest; // which records of the component it shows; empty: all
    };
    const TKind kinds[] = {
        // Tasks, no parameters.
        {4, "My Tasks", 0x1000000, 1, 0, "tasks", "field[@name='State']='Open'"},
        // Issues: reference, field values, state and owner.
        {2, "Open Bugs", 0x40001, 2, 0x1 | 0x2 | 0x4 | 0x8, "issues",
         "field[@name='State']='Open'"},
        // An issue action trend over the issues' history.
        {3, "Bugs Raised", 0x20001, 32, 0, "issues", ""},
        // Changesets: number, user, description and date.
        {1, "Changesets", 0x40, 256, 0x400 | 0x2000 | 0x4000 | 0x40, "changesets", ""},
    };
    for (const TKind& kind : kinds)
    {
        TModelTemplate entry;
        entry.m_nType = kind.m_nCategory;
        entry.m_strName = kind.m_pName;
        entry.m_strDescription = std::string("A sample report: ") + kind.m_pName;
        entry.m_nFlags = kind.m_nComponents;
        entry.m_nParamType = kind.m_nParamType;
        entry.m_nParamFlags = kind.m_nParamFlags;
        entry.m_strFileExtension = "HTML Files (*.html)|*.html|CSV Files (*.csv)|*.csv";
        entry.m_nExportType = 2;
        entry.m_strXSLT = TableXSLT(kind.m_pName, kind.m_pComponent, kind.m_pTest);
        model.Reports().Defs().AddTemplate(entry);

        // A report of each, ready to generate.
        TModelReport report;
        report.m_strName = kind.m_pName;
        report.m_strDescription = entry.m_strDescription;
        report.m_nFlags = kind.m_nComponents;
        // Bit 0x1 of the components marks a report that reads issues. Open Bugs (0x40001) and Bugs
        // Raised (0x20001) have it and get the view; My Tasks (0x1000000) and Changesets (0x40)
        // get 0.
        report.m_nIssueView = (kind.m_nComponents & 0x1) ? allBugs : 0;
        report.m_strFileExtension = entry.m_strFileExtension;
        report.m_nParamType = static_cast<uint16_t>(kind.m_nParamType);
        report.m_nParamFlags = kind.m_nParamFlags;
        report.m_nExportType = entry.m_nExportType;
        const uint32_t id = model.Reports().Add(report);
        // The stylesheet is set by report ID, so the report has to be added first.
        model.Reports().SetXSLT(id, false, entry.m_strXSLT);
    }
    model.Reports().SetDataFromModel(true);
}

} // namespace TARNIX::TEST
