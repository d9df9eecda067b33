// Fuzz target of the readers of orvex import. The first byte b chooses the
// reader (b mod 6):
//   0: a tab-separated matrix;      1: a comma-separated matrix;
//   2: a GCT file;                  3: a series matrix, labels from the
//                                      characteristics entry "cell";
//   4: a CLS file for (b / 6) mod 8 + 1 samples;
//   5: a sample sheet, the groups in the column "group".
// The rest of the input is the file. A refusal (CWImportError) is dropped;
// anything else thrown, or a crash, is a failure. An accepted table must hold
// a value per gene and sample, ids that are single words and sample names
// without a control byte, both unique; written
// as a tab-separated matrix (the shortest text of each value, "NA" where it
// is missing) it must read back to the same table, bit for bit. A CLS file
// gives a label per sample, a sample sheet each sample once.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "FuzzRoundTrip.h"
#include "io/WExpressionTable.h"
#include "io/WLineReader.h"

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& first, const std::string& second = std::string())
{
    fuzz::Failure("import readers", what, first, second);
}

bool IsWord(const std::string& name)
{
    if (name.empty()) return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    return true;
}

bool IsText(const std::string& name)
{
    if (name.empty()) return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

std::string Written(const CWExpressionTable& table)
{
    std::string text = "id";
    for (const std::string& sample : table.samples) text += "\t" + sample;
    text += "\n";
    for (std::size_t g = 0; g < table.genes.size(); ++g) {
        text += table.genes[g].id;
        for (std::size_t s = 0; s < table.samples.size(); ++s) {
            const double v = table.Value(g, s);
            if (std::isnan(v)) {
                text += "\tNA";
            } else {
                char cell[64];
                text += '\t';
                text.append(cell, std::to_chars(cell, cell + sizeof cell, v).ptr);
            }
        }
        text += "\n";
    }
    return text;
}

bool SameBits(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void CheckTable(const CWExpressionTable& table, const std::string& input)
{
    CheckUniqueIds(table);
    if (table.values.size() != table.genes.size() * table.samples.size())
        Fail("the values are not a value per gene and sample", input);
    if (table.sampleColumns.size() != table.samples.size()) Fail("a sample without its column", input);
    std::set<std::string> samples(table.samples.begin(), table.samples.end());
    std::set<std::string> ids;
    bool quotes = false;
    for (const std::string& sample : table.samples) {
        if (!IsText(sample)) Fail("a sample name that is empty or holds a control byte: " + fuzz::Shown(sample), input);
        quotes = quotes || sample.find('"') != std::string::npos;
    }
    for (const CWExpressionTable::Gene& gene : table.genes) {
        if (!IsWord(gene.id)) Fail("a gene id that is not a word: " + fuzz::Shown(gene.id), input);
        quotes = quotes || gene.id.find('"') != std::string::npos;
        ids.insert(gene.id);
    }
    if (samples.size() != table.samples.size()) Fail("two samples of one name", input);
    if (ids.size() != table.genes.size()) Fail("two genes of one id", input);
    for (const double v : table.values)
        if (std::isinf(v)) Fail("an infinite value", input);
    // A quote at the start of a cell is taken off on reading: such names do
    // not come back as they are. A GCT file may have no sample, a matrix not.
    if (quotes || table.samples.empty()) return;

    const std::string first = Written(table);
    CWExpressionTable again;
    try {
        again = ReadDelimitedMatrix(fuzz::AsFile(first.data(), first.size()), false);
    } catch (const CWImportError& e) {
        Fail(std::string("the written table is refused: ") + e.what(), first);
    }
    bool same = again.samples == table.samples && again.genes.size() == table.genes.size() &&
                again.values.size() == table.values.size();
    for (std::size_t g = 0; same && g < table.genes.size(); ++g) same = again.genes[g].id == table.genes[g].id;
    for (std::size_t k = 0; same && k < table.values.size(); ++k) same = SameBits(again.values[k], table.values[k]);
    if (!same) Fail("the written table reads back to another", first, Written(again));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string& file = fuzz::AsFile(input.data(), input.size());
    try {
        switch (data[0] % 6) {
        case 0:
        case 1:
            CheckTable(ReadDelimitedMatrix(file, data[0] % 6 == 1), input);
            break;
        case 2:
            CheckTable(ReadGct(file), input);
            break;
        case 3:
            CheckTable(ReadSeriesMatrix(file), input);
            break;
        case 4: {
            const std::size_t samples = data[0] / 6 % 8 + 1;
            const std::vector<std::string> labels = ReadCls(file, samples);
            if (labels.size() != samples) Fail("not a label per sample", input);
            break;
        }
        default: {
            const CWSampleSheet sheet = ReadSampleSheet(file, "", "group");
            std::set<std::string> samples;
            for (const CWSampleSheet::Row& row : sheet.rows)
                if (!samples.insert(row.sample).second) Fail("a sample twice in the sheet", input);
            break;
        }
        }
    } catch (const CWImportError&) {
    }
    return 0;
}
