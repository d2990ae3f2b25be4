// The table of status codes against the two documents that list it: every
// row of the README's table of codes holds the codes of one row of the
// table, with a meaning that begins with the table's; the manual page
// names every code of the program itself, and no other.
#include "termination/status_codes.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "support/test_support.h"

namespace {

using toolkit::status_code::Row;
using toolkit::status_code::rows;

// Splits at newlines and drops them. A final newline adds no empty last line, so "a\nb\n" gives
// two lines, and an empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Searches again from the start after each erase, until nothing is found. `what` must not be
// empty: find would match it at 0 for ever.
std::string without(std::string s, const std::string& what) {
    for (std::size_t at; (at = s.find(what)) != std::string::npos;) s.erase(at, what.size());
    return s;
}

// "−1 … −7", "−1, −2", "0": the codes of a README row (U+2212 as the sign).
std::set<std::int64_t> codes_of(std::string text) {
    // With the spaces gone, "−1 … −7" is "−1…−7", and what stands on either side of the ellipsis
    // or a comma is a number alone.
    text = without(text, " ");
    std::set<std::int64_t> codes;
    const std::string minus = "\u2212", ellipsis = "\u2026";
    // The sign is stripped and the value negated, since stoll does not read U+2212: "−7" becomes
    // "7", then -7. Text that is no number makes stoll throw, which fails the test.
    const auto number = [&](std::string t) { return -std::stoll(without(t, minus)); };
    if (const std::size_t at = text.find(ellipsis); at != std::string::npos) {
        const std::int64_t a = number(text.substr(0, at));
        const std::int64_t b = number(text.substr(at + ellipsis.size()));
        // A README range starts at the end nearer zero, so the bounds are put in order first: "−1
        // … −7" runs from -7 up to -1 and gives seven codes.
        for (std::int64_t c = std::min(a, b); c <= std::max(a, b); ++c) codes.insert(c);
        return codes;
    }
    std::istringstream in(text);
    for (std::string one; std::getline(in, one, ',');) codes.insert(one == "0" ? 0 : number(one));
    return codes;
}

// Both bounds belong to the row: low -7 and high -1 give the same seven codes as the README's "−1
// … −7", and low equal to high gives one.
std::set<std::int64_t> codes_of(const Row& row) {
    std::set<std::int64_t> codes;
    for (std::int64_t c = row.low; c <= row.high; ++c) codes.insert(c);
    return codes;
}

// One line of the README's table, its cells trimmed and the backticks taken out of the meaning, so
// that it compares with the plain text of a Row.
struct ReadmeRow {
    std::string name;
    std::set<std::int64_t> codes;
    std::string meaning;
};

std::vector<ReadmeRow> readme_rows() {
    const std::string readme = support::read_file(README_FILE);
    const std::size_t from = readme.find("| Name | Code | Meaning |");
    // This only records the failure. The substr below then throws on npos, so no rows are returned
    // from a README without the heading.
    EXPECT_NE(from, std::string::npos) << "no table of codes in the README";
    std::vector<ReadmeRow> found;
    const std::vector<std::string> lines = lines_of(readme.substr(from));
    // Starts past the heading and the line of dashes under it, and stops at the first line that is
    // not a table row.
    for (std::size_t i = 2; i < lines.size() && lines[i].starts_with("| "); ++i) {
        std::vector<std::string> cells;
        // Dropping the leading "| " makes the name the first cell. The closing bar adds no cell,
        // because getline finds nothing after it.
        std::istringstream in(lines[i].substr(2));
        for (std::string cell; std::getline(in, cell, '|');) {
            while (!cell.empty() && cell.back() == ' ') cell.pop_back();
            while (!cell.empty() && cell.front() == ' ') cell.erase(0, 1);
            cells.push_back(cell);
        }
        if (cells.size() < 3) continue;
        found.push_back({cells[0], codes_of(cells[1]), without(cells[2], "`")});
    }
    return found;
}

TEST(StatusCodes, TheReadmeListsTheTableRowForRow) {
    const std::vector<ReadmeRow> readme = readme_rows();
    // Fatal, because the loop indexes both tables with the same i. Comparing by index also holds
    // the README to the table's order.
    ASSERT_EQ(readme.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(readme[i].name, rows[i].name) << "row " << i + 1;
        EXPECT_EQ(readme[i].codes, codes_of(rows[i])) << rows[i].name << " " << rows[i].high;
        EXPECT_TRUE(readme[i].meaning.starts_with(rows[i].text))
            << rows[i].name << " " << rows[i].high << ": \"" << readme[i].meaning
            << "\" does not begin with \"" << rows[i].text << "\"";
    }
}

// The page's ".B KELMAR \-N" entries are exactly the program's codes, and
// every other name of the table is named on the page.
TEST(StatusCodes, TheManualPageNamesEveryCode) {
    const std::string page = support::read_file(KELMAR_MAN_PAGE);
    std::set<std::int64_t> on_page;
    // ".B KELMAR " is ten characters long, and "\-" is how the page's source writes a minus sign:
    // ".B KELMAR \-7" leaves "7", which goes in as -7.
    for (const std::string& line : lines_of(page))
        if (line.starts_with(".B KELMAR "))
            on_page.insert(-std::stoll(without(line.substr(10), "\\-")));
    std::set<std::int64_t> in_table;
    for (const Row& row : rows) {
        if (row.name == "KELMAR") {
            in_table.insert(row.low);
            // Only `low` was put in the set, so a KELMAR row that covered a range would hide its
            // other codes from the comparison below.
            EXPECT_EQ(row.low, row.high);
        } else {
            EXPECT_NE(page.find(std::string(row.name)), std::string::npos) << row.name;
        }
    }
    EXPECT_EQ(on_page, in_table);
}

TEST(StatusCodes, MeaningFindsTheRowOfARange) {
    struct Case {
        std::string_view name;
        std::int64_t code;
        std::string_view begins;
    };
    // An empty `begins` means that no row matches. JCLPNT is tried at both ends of its range, -1
    // and -7, and one step outside it at -8.
    const Case cases[] = {
        {"KELMAR", toolkit::status_code::level_up_too_large, "NLVLUP is not smaller"},
        {"KELMAR", toolkit::status_code::normal_end, "no further temperature record"},
        {"JCLPNT", -7, "the command line does not fit"},
        {"JCLPNT", -1, "the command line does not fit"},
        {"JCLPNT", -8, ""},
        {"KELMAR", -13, ""},
        {"PAVODL", -2, "a field width"},
        {"NOSUCH", -1, ""},
    };
    for (const Case& c : cases) {
        const std::string_view m = toolkit::status_code::meaning(c.name, c.code);
        EXPECT_TRUE(m.starts_with(c.begins)) << c.name << " " << c.code << ": " << m;
        // Every text starts with "", so the cases without a row need this exact comparison.
        if (c.begins.empty()) {
            EXPECT_EQ(m, "") << c.name << " " << c.code;
        }
    }
}

}  // namespace
