/*
 * Checks setting a parameter by name, as opposed to reading a whole file. Set takes a name and a
 * value as text and returns a message; the tests compare that message and the resulting fields.
 * Echo turns the parameters into text, which serves as a snapshot to show that a refused value
 * changes nothing.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "simulation/WSimulationUserI.h"

namespace {

std::string Echo(const CWSimulationUserI& ui)
{
    std::ostringstream os;
    os << ui;
    return os.str();
}

TEST(SimulationUserISet, NamesWithOrWithoutTheHash)
{
    CWSimulationUserI ui;
    EXPECT_EQ(ui.Set("simulations", "5"), "");
    EXPECT_EQ(ui.Set("#genes", "200"), "");
    EXPECT_EQ(ui.Set("de_set_size", "3"), "");
    // Set again with the hash, the same field is overwritten, so it ends at 2.
    EXPECT_EQ(ui.Set("#de_set_size", "2"), "");
    EXPECT_EQ(ui.Set("corr_trt", "0.25"), "");
    EXPECT_EQ(ui.simulations, 5);
    EXPECT_EQ(ui.genes, 200);
    EXPECT_EQ(ui.de_set_size, 2);
    EXPECT_EQ(ui.corr_trt, 0.25);
    ASSERT_EQ(CWSimulationUserI::Names().size(), 18u);
    EXPECT_EQ(CWSimulationUserI::Names().front(), "simulations");
    // A fresh object for each name keeps values set earlier out of the check.
    for (const std::string& name : CWSimulationUserI::Names())
        EXPECT_EQ(CWSimulationUserI().Set(name, "1"), "") << name;
}

TEST(SimulationUserISet, RefusesAsTheReaderDoes)
{
    struct Case {
        const char* name;
        const char* value;
        const char* message;
    };
    // The slide cases count the other group's default of 10: 999995 + 10 = 1000005, above the
    // ceiling of 1000000.
    const Case cases[] = {
        {"genes", "1e3", "\"#genes:\" takes a whole number, found \"1e3\""},
        {"genes", "1000001", "\"#genes:\" is 1000001, above the ceiling of 1000000"},
        {"slides_ctrl", "999995", "\"#slides_ctrl:\" is 999995: with #slides_trt 10 the slides are 1000005"},
        {"#slides_trt", "999995", "\"#slides_trt:\" is 999995: with #slides_ctrl 10 the slides are 1000005"},
        {"alpha", "nan", "\"alpha:\" takes a number, found \"nan\""},
        {"sims", "3", "unknown name \"sims\"; the names are simulations, genes, slides_ctrl,"},
    };
    for (const Case& c : cases) {
        CWSimulationUserI ui;
        const std::string before = Echo(ui);
        const std::string message = ui.Set(c.name, c.value);
        // The search is tied to position 0, so the listed text need only be the beginning of the
        // message.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.name << ": " << message;
        EXPECT_EQ(Echo(ui), before);
    }
}

}  // namespace
