/*
 * Checks how CWMicroArrayL turns gene names and two groups of slide values into text and back.
 * Round trips go through ReadText and WriteText, which pair a string stream with the object and
 * report progress in a counter: one for the header plus one for each gene. A names switch of 0
 * means that gene lines start with a name, while 1, 2 and -1 are used for lines without names. The
 * refusal table pins the exact message, and the counter left behind, when a text does not match
 * its header.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/WMicroArrayL.h"
#include "support/WException.h"
#include "testsupport/Expectations.h"

using namespace testsupport;

namespace {

// Walks the gene table by its own count, which the qualified call selects, so a table that got out
// of step with the matrix shows up as a list of the wrong length. Gene numbers start at 1.
std::vector<std::string> Names(const CWMicroArrayL& d)
{
    std::vector<std::string> out;
    for (int i = 1; i <= d.CWGeneTable::GetGenes(); ++i) out.push_back(d.GetGeneNameAt(i).str());
    return out;
}

// getline drops each line end and yields no extra entry for the final one, so a header and three
// gene lines give 4 entries. Blank lines inside the text are kept as empty strings.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Header and gene lines read into d the way the analysis reads a data file.
void ReadText(CWMicroArrayL& d, const std::string& text, int namesSwitch, int& counter)
{
    // Both calls work on the same stream and get the same switch, with PrepareReading first. The
    // counter belongs to the caller, so its value can still be checked after Read has thrown.
    std::istringstream in(text);
    d.PrepareReading(in, namesSwitch);
    d.Read(in, counter, namesSwitch);
}

// Writes d to a string and checks on the way that the counter ends at genes + 1: 4 for three
// genes, 1 for a set without genes.
std::string WriteText(CWMicroArrayL& d, int namesSwitch)
{
    std::ostringstream out;
    int counter = 0;
    d.Write(out, counter, namesSwitch);
    EXPECT_EQ(counter, d.GetGenes() + 1);
    return out.str();
}

// Gives each test a freshly filled set whose names differ in length, so that padding is visible,
// and contain characters such as '/' and '-' that must survive a round trip.
class DataSet : public ::testing::Test {
protected:
    // Three genes, names of lengths 1, 12 and 5; two slides in A, one in B.
    void SetUp() override
    {
        const char* names[] = {"a", "AFFX-HS/X0_5", "g_3/x"};
        for (int g = 1; g <= 3; ++g) {
            d.GetGeneNameAt(g) = CWString(names[g - 1]);
            // Gene 1 on slide 1 becomes 1/3 - 1.25 = -0.91666..., which needs rounding when
            // written. The 1234 added for gene 3 gives 1233.75 there, so the number fields also
            // hold values of different widths.
            for (int j = 1; j <= 3; ++j) d.Expression(g, j) = g / 3.0 - j * 1.25 + (g == 3 ? 1234.0 : 0.0);
        }
    }
    CWMicroArrayL d{3, 2, 1};
};

}  // namespace

// Covers the names an object has before anything is read: they are generated as Gene_1, Gene_2 and
// so on, both from plain counts and from an unnamed matrix.
TEST(MicroArrayL, ConstructedAsOneDefaultGene)
{
    CWMicroArrayL d(1, 1, 1);
    EXPECT_EQ(d.GetGenes(), 1);
    EXPECT_EQ(d.GetSlidesA(), 1);
    EXPECT_EQ(d.GetSlidesB(), 1);
    EXPECT_EQ(d.GetGeneNameAt(1).str(), "Gene_1");

    CWMicroArray<double> m(2, 1, 1);
    // With one slide in group A, column 2 of the matrix is slide 1 of group B. That is why the
    // value set here comes back below through Expression_B(2, 1).
    m.Expression(2, 2) = 3.5;
    CWMicroArrayL fromMatrix(m);
    EXPECT_EQ(Names(fromMatrix), (std::vector<std::string>{"Gene_1", "Gene_2"}));
    EXPECT_EQ(fromMatrix.Expression_B(2, 1), 3.5);
}

// Pins the labelled layout byte by byte, then reads the text into an object of another shape and
// writes it again.
TEST_F(DataSet, LabelledFileIsAlignedAndReadsBack)
{
    const std::string text = WriteText(d, 0);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "3  2  1");
    EXPECT_EQ(lines[1], "a           \t   -0.91666666666667\t   -2.16666666666667\t   -3.41666666666667");
    // The longest name has 12 characters and the shorter ones are padded to that length, so the
    // tab stands at zero-based index 12 on each gene line.
    for (int g = 1; g <= 3; ++g) EXPECT_EQ(lines[g].find('\t'), 12u) << lines[g];
    // Five characters of name, seven blanks and the tab make 13. The blank after them is padding:
    // 1233.75 with 14 decimals takes 19 characters of a 20-column field.
    EXPECT_EQ(lines[3].substr(0, 14), "g_3/x       \t ");

    CWMicroArrayL back(1, 1, 1);
    int counter = 0;
    ReadText(back, text, 0, counter);
    EXPECT_EQ(counter, 4);
    EXPECT_EQ(Names(back), Names(d));
    EXPECT_EQ(back.GetSlidesA(), 2);
    EXPECT_EQ(back.GetSlidesB(), 1);
    // Fourteen decimals lose up to 0.5e-14, but near 1234 neighbouring doubles lie further apart
    // than that. The bound is therefore scaled by the largest magnitude in the set.
    for (int g = 1; g <= 3; ++g)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(back.Expression(g, j), d.Expression(g, j), 0.5e-14 * 1234);
    // Values may differ in their last bits after reading, yet they must round to the same digits,
    // so a second write reproduces the text exactly.
    EXPECT_EQ(WriteText(back, 0), text);
}

// Two texts without names are read here: the labelled class's own form, which keeps the tabs, and
// the plain matrix form. Both must give the same values under each of the three switch values.
TEST_F(DataSet, UnlabelledFormsReadWithTheNamesSwitchSet)
{
    const std::string tabbed = WriteText(d, 1);
    EXPECT_EQ(Lines(tabbed)[1], "\t   -0.91666666666667\t   -2.16666666666667\t   -3.41666666666667");

    std::ostringstream simulated;
    // The cast to the base class selects the matrix's insertion operator, which writes no names
    // and no tabs.
    simulated << static_cast<CWMicroArray<double>&>(d);
    for (const std::string& text : {tabbed, simulated.str()}) {
        for (int namesSwitch : {1, 2, -1}) {
            // The target already has three genes, as the text does, but another number of slides.
            // Names must survive in that case, since the text carries none to replace them.
            CWMicroArrayL back(3, 1, 1);
            back.GetGeneNameAt(2) = CWString("kept");
            int counter = 0;
            ReadText(back, text, namesSwitch, counter);
            EXPECT_EQ(counter, 4);
            EXPECT_EQ(Names(back), (std::vector<std::string>{"Gene_1", "kept", "Gene_3"}));
            for (int g = 1; g <= 3; ++g)
                for (int j = 1; j <= 3; ++j) EXPECT_NEAR(back.Expression(g, j), d.Expression(g, j), 1e-10);
        }
        // Here the gene count changes from 2 to 3. The old names no longer fit, so the whole list
        // is generated anew and "replaced" disappears.
        CWMicroArrayL other(2, 1, 1);
        other.GetGeneNameAt(2) = CWString("replaced");
        int counter = 0;
        ReadText(other, text, 1, counter);
        EXPECT_EQ(Names(other), (std::vector<std::string>{"Gene_1", "Gene_2", "Gene_3"}));
    }
}

// Names depend on the gene count alone. Going from 1 + 1 to 3 + 4 slides keeps "mine" and gives 7
// values per gene, while going from 2 to 3 genes regenerates all names.
TEST(MicroArrayL, ReSetGenesSlidesKeepsOrReplacesNames)
{
    CWMicroArrayL d(2, 1, 1);
    d.GetGeneNameAt(1) = CWString("mine");
    d.ReSetGenesSlides(2, 3, 4);
    EXPECT_EQ(d.GetGeneNameAt(1).str(), "mine");
    EXPECT_EQ(d.GetVectorLength(), 7);
    d.ReSetGenesSlides(3, 3, 4);
    EXPECT_EQ(d.GetGenes(), 3);
    // The matrix and the gene table each answer for the number of genes, and a resize must change
    // both together.
    EXPECT_EQ(d.CWGeneTable::GetGenes(), 3);
    EXPECT_EQ(Names(d), (std::vector<std::string>{"Gene_1", "Gene_2", "Gene_3"}));
}

// The same two genes are spelled with different line breaks, tabs and carriage returns. Reading
// goes by tokens, so a gene may start on the header's line or spread over several lines.
TEST(MicroArrayL, HeaderTokensIgnoreLineStructure)
{
    struct Case {
        const char* text;
    } cases[] = {
        {"2  1  1\nx 1.5 2.5\ny 3.5 4.5\n"},
        {"2\n1\n\n1\nx 1.5 2.5\ny 3.5 4.5"},
        {"2 1 1 x 1.5 2.5 y\t3.5\r\n4.5\n"},
        {"  2 1 1\r\nx 1.5\n2.5 y 3.5 4.5 \n\t\r\n"},
        // One gene over three lines beside one on its line.
        {"2 1 1\nx\n1.5\n\n2.5\ny 3.5 4.5\n"},
    };
    for (const Case& c : cases) {
        CWMicroArrayL d(1, 1, 1);
        int counter = 0;
        ReadText(d, c.text, 0, counter);
        // The counter follows genes, not lines of text: it ends at 3 for two genes even where the
        // first one takes several lines.
        EXPECT_EQ(counter, 3);
        EXPECT_EQ(Names(d), (std::vector<std::string>{"x", "y"})) << c.text;
        // The first and the last value of the data are enough to notice a token that was skipped
        // or taken twice.
        EXPECT_EQ(d.Expression_A(1, 1), 1.5);
        EXPECT_EQ(d.Expression_B(2, 1), 4.5) << c.text;
    }
}

// Zero genes and zero slides are valid shapes. Without slides a gene line holds its name only, and
// without names as well it is an empty line that still gets written.
TEST(MicroArrayL, EmptyShapes)
{
    CWMicroArrayL none(0, 2, 2);
    EXPECT_EQ(WriteText(none, 0), "0  2  2\n");

    CWMicroArrayL d(1, 1, 1);
    int counter = 0;
    ReadText(d, "2 0 0\nfirst\nsecond\n", 0, counter);
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(Names(d), (std::vector<std::string>{"first", "second"}));
    // "first" is padded to the six characters of "second", and no tab follows because tabs belong
    // to the values.
    EXPECT_EQ(WriteText(d, 0), "2  0  0\nfirst \nsecond\n");
    EXPECT_EQ(WriteText(d, 1), "2  0  0\n\n\n");
    ReadText(d, "0 3 3", 0, counter);
    // The counter comes in as 3 from the earlier read and ends at 1, so Read starts counting
    // afresh instead of adding to what it is given.
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(d.GetGenes(), 0);
}

// Each text is refused with one exact message. Where genes stand one per line, a line with a wrong
// number of values is named in preference to the token that stopped the reading, because the token
// may belong to a later gene.
TEST(MicroArrayL, RefusesFilesThatCannotBeReadCompletely)
{
    struct Case {
        // Blanks in these texts matter, since a value counts as at least two bytes. After "2 1 2"
        // six values need 12: "\n1 2 3\n4 5\n" has 11 and is refused at the header, while one more
        // blank after the 5 gives 12 and lets reading run on to the end of the file.
        const char* text;
        int namesSwitch;
        const char* message;
        int counter;  // gene line at which reading stopped; 0: the header
    } cases[] = {
        // The header: the line of the token that is wrong, or of the last
        // token when the file ends.
        {"", 0, "line 1: header: expected three whole numbers G A B of at least 0, found the end of the file", 0},
        {"3 2\n\n", 0, "line 1: header: expected three whole numbers G A B of at least 0, found the end of the file",
         0},
        {"3 x 2", 0, "line 1: header: expected three whole numbers G A B of at least 0, found \"x\"", 0},
        {"\n\n3 1\n x", 0, "line 4: header: expected three whole numbers G A B of at least 0, found \"x\"", 0},
        {"-3 1 2", 0, "line 1: header: expected three whole numbers G A B of at least 0, found \"-3\"", 0},
        {"3.0 1 2", 1, "line 1: header: expected three whole numbers G A B of at least 0, found \"3.0\"", 0},
        // Fewer bytes than the header's values need: refused before anything
        // is allocated (a name and a value take at least two bytes each).
        {"2 1 2\n1 2 3\n4 5\n", 1,
         "line 1: header \"2 1 2\": its 6 values need at least 12 bytes after the header, but only 11 follow it", 0},
        {"2 1 1\na 1\nb 3 4", 0,
         "line 1: header \"2 1 1\": its 4 values and 2 names need at least 12 bytes after the header, but only 10 "
         "follow it",
         0},
        {"4000000 1 1\n", 1,
         "line 1: header \"4000000 1 1\": its 8000000 values need at least 16000000 bytes after the header, but "
         "only 1 follow it",
         0},
        {"4000000 0 0\n\n", 2,
         "line 1: header \"4000000 0 0\": its 0 values and 4000000 line ends need at least 4000000 bytes after the "
         "header, but only 2 follow it",
         0},
        {"5000001 0 0", 2,
         "line 1: header \"5000001 0 0\": 5000001 genes are more than the 5000000 a data file may hold", 0},
        {"\n1 600000 400001", 2,
         "line 2: header \"1 600000 400001\": 1000001 slides are more than the 1000000 a data file may hold", 0},

        // One gene per line, one line with another count: that line, however
        // far the reading went before it failed.
        {"3 2 2\ngA 1 2 3 4\ngB 2.5 1.5 3.5 0.5 x\ngC 7 8 9 10\n", 0,
         "line 3: gene line 2 (\"gB\") holds 5 values, the header declares 4", 3},
        {"3 2 2\n1 2 3 4\n2.5 1.5 3.5 0.5 x\n7 8 9 10\n", 1,
         "line 3: gene line 2 holds 5 values, the header declares 4", 3},
        {"3 2 2\ngA 1 2 3 4\ngB 2.5 1.5 3.5\ngC 7 8 9 10\n", 0,
         "line 3: gene line 2 (\"gB\") holds 3 values, the header declares 4", 2},
        {"2 2 2\r\ngA 1 2 3 4 5\r\ngB 1 2 3 4\r\n", 0,
         "line 2: gene line 1 (\"gA\") holds 5 values, the header declares 4", 2},
        {"2 2 2\n1 2 3 4 5\n6 7 8 9\n", 1, "line 2: gene line 1 holds 5 values, the header declares 4", 3},
        {"3 2 2\n1 2 3 4\n5 6 7\n8 9 10 11\n", 1, "line 3: gene line 2 holds 3 values, the header declares 4", 3},
        {"2 1 1\nname_longer_than_forty_characters_0123456789 1\nb 3 4\n", 0,
         "line 2: gene line 1 (\"name_longer_than_forty_characters_012345...\") holds 1 value, the header "
         "declares 2",
         1},
        // Every line with the same other count: a header, or names, that
        // are not the file's.
        {"3 2 2\ngA 1 2 3 4 5\ngB 1 2 3 4 5\ngC 1 2 3 4 5\n", 0,
         "line 2: gene line 1 (\"gA\") holds 5 values, the header declares 4; so does every gene line up to line 3", 2},
        {"2 1 1\n1 2\n3 4   \n", 0,
         "line 2: gene line 1 (\"1\") holds 1 value, the header declares 2; so does every gene line up to line 3", 2},
        // The failing token where one gene per line puts it: that token.
        {"2 1 1\na 1 2\nb 3 word\n", 0, "line 3: gene line 2 (\"b\"): expected value 2 of 2 (a number), found \"word\"",
         2},
        {"2 1 1\na 1 2.5x\nb 3 4\n", 0, "line 2: gene line 1 (\"a\"): expected value 2 of 2 (a number), found \"2.5x\"",
         1},
        {"2 1 1\na 1 nan\nb 3 4\n", 0, "line 2: gene line 1 (\"a\"): expected value 2 of 2 (a number), found \"nan\"",
         1},
        {"2 1 1\na 1 1e999\nb 3 4\n", 0,
         "line 2: gene line 1 (\"a\"): expected value 2 of 2 (a number), found \"1e999\" (out of range)", 1},
        {"2 2 1\ngene A 1 2 3\ngB 4 5 6\n", 0,
         "line 2: gene line 1 (\"gene\"): expected value 1 of 3 (a number), found \"A\"", 1},
        {"3 1 1\na 1 2\n\nb 3 x\nc 5 6\n", 0,
         "line 4: gene line 2 (\"b\"): expected value 2 of 2 (a number), found \"x\"", 2},
        {"2 1 1\na 1 2\nb 3 4\n", 1, "line 2: gene line 1: expected value 1 of 2 (a number), found \"a\"", 1},
        {"2 1 1\na 1 2\nb\x01"
         "c 3 4\n",
         0, "line 3: gene line 2: the gene name holds a control byte, found \"b\\x01c\"", 2},
        // Genes over several lines, or the header's line shared: the failing
        // token, whatever the counts of the lines.
        {"2 2 2\ngA 1 2\n3 x\ngB 5 6 7 8\n", 0,
         "line 3: gene line 1 (\"gA\"): expected value 4 of 4 (a number), found \"x\"", 1},
        {"2 1 1 x 1.5 2.5 y 3.5 oops", 0,
         "line 1: gene line 2 (\"y\"): expected value 2 of 2 (a number), found \"oops\"", 2},
        // The end of the file: at the line of its last token.
        {"3 1 1\na 1 2\nb 3 4\n      \n", 0,
         "line 3: the file ends after gene line 2 (\"b\"); the header declares 3 genes", 3},
        {"3 1 1\n1 2\n3 4\n      \n", 1, "line 3: the file ends after gene line 2; the header declares 3 genes", 3},
        {"2 1 1\na 1 2\nb 3   \n", 0,
         "line 3: gene line 2 (\"b\"): expected value 2 of 2 (a number), found the end of the file", 2},
        {"2 1 2\n1 2 3\n4 5 \n", 1, "line 3: gene line 2: expected value 3 of 3 (a number), found the end of the file",
         2},

        // More than the header declares.
        {"1 1 1\na 1 2\nb 3 4\n", 0,
         "line 3: the data go on after the last value of gene line 1 (\"a\"), found \"b\"; the header declares 1 gene",
         2},
        {"2 1 1\n1 2\n3 4\n5\n", 1,
         "line 4: the data go on after the last value of gene line 2, found \"5\"; the header declares 2 genes", 3},
        {"0 1 1\n\n7\n", 0, "line 3: the data go on after the header, found \"7\"; the header declares 0 genes", 1},
    };
    for (const Case& c : cases) {
        // A new object and a zeroed counter for each case, so that nothing left by an earlier
        // failure can hide a difference.
        CWMicroArrayL d(1, 1, 1);
        int counter = 0;
        const std::string message = MessageOf<CWException>([&] { ReadText(d, c.text, c.namesSwitch, counter); });
        EXPECT_EQ(message, c.message) << c.text;
        EXPECT_EQ(counter, c.counter) << c.text;
        // Line breaks from the input must not get into the message, which has to stay on one line.
        EXPECT_EQ(message.find('\n'), std::string::npos);
    }
}

// A stream that cannot go back to its start, as a pipe: the message without
// its line.
TEST(MicroArrayL, WithoutGoingBackTheMessageHasNoLine)
{
    // Supplies characters from a string but does not override seekoff or seekpos. The
    // std::streambuf defaults report failure for these, so the reader cannot return to count
    // lines.
    struct OneWay : std::streambuf {
        explicit OneWay(std::string text) : text(std::move(text))
        {
            // The parameter has the same name and has been moved from by now, so this-> is needed
            // to point the get area at the member's characters.
            setg(this->text.data(), this->text.data(), this->text.data() + this->text.size());
        }
        // Owns the characters that the get area points into, so it must stay unchanged while the
        // stream is read.
        std::string text;
    };
    OneWay buffer("2 1 1\na 1 2\nb 3 x\n");
    std::istream in(&buffer);
    CWMicroArrayL d(1, 1, 1);
    int counter = 0;
    // Called outside MessageOf: preparing must succeed on such a stream, and only the later Read
    // is expected to throw.
    d.PrepareReading(in, 0);
    EXPECT_EQ(MessageOf<CWException>([&] { d.Read(in, counter, 0); }),
              "gene line 2 (\"b\"): expected value 2 of 2 (a number), found \"x\"");
}

// Runs a full-size labelled file through the reader and writer. It needs the example file below
// the source directory and stops at once if that cannot be opened.
TEST(MicroArrayL, ReadsTheExampleDataFile)
{
    const std::string path = ORVEX_SOURCE_DIR "/examples/all_bt_1000.marr";
    // Binary mode keeps the line ends as they are on platforms that would translate them, which
    // the byte-for-byte comparison at the end relies on.
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << "no example data at " << path;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    CWMicroArrayL d(1, 1, 1);
    int counter = 0;
    ReadText(d, text, 0, counter);
    EXPECT_EQ(counter, 1001);
    ASSERT_EQ(d.GetGenes(), 1000);
    EXPECT_EQ(d.GetSlidesA(), 95);
    EXPECT_EQ(d.GetSlidesB(), 33);
    EXPECT_EQ(d.GetGeneNameAt(1).str(), "1005_at");
    EXPECT_EQ(d.Expression(1, 1), 8.57099007827353);
    // The longest name sets the padding of all gene lines, so its length matters for the exact
    // rewrite. The slash count makes sure that names containing '/' really occur in the data.
    int longest = 0, withSlash = 0;
    for (int g = 1; g <= 1000; ++g) {
        longest = std::max(longest, d.GetGeneNameAt(g).GetLength());
        withSlash += d.GetGeneNameAt(g).str().find('/') != std::string::npos;
    }
    EXPECT_EQ(longest, 26);
    EXPECT_GT(withSlash, 0);
    // The file is in the writer's own layout: written back, it is the same text.
    EXPECT_EQ(WriteText(d, 0), text);
}
