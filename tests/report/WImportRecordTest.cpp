/*
 * Builds an import record by hand, sends it through JSON and back, and pins the exact sentence and
 * axis label derived from it. A nearly empty record then shows what the sentence keeps when there
 * is little to tell. Last, a table of malformed records goes through the same reader, each having
 * to raise std::invalid_argument with its exact message.
 */
#include "report/WImportRecord.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

// A record with every field set reads back as it was; fields of the wrong
// type, and words the record does not know, are refused by name.
TEST(ImportRecord, ReadsBackWhatItWritesAndRefusesFieldsByName)
{
    CWImportRecord r;
    r.dataFile = "t.marr";
    r.dataSha256 = std::string(64, 'a');
    r.sources = {{"matrix", "m.tsv", std::string(64, 'b')}, {"data.frame", "counts", ""}};
    r.control = "ctrl";
    r.treatment = "trt";
    r.samplesA = 3;
    r.samplesB = 4;
    // The counts agree with each other: 9 samples less 2 dropped leaves the 3 + 4 of the two
    // groups.
    r.samplesInSource = 9;
    r.samplesDropped = 2;
    r.droppedLabels = {"x", "y"};
    r.genesInSource = 100;
    r.missingDropped = 5;
    r.collapse = "max-mean";
    r.rowsCollapsed = 7;
    r.transform = "log2 CPM";
    r.transformChosenBy = "--counts";
    r.librarySizes = {1e6, 2.5e6};
    r.cpmFilter = {true, 0.5, 3, 40};
    // 100 genes less 5 with missing values, 7 collapsed rows and 40 filtered out leaves 48.
    r.genesWritten = 48;
    const nlohmann::ordered_json json = r.ToJson();
    // Compares JSON with JSON, so a field the reader loses shows up, but one that ToJson never
    // writes would be missing on both sides and go unnoticed.
    EXPECT_EQ(CWImportRecord::FromJson(json).ToJson(), json);
    EXPECT_EQ(r.ValueAxis(), "log2 CPM");
    EXPECT_EQ(r.Summary(),
              "Imported from m.tsv and counts: 2 of 9 samples dropped (other groups: x, y); 5 genes with missing "
              "values dropped; 7 rows that repeated an id collapsed (max-mean); 40 genes dropped by the CPM filter "
              "(fewer than 3 samples with a count per million of 0.5 or more); the counts written as log2 counts per "
              "million, log2((count + 0.5) / (library size + 1) x 10^6); 48 genes written.");
    // A record of the fewest fields: the transform alone.
    const CWImportRecord least = CWImportRecord::FromJson(nlohmann::ordered_json::parse(R"({"transform": "none"})"));
    // With no transform the axis label is empty, and the summary drops every clause but the
    // transform and the gene count, even at 0.
    EXPECT_EQ(least.ValueAxis(), "");
    EXPECT_EQ(least.Summary(), "Imported: the values written as they are; 0 genes written.");

    // Most cases have no transform, so its absence must not be reported ahead of the bad field.
    struct Case {
        const char* json;
        const char* refusal;
    } cases[] = {
        {R"([1, 2])", "the record is not a JSON object"},
        {R"({"transform": "log10"})", "transform is \"log10\", not none, log2(x+1) or log2 CPM"},
        {R"({"collapse": "max"})", "collapse is \"max\", not none, max-mean, mean or first"},
        {R"({"genes_written": -1})", "genes_written is not a whole number of 0 or more"},
        {R"({"genes_written": 1.5})", "genes_written is not a whole number of 0 or more"},
        {R"({"sources": {"file": "m.tsv"}})", "sources is not a list"},
        {R"({"sources": [{"file": 3}]})", "file is not a text"},
        {R"({"groups": [{"group": "C"}]})", "a group is neither A nor B"},
        {R"({"cpm_filter": {"min_cpm": "1"}})", "min_cpm is not a number"},
        {R"({"library_sizes": [1, "2"]})", "a library size is not a number"},
    };
    // Another exception type is not caught here and fails the whole test, while a record wrongly
    // accepted is noted and the loop goes on.
    for (const Case& c : cases) {
        try {
            CWImportRecord::FromJson(nlohmann::ordered_json::parse(c.json));
            ADD_FAILURE() << c.json << " is read";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.refusal) << c.json;
        }
    }
}
