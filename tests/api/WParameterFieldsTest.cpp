/*
 * Checks the name-based access to the search and simulation parameters: a setter takes a field
 * name and a list of doubles, and returns an empty string when it took them or a refusal text when
 * it did not. The tests walk the field descriptions, set values and read them back, and use the
 * parameter file text as a snapshot of the whole record.
 */
#include "api/WParameterFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Looks a field up by a linear search through all search values. An unknown name records a failure
// without ending the test, and the empty list returned then fails the caller's comparison too.
std::vector<double> ValueOf(const CWBrantUserI& p, const std::string& name)
{
    for (const auto& [field, values] : CWParameterFields::SearchValues(p))
        if (field == name) return values;
    ADD_FAILURE() << "no field " << name;
    return {};
}

TEST(ParameterFields, NamesAndDefaultsAreThoseOfTheRunRecord)
{
    const std::vector<CWParameterField> fields = CWParameterFields::SearchFields();
    // An assertion, because front() on an empty list below would be undefined.
    ASSERT_EQ(fields.size(), CWBrantUserI::Names().size());
    EXPECT_EQ(fields.front().name, "set_size");
    const CWBrantUserI defaults;
    for (const CWParameterField& f : fields) {
        EXPECT_EQ(f.defaults, ValueOf(defaults, f.name)) << f.name;
        if (f.name == "stage1_searches_per_start" || f.name == "stage2_con_events" || f.name == "seed4")
            EXPECT_EQ(f.kind, CWParameterField::Whole) << f.name;
        if (f.name == "exponent") EXPECT_EQ(f.kind, CWParameterField::Real);
        // The one list field checked here has a length that depends on another field: one
        // increment per set.
        if (f.name == "stage2_increments") {
            EXPECT_EQ(f.kind, CWParameterField::RealList);
            EXPECT_EQ(f.defaults.size(), static_cast<std::size_t>(defaults.sets));
        }
    }
    const std::vector<CWParameterField> study = CWParameterFields::SimulationFields();
    // Guards the indexing below, which also pins the order: alpha must stay seventh.
    ASSERT_EQ(study.size(), 18u);
    EXPECT_EQ(study[0].name, "simulations");
    EXPECT_EQ(study[6].name, "alpha");
    EXPECT_EQ(study[6].kind, CWParameterField::Real);
}

TEST(ParameterFields, TypedValuesAreTakenExactly)
{
    CWBrantUserI p;
    EXPECT_EQ(CWParameterFields::SetSearchField(p, "stage1_searches_per_start", {7}), "");
    EXPECT_EQ(p.stage1_searches_per_start, 7);
    // The sum is 0.30000000000000004 rather than 0.3, so a setter that went through a short
    // decimal text would fail the exact comparison.
    const double rate = 0.1 + 0.2;  // no short decimal form
    EXPECT_EQ(CWParameterFields::SetSearchField(p, "stage1_initial_rate", {rate}), "");
    EXPECT_EQ(p.stage1_initial_rate, rate);
    // Must come before the increments: setting sets to 3 resizes the list to 3, and only then are
    // three increments the right number.
    EXPECT_EQ(CWParameterFields::SetSearchField(p, "sets", {3}), "");
    EXPECT_EQ(p.stage2_increments.GetSize(), 3);
    EXPECT_EQ(CWParameterFields::SetSearchField(p, "stage2_increments", {0.5, 0.25, 1e-7}), "");
    EXPECT_EQ(ValueOf(p, "stage2_increments"), (std::vector<double>{0.5, 0.25, 1e-7}));
    CWSimulationUserI s;
    EXPECT_EQ(CWParameterFields::SetSimulationField(s, "genes", {300}), "");
    EXPECT_EQ(s.genes, 300);
}

TEST(ParameterFields, RefusalsNameTheFieldAndTheValueAndChangeNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string name;
        std::vector<double> values;
        std::string refusal;  // its start
    };
    // The cases also fix which check speaks first: NaN in a whole-number field is called missing,
    // while infinity there is not whole. 3e9 is whole and so falls to the range check.
    const std::vector<Case> cases = {
        {"set_size", {2.5}, "set_size = 2.5: not a whole number"},
        {"set_size", {nan}, "set_size = NaN: a missing value"},
        {"stage1_initial_rate", {nan}, "stage1_initial_rate = NaN: a missing value"},
        {"set_size", {inf}, "set_size = inf: not a whole number"},
        {"permutations", {3e9}, "permutations = 3e+09: outside the range"},
        {"subsamples", {1000001}, "subsamples = 1000001: \"subsamples:\""},
        {"exponent", {-inf}, "exponent = -inf: not a finite number"},
        {"set_size", {1, 2}, "set_size: takes one value, found 2"},
        {"stage2_increments", {0.5}, "stage2_increments = 0.5: \"stage2_increments:\" takes 5 numbers"},
        {"set_sise", {3}, "unknown name \"set_sise\""},
    };
    for (const Case& c : cases) {
        CWBrantUserI p;
        // The text before and after the refused call must agree, which also catches a change to a
        // field other than the named one.
        const std::string before = CWParameterFields::SearchFileText(p);
        const std::string refused = CWParameterFields::SetSearchField(p, c.name, c.values);
        EXPECT_EQ(refused.substr(0, c.refusal.size()), c.refusal) << refused;
        EXPECT_EQ(CWParameterFields::SearchFileText(p), before) << c.name;
    }
    CWSimulationUserI s;
    EXPECT_EQ(CWParameterFields::SetSimulationField(s, "genes", {5000001}).substr(0, 17), "genes = 5000001: ");
}

}  // namespace
