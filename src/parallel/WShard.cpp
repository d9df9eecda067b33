/*
 * Writes and reads the text file that holds the results of a range of tasks. Text puts out the
 * run's identity, its range, seeds and parameters, then one row per task, and closes with the
 * SHA-256 of all that precedes. Parse takes the same lines in the same order and stops at the
 * first that does not fit, with its line number; it compares the hash last, so that damage is
 * reported where it shows. ScoreProblem then checks what Parse leaves open for a study: whether
 * the values of each score agree with one another. A change to the layout has to be made in Text
 * and Parse together.
 */
#include "parallel/WShard.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "parallel/WStateCodec.h"
#include "support/WSha256.h"

namespace {

const char* const kMagic = "#orvex-tasks 1";
// The tab is part of the key, so the digest starts right after it.
const std::string kHashKey = "#sha256\t";

// 17 significant digits tell any two different finite doubles apart, so Parse can format the value
// again and compare texts. 0.1 becomes 0.10000000000000001.
std::string Decimal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The pieces of text between the separators; as many as the text holds.
std::vector<std::string> Split(const std::string& text, char separator)
{
    // The result is never empty, which lets callers use front() unchecked: an empty text gives one
    // empty piece. Separators side by side give empty pieces, so a, two tabs and b make three.
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// A whole token in decimal, nothing before or after it.
template <class T>
bool Whole(const std::string& text, T& value)
{
    // from_chars accepts no leading space or plus sign, and a number too large for T gives an
    // error status. For 12x it stops at the x, short of the end, and the token is refused.
    const char* const end = text.data() + text.size();
    const auto [stop, status] = std::from_chars(text.data(), end, value);
    return !text.empty() && status == std::errc() && stop == end;
}

// Capital digits are refused: Parse compares the digest as text with one in lowercase.
bool IsSha256(const std::string& text)
{
    if (text.size() != 64) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A token as a message shows it: quoted, a tab as \t and other control
// characters as \xNN, cut after 40 characters.
std::string Shown(const std::string& token)
{
    std::string shown = "\"";
    for (std::size_t k = 0; k < token.size() && k < 40; ++k) {
        // Unsigned, so that bytes from 0x80 up do not count as negative and fall among the control
        // characters; they are copied as they are.
        const unsigned char c = static_cast<unsigned char>(token[k]);
        if (c == '\t') {
            shown += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            shown += hex;
        } else {
            shown += static_cast<char>(c);
        }
    }
    if (token.size() > 40) shown += "...";
    return shown + "\"";
}

std::string Range(long long first, long long last) { return std::to_string(first) + "-" + std::to_string(last); }

}  // namespace

// Each value stands between tabs and each line ends with a newline. A parameter line is written as
// it is, so it must not hold a newline itself.
std::string CWShard::Text() const
{
    std::ostringstream os;
    os << kMagic << '\n'
       << "#kind\t" << identity.kind << '\n'
       << "#layout\t" << identity.layout << '\n'
       << "#data_sha256\t" << identity.data << '\n'
       << "#parameters_sha256\t" << identity.parameters << '\n'
       << "#tasks\t" << identity.tasks << '\n'
       << "#range\t" << first << '\t' << last << '\n'
       << "#seeds";
    for (const int s : seeds) os << '\t' << s;
    os << '\n';
    for (const std::string& line : parameterLines) os << "#parameter\t" << line << '\n';
    if (identity.kind == "study") {
        os << "#planted\t" << plantedSets << '\t' << plantedSetSize << '\n';
        os << "task\tscore\n";
        for (std::size_t k = 0; k < scores.size(); ++k) {
            // Rows carry the task's own number, not their place: in a shard of tasks 101-200 the
            // first row is 101.
            os << first + static_cast<long long>(k) << '\t';
            CWStateCodec::Write(os, scores[k]);
            os << '\n';
        }
    } else {
        os << "#set_size\t" << setSize << '\n';
        for (std::size_t k = 0; k < statistics.size(); ++k) {
            // The bits carry the exact value and the decimal is there to be read; Parse insists
            // that they agree. The genes follow, so a set of 3 genes makes a line of 7 pieces.
            os << "#set\t" << k + 1 << '\t' << CWStateCodec::Double(statistics[k]) << '\t' << Decimal(statistics[k]);
            for (const int g : genes[k]) os << '\t' << g;
            os << '\n';
        }
        os << "task\toutcome_bits\toutcome\n";
        for (std::size_t k = 0; k < outcomes.size(); ++k)
            os << first + static_cast<long long>(k) << '\t' << CWStateCodec::Double(outcomes[k]) << '\t'
               << Decimal(outcomes[k]) << '\n';
    }
    // The hash covers every byte up to and including the newline before the #sha256 line.
    const std::string body = os.str();
    return body + kHashKey + Sha256Hex(body) + "\n";
}

// Returns false with the reason in error, and the shard may then be partly filled. Parameter
// lines, sets and rows are appended, so the shard passed in must hold none yet.
bool CWShard::Parse(const std::string& text, CWShard& shard, std::string& error)
{
    // The closing #sha256 line, when the last line is one: the lines before
    // it are what its hash is of.
    std::size_t bodyEnd = text.size();
    {
        // A newline at the very end is passed over, so that the search backwards finds the start
        // of the last line. In ab, newline, #sha256, tab, X, newline (13 characters) end is 12,
        // the newline before it is at 2 and the last line starts at 3.
        const std::size_t end = !text.empty() && text.back() == '\n' ? text.size() - 1 : text.size();
        const std::size_t before = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
        const std::size_t start = before == std::string::npos ? 0 : before + 1;
        // Compared without the tab, so that a damaged closing line is still taken for one and gets
        // its own message further down.
        if (text.compare(start, 7, "#sha256") == 0) bodyEnd = start;
    }
    // A file without the closing line is read as if it were all body, and refused only after its
    // rows. If it was cut earlier, the message names the place of the cut.
    const bool closed = bodyEnd < text.size();

    long long number = 0;
    std::size_t position = 0;
    std::string line;
    // Returns false so that a caller can report and leave in one statement.
    const auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    const auto next = [&]() {
        // Counted even when no line is left, so that a message about a missing line names the line
        // where it should have been.
        ++number;
        if (position >= bodyEnd) return false;
        const std::size_t end = text.find('\n', position);
        // Kept within the body, so that the closing line is never read as a row.
        const std::size_t stop = end == std::string::npos || end > bodyEnd ? bodyEnd : end;
        line.assign(text, position, stop - position);
        position = stop + 1;
        return true;
    };
    // A header line "#name" and its values between tabs, `count` of them (0: any).
    std::vector<std::string> values;
    // On success values holds only what follows the name, so values[0] is the first value. With a
    // count given, that many are sure to be there.
    const auto header = [&](const std::string& name, std::size_t count) {
        if (!next()) return fail("the file ends where the " + name + " line belongs (the file is cut)");
        values = Split(line, '\t');
        if (values.front() != name) return fail("expected the " + name + " line, found " + Shown(values.front()));
        values.erase(values.begin());
        if (count > 0 && values.size() != count)
            return fail(name + " holds " + std::to_string(values.size()) + " values, not " + std::to_string(count));
        return true;
    };

    if (!next() || line != kMagic) return fail("not a task file that orvex wrote");
    if (!header("#kind", 1)) return false;
    shard.identity.kind = values[0];
    // Only whether the name is known matters here; the mode itself is not used.
    int mode = 0;
    if (shard.identity.kind != "study" && !CWRunIdentity::AnalysisMode(shard.identity.kind, mode))
        return fail("#kind " + Shown(shard.identity.kind) + " is no kind of run");
    if (!header("#layout", 1)) return false;
    shard.identity.layout = values[0];
    if (shard.identity.layout != "per-task") return fail("#layout " + Shown(values[0]) + " is not per-task");
    if (!header("#data_sha256", 1)) return false;
    shard.identity.data = values[0];
    if (!IsSha256(values[0])) return fail("#data_sha256 is not 64 hexadecimal digits");
    if (!header("#parameters_sha256", 1)) return false;
    shard.identity.parameters = values[0];
    if (!IsSha256(values[0])) return fail("#parameters_sha256 is not 64 hexadecimal digits");
    if (!header("#tasks", 1)) return false;
    // Permutations and simulations are counted in an int.
    if (!Whole(values[0], shard.identity.tasks) || shard.identity.tasks < 1 ||
        shard.identity.tasks > std::numeric_limits<int>::max())
        return fail("#tasks " + Shown(values[0]) + " is not a number of tasks (1 to " +
                    std::to_string(std::numeric_limits<int>::max()) + ")");
    // The range must lie within the tasks of the run. A range of one task, such as 5-5, is
    // allowed.
    if (!header("#range", 2)) return false;
    if (!Whole(values[0], shard.first) || !Whole(values[1], shard.last) || shard.first < 1 ||
        shard.last < shard.first || shard.last > shard.identity.tasks)
        return fail("#range " + Shown(values[0]) + " to " + Shown(values[1]) + " is no range of tasks 1-" +
                    std::to_string(shard.identity.tasks));
    if (!header("#seeds", 4)) return false;
    for (std::size_t k = 0; k < shard.seeds.size(); ++k)
        if (!Whole(values[k], shard.seeds[k])) return fail("seed " + Shown(values[k]) + " is not a whole number");

    const std::string parameterKey = "#parameter\t";
    bool more = next();
    // The loop reads one line ahead. It ends on the first line that is no parameter, which is
    // still in line for the checks below; calling next() again there would skip it.
    for (; more && line.compare(0, parameterKey.size(), parameterKey) == 0; more = next())
        shard.parameterLines.push_back(line.substr(parameterKey.size()));
    if (!more) return fail("the file ends after the parameters (the file is cut)");
    const bool study = shard.identity.kind == "study";
    if (study) {
        values = Split(line, '\t');
        if (values.front() != "#planted" || values.size() != 3)
            return fail("expected the #planted line with the planted sets and their size");
        if (!Whole(values[1], shard.plantedSets) || !Whole(values[2], shard.plantedSetSize) || shard.plantedSets < 0 ||
            shard.plantedSetSize < 0)
            return fail("#planted " + Shown(values[1]) + " sets of " + Shown(values[2]) +
                        " genes are not two numbers of at least 0");
        if (!next() || line != "task\tscore") return fail("expected the task header (columns task, score)");
    } else {
        // This line was already read by the parameter loop.
        values = Split(line, '\t');
        if (values.front() != "#set_size" || values.size() != 2) return fail("expected the #set_size line");
        if (!Whole(values[1], shard.setSize) || shard.setSize < 1)
            return fail("#set_size " + Shown(values[1]) + " is not a set size");
        // The tab in the prefix keeps #set_size from passing as a set. As above, the loop ends
        // with the task header in line.
        for (more = next(); more && line.compare(0, 5, "#set\t") == 0; more = next()) {
            values = Split(line, '\t');
            const std::string k = std::to_string(shard.statistics.size() + 1);
            int index = 0;
            double statistic = 0.0;
            // The sets must be numbered 1, 2, 3 and so on; a missing, repeated or swapped one is
            // refused. The prefix holds a tab, so values[1] exists.
            if (!Whole(values[1], index) || std::to_string(index) != k)
                return fail("expected tested set " + k + ", found " + Shown(values[1]));
            // The 4 are the key, the number, the bits and the decimal. This must precede the reads
            // of values[2] and values[3], which a short line would not have.
            if (values.size() != 4 + static_cast<std::size_t>(shard.setSize))
                return fail("tested set " + k + " holds " + std::to_string(values.size() < 4 ? 0 : values.size() - 4) +
                            " genes, not set_size " + std::to_string(shard.setSize));
            if (!CWStateCodec::Double(values[2], statistic))
                return fail("the statistic's bits " + Shown(values[2]) + " of tested set " + k +
                            " are not 16 hexadecimal digits");
            // The bits are what is kept. A decimal that differs shows that one of the two was
            // edited.
            if (values[3] != Decimal(statistic))
                return fail("the statistic " + Shown(values[3]) + " of tested set " + k + " is not that of its bits " +
                            values[2] + " (" + Decimal(statistic) + ")");
            std::vector<int> set(values.size() - 4);
            for (std::size_t j = 0; j < set.size(); ++j)
                if (!Whole(values[4 + j], set[j]))
                    return fail("gene " + Shown(values[4 + j]) + " of tested set " + k + " is not a whole number");
            shard.statistics.push_back(statistic);
            shard.genes.push_back(set);
        }
        if (!more || line != "task\toutcome_bits\toutcome")
            return fail("expected the task header (columns task, outcome_bits, outcome)");
    }

    // The rows, one per task of the range, each with the number of its task.
    shard.firstRowLine = number + 1;
    // Widened before multiplying, as the product of two ints may not fit in an int: 100000 sets of
    // 100000 genes make 10000000000.
    const long long planted = static_cast<long long>(shard.plantedSets) * shard.plantedSetSize;
    // Two flags, two rates, a flag per planted set and a flag per planted gene: 2 sets of 5 genes
    // need 4 + 2 + 10 = 16 values.
    const long long scoreValues = 4 + shard.plantedSets + planted;
    for (long long task = shard.first; task <= shard.last; ++task) {
        const std::string t = std::to_string(task);
        if (!next()) return fail("the file ends before the row of task " + t + " (the file is cut)");
        values = Split(line, '\t');
        long long found = 0;
        // Rows must follow the range without a gap, since the task number is not stored: entry k
        // belongs to task first + k.
        if (!Whole(values[0], found) || found != task)
            return fail("expected the row of task " + t + ", found " + Shown(values[0]));
        if (values.size() != (study ? 2u : 3u))
            return fail("the row of task " + t + " has " + std::to_string(values.size()) + " columns, not " +
                        (study ? "2 (task, score)" : "3 (task, outcome_bits, outcome)"));
        if (study) {
            const std::vector<std::string> tokens = Split(values[1], ' ');
            // Checked before the resizes below, so that these vectors never grow beyond the tokens
            // the line really holds, whatever #planted says.
            if (static_cast<long long>(tokens.size()) != scoreValues)
                return fail("the score of task " + t + " holds " + std::to_string(tokens.size()) + " values, not " +
                            std::to_string(scoreValues) + " (two flags, two rates, the flags of " +
                            std::to_string(shard.plantedSets) + " planted sets and " + std::to_string(planted) +
                            " planted genes)");
            CWSSimulation::Score score;
            if (!Whole(tokens[0], score.allSets) || !Whole(tokens[1], score.allGenes))
                return fail("the flags of all sets and all genes of task " + t + " are not whole numbers");
            if (!CWStateCodec::Double(tokens[2], score.proportion1) ||
                !CWStateCodec::Double(tokens[3], score.proportion2))
                return fail("the rates of task " + t + " are not 16 hexadecimal digits each");
            score.sets.resize(static_cast<std::size_t>(shard.plantedSets));
            score.genes.resize(static_cast<std::size_t>(planted));
            // The flags start after the two flags and two rates; sets come first, then genes, set
            // after set.
            std::size_t k = 4;
            for (int& v : score.sets)
                if (!Whole(tokens[k++], v)) return fail("a set's flag of task " + t + " is not a whole number");
            for (int& v : score.genes)
                if (!Whole(tokens[k++], v)) return fail("a gene's flag of task " + t + " is not a whole number");
            shard.scores.push_back(score);
        } else {
            double outcome = 0.0;
            if (!CWStateCodec::Double(values[1], outcome))
                return fail("outcome_bits " + Shown(values[1]) + " of task " + t + " are not 16 hexadecimal digits");
            if (values[2] != Decimal(outcome))
                return fail("the outcome " + Shown(values[2]) + " of task " + t + " is not that of its outcome_bits " +
                            values[1] + " (" + Decimal(outcome) + ")");
            shard.outcomes.push_back(outcome);
        }
    }
    // This call also moves the line number on to the closing line, which the messages below refer
    // to.
    if (next()) return fail("a line after the last task of the range " + Range(shard.first, shard.last));

    const std::string again = "; run the shard again (--tasks " + Range(shard.first, shard.last) + ")";
    if (!closed)
        return fail(
            "no #sha256 line ends the file: it is cut, or an orvex that did not close its task files with "
            "their hash wrote it" +
            again);
    const std::string hashLine = text.substr(bodyEnd);
    // Starting beyond the end would make substr throw, hence the min. A line shorter than the key
    // gives an empty digest, which IsSha256 refuses.
    const std::string digest = hashLine.substr(std::min(hashLine.size(), kHashKey.size()), 64);
    // The 65 are the 64 digits and the newline. A file that lost only its final newline is
    // therefore refused as cut.
    if (hashLine.compare(0, kHashKey.size(), kHashKey) != 0 || !IsSha256(digest) ||
        hashLine.size() != kHashKey.size() + 65 || hashLine.back() != '\n')
        return fail(
            "the #sha256 line is cut or damaged (it is #sha256, a tab and 64 lowercase hexadecimal digits, "
            "and ends the file)" +
            again);
    // Taken over the bytes of the text itself, not over the parsed values, so that a change which
    // still parses is found too.
    const std::string actual = Sha256Hex(std::string_view(text).substr(0, bodyEnd));
    if (actual != digest)
        return fail("the SHA-256 of the lines before this one is " + actual + ", not the " + digest +
                    " that orvex wrote here: the file was changed or damaged after it was written" + again);
    return true;
}

// Returns the first contradiction found, or an empty string if there is none, as for an analysis,
// which has no scores. It relies on Parse having sized the flags of each score to the planted sets
// and genes; genesInData is the number of genes in the data set.
std::string CWShard::ScoreProblem(int genesInData) const
{
    const long long planted = static_cast<long long>(plantedSets) * plantedSetSize;
    const auto isFlag = [](int v) { return v == 0 || v == 1; };
    for (std::size_t k = 0; k < scores.size(); ++k) {
        const CWSSimulation::Score& s = scores[k];
        const std::string at = "line " + std::to_string(firstRowLine + static_cast<long long>(k)) +
                               ": the score of task " + std::to_string(first + static_cast<long long>(k)) + ": ";
        if (!isFlag(s.allSets)) return at + "the flag of all sets is " + std::to_string(s.allSets) + ", not 0 or 1";
        if (!isFlag(s.allGenes)) return at + "the flag of all genes is " + std::to_string(s.allGenes) + ", not 0 or 1";
        // Adding up the flags counts them, as each has just been checked to be 0 or 1.
        long long setsFound = 0;
        for (std::size_t l = 0; l < s.sets.size(); ++l) {
            if (!isFlag(s.sets[l]))
                return at + "the flag of planted set " + std::to_string(l + 1) + " is " + std::to_string(s.sets[l]) +
                       ", not 0 or 1";
            setsFound += s.sets[l];
        }
        long long found = 0;
        for (std::size_t g = 0; g < s.genes.size(); ++g) {
            if (!isFlag(s.genes[g]))
                return at + "the flag of planted gene " + std::to_string(g + 1) + " is " + std::to_string(s.genes[g]) +
                       ", not 0 or 1";
            found += s.genes[g];
        }
        // The flag must be 1 exactly when every planted set is flagged. With no planted sets 0
        // equals 0, so it must be 1 then too.
        if (s.allSets != (setsFound == plantedSets ? 1 : 0))
            return at + "the flag of all sets is " + std::to_string(s.allSets) + ", but " + std::to_string(setsFound) +
                   " of the " + std::to_string(plantedSets) + " planted sets are flagged";
        if (s.allGenes != (found == planted ? 1 : 0))
            return at + "the flag of all genes is " + std::to_string(s.allGenes) + ", but " + std::to_string(found) +
                   " of the " + std::to_string(planted) + " planted genes are flagged";
        // A recovered set lists exactly its planted genes, each one found.
        for (std::size_t l = 0; l < s.sets.size(); ++l) {
            if (s.sets[l] == 0) continue;
            // Gene flags lie set after set. With sets of 5, gene j = 2 of set l = 1 is at 1 * 5 +
            // 2 = 7, which the message calls gene 8 of planted set 2.
            for (std::size_t j = 0; j < static_cast<std::size_t>(plantedSetSize); ++j)
                if (s.genes[l * static_cast<std::size_t>(plantedSetSize) + j] == 0)
                    return at + "planted set " + std::to_string(l + 1) + " is recovered, but its gene " +
                           std::to_string(l * static_cast<std::size_t>(plantedSetSize) + j + 1) + " is not found";
        }
        // The rates are of the false genes f among the genes found, and of f
        // over the planted genes: f is a count of the genes beyond them.
        const double p1 = s.proportion1, p2 = s.proportion2;
        // Written as a negated range so that a NaN, which fails every comparison, is refused as
        // well.
        if (!(p1 >= 0.0 && p1 <= 1.0))
            return at + "the first false discovery rate is " + Decimal(p1) + ", outside 0 to 1";
        // Without planted genes the second rate would divide by zero, so the checks that rest on
        // it are left out.
        if (planted <= 0) continue;
        // At most every gene that is not planted can be found falsely: with 1000 genes and 10
        // planted that is 990, and the second rate can reach 99.
        const long long falseMost = genesInData - planted;
        if (!(p2 >= 0.0 && p2 <= static_cast<double>(falseMost) / static_cast<double>(planted)))
            return at + "the second false discovery rate is " + Decimal(p2) + ", outside 0 to " +
                   std::to_string(falseMost) + "/" + std::to_string(planted) + " (the genes beyond the planted ones)";
        // Recovers the whole count from the rate: 0.3 over 10 planted genes gives 3. Rounding is
        // needed because the product may miss the whole number by a little.
        const long long falseFound = std::llround(p2 * static_cast<double>(planted));
        // Compared exactly on purpose: dividing the same two whole numbers again gives the same
        // double, while a rate such as 0.25 over 10 genes rounds to a count that does not give it
        // back.
        if (static_cast<double>(falseFound) / static_cast<double>(planted) != p2)
            return at + "the second false discovery rate " + Decimal(p2) + " is no count of false genes over the " +
                   std::to_string(planted) + " planted genes";
        // The first rate follows from the count and the gene flags: 3 false genes beside 9 planted
        // ones found give 3 / 12 = 0.25. Nothing found at all counts as 0, which avoids 0 / 0.
        const double expected =
            falseFound + found == 0 ? 0.0 : static_cast<double>(falseFound) / static_cast<double>(falseFound + found);
        if (p1 != expected)
            return at + "the first false discovery rate is " + Decimal(p1) + ", but " + std::to_string(falseFound) +
                   " false of " + std::to_string(falseFound + found) + " genes found give " + Decimal(expected);
    }
    return std::string();
}
