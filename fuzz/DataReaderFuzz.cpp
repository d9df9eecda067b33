// Fuzz target of the data-file readers. The first byte chooses the form:
//   '0' (and every byte value = 0 mod 3): labelled .marr file, a gene name
//       first on each gene line, read by PrepareReading and Read;
//   '1' (= 1 mod 3): the same reader on numbers only;
//   '2' (= 2 mod 3): the unlabelled stream operators of the matrix.
// The rest of the input is the file. An input the reader refuses (a thrown
// CWException) is dropped once its message is found to be one line that
// names the file's line. An accepted one is written, the text read back
// into a fresh object and written again: both texts must be the same, and
// the second reading must accept what the writer wrote.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzRoundTrip.h"
#include "data/WMicroArray.h"
#include "data/WMicroArrayL.h"
#include "support/WException.h"

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& first, const std::string& second = std::string())
{
    fuzz::Failure("data reader", what, first, second);
}

// A refusal is one line that begins with the line of the file it is about.
void CheckRefusal(const CWException& e, const std::string& text)
{
    const std::string& m = e.GetMessage();
    if (m.rfind("line ", 0) != 0 || m.find('\n') != std::string::npos) Fail("a refusal without its line: " + m, text);
}

// Header and gene lines, as the analysis reads a data file.
void ReadLabelled(CWMicroArrayL& d, const std::string& text, int namesSwitch)
{
    std::istringstream in(text);
    int counter = 0;
    d.PrepareReading(in);
    d.Read(in, counter, namesSwitch);
    if (counter != d.GetGenes() + 1) Fail("the reader's gene counter is not G+1", text);
}

std::string WriteLabelled(CWMicroArrayL& d, int namesSwitch)
{
    std::ostringstream out;
    int counter = 0;
    d.Write(out, counter, namesSwitch);
    if (counter != d.GetGenes() + 1) Fail("the writer's gene counter is not G+1", out.str());
    return out.str();
}

void RoundTripLabelled(const std::string& text, int namesSwitch)
{
    CWMicroArrayL d(1, 1, 1);
    try {
        ReadLabelled(d, text, namesSwitch);
    } catch (const CWException& e) {
        CheckRefusal(e, text);
        return;
    }
    const std::string first = WriteLabelled(d, namesSwitch);

    CWMicroArrayL again(1, 1, 1);
    try {
        ReadLabelled(again, first, namesSwitch);
    } catch (const CWException& e) {
        Fail("the written file is refused: " + e.GetMessage(), first);
    }
    const std::string second = WriteLabelled(again, namesSwitch);
    if (first != second) Fail("writing what was read back gives another text", first, second);
}

void RoundTripMatrix(const std::string& text)
{
    CWMicroArray<double> m(1, 1, 1);
    try {
        std::istringstream in(text);
        in >> m;
    } catch (const CWException& e) {
        CheckRefusal(e, text);
        return;
    }
    std::ostringstream firstOut;
    firstOut << m;
    const std::string first = firstOut.str();

    CWMicroArray<double> again(1, 1, 1);
    try {
        std::istringstream in(first);
        in >> again;
    } catch (const CWException& e) {
        Fail("the written matrix is refused: " + e.GetMessage(), first);
    }
    std::ostringstream secondOut;
    secondOut << again;
    if (first != secondOut.str()) Fail("writing what was read back gives another text", first, secondOut.str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        RoundTripLabelled(text, 0);
        break;
    case 1:
        RoundTripLabelled(text, 1);
        break;
    default:
        RoundTripMatrix(text);
        break;
    }
    return 0;
}
