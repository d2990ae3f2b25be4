// nc2ds's readers on a few thousand damaged copies of small NetCDF files:
// bytes of the header overwritten, words set to counts that overflow, files
// cut at random, each copy made from a seed of its own so a failure names
// the copy that shows it. Both conversions run on every copy in a child
// process; each must end with status 0 or 1 and a message, never a signal
// or a sanitizer report.
#include <cstdint>
#include <iostream>

#include "nc2ds_fixtures.h"
#include "tools/common/netcdf/open_untrusted.h"
#include "tools/nc2ds/convert.h"

namespace {

class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}

    std::uint64_t next() {  // xorshift64*
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }

    // One to three edits, most of them within the first `header` bytes.
    std::string mutate(std::string bytes, std::size_t header) {
        static constexpr std::uint32_t words[] = {0,          1,          2,          0x7fffffff,
                                                  0x80000000, 0xffffffff, 0xfffffffe, 0x10000};
        const std::size_t edits = 1 + below(3);
        for (std::size_t e = 0; e < edits && !bytes.empty(); ++e) {
            const std::size_t span = std::min(bytes.size(), header);
            switch (below(10)) {
                case 0:
                case 1:
                case 2:
                case 3: bytes[below(span)] = static_cast<char>(next()); break;
                case 4:
                case 5:
                case 6: {
                    const std::size_t at = below(span / 4) * 4;
                    const std::uint32_t w =
                        below(4) == 0 ? static_cast<std::uint32_t>(next()) : words[below(8)];
                    for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
                        bytes[at + i] = static_cast<char>(w >> (24 - 8 * i));
                    break;
                }
                case 7: bytes.resize(below(bytes.size())); break;
                default: bytes[below(bytes.size())] = static_cast<char>(next());
            }
        }
        return bytes;
    }

private:
    std::uint64_t state_;
};

// Runs both conversions on `count` copies of `base` mutated with the seeds
// first .. first + count - 1, in one child process.
void run_mutations(const std::string& base, std::size_t header, std::uint64_t first,
                   std::size_t count) {
    support::TempDir dir;
    const auto r = support::run_in_child(
        [&] {
            // A header that puts the library in a loop is stopped in 2 s.
            companion::set_untrusted_time_limit(2);
            std::size_t converted = 0;
            for (std::uint64_t seed = first; seed < first + count; ++seed) {
                std::cout << "copy " << seed << std::endl;
                Mutator m(seed);
                support::write_file(dir / "m.nc", m.mutate(base, header));
                nc2ds::Options single, kelmar;
                single.inputs = {"m.nc"};
                single.output = "ps.d";
                single.variable = "ps";
                kelmar.kelmar = true;
                kelmar.inputs = {"m.nc"};
                kelmar.output = "in";
                const int a = nc2ds::convert_variable(single);
                const int b = nc2ds::convert_kelmar(kelmar);
                converted += (a == 0) + (b == 0);
                if ((a != 0 && a != 1) || (b != 0 && b != 1)) {
                    std::cout << "copy " << seed << " ended with " << a << " and " << b
                              << std::endl;
                    std::_Exit(5);
                }
            }
            std::cout << "done: " << converted << " of " << 2 * count
                      << " conversions wrote their files" << std::endl;
            std::cout.flush();
        },
        dir.path(), 110);
    const std::size_t last = r.out.rfind("copy ", r.out.size() > 6 ? r.out.size() - 6 : 0);
    EXPECT_EQ(r.exit_status, 0) << "signal " << r.signal << ", at "
                                << (last == std::string::npos ? r.out : r.out.substr(last));
    const std::size_t done = r.out.find("done");
    EXPECT_NE(done, std::string::npos);
    if (done != std::string::npos) ::testing::Test::RecordProperty("outcome", r.out.substr(done));
}

std::string model_bytes(int format) {
    support::TempDir dir;
    nc2ds_test::write_files(dir, nc2ds_test::model_files(nc2ds_test::sigma_model()), format);
    return support::read_file(dir / "model.nc");
}

// Each test a share of the copies, so that they run side by side.
TEST(Nc2dsMutations, DamagedClassicFilesEndWithAStatusNeverASignal) {
    run_mutations(model_bytes(0), 1024, 1, 500);
}

TEST(Nc2dsMutations, MoreDamagedClassicFilesEndWithAStatusNeverASignal) {
    run_mutations(model_bytes(0), 1024, 501, 500);
}

TEST(Nc2dsMutations, Damaged64BitDataFilesEndWithAStatusNeverASignal) {
    run_mutations(model_bytes(NC_64BIT_DATA), 1536, 100001, 400);
}

TEST(Nc2dsMutations, DamagedNetcdf4FilesEndWithAStatusNeverASignal) {
    const std::string base = model_bytes(NC_NETCDF4);
    run_mutations(base, base.size(), 200001, 200);
}

TEST(Nc2dsMutations, MoreDamagedNetcdf4FilesEndWithAStatusNeverASignal) {
    const std::string base = model_bytes(NC_NETCDF4);
    run_mutations(base, base.size(), 200201, 200);
}

TEST(Nc2dsMutations, StillMoreDamagedNetcdf4FilesEndWithAStatusNeverASignal) {
    const std::string base = model_bytes(NC_NETCDF4);
    run_mutations(base, base.size(), 200401, 200);
}

}  // namespace
