// The record search and the field reader alone, on arbitrary bytes as a
// dataset file.
//
// The input is the file followed by the bytes that choose the request (kind,
// step, name and level, each of them a wildcard or a value), the capacity
// given as maxpk, the sizes of the record buffer and of the field, whether
// each search rewinds first, and whether the level inventory runs first.
// A search runs again and again until it finds nothing. An end of the
// program (a record beyond the buffer, a density beyond 32, more values
// than the field holds) comes back here as an exception.
//
// Besides the sanitizers: every entry returned matches the request.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "dataset/dataset.h"
#include "dataset/label.h"
#include "harness.h"
#include "io/unit.h"
#include "packing/packing.h"

using toolkit::filev;
using toolkit::getfld2;
using toolkit::nc4to8;
namespace label_word = toolkit::label_word;

namespace {

constexpr std::int64_t unit = 11;

std::int64_t choose_kind(FuzzedDataProvider& in) {
    static const char* const kinds[] = {"GRID", "SPEC", "FOUR", "LABL", "CHAR", "ZONL"};
    const auto pick = in.ConsumeIntegralInRange<std::size_t>(0, 6);
    return pick == 6 ? -1 : nc4to8(kinds[pick]);
}

std::int64_t choose_name(FuzzedDataProvider& in) {
    static const char* const names[] = {"NEXT", "  -1", "TEMP", "LNSP", "PHIS", "PMSL"};
    const auto pick = in.ConsumeIntegralInRange<std::size_t>(0, 7);
    if (pick == 6) return 0;
    if (pick == 7) return -1;
    return nc4to8(names[pick]);
}

// -1 (any) or a small value, sometimes a large one.
std::int64_t choose_number(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0: return -1;
        case 1: return in.ConsumeIntegralInRange<std::int64_t>(-2000, 2000);
        default: return in.ConsumeIntegral<std::int64_t>();
    }
}

struct Request {
    std::int64_t kind, nstep, name, level;
};

bool matches(const Request& r, std::span<const std::int64_t> label) {
    if (r.kind != -1 && r.kind != label[label_word::kind]) return false;
    if (r.name == 0 || r.name == nc4to8("NEXT")) return true;
    if (r.name != -1 && r.name != nc4to8("  -1") && r.name != label[label_word::name]) return false;
    if (r.nstep != -1 && r.nstep != label[label_word::nstep]) return false;
    return r.level == -1 || r.level == label[label_word::level];
}

struct Choices {
    Request request;
    std::size_t buffer_words, field_values, levels;
    std::int64_t maxpk;
    bool rewinding, inventory_first, inventory_rewinds;
};

Choices choose(FuzzedDataProvider& in) {
    Choices c{};
    c.request.kind = choose_kind(in);
    c.request.nstep = choose_number(in);
    c.request.name = choose_name(in);
    c.request.level = choose_number(in);
    c.buffer_words = 8 + in.ConsumeIntegralInRange<std::size_t>(0, 4096);
    c.field_values = in.ConsumeIntegralInRange<std::size_t>(0, 16384);
    c.maxpk = in.ConsumeIntegralInRange<std::int64_t>(-8, 5000);
    c.rewinding = in.ConsumeBool();
    c.inventory_first = in.ConsumeBool();
    c.inventory_rewinds = in.ConsumeBool();
    c.levels = in.ConsumeIntegralInRange<std::size_t>(0, 100);
    return c;
}

// Buffers of exactly the chosen sizes, so that a step past their end is
// caught where it happens.
void search(const Choices& c) {
    std::vector<std::int64_t> ibuf(c.buffer_words);
    std::vector<double> field(c.field_values);
    if (c.inventory_first) {
        std::vector<std::int64_t> levels(c.levels);
        std::int64_t nlev = 0;
        filev(levels, nlev, ibuf, c.inventory_rewinds ? unit : -unit);
    }
    const Request& r = c.request;
    for (int pass = 0; pass < 64; ++pass) {
        bool ok = false;
        getfld2(c.rewinding && pass % 2 == 1 ? -unit : unit, field, r.kind, r.nstep, r.name,
                r.level, ibuf, c.maxpk, ok);
        if (!ok) break;
        if (!matches(r, ibuf)) fuzz::finding("an entry returned that the request does not match");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::bring_the_end_back();
    nc4to8("    ");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = fuzz::scratch_dir() / "data";
    FuzzedDataProvider in(data, size);
    const Choices choices = choose(in);
    fuzz::write_bytes(file, in.ConsumeRemainingBytes<std::uint8_t>());
    if (io::connect(unit, file.string(), io::Form::dataset, io::Position::start) != 0)
        fuzz::finding("the scratch file cannot be connected");
    try {
        search(choices);
    } catch (const fuzz::RunEnded&) {
    }
    fuzz::reset_process_state();
    return 0;
}
