/*
 * Checks a table of gene names and labels that is read through a changeable order. Sorting
 * rearranges the order only, and each access by position goes through it, so name and label of a
 * gene stay together. The tests follow that order through sorting, resizing, copying, and writing
 * and reading the text form.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data/WGeneTable.h"

namespace {

// Reads by position in the current order, starting at 1, so the result shows the effect of the
// last sort.
std::vector<std::string> Names(const CWGeneTable& t)
{
    std::vector<std::string> out;
    for (int i = 1; i <= t.GetGenes(); ++i) out.push_back(t.GetGeneNameAt(i).str());
    return out;
}

std::vector<int> Labels(const CWGeneTable& t)
{
    std::vector<int> out;
    for (int i = 1; i <= t.GetGenes(); ++i) out.push_back(t.GetGeneLabelAt(i));
    return out;
}

}  // namespace

TEST(GeneTable, DefaultEntries)
{
    CWGeneTable t(3);
    EXPECT_EQ(t.GetGenes(), 3);
    EXPECT_EQ(Names(t), (std::vector<std::string>{"Gene_1", "Gene_2", "Gene_3"}));
    EXPECT_EQ(Labels(t), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(CWGeneTable(0).GetGenes(), 0);
}

TEST(GeneTable, SortsMoveOnlyThePermutation)
{
    CWGeneTable t(12);
    // Names compare as text, which puts "Gene_10" before "Gene_2". IndexAt(2) is then 10: the
    // second position shows the entry that was created tenth.
    t.AscSortNames();
    EXPECT_EQ(Names(t), (std::vector<std::string>{"Gene_1", "Gene_10", "Gene_11", "Gene_12", "Gene_2", "Gene_3",
                                                  "Gene_4", "Gene_5", "Gene_6", "Gene_7", "Gene_8", "Gene_9"}));
    EXPECT_EQ(Labels(t), (std::vector<int>{1, 10, 11, 12, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(t.IndexAt(2), 10);

    t.DecSortNames();
    EXPECT_EQ(Labels(t), (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 12, 11, 10, 1}));
    t.DecSortLabels();
    EXPECT_EQ(Labels(t), (std::vector<int>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(t.GetGeneNameAt(1).str(), "Gene_12");
    t.AscSortLabels();
    EXPECT_EQ(Labels(t), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST(GeneTable, LabelSortsOfExtremeLabels)
{
    CWGeneTable t(8);
    // The smallest int is written as a difference because 2147483648 does not fit an int.
    // Comparing labels by subtraction would overflow here, for instance 5 minus the smallest int,
    // and give a wrong order. The largest label appears twice, so ties are covered as well.
    const int labels[] = {5, -2147483647 - 1, 2147483647, 0, -7, 2147483647, 3, -1};
    for (int i = 1; i <= 8; ++i) t.GetGeneLabelAt(i) = labels[i - 1];
    t.AscSortLabels();
    EXPECT_EQ(Labels(t), (std::vector<int>{-2147483647 - 1, -7, -1, 0, 3, 5, 2147483647, 2147483647}));
}

TEST(GeneTable, ReSetGenesKeepsOrReplacesNames)
{
    CWGeneTable t(4);
    t.GetGeneNameAt(2) = CWString("custom");
    // Descending order puts entry 2 of 4 at position 3, which is where "custom" must turn up.
    // Setting the same count again keeps both names and order; a different count, 5, brings back
    // the default names, labels and order.
    t.DecSortLabels();
    t.ReSetGenes(4);
    EXPECT_EQ(Names(t), (std::vector<std::string>{"Gene_4", "Gene_3", "custom", "Gene_1"}));

    t.ReSetGenes(5);
    EXPECT_EQ(Names(t), (std::vector<std::string>{"Gene_1", "Gene_2", "Gene_3", "Gene_4", "Gene_5"}));
    EXPECT_EQ(Labels(t), (std::vector<int>{1, 2, 3, 4, 5}));
    t.ReSetGenes(0);
    EXPECT_EQ(t.GetGenes(), 0);
}

TEST(GeneTable, CopyIsIndependent)
{
    CWGeneTable t(3);
    // Sorted before the copy is made, so the copy has to take over the order along with the names.
    // The later change at position 1 touches Gene_3 in t only.
    t.DecSortLabels();
    CWGeneTable c(t);
    t.GetGeneNameAt(1) = CWString("changed");
    EXPECT_EQ(Names(c), (std::vector<std::string>{"Gene_3", "Gene_2", "Gene_1"}));
}

TEST(GeneTable, TextForm)
{
    CWGeneTable t(12);
    t.GetGeneNameAt(3) = CWString("AFFX-HSAC07/X00351_5_at");
    // The label -4 sends Gene_12 to the end of the descending order, so the first line after the
    // count belongs to Gene_11.
    t.GetGeneLabelAt(12) = -4;
    t.DecSortLabels();
    std::ostringstream out;
    out << t;
    const std::string text = out.str();
    EXPECT_EQ(text.substr(0, 3), "12\n");
    // label in 3 columns (two digits of 12, plus one), left-aligned, then two blanks
    EXPECT_EQ(text.substr(3, 3 + 2 + 7 + 1), "11   Gene_11\n");
    EXPECT_NE(text.find("\n3    AFFX-HSAC07/X00351_5_at\n"), std::string::npos);
    EXPECT_NE(text.find("\n-4   Gene_12\n"), std::string::npos);

    // Text is padded on the left only when output is right-aligned, so "   7" shows that the left
    // alignment used for the labels has been undone.
    out.width(4);
    out << 7;  // the writer leaves the alignment as it found it
    EXPECT_EQ(out.str().substr(text.size()), "   7");

    // The reader takes no count: label and name per position of a sized table.
    std::istringstream in(text.substr(3));
    CWGeneTable back(12);
    in >> back;
    EXPECT_EQ(Labels(back), Labels(t));
    EXPECT_EQ(Names(back), Names(t));
}
