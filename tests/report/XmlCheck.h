/*
 * Parses a page by recursive descent with one byte cursor, `at`, and stops at the first broken
 * rule. Check runs Document, which reads the root through Element, and Element calls itself for
 * each child. A broken rule is thrown as a std::string and ends up in the result's `error`. Start
 * tags are collected on the way, so that tests can count elements by name or class.
 */
#ifndef ORVEX_TESTS_REPORT_XMLCHECK_H
#define ORVEX_TESTS_REPORT_XMLCHECK_H

// A small strict XML well-formedness check for the polyglot pages: one root
// after an optional <!DOCTYPE ...>, matched tags, quoted attributes without
// repeats, only the five XML entity references and numeric ones, no markup
// character loose in text; besides, the polyglot rules the pages keep: no
// self-closing element but the HTML void ones, and `xmlns` on html and svg.

#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// One start tag; nesting and text are not kept. Attribute values stay as written, with references
// undecoded: a&amp;b is stored in just that form.
struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes;
};

// After a failure `elements` still holds the start tags accepted before it, so counts cover the
// whole page only when `ok` is true.
struct XmlCheck {
    bool ok = false;
    std::string error;                 // where and what, when not ok
    std::vector<XmlElement> elements;  // in document order
    int Count(const std::string& name) const
    {
        int n = 0;
        for (const XmlElement& e : elements) n += e.name == name ? 1 : 0;
        return n;
    }
    // Compares the whole attribute value: class="a b" does not count for "a". The count("class")
    // test comes first because at() throws on a missing key.
    int CountClass(const std::string& name, const std::string& cls) const
    {
        int n = 0;
        for (const XmlElement& e : elements)
            n += e.name == name && e.attributes.count("class") && e.attributes.at("class") == cls ? 1 : 0;
        return n;
    }
};

class XmlChecker {
public:
    // Only std::string is caught here, so a new rule has to throw that type, not a bare literal.
    static XmlCheck Check(const std::string& text)
    {
        XmlChecker c(text);
        XmlCheck result;
        try {
            c.Document();
            result.ok = true;
        } catch (const std::string& e) {
            result.error = e + " at byte " + std::to_string(c.at);
        }
        result.elements = c.elements;
        return result;
    }

private:
    explicit XmlChecker(const std::string& t) : text(t) {}

    // compare throws when `at` is beyond the end, so the cursor must never pass text.size(); at
    // the end itself this is just false.
    bool Starts(const char* s) const { return text.compare(at, std::char_traits<char>::length(s), s) == 0; }
    void Expect(const char* s)
    {
        if (!Starts(s)) throw std::string("expected \"") + s + "\"";
        at += std::char_traits<char>::length(s);
    }
    void Blanks()
    {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\t' || text[at] == '\r')) ++at;
    }
    static bool NameChar(char c)
    {
        // The cast matters: isalnum is undefined for negative values, which bytes above 127 can be
        // as plain char.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' || c == '.';
    }
    std::string Name()
    {
        const size_t from = at;
        while (at < text.size() && NameChar(text[at])) ++at;
        if (at == from) throw std::string("expected a name");
        return text.substr(from, at - from);
    }
    void Reference()
    {
        Expect("&");
        const size_t end = text.find(';', at);
        // The limit of 10 keeps a loose & from pairing with a semicolon far behind it, yet leaves
        // room for #x0010FFFF.
        if (end == std::string::npos || end - at > 10) throw std::string("unterminated reference");
        const std::string ref = text.substr(at, end - at);
        static const char* const named[] = {"amp", "lt", "gt", "quot", "apos"};
        bool known = false;
        for (const char* n : named) known = known || ref == n;
        if (!known) {
            // The size test demands a digit: for "#x" alone the search from position 2 finds
            // nothing wrong and would let it pass.
            const bool hex = ref.size() > 2 && ref[0] == '#' && ref[1] == 'x' &&
                             ref.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
            const bool dec =
                ref.size() > 1 && ref[0] == '#' && ref.find_first_not_of("0123456789", 1) == std::string::npos;
            if (!hex && !dec) throw std::string("reference &") + ref + "; is neither XML's nor numeric";
        }
        at = end + 1;
    }
    void Document()
    {
        if (Starts("<!DOCTYPE")) {
            const size_t end = text.find('>', at);
            if (end == std::string::npos) throw std::string("unterminated doctype");
            at = end + 1;
        }
        Blanks();
        Element();
        Blanks();
        if (at != text.size()) throw std::string("content after the root element");
    }
    // Reads from "<" through the matching end tag. Each nesting level has its own `e`, so an end
    // tag is compared with the innermost open element.
    void Element()
    {
        Expect("<");
        XmlElement e;
        e.name = Name();
        for (;;) {
            const size_t before = at;
            Blanks();
            if (Starts("/>")) {
                static const char* const voids[] = {"meta", "br", "hr", "img", "input", "link", "col", "wbr"};
                bool isVoid = false;
                for (const char* v : voids) isVoid = isVoid || e.name == v;
                if (!isVoid) throw std::string("self-closing <") + e.name + "/> is not an HTML void element";
                at += 2;
                Opened(e);
                return;
            }
            if (Starts(">")) {
                ++at;
                break;
            }
            // Tested only after "/>" and ">", which need no blank before them. In a="1"b="2" the
            // cursor has not moved when b is reached, so it is refused.
            if (at == before) throw std::string("expected a blank before an attribute");
            const std::string name = Name();
            Expect("=");
            if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) throw std::string("unquoted attribute");
            const char quote = text[at++];
            std::string value;
            while (at < text.size() && text[at] != quote) {
                if (text[at] == '<') throw std::string("< in an attribute value");
                if (text[at] == '&') {
                    const size_t from = at;
                    Reference();
                    value += text.substr(from, at - from);
                } else {
                    value += text[at++];
                }
            }
            Expect(quote == '"' ? "\"" : "'");
            // emplace does not overwrite an existing key; its false `second` reveals the repeat.
            if (!e.attributes.emplace(name, value).second) throw std::string("repeated attribute ") + name;
        }
        // Recorded before the content is read, which puts parents ahead of their children.
        Opened(e);
        for (;;) {
            if (at >= text.size()) throw std::string("unclosed <") + e.name + ">";
            if (Starts("</")) {
                at += 2;
                const std::string name = Name();
                if (name != e.name) throw std::string("</") + name + "> closes <" + e.name + ">";
                Blanks();
                Expect(">");
                return;
            }
            // Has to come before the plain "<" test, or Element would take these for a tag and
            // fail with "expected a name".
            if (Starts("<!") || Starts("<?")) throw std::string("comment, CDATA or processing instruction");
            if (text[at] == '<') {
                Element();
            } else if (text[at] == '&') {
                Reference();
            } else {
                ++at;  // text ('>' too: allowed in XML text, though the pages' style sheet has none)
            }
        }
    }
    // Both ways out of a start tag come through here, so the xmlns rule also holds before anything
    // is recorded.
    void Opened(const XmlElement& e)
    {
        if ((e.name == "html" || e.name == "svg") && !e.attributes.count("xmlns"))
            throw std::string("<") + e.name + "> without xmlns";
        elements.push_back(e);
    }

    // A reference, not a copy: the text must outlive the checker, which exists only during Check.
    const std::string& text;
    size_t at = 0;
    std::vector<XmlElement> elements;
};

}  // namespace testsupport

#endif
