#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "simulation/WSimulationUserI.h"

namespace {

const std::string kDefaultEcho =
    " #simulations: 10000\r\n"
    "       #genes: 1000\r\n"
    " #slides_ctrl: 10\r\n"
    " #slides_trt:  10\r\n"
    " #de_sets:     3\r\n"
    " de_set_size:  4\r\n"
    "       alpha:  0.05\r\n"
    "    mean_ctrl: 1\r\n"
    "     str_ctrl: 0.5\r\n"
    "    corr_ctrl: 0.8\r\n"
    "     mean_trt: 3\r\n"
    "mean_diff_trt: 1\r\n"
    "      std_trt: 0.5\r\n"
    "     corr_trt: 0.8\r\n"
    "        seed1: 12\r\n"
    "        seed2: 34\r\n"
    "        seed3: 56\r\n"
    "        seed4: 78";

std::string Echo(const CWSimulationUserI& ui)
{
    std::ostringstream os;
    os << ui;
    return os.str();
}

CWSimulationUserI Read(const std::string& text)
{
    CWSimulationUserI ui;
    std::istringstream is(text);
    is >> ui;
    return ui;
}

// The values 1..18 of a file, each after the label word given.
std::string File(const std::string& label, int pairs = 18)
{
    const char* values[] = {"7", "50", "4", "6", "2", "3", "0.01", "1.5", "0.25", "0.125",
                            "4", "0.5", "0.75", "0.375", "1", "2", "3", "4"};
    std::string text;
    for (int i = 0; i < pairs; ++i) text += label + " " + values[i] + "\n";
    return text;
}

void ExpectFileValues(const CWSimulationUserI& ui)
{
    EXPECT_EQ(ui.simulations, 7);
    EXPECT_EQ(ui.genes, 50);
    EXPECT_EQ(ui.slides_ctrl, 4);
    EXPECT_EQ(ui.slides_trt, 6);
    EXPECT_EQ(ui.de_sets, 2);
    EXPECT_EQ(ui.de_set_size, 3);
    EXPECT_EQ(ui.alpha, 0.01);
    EXPECT_EQ(ui.mean_ctrl, 1.5);
    EXPECT_EQ(ui.str_ctrl, 0.25);
    EXPECT_EQ(ui.corr_ctrl, 0.125);
    EXPECT_EQ(ui.mean_trt, 4.0);  // written as an integer
    EXPECT_EQ(ui.mean_diff_trt, 0.5);
    EXPECT_EQ(ui.std_trt, 0.75);
    EXPECT_EQ(ui.corr_trt, 0.375);
    EXPECT_EQ(ui.seed1, 1);
    EXPECT_EQ(ui.seed2, 2);
    EXPECT_EQ(ui.seed3, 3);
    EXPECT_EQ(ui.seed4, 4);
}

}  // namespace

TEST(SimulationUserI, DefaultsAndTheirEcho)
{
    const CWSimulationUserI ui;
    EXPECT_EQ(ui.simulations, 10000);
    EXPECT_EQ(ui.genes, 1000);
    EXPECT_EQ(ui.de_sets, 3);
    EXPECT_EQ(ui.de_set_size, 4);
    EXPECT_EQ(ui.alpha, 0.05);
    EXPECT_EQ(ui.str_ctrl, 0.5);
    EXPECT_EQ(ui.mean_trt, 3.0);
    EXPECT_EQ(ui.seed1, 12);
    EXPECT_EQ(ui.seed4, 78);
    EXPECT_EQ(ui.FieldsRead(), 0);
    EXPECT_EQ(Echo(ui), kDefaultEcho);
}

TEST(SimulationUserI, EchoIsAParameterFile)
{
    const CWSimulationUserI fromEcho = Read(Echo(Read(File("x"))));
    ExpectFileValues(fromEcho);
    EXPECT_EQ(fromEcho.FieldsRead(), 18);
    EXPECT_TRUE(fromEcho.ValuesRead());
    EXPECT_EQ(fromEcho.FirstUnreadField(), "");
    EXPECT_EQ(Echo(Read(kDefaultEcho)), kDefaultEcho);
}

TEST(SimulationUserI, LabelsAreAnyWords)
{
    for (const std::string& label : {std::string("x"), std::string("#genes:"), std::string(3000, 'L')}) {
        const CWSimulationUserI ui = Read(File(label));
        ExpectFileValues(ui);
        EXPECT_EQ(ui.FieldsRead(), 18) << label.substr(0, 10);
    }
}

TEST(SimulationUserI, SixPairsChangeOnlyTheIntegers)
{
    const CWSimulationUserI ui = Read(File("x", 6));
    EXPECT_EQ(ui.FieldsRead(), 6);
    EXPECT_EQ(ui.FirstUnreadField(), "alpha:");
    EXPECT_EQ(ui.simulations, 7);
    EXPECT_EQ(ui.de_set_size, 3);
    CWSimulationUserI expected;
    expected.simulations = 7;
    expected.genes = 50;
    expected.slides_ctrl = 4;
    expected.slides_trt = 6;
    expected.de_sets = 2;
    expected.de_set_size = 3;
    EXPECT_EQ(Echo(ui), Echo(expected));
}

TEST(SimulationUserI, UnreadableValueStopsReading)
{
    std::string text = File("x");
    text.replace(text.find("0.25"), 4, "half");  // str_ctrl
    const CWSimulationUserI ui = Read(text);
    EXPECT_EQ(ui.FieldsRead(), 8);
    EXPECT_EQ(ui.FirstUnreadField(), "str_ctrl:");
    EXPECT_EQ(ui.mean_ctrl, 1.5);
    EXPECT_EQ(ui.str_ctrl, 0.5);
    EXPECT_EQ(ui.seed4, 78);

    std::string big = File("x");
    big.replace(big.find("50"), 2, "99999999999");  // genes
    const CWSimulationUserI overflow = Read(big);
    EXPECT_EQ(overflow.FirstUnreadField(), "#genes:");
    EXPECT_EQ(overflow.genes, 1000);
}

TEST(SimulationUserI, MissingFileKeepsEveryDefault)
{
    CWSimulationUserI ui;
    ui.simulations = 5;
    std::ifstream missing("/nonexistent/orvex_simu_UI.txt");
    missing >> ui;
    EXPECT_EQ(ui.FieldsRead(), 0);
    EXPECT_FALSE(ui.ValuesRead());
    EXPECT_EQ(ui.FirstUnreadField(), "#simulations:");
    EXPECT_EQ(ui.simulations, 5);
    EXPECT_EQ(Read("").FieldsRead(), 0);
    EXPECT_EQ(Echo(Read("")), kDefaultEcho);
}
