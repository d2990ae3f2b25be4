// io::seek: a reader that knows where its entries begin goes straight to
// one, in any order, and fetches no more than that entry.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "io/unit.h"
#include "reader_writer_fixture.h"
#include "support/test_support.h"

namespace {

using io::Form;
using io::Position;
using io::ReadStatus;

using io_test::reader;
using io_test::record_words;
using io_test::writer;
constexpr std::int64_t window = 64 * 1024;  // the most a unit fetches ahead of a read

using Seek = io_test::ReaderWriter;

TEST_F(Seek, EntriesReadInAnyOrderFromTheirOffsets) {
    const std::vector<std::size_t> sizes = {3, 5000, 1, 20000, 64, 700, 9000, 9000, 9000};
    ASSERT_EQ(io::connect(writer, file("a.d"), Form::dataset, Position::start), 0);
    std::vector<std::int64_t> offsets;
    for (std::size_t e = 0; e < sizes.size(); ++e) {
        offsets.push_back(io::position(writer));
        ASSERT_TRUE(io::write_record(writer, record_words(static_cast<std::int64_t>(e), 8)));
        ASSERT_TRUE(io::write_record(writer, record_words(static_cast<std::int64_t>(e), sizes[e])));
    }
    ASSERT_TRUE(io::disconnect(writer));

    ASSERT_EQ(io::connect(reader, file("a.d"), Form::dataset, Position::start), 0);
    // After a small entry the read window holds the next one: 0 then 1, 4 then 5.
    for (const std::size_t e : {8u, 3u, 0u, 1u, 5u, 5u, 1u, 4u, 5u, 2u, 7u}) {
        SCOPED_TRACE(e);
        const std::int64_t before = io::bytes_read(reader);
        ASSERT_TRUE(io::seek(reader, offsets[e]));
        EXPECT_EQ(io::position(reader), offsets[e]);
        std::vector<std::int64_t> label(8), data(sizes[e]);
        ASSERT_EQ(io::read_record(reader, label), ReadStatus::ok);
        ASSERT_EQ(io::read_record(reader, data), ReadStatus::ok);
        EXPECT_EQ(label, record_words(static_cast<std::int64_t>(e), 8));
        EXPECT_EQ(data, record_words(static_cast<std::int64_t>(e), sizes[e]));
        // The entry, and no more beyond it than one read window of the
        // unit fills: nothing of the entries before it.
        EXPECT_LE(io::bytes_read(reader) - before,
                  8 + 64 + 8 + 8 * static_cast<std::int64_t>(sizes[e]) + window);
    }
    // At the end of the file, as after the last entry.
    ASSERT_TRUE(io::seek(reader, offsets.back()));
    ASSERT_EQ(io::skip_record(reader), ReadStatus::ok);
    ASSERT_EQ(io::skip_record(reader), ReadStatus::ok);
    EXPECT_EQ(io::skip_record(reader), ReadStatus::end_of_file);
}

TEST_F(Seek, WhatCannotBePositioned) {
    EXPECT_FALSE(io::seek(reader, 0)) << "a unit not connected";
    ASSERT_EQ(io::connect(reader, file("b.d"), Form::dataset, Position::start), 0);
    EXPECT_FALSE(io::seek(reader, -1));
    const std::string fifo = file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(io::connect(writer, fifo, Form::dataset, Position::start), 0);
    EXPECT_FALSE(io::seek(writer, 0)) << "a pipe";
}

}  // namespace
