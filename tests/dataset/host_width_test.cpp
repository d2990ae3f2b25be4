// The rules for hosts with 32-bit integer words, driven through the machine
// descriptor: such a host (little-endian, reals two integer words wide)
// holds every 64-bit word of the file as two elements of 32 bits each. What
// it writes must be the file this host writes, and it must read it back.
#include <gtest/gtest.h>

#include <optional>

#include "dataset/dataset.h"
#include "dataset/host_form.h"
#include "dataset/label.h"
#include "dataset/scan_dataset.h"
#include "fixtures.h"
#include "packing/records.h"

using namespace toolkit;

namespace {

// The descriptor and label-word assembly of a little-endian host with
// 32-bit integer words, for the life of the object.
class HostWith32BitWords {
public:
    HostWith32BitWords() : machine_((nc4to8("    "), machtyp)), words_(nc4to8_state) {
        machtyp = {2, 2};
        nc4to8_state.kstrt = nc4to8_state.kfnsh = 1;  // the name alone, without blanks
    }
    ~HostWith32BitWords() {
        machtyp = machine_;
        nc4to8_state = words_;
    }

private:
    Machtyp machine_;
    Nc4to8State words_;
};

std::int64_t low(std::int64_t w) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(w) & 0xFFFFFFFFu);
}
std::int64_t high(std::int64_t w) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(w) >> 32);
}

enum class Form { real, packed };

// An entry whose data words are reals or character words (held low half
// first, as in memory) or packed words (upper half first, as the bit-field
// routines store them), after `headers` real header words.
struct Entry {
    std::vector<std::int64_t> wide;    // as this host holds it
    std::vector<std::int64_t> narrow;  // as the 32-bit host holds it
};

Entry make_entry(std::string_view kind, std::int64_t dim1, std::int64_t npack,
                 std::size_t data_words, std::size_t headers, Form form) {
    Entry e;
    const auto data = fixture::numbered(data_words, 0x1122334455667788);
    e.wide = fixture::buffer(kind, 6, "TEMP", 995, dim1, 1, 0, npack, data);
    e.narrow = {
        low(e.wide[label_word::kind]), 6, low(e.wide[label_word::name]), 995, dim1, 1, 0, npack};
    for (std::size_t i = 0; i < data.size(); ++i) {
        const bool upper_first = form == Form::packed && i >= headers;
        e.narrow.push_back(upper_first ? high(data[i]) : low(data[i]));
        e.narrow.push_back(upper_first ? low(data[i]) : high(data[i]));
    }
    return e;
}

std::vector<Entry> entries() {
    std::vector<Entry> list;
    list.push_back(make_entry("GRID", 3, 0, 3, 0, Form::real));
    list.push_back(make_entry("GRID", 3, 1, 3, 0, Form::real));
    list.push_back(make_entry("GRID", 8, 4, 4, 2, Form::packed));  // 2 headers, 2 packed words
    list.push_back(make_entry("SPEC", 4, 2, 7, 3, Form::packed));  // 3 headers, 4 packed words
    Entry text = make_entry("LABL", 1, 1, 10, 0, Form::real);
    for (std::size_t i = 8; i < 18; ++i) text.wide[i] = fixture::text_word("EIGHTCHR");
    text.narrow.resize(8);
    for (std::size_t i = 0; i < 10; ++i) {
        text.narrow.push_back(low(fixture::text_word("EIGHTCHR")));
        text.narrow.push_back(high(fixture::text_word("EIGHTCHR")));
    }
    list.push_back(text);
    return list;
}

TEST(HostWidth, ThirtyTwoBitHostWritesTheSameFile) {
    fixture::DatasetFile wide(27), narrow(28);
    auto list = entries();
    for (Entry& e : list) recput(wide.unit(), e.wide);
    // Bits above a 32-bit word in a character data word are not written;
    // the byte swaps keep them, so the buffer comes back bit for bit.
    for (std::size_t i = 8; i < list.back().narrow.size(); ++i)
        list.back().narrow[i] |= std::int64_t{0x7EAD} << 48;
    {
        HostWith32BitWords host;
        for (Entry& e : list) {
            const auto before = e.narrow;
            recput(narrow.unit(), e.narrow);
            EXPECT_EQ(e.narrow, before) << "the buffer is given back";
        }
    }
    EXPECT_EQ(narrow.bytes(), wide.bytes());
}

TEST(HostWidth, ThirtyTwoBitHostReadsTheFileBack) {
    fixture::DatasetFile file(27);
    auto list = entries();
    for (Entry& e : list) recput(file.unit(), e.wide);
    io::rewind(file.unit());
    HostWith32BitWords host;
    for (const Entry& e : list) {
        std::vector<std::int64_t> ibuf(16 + 20, -1);
        bool ok = false;
        recget(file.unit(), -1, -1, nc4to8("NEXT"), -1, ibuf, 20, ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(std::equal(e.narrow.begin(), e.narrow.end(), ibuf.begin()))
            << label_text(e.narrow[label_word::kind]);
    }
}

// A negative level reaches the file from such a host without its sign
// extension; the level rule gives it back to either host.
TEST(HostWidth, NegativeLevelThroughTheLevelRule) {
    fixture::DatasetFile file(27);
    {
        HostWith32BitWords host;
        std::vector<std::int64_t> ibuf{nc4to8("GRID"), 1, nc4to8("TEMP"), -1, 1, 1, 0, 1, 0, 0};
        recput(file.unit(), ibuf);
    }
    const std::string disk = file.bytes();
    EXPECT_EQ(disk.substr(0, 72), support::label_record("GRID", 1, "TEMP", 4294967295, 1, 1, 0, 1));

    std::vector<std::int64_t> ibuf(16 + 2);
    bool ok = false;
    recget(-file.unit(), -1, -1, 0, -1, ibuf, 2, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ibuf[label_word::level], -1);
    HostWith32BitWords host;
    recget(-file.unit(), -1, -1, 0, -1, ibuf, 2, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ibuf[label_word::level], -1);
    std::vector<std::int64_t> label(8);
    std::int64_t k = 0, len = 0;
    fbuffin(-file.unit(), label, -8, k, len);
    EXPECT_EQ(k, 0) << "at end of file";
    io::rewind(file.unit());
    fbuffin(file.unit(), label, -8, k, len);
    EXPECT_EQ(k, -2);
    EXPECT_EQ(label[label_word::level], -1);
    EXPECT_EQ(label[label_word::kind], nc4to8("GRID"));
}

// The label record is 64 bytes on either host: 8 words, or 16 halves of
// which the label words are taken. The walk reads it so under the 32-bit
// host's rules, counts the data record in that host's words, and finds
// that it holds what the label asks for; a record of 8 halves (32 bytes)
// is no label record on either host.
TEST(HostWidth, TheWalkTakesA64ByteLabelRecordOnEitherHost) {
    fixture::DatasetFile file(27);
    auto list = entries();
    for (Entry& e : list) recput(file.unit(), e.wide);
    for (const bool narrow : {false, true}) {
        SCOPED_TRACE(narrow ? "32-bit words" : "64-bit words");
        io::rewind(file.unit());
        std::optional<HostWith32BitWords> host;
        if (narrow) host.emplace();
        std::size_t n = 0;
        ScanChecks checks;
        checks.entry = [&](const ScannedEntry& entry, std::string&) {
            const Entry& e = list.at(n++);
            const std::vector<std::int64_t>& held = narrow ? e.narrow : e.wide;
            EXPECT_TRUE(std::equal(entry.label.begin(), entry.label.end(), held.begin()));
            const auto data_words = static_cast<std::int64_t>(e.wide.size()) - 8;
            EXPECT_EQ(entry.data_words, narrow ? 2 * data_words : data_words);
            EXPECT_EQ(entry.data_bytes, 8 * data_words);
            EXPECT_EQ(entry.data_bytes, entry.data_words * record_width());
            return true;
        };
        ScanStop stop;
        EXPECT_TRUE(scan_dataset(file.unit(), checks, stop)) << static_cast<int>(stop.fault);
        EXPECT_EQ(n, list.size());
    }
    const std::string half_label = support::label_record("GRID", 1, "TEMP", 1, 1, 1, 0, 1);
    std::string short_record = half_label.substr(4, 32);
    short_record = support::framed(short_record) + support::framed(std::string(8, '\0'));
    fixture::DatasetFile cut(28, short_record);
    for (const bool narrow : {false, true}) {
        SCOPED_TRACE(narrow ? "32-bit words" : "64-bit words");
        io::rewind(cut.unit());
        std::optional<HostWith32BitWords> host;
        if (narrow) host.emplace();
        ScanStop stop;
        EXPECT_FALSE(scan_dataset(cut.unit(), ScanChecks{}, stop));
        EXPECT_EQ(stop.fault, ScanFault::label_size);
    }
}

}  // namespace
