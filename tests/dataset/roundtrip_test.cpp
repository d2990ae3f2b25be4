/*
 * Writes entries of the different kinds with recput, rewinds, and reads them back in order with
 * recget, comparing label and data word for word. The buffers are longer than their entries, so
 * the lengths have to come from the labels and not from the buffer sizes. A last search must then
 * find a clean end of file, which shows that no stray bytes follow the entries.
 */
#include <gtest/gtest.h>

#include "dataset/dataset.h"
#include "dataset/label.h"
#include "fixtures.h"

using toolkit::label_text;
using toolkit::recget;
using toolkit::recput;
namespace label_word = toolkit::label_word;

namespace {

// Packs each piece of eight characters into one word, so a text has to be cut at multiples of
// eight, blanks included.
std::vector<std::int64_t> text(std::initializer_list<std::string_view> eights) {
    std::vector<std::int64_t> w;
    for (std::string_view e : eights) w.push_back(fixture::text_word(e));
    return w;
}

// One entry of every kind: the data words as recpk2 would leave them.
std::vector<std::vector<std::int64_t>> entries_of_every_kind() {
    using fixture::buffer;
    using fixture::numbered;
    // The number of data words follows from kind, dimensions and density: SPEC 4 x 1 at density 2
    // has 8 values in 3 + 4 = 7 words, FOUR 3 x 2 at density -4 has 12 values in 2 + 3 = 5. The
    // closing 3 adds spare words that are not part of the entry.
    return {
        buffer("GRID", 1, "TEMP", 995, 3, 2, 0, 0, numbered(6), 3),
        buffer("GRID", 2, "TEMP", 995, 3, 2, 0, 1, numbered(6, 7), 3),
        buffer("GRID", 3, "LNSP", 1, 8, 1, 0, 4, numbered(4, 3), 3),
        buffer("SPEC", 4, "PHIS", 1, 4, 1, 0, 2, numbered(7, 5), 3),
        buffer("FOUR", 5, "TEMP", 500, 3, 2, 0, -4, numbered(5, 9), 3),
        buffer("LABL", 0, "TEXT", 0, 3, 7, 0, 1,
               text({"FIRST LI", "NE OF TH", "E LABEL ", "RECORD, ", "EIGHTY C", "HARACTER",
                     "S OF TEX", "T IN TEN", " CHARACT", "ER WORDS"}),
               3),
        buffer("CHAR", 0, "NOTE", 0, 3, 1, 0, 0, text({"ABCDEFGH", "IJKLMNOP", "QRSTUVWX"}), 3),
        buffer("ZONL", -3, "U   ", -1, 5, 1, -9, 1, numbered(5, 11), 3),
    };
}

TEST(RoundTrip, EveryKindReadsBackWordForWord) {
    fixture::DatasetFile file(22);
    auto entries = entries_of_every_kind();
    for (auto& ibuf : entries) {
        const auto before = ibuf;
        recput(file.unit(), ibuf);
        EXPECT_EQ(ibuf, before) << "recput changed the buffer of "
                                << label_text(ibuf[label_word::kind]);
    }
    // The searches below use the positive unit number, which does not rewind by itself.
    io::rewind(file.unit());
    for (const auto& expected : entries) {
        const std::int64_t data_words = static_cast<std::int64_t>(expected.size()) - 8 - 3;
        // Filled with -1 so that words recget fails to store do not pass for data.
        std::vector<std::int64_t> ibuf(expected.size(), -1);
        bool ok = false;
        recget(file.unit(), -1, -1, fixture::word("NEXT"), -1, ibuf, data_words, ok);
        ASSERT_TRUE(ok) << label_text(expected[label_word::kind]);
        // The three spare words are left out, since recput does not write them.
        EXPECT_TRUE(std::equal(expected.begin(), expected.end() - 3, ibuf.begin()))
            << label_text(expected[label_word::kind]);
    }
    // Starts as true so that the check proves recget itself clears it.
    bool ok = true;
    std::vector<std::int64_t> ibuf(100);
    recget(file.unit(), -1, -1, 0, -1, ibuf, 92, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(io::last_read_status(file.unit()), io::ReadStatus::end_of_file);
}

// LABL text stands in reading order on disk, whatever the host's byte order.
TEST(RoundTrip, LabelTextOnDiskInReadingOrder) {
    fixture::DatasetFile file(22);
    // Index 5 is the LABL entry; its ten words of eight characters make up the 80 characters
    // looked for.
    auto ibuf = entries_of_every_kind()[5];
    recput(file.unit(), ibuf);
    EXPECT_NE(file.bytes().find("FIRST LINE OF THE LABEL RECORD, EIGHTY CHARACTERS OF TEXT IN TEN "
                                "CHARACTER WORDS"),
              std::string::npos);
}

}  // namespace
