// The fixture of the tests that write a dataset file with one unit and read
// it with another: both are disconnected at the end of each test, in a
// temporary directory of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/unit.h"
#include "support/test_support.h"

namespace io_test {

constexpr std::int64_t reader = 22, writer = 23;

// Record r of the fixtures: `words` words, each naming its record and place.
inline std::vector<std::int64_t> record_words(std::int64_t r, std::size_t words) {
    std::vector<std::int64_t> w(words);
    for (std::size_t k = 0; k < words; ++k)
        w[k] = (r << 40) | static_cast<std::int64_t>(0x0100000000 - k);
    return w;
}

class ReaderWriter : public ::testing::Test {
protected:
    void TearDown() override {
        io::disconnect(reader);
        io::disconnect(writer);
    }
    std::string file(std::string_view name) const { return (dir / name).string(); }
    support::TempDir dir;
};

}  // namespace io_test
