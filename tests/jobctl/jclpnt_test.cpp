// The unit connection run as a program runs it: the request list 1 ... 6 of
// the sea-level pressure program unless a case says otherwise, each case in
// a fresh working directory without a card deck.
#include <gtest/gtest.h>

#include "io/unit.h"
#include "jobctl/jclpnt_harness.h"

using jobctl_test::JclpntSetup;
using jobctl_test::listing;
using jobctl_test::run_jclpnt;
using jobctl_test::status_line;
using support::read_file;
using support::TempDir;

namespace {

struct ConnectionCase {
    std::vector<std::string> args;
    std::string units;   // connected units and their files after jclpnt
    std::string iua;     // the active units
    std::string report;  // "" when unit 6 stays standard output, else its file
    std::string line;    // the reconstructed line as printed
};

// The job scripts' usual command lines (four files, all six, a skipped unit,
// a keyword first) and the keyword cases around them.
const std::vector<ConnectionCase> connection_cases = {
    {{"t.d", "lnsp.d", "phis.d", "pmsl.d"},
     "1=t.d 2=lnsp.d 3=phis.d 4=pmsl.d 5=Ftn_Unit_5",
     "5 6 1 2 3 4",
     "",
     "0** kelmar(t.d,lnsp.d,phis.d,pmsl.d)"},
    {{"t.d", "lnsp.d", "phis.d", "pmsl.d", "cards", "list"},
     "1=t.d 2=lnsp.d 3=phis.d 4=pmsl.d 5=cards 6=list",
     "5 6 1 2 3 4",
     "list",
     " ** kelmar(t.d,lnsp.d,phis.d,pmsl.d,input=cards,output=list) **"},
    {{"t.d", "_", "phis.d", "pmsl.d"},
     "1=t.d 3=phis.d 4=pmsl.d 5=Ftn_Unit_5",
     "5 6 1 3 4",
     "",
     "0** kelmar(t.d,_,phis.d,pmsl.d)"},
    {{"output=list", "t.d", "lnsp.d", "phis.d"},
     "2=t.d 3=lnsp.d 4=phis.d 5=Ftn_Unit_5 6=list",
     "5 6 2 3 4",
     "list",
     " ** kelmar(output=list,t.d,lnsp.d,phis.d) **"},
    {{}, "5=Ftn_Unit_5", "5 6", "", "0** kelmar"},
    // "_" at the position of unit 5: the cards come from the deck.
    {{"a", "b", "c", "d", "_"},
     "1=a 2=b 3=c 4=d 5=Ftn_Unit_5",
     "5 6 1 2 3 4",
     "",
     "0** kelmar(a,b,c,d,_)"},
    // The keywords are lower case only.
    {{"INPUT=x"}, "1=INPUT=x 5=Ftn_Unit_5", "5 6 1", "", "0** kelmar(INPUT=x)"},
    // At the position of unit 6 the report test comes first.
    {{"a", "b", "c", "d", "e", "input=x"},
     "1=a 2=b 3=c 4=d 5=e 6=input=x",
     "5 6 1 2 3 4",
     "input=x",
     " ** kelmar(a,b,c,d,input=e,output=input=x) **"},
    // output= at the position of unit 5 leaves unit 5 to the deck.
    {{"a", "b", "c", "d", "output=x"},
     "1=a 2=b 3=c 4=d 5=Ftn_Unit_5 6=x",
     "5 6 1 2 3 4",
     "x",
     " ** kelmar(a,b,c,d,output=x) **"},
    // input= from any position but that of unit 6.
    {{"input=p", "b"}, "2=b 5=p", "5 6 2", "", "0** kelmar(input=p,b)"},
    // The second report file is the one that receives the report.
    {{"output=one", "output=two"},
     "5=Ftn_Unit_5 6=two",
     "5 6",
     "two",
     " ** kelmar(output=one,output=two) **"},
};

TEST(Jclpnt, ConnectsTheUnitsAndPrintsTheReconstructedLine) {
    for (const ConnectionCase& c : connection_cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        JclpntSetup setup;
        setup.args = c.args;
        auto run = run_jclpnt(dir.path(), setup);
        ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
        EXPECT_EQ(run.records["units"], c.units);
        EXPECT_EQ(run.records["iua"], c.iua);
        EXPECT_EQ(run.records["nf"], std::to_string((c.iua.size() + 1) / 2));
        EXPECT_EQ(run.records["stdout"], c.report.empty() ? "1" : "0");
        EXPECT_EQ(run.records["machtyp"], "1 1");
        const std::string printed = c.line + "\n" + status_line("PROBE", 0) + "\n";
        if (c.report.empty()) {
            EXPECT_EQ(run.result.out, printed);
        } else {
            EXPECT_EQ(run.result.out, "");
            EXPECT_EQ(read_file(dir / c.report), printed);
        }
        EXPECT_EQ(run.messages, "");
    }
}

TEST(Jclpnt, StoresPositionalInputAndOutputWithTheirKeyword) {
    TempDir dir;
    JclpntSetup setup;
    setup.args = {"t.d", "_", "p.d", "r.d", "cards", "list"};
    auto run = run_jclpnt(dir.path(), setup);
    EXPECT_EQ(run.records["arg1"], "t.d");
    EXPECT_EQ(run.records["arg2"], "_");
    EXPECT_EQ(run.records["arg5"], "input=cards");
    EXPECT_EQ(run.records["arg6"], "output=list");
}

TEST(Jclpnt, RecordsConnectionKindsAndRequestPositions) {
    TempDir dir;
    JclpntSetup setup;
    setup.units = {6, -1, 2, 5, 7};
    setup.args = {"_", "notes.txt", "b.d"};
    auto run = run_jclpnt(dir.path(), setup);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    EXPECT_EQ(run.records["iua"], "6 5 1 2");
    EXPECT_EQ(run.records["nf"], "4");
    EXPECT_EQ(run.records["iust"], "1:-1 2:+1 5:-1 6:-1");
    EXPECT_EQ(run.records["fd"], "1:4 2:5 5:6 6:3 7:7");
}

TEST(Jclpnt, NamedFilesAreCreatedEmptyAndInputIsReadFromItsStart) {
    TempDir dir;
    support::write_file(dir / "cards", "first card\nsecond card\n");
    support::write_file(dir / "t.d", "old contents");
    JclpntSetup setup;
    setup.args = {"t.d", "lnsp.d", "_", "_", "cards"};
    auto run = run_jclpnt(dir.path(), setup);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    EXPECT_EQ(run.records["card5"], "first card");
    EXPECT_EQ(read_file(dir / "t.d"), "old contents");
    EXPECT_TRUE(std::filesystem::exists(dir / "lnsp.d"));
    EXPECT_EQ(std::filesystem::file_size(dir / "lnsp.d"), 0u);
    EXPECT_EQ(listing(dir.path()), "cards lnsp.d t.d");

    TempDir empty;
    setup.args = {"_", "_", "_", "_", "missing"};
    run = run_jclpnt(empty.path(), setup);
    EXPECT_EQ(run.records["card5"], "<eof>");
    EXPECT_EQ(listing(empty.path()), "missing");
}

TEST(Jclpnt, ReportIsAppendedAfterTheFilesEarlierContents) {
    TempDir dir;
    support::write_file(dir / "list", "earlier report\n");
    JclpntSetup setup;
    setup.args = {"t.d", "output=list"};
    auto run = run_jclpnt(dir.path(), setup);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    EXPECT_EQ(read_file(dir / "list"),
              "earlier report\n ** kelmar(t.d,output=list) **\n" + status_line("PROBE", 0) + "\n");
}

TEST(Jclpnt, FileArgumentsStartAtTheirBeginningOrUnderTheAppendSwitchAtTheirEnd) {
    for (bool append : {false, true}) {
        SCOPED_TRACE(append ? "append switch on" : "append switch off");
        TempDir dir;
        const std::string old = support::framed("OLDWORDS");
        support::write_file(dir / "t.d", old);
        support::write_file(dir / "notes", "note 1\n");
        JclpntSetup setup;
        setup.units = {1, -2, 5};
        setup.appndmd = append;
        setup.args = {"t.d", "notes"};
        setup.after = [] {
            const std::int64_t word[] = {42};
            io::write_record(1, word);
            io::write_line(2, "note 2");
        };
        auto run = run_jclpnt(dir.path(), setup);
        ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
        EXPECT_EQ(run.records["iust"], "1:+1 2:-1 5:-1");
        std::string added;
        support::put_u64(added, 42);
        EXPECT_EQ(read_file(dir / "t.d"), (append ? old : "") + support::framed(added));
        EXPECT_EQ(read_file(dir / "notes"), append ? "note 1\nnote 2\n" : "note 2\n");
    }
}

}  // namespace
