// The run record's parameters: every field of the two tables under its
// run-record name, in the file's order, ints as integers and doubles as
// numbers, byte for byte as the records of earlier releases hold them.
#include "report/WRunRecord.h"

#include <gtest/gtest.h>

#include <string>

#include "data/WParameterReader.h"
#include "search/WBrantUserI.h"
#include "simulation/WSimulationUserI.h"

namespace {

const std::string kExamples = std::string(ORVEX_SOURCE_DIR) + "/examples/";

// The "parameters" member of a record as it is written, indentation included.
std::string ParametersPart(const std::string& json)
{
    const std::size_t from = json.find("  \"parameters\": {");
    const std::size_t to = json.find("\n  },\n", from);
    if (from == std::string::npos || to == std::string::npos) return json;
    return json.substr(from, to + 5 - from);
}

// The record of `orvex 1 simdemo` with #simulations 3, as written before the
// fields came from the tables.
const char* const kStudyParameters = R"(  "parameters": {
    "search": {
      "set_size": 4,
      "sets": 3,
      "removing_gene_flag": 1,
      "subsamples": 30,
      "used_slides_A": 5,
      "used_slides_B": 5,
      "stage1_search_method": 1,
      "stage1_searches_per_start": 200,
      "stage1_starts": 2,
      "stage1_initial_rate": 0.95,
      "stage1_IniTransitions": 2500,
      "stage1_size_factor": 3.0,
      "stage1_stages": 10000,
      "stage1_increment": 1.0,
      "stage1_con_events": 2,
      "stage1_tolerance": 0.001,
      "stage2_search_method": 1,
      "stage2_searches_per_start": 2000,
      "stage2_starts": 5,
      "stage2_initial_rate": 0.95,
      "stage2_IniTransitions": 1000,
      "stage2_size_factor": 3.0,
      "stage2_stages": 1000,
      "stage2_increments": [
        0.8,
        0.8,
        0.8
      ],
      "stage2_con_events": 2,
      "stage2_tolerance": 0.001,
      "cross_validations": 100,
      "cross_validation_level": 1,
      "cross_frequency": 1,
      "chosen_slides_from_A": 5,
      "chosen_slides_from_B": 5,
      "permutations": 20,
      "testing_method": 1,
      "exponent": 1.0,
      "permutation_increment": 0.95,
      "permutation_sets": 2,
      "seed1": 12,
      "seed2": 34,
      "seed3": 56,
      "seed4": 78
    },
    "simulation": {
      "simulations": 3,
      "genes": 200,
      "slides_ctrl": 10,
      "slides_trt": 10,
      "de_sets": 2,
      "de_set_size": 4,
      "alpha": 0.05,
      "mean_ctrl": 1.0,
      "str_ctrl": 0.5,
      "corr_ctrl": 0.8,
      "mean_trt": 2.0,
      "mean_diff_trt": 0.5,
      "std_trt": 0.5,
      "corr_trt": 0.8,
      "seed1": 12,
      "seed2": 34,
      "seed3": 56,
      "seed4": 78
    }
  },)";

}  // namespace

TEST(RunRecord, ParametersAreTheTablesFieldsInTheirOrderAndNumberForms)
{
    CWBrantUserI search;
    CWSimulationUserI study;
    ASSERT_TRUE(ReadParameterFile(kExamples + "simdemo_UI.txt", search).found);
    ASSERT_TRUE(ReadParameterFile(kExamples + "simdemo_simu_UI.txt", study).found);
    ASSERT_EQ(study.Set("simulations", "3"), "");
    CWRunFacts facts;
    facts.mode = 1;
    const CWRunRecord record("no/such/title", facts);
    EXPECT_EQ(ParametersPart(record.Json(&search, &study, CWRunExtent{})), kStudyParameters);

    // No increment is an empty list; an analysis records no simulation.
    ASSERT_EQ(search.Set("sets", "0"), "");
    const std::string json = ParametersPart(record.Json(&search, nullptr, CWRunExtent{}));
    EXPECT_NE(json.find("\"sets\": 0,\n      \"removing_gene_flag\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"stage2_increments\": [],\n"), std::string::npos) << json;
    EXPECT_EQ(json.find("\"simulation\""), std::string::npos) << json;
}
