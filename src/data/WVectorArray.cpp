/*
 * Writes and reads a CWVectorArray as text with its vectors as columns, so the outer loops run
 * over elements and the inner ones over vectors. Both read operators use ReadColumns, which takes
 * the two counts, resizes the target and fills it token by token. A bad token ends the reading
 * with an exception, and the target keeps its new size and the values stored so far.
 */
#include "data/WVectorArray.h"

#include <initializer_list>
#include <istream>
#include <ostream>
#include <string>
#include <type_traits>

#include "data/WMicroArray.h"
#include "support/WException.h"
#include "support/WOManip.h"

namespace {

[[noreturn]] void Refuse(const std::string& where, const std::string& expected, const std::string& found)
{
    throw CWException((where + ": expected " + expected + ", found " + found).c_str());
}

template <class T>
std::istream& ReadColumns(std::istream& is, CWVectorArray<T>& a, const char* kind)
{
    int v = 0, l = 0;
    std::string found;
    for (int* field : {&v, &l}) {
        // A negative count is a valid number, so found is filled by hand to reach the same refusal
        // as a token that is none.
        if (ReadWholeNumber(is, *field, found) && *field < 0) found = "\"" + std::to_string(*field) + "\"";
        if (!found.empty()) Refuse("header", "two whole numbers V L of at least 0", found);
    }
    a.ReSetVectorsVectorLength(v, l);
    for (int i = 1; i <= l; ++i)
        for (int k = 1; k <= v; ++k) {
            bool ok;
            if constexpr (std::is_same_v<T, int>)
                ok = ReadWholeNumber(is, a(k, i), found);
            else
                ok = ReadNumber(is, a(k, i), found);
            if (!ok)
                Refuse("line " + std::to_string(i + 1),
                       "element " + std::to_string(k) + " of " + std::to_string(v) + " (" + kind + ")", found);
        }
    return is;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const CWVectorArray<double>& a)
{
    const int v = a.GetVectors();
    const int l = a.GetVectorLength();
    os << v << " " << l << '\n';
    for (int i = 1; i <= l; ++i) {
        for (int k = 1; k <= v; ++k) WriteValue(os, a(k, i), 20, 6);
        os << '\n';
    }
    os << '\n';
    return os;
}

std::ostream& operator<<(std::ostream& os, const CWVectorArray<int>& a)
{
    const int v = a.GetVectors();
    const int l = a.GetVectorLength();
    os << v << " " << l << '\n';
    for (int i = 1; i <= l; ++i) {
        for (int k = 1; k <= v; ++k) os << format(14, 6) << a(k, i);
        os << '\n';
    }
    os << '\n';
    return os;
}

std::istream& operator>>(std::istream& is, CWVectorArray<double>& a) { return ReadColumns(is, a, "a number"); }

std::istream& operator>>(std::istream& is, CWVectorArray<int>& a) { return ReadColumns(is, a, "a whole number"); }
