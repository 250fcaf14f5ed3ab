/*
 * Turns the plain help texts of a command-line tool into one roff man page. A text is cut into
 * blocks at blank lines, each block is parsed by indentation and spacing into typed elements, and
 * the elements are written out as roff requests with their text escaped. The caller first gets the
 * commands from the tool's help, fills in the help of each one, and then has the page rendered
 * from the whole set. The layout of the help texts is therefore an input format: a change in their
 * indentation or headings changes the page.
 */
#include "man_page.h"

#include <cctype>
#include <cstdint>
#include <algorithm>
#include <cstdio>

namespace cssfilter::man {

namespace {

using Lines = std::vector<std::string>;

// The help texts' shapes: running text, a "Name:" heading, an indented "TERM  description"
// entry (continued by lines indented to its description), and indented literal lines.
enum class Kind { Prose, Heading, Entry, Literal };

// One parsed piece of a block. Prose, headings and literals keep their lines as they came, while
// an entry's lines are trimmed, its indentation surviving only in column.
struct Element {
    Kind kind;
    std::string term;  // entries only
    Lines lines;
    size_t column = 0;  // entries: where the description starts
};

// Counts spaces only; a tab ends the indentation.
size_t indentOf(std::string_view line) {
    size_t n = 0;
    while (n < line.size() && line[n] == ' ') ++n;
    return n;
}

// Strips spaces at the front but whitespace of other kinds too at the end, so a line holding just
// a tab still comes out empty and counts as blank.
std::string_view trim(std::string_view text) {
    size_t begin = indentOf(text);
    size_t end = text.size();
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// Paragraphs of non-blank lines.
std::vector<Lines> splitBlocks(std::string_view text) {
    // A block is stored only when it has lines, which is why callers may read block[0] without a
    // test.
    std::vector<Lines> blocks;
    Lines current;
    size_t start = 0;
    // The bound is inclusive so that the scan also ends on text without a final newline. For "a\n"
    // the last pass starts at 2, sees an empty line and closes the block.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (trim(line).empty()) {
            if (!current.empty()) blocks.push_back(std::move(current));
            // A moved-from vector has unspecified contents, so it is cleared before it collects
            // the next block.
            current.clear();
        } else {
            current.emplace_back(line);
        }
        start = end + 1;
    }
    if (!current.empty()) blocks.push_back(std::move(current));
    return blocks;
}

// "Options:", "Commands:": a capitalised word or three, then a colon, alone on its line.
bool isHeading(std::string_view line) {
    // The first character must be a capital, so an indented line is never a heading.
    if (line.size() < 2 || line.back() != ':' || !std::isupper(static_cast<unsigned char>(line[0]))) return false;
    size_t words = 1;
    for (char c : line.substr(0, line.size() - 1)) {
        if (c == ' ') {
            ++words;
        } else if (!std::isalpha(static_cast<unsigned char>(c)) && c != '-') {
            return false;
        }
    }
    return words <= 3;
}

// True for "FILE", "N" or "[FILE|-]": at least one capital and no lowercase letter. A lone "-" has
// no letter and is not one.
bool isMetavariable(std::string_view token) {
    bool letter = false;
    for (char c : token) {
        if (std::islower(static_cast<unsigned char>(c))) return false;
        if (std::isupper(static_cast<unsigned char>(c))) letter = true;
    }
    return letter;
}

// An indented "TERM  description" line: the term ends at a gap of two spaces or, for an
// option too long for its column, at the first word that is neither an option nor a
// metavariable ("--skip-refused leave out ...").
bool splitEntry(std::string_view line, Element& entry) {
    const size_t indent = indentOf(line);
    std::string_view body = line.substr(indent);
    size_t termEnd = body.find("  ");
    // Without a two-space gap only a line starting with a dash is searched for a term; another
    // such line is no entry and ends up as literal text.
    if (termEnd == std::string_view::npos && body.starts_with('-')) {
        size_t pos = 0;
        while (pos < body.size()) {
            size_t next = body.find(' ', pos);
            std::string_view token = body.substr(pos, next == std::string_view::npos ? body.npos : next - pos);
            if (!token.starts_with('-') && !isMetavariable(token)) {
                // In "--skip-refused leave out", "leave" starts at 15, so the term ends at 14, on
                // the space before it. With an indent of 2 the description column becomes 17.
                termEnd = pos > 0 ? pos - 1 : std::string_view::npos;
                break;
            }
            // Options and metavariables up to the end of the line leave no description, so termEnd
            // stays npos and the line is rejected below.
            if (next == std::string_view::npos) break;
            pos = next + 1;
        }
    }
    if (termEnd == std::string_view::npos || termEnd == 0) return false;
    const size_t descStart = body.find_first_not_of(' ', termEnd);
    if (descStart == std::string_view::npos) return false;
    // The entry is written only once every test has passed; a false return leaves it as the caller
    // made it.
    entry.kind = Kind::Entry;
    entry.term = std::string(trim(body.substr(0, termEnd)));
    entry.lines = {std::string(trim(body.substr(descStart)))};
    entry.column = indent + descStart;
    return true;
}

std::vector<Element> parseBlock(const Lines& lines) {
    std::vector<Element> elements;
    for (const std::string& line : lines) {
        const size_t indent = indentOf(line);
        // Fetched anew for each line, because a push_back may move the elements and leave an older
        // pointer dangling.
        Element* last = elements.empty() ? nullptr : &elements.back();
        if (indent == 0) {
            if (isHeading(line)) {
                elements.push_back({Kind::Heading, {}, {line}});
            } else if (last && last->kind == Kind::Prose) {
                last->lines.push_back(line);
            } else {
                elements.push_back({Kind::Prose, {}, {line}});
            }
            continue;
        }
        // Tested before splitEntry, since a continuation line may itself contain two spaces or
        // start with a dash and would be split off as a new entry.
        if (last && last->kind == Kind::Entry && indent >= last->column) {
            last->lines.emplace_back(trim(line));
            continue;
        }
        Element entry{Kind::Entry, {}, {}};
        if (splitEntry(line, entry)) {
            elements.push_back(std::move(entry));
        } else if (last && last->kind == Kind::Literal) {
            // Literal lines keep their indentation here; renderElements later removes the part
            // they share.
            last->lines.push_back(line);
        } else {
            elements.push_back({Kind::Literal, {}, {line}});
        }
    }
    return elements;
}

// Uses groff's \[uXXXX] form with at least four hex digits: 0xE9 becomes \[u00E9].
void appendCodePoint(std::string& out, uint32_t cp) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\[u%04X]", static_cast<unsigned>(cp));
    out += buffer;
}

// Text for roff: backslashes escaped, the dashes of options and of a lone "-" as minus signs
// (so that they copy as typed), other characters outside ASCII by their code point.
std::string escape(std::string_view text) {
    std::string out;
    bool option = false;
    bool tokenStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A dash that starts a token opens an option, and dashes up to the next space then become
        // minus signs. "--skip-refused" has all three changed, while "well-formed" keeps its plain
        // hyphen.
        if (c == '-' && (tokenStart || option)) {
            option = true;
            out += "\\-";
            continue;
        }
        // Brackets, bars and equals signs also start a token, so the dash in "[FILE|-]" is
        // recognised.
        tokenStart = c == ' ' || c == '[' || c == '(' || c == '|' || c == '=';
        if (c == ' ') option = false;
        if (c == '\\') {
            out += "\\e";
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // UTF-8: the lead byte says how many continuation bytes follow.
            const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
            // The lead byte's payload bits come first and each continuation byte adds six. For C3
            // A9, 0x03 shifted by 6 is 0xC0, and with 0x29 that makes 0xE9.
            uint32_t cp = extra == 3 ? (c & 0x07u) : extra == 2 ? (c & 0x0Fu) : (c & 0x1Fu);
            bool valid = extra > 0;
            for (int k = 1; valid && k <= extra; ++k) {
                if (i + static_cast<size_t>(k) >= text.size()) {
                    valid = false;
                    break;
                }
                const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
                if ((next & 0xC0u) != 0x80u) valid = false;
                cp = (cp << 6) | (next & 0x3Fu);
            }
            if (valid) {
                // Continuation bytes are skipped only after a complete sequence. Otherwise the
                // lead byte alone becomes U+FFFD and the scan resumes at the very next byte, so
                // ASCII text after a broken sequence is kept.
                i += static_cast<size_t>(extra);
                appendCodePoint(out, cp);
            } else {
                appendCodePoint(out, 0xFFFD);
            }
        }
    }
    return out;
}

// One line of text; a leading dot or quote would make it a request.
std::string textLine(std::string_view text) {
    // Escaping comes first; done after the insertion, it would turn the backslash of \& into \e.
    std::string line = escape(text);
    if (line.starts_with('.') || line.starts_with('\'')) line.insert(0, "\\&");
    return line + "\n";
}

// An entry's term: options and words in bold, metavariables in italics.
std::string formatTerm(std::string_view term) {
    std::string out;
    size_t pos = 0;
    while (pos < term.size()) {
        size_t next = term.find(' ', pos);
        std::string_view token = term.substr(pos, next == std::string_view::npos ? term.npos : next - pos);
        std::string_view trail;
        // The comma is split off so that it stays in the roman font: "-o, FILE" becomes \fB\-o\fR,
        // \fIFILE\fR.
        if (token.size() > 1 && token.back() == ',') {
            trail = token.substr(token.size() - 1);
            token.remove_suffix(1);
        }
        if (!out.empty()) out += ' ';
        out += (isMetavariable(token) ? "\\fI" : "\\fB") + escape(token) + "\\fR" + std::string(trail);
        if (next == std::string_view::npos) break;
        pos = next + 1;
    }
    if (out.starts_with('.') || out.starts_with('\'')) out.insert(0, "\\&");
    return out + "\n";
}

std::string renderElements(const std::vector<Element>& elements) {
    std::string out;
    for (const Element& element : elements) {
        switch (element.kind) {
            case Kind::Prose:
            case Kind::Heading:
                out += ".PP\n";
                for (const std::string& line : element.lines) out += textLine(line);
                break;
            case Kind::Entry:
                // .TP takes the next input line as the tag, so formatTerm has to return exactly
                // one line.
                out += ".TP\n" + formatTerm(element.term);
                for (const std::string& line : element.lines) out += textLine(line);
                break;
            case Kind::Literal: {
                // The smallest indent is removed from all lines: indents of 4 and 6 become 0 and
                // 2, which keeps the relative layout. .nf then preserves the line breaks, and .RS
                // supplies the page's own indentation.
                size_t common = std::string::npos;
                for (const std::string& line : element.lines) common = std::min(common, indentOf(line));
                out += ".PP\n.RS 4\n.nf\n";
                for (const std::string& line : element.lines) out += textLine(std::string_view(line).substr(common));
                out += ".fi\n.RE\n";
                break;
            }
        }
    }
    return out;
}

// "cssfilter import [FILE|-]": the program and command names in bold, the rest as it stands.
std::string formatUsage(std::string_view usage) {
    size_t boldEnd = 0;
    size_t pos = 0;
    while (pos < usage.size()) {
        size_t next = usage.find(' ', pos);
        std::string_view token = usage.substr(pos, next == std::string_view::npos ? usage.npos : next - pos);
        bool word = !token.empty();
        for (char c : token) {
            if (!std::islower(static_cast<unsigned char>(c)) && c != '-') word = false;
        }
        // The dash test is needed because "--help" consists of lowercase letters and dashes and
        // would pass as a command name.
        if (!word || token.starts_with('-')) break;
        // For "cssfilter import [FILE|-]" this moves to 9, then to 16, and the bracket stops the
        // loop. The rest, with its leading space, stays roman.
        boldEnd = next == std::string_view::npos ? usage.size() : next;
        if (next == std::string_view::npos) break;
        pos = next + 1;
    }
    std::string out = "\\fB" + escape(usage.substr(0, boldEnd)) + "\\fR";
    if (boldEnd < usage.size()) out += escape(usage.substr(boldEnd));
    return out + "\n";
}

// The usage lines of a help text's first block, without "Usage:".
Lines usageLines(const std::vector<Lines>& blocks) {
    Lines usages;
    // An empty result tells callers that the first block is not a usage block and has to be
    // rendered like the others.
    if (blocks.empty() || !blocks[0][0].starts_with("Usage:")) return usages;
    for (const std::string& line : blocks[0]) {
        std::string_view text = trim(line);
        if (text.starts_with("Usage:")) text = trim(text.substr(6));
        usages.emplace_back(text);
    }
    return usages;
}

std::string upper(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char matters: toupper is undefined for the negative values that bytes
    // above 0x7F have where char is signed.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Matched as a prefix with text after it on the same line. Alone on its line it satisfies
// isHeading, which renderManPage tests first, and becomes an ordinary section.
constexpr std::string_view kExitStatus = "Exit status:";

}  // namespace

std::vector<CommandHelp> listedCommands(std::string_view toolHelp) {
    std::vector<CommandHelp> commands;
    for (const Lines& block : splitBlocks(toolHelp)) {
        // The heading must match exactly and open its block; a blank line after it would leave the
        // block without entries.
        if (block[0] != "Commands:") continue;
        for (const Element& element : parseBlock(Lines(block.begin() + 1, block.end()))) {
            if (element.kind != Kind::Entry) continue;
            std::string summary;
            for (const std::string& line : element.lines) summary += (summary.empty() ? "" : " ") + line;
            // The whole term becomes the command's name, and its help stays empty for the caller
            // to fill in.
            commands.push_back({element.term, summary, {}});
        }
    }
    return commands;
}

std::string renderManPage(const HelpTexts& texts, std::string_view date) {
    const std::vector<Lines> toolBlocks = splitBlocks(texts.toolHelp);
    Lines synopsis = usageLines(toolBlocks);
    std::vector<Element> description;
    std::vector<std::pair<std::string, std::vector<Element>>> sections;  // by heading, in order
    std::vector<Element> exitStatus;
    // Skips the first block only if it was taken as the usage.
    for (size_t i = synopsis.empty() ? 0 : 1; i < toolBlocks.size(); ++i) {
        const Lines& block = toolBlocks[i];
        if (isHeading(block[0])) {
            if (block[0] == "Commands:") continue;  // each command gets a section of its own below
            sections.emplace_back(upper(block[0].substr(0, block[0].size() - 1)),
                                  parseBlock(Lines(block.begin() + 1, block.end())));
        } else if (block[0].starts_with(kExitStatus)) {
            // A copy, because the prefix is cut from the first line and the blocks are const.
            // "Exit status: 0 on success" leaves "0 on success" as prose for the section that
            // closes the page.
            Lines lines = block;
            lines[0] = std::string(trim(std::string_view(lines[0]).substr(kExitStatus.size())));
            exitStatus = parseBlock(lines);
        } else {
            for (Element& element : parseBlock(block)) description.push_back(std::move(element));
        }
    }
    for (const CommandHelp& command : texts.commands) {
        // The tool's own usage lines are already in the synopsis, and those of the commands follow
        // in listing order. usageLines returns its own strings, so the temporary blocks may go.
        for (std::string& usage : usageLines(splitBlocks(command.help))) synopsis.push_back(std::move(usage));
    }

    // NAME: the first clause of the description.
    std::string purpose;
    for (const Element& element : description) {
        if (element.kind != Kind::Prose) continue;
        for (const std::string& line : element.lines) purpose += (purpose.empty() ? "" : " ") + line;
        // Cuts at the first colon or dot, even one inside a word: "Filters CSS: reads a file."
        // gives "filters CSS" once the first letter is lowered. Without either, the whole
        // paragraph is used.
        purpose = purpose.substr(0, purpose.find_first_of(":."));
        if (!purpose.empty()) purpose[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(purpose[0])));
        break;
    }

    std::string page;
    page += ".\\\" Made by cssfilter_make_man_page from the help texts of cssfilter " + texts.version +
            "; edit those, not this.\n";
    page += ".TH CSSFILTER 1 \"" + std::string(date) + "\" \"cssfilter " + texts.version + "\" \"User Commands\"\n";
    // Turns off hyphenation and justification, so that words are not broken at line ends or spaced
    // out.
    page += ".nh\n.ad l\n";
    page += ".SH NAME\n" + textLine("cssfilter - " + (purpose.empty() ? std::string("the CSS filter") : purpose));
    page += ".SH SYNOPSIS\n.nf\n";
    for (const std::string& usage : synopsis) page += formatUsage(usage);
    page += ".fi\n";
    page += ".SH DESCRIPTION\n" + renderElements(description);
    // The titles need no escaping, since isHeading lets through only letters, spaces and hyphens.
    for (const auto& [title, elements] : sections) page += ".SH " + title + "\n" + renderElements(elements);
    if (!texts.commands.empty()) {
        page += ".SH COMMANDS\n";
        for (const CommandHelp& command : texts.commands) {
            const std::vector<Lines> blocks = splitBlocks(command.help);
            const Lines usages = usageLines(blocks);
            page += ".SS " + escape(command.name) + "\n" + textLine(command.summary);
            if (!usages.empty()) {
                page += ".PP\n";
                // Text is filled here, unlike in the synopsis with its .nf, so .br is needed to
                // keep each usage on its own line.
                for (size_t i = 0; i < usages.size(); ++i) page += (i ? ".br\n" : "") + formatUsage(usages[i]);
            }
            // Headings inside a command's help are not made into sections; parseBlock keeps them
            // as elements and they come out as plain paragraphs.
            for (size_t i = usages.empty() ? 0 : 1; i < blocks.size(); ++i) page += renderElements(parseBlock(blocks[i]));
        }
    }
    // Comes last wherever the text stood in the help. The quotes make the two words one argument
    // of .SH.
    if (!exitStatus.empty()) page += ".SH \"EXIT STATUS\"\n" + renderElements(exitStatus);
    return page;
}

}  // namespace cssfilter::man
