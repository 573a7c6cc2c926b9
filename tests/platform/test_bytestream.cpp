/*
 * Tests for ByteWriter and ByteReader, built mostly as parameterized Google Test tables.
 * ByteWriter must append fixed-width integers, 32-bit floats and raw bytes in the byte order each
 * method names. ByteReader must decode those same layouts and refuse any read past the end. A
 * refused read returns 0, consumes nothing, and leaves the reader failed for every later call.
 * Holds is checked for count-times-size questions whose product would overflow. A final round trip
 * writes a record and reads every field back in the same order.
 */
#include <gtest/gtest.h>

#include "bytestream.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <numeric>

namespace {

// "0A 14" -> the bytes 0x0A, 0x14.
QByteArray Hex(const char* text)
{
  // fromHex skips the spaces between pairs, so the case tables can spell bytes as readable lists.
  return QByteArray::fromHex(text);
}

// One writer case: the test-name suffix, the calls to make on the writer, and the hex bytes they
// must append.
struct WriteCase {
  const char* name;
  std::function<void(ByteWriter&)> write;
  const char* bytes;
};

class ByteWriterCases : public testing::TestWithParam<WriteCase> {};

TEST_P(ByteWriterCases, AppendsTheFieldInItsByteOrder)
{
  QByteArray out("\xEE", 1);  // what was there stays in front
  ByteWriter writer(out);
  GetParam().write(writer);
  // Both sides go through toHex(' '), so a failure prints spaced byte lists rather than raw
  // binary.
  EXPECT_EQ(out.toHex(' '), (QByteArray("\xEE", 1) + Hex(GetParam().bytes)).toHex(' '));
}

// Little-endian puts the low byte first: U16LE(0x1234) gives 34 12. Floats are their bit patterns,
// so 1.0f (0x3F800000) reversed is 00 00 80 3F. The chained case relies on each writer method
// returning the writer.
INSTANTIATE_TEST_SUITE_P(
  Fields, ByteWriterCases,
  testing::Values(WriteCase{"u8", [](ByteWriter& w) { w.U8(0xA5); }, "A5"},
                  WriteCase{"u16le", [](ByteWriter& w) { w.U16LE(0x1234); }, "34 12"},
                  WriteCase{"u16be", [](ByteWriter& w) { w.U16BE(0x1234); }, "12 34"},
                  WriteCase{"u32le", [](ByteWriter& w) { w.U32LE(0x12345678); }, "78 56 34 12"},
                  WriteCase{"u32be", [](ByteWriter& w) { w.U32BE(0x12345678); }, "12 34 56 78"},
                  WriteCase{"u32be_top_bit", [](ByteWriter& w) { w.U32BE(0xFEDCBA98); }, "FE DC BA 98"},
                  WriteCase{"i32le_negative", [](ByteWriter& w) { w.I32LE(-2); }, "FE FF FF FF"},
                  WriteCase{"i32be_negative", [](ByteWriter& w) { w.I32BE(-2); }, "FF FF FF FE"},
                  WriteCase{"f32le_one", [](ByteWriter& w) { w.F32LE(1.0f); }, "00 00 80 3F"},
                  WriteCase{"f32be_minus_two", [](ByteWriter& w) { w.F32BE(-2.0f); }, "C0 00 00 00"},
                  WriteCase{"bytes", [](ByteWriter& w) { w.Bytes("icns"); }, "69 63 6E 73"},
                  WriteCase{"no_bytes", [](ByteWriter& w) { w.Bytes({}); }, ""},
                  WriteCase{"chained_record", [](ByteWriter& w) { w.Bytes("ic").U16BE(1).U8(2).U16LE(3); },
                            "69 63 00 01 02 03 00"}),
  [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

// One read and what it gives, as a number (floats by their bit pattern).
struct ReadCase {
  // Becomes the test-name suffix.
  const char* name;
  const char* bytes;
  // Non-integer results are turned into numbers by the lambda, for example a comparison that
  // yields 1 when it matches.
  std::function<uint64_t(ByteReader&)> read;
  uint64_t value;
  // Expected Ok() after the read.
  bool ok;
  qsizetype pos;  // bytes taken
};

class ByteReaderCases : public testing::TestWithParam<ReadCase> {};

TEST_P(ByteReaderCases, ReadsWhatRemainsAndNoMore)
{
  const ReadCase& c = GetParam();
  const QByteArray data = Hex(c.bytes);
  ByteReader reader(data);
  EXPECT_EQ(c.read(reader), c.value);
  EXPECT_EQ(reader.Ok(), c.ok);
  EXPECT_EQ(reader.Pos(), c.pos);
  // A failed reader must report 0 remaining, not the bytes left after its position.
  EXPECT_EQ(reader.Remaining(), c.ok ? data.size() - c.pos : 0);
}

// Used as a count or size large enough that adding it to a position, or multiplying by it,
// overflows.
constexpr uint64_t kHuge = std::numeric_limits<uint64_t>::max();

// The sum of reads made in the order written: a braced list evaluates its
// elements left to right, where the operands of + have no order.
uint64_t sumInOrder(std::initializer_list<uint64_t> reads)
{
  // The uint64_t(0) seed keeps the sum in 64 bits; a plain 0 would make accumulate add in int.
  return std::accumulate(reads.begin(), reads.end(), uint64_t(0));
}

INSTANTIATE_TEST_SUITE_P(
  Fields, ByteReaderCases,
  testing::Values(
    ReadCase{"u8", "A5 01", [](ByteReader& r) { return r.U8(); }, 0xA5, true, 1},
    ReadCase{"u16le", "34 12", [](ByteReader& r) { return r.U16LE(); }, 0x1234, true, 2},
    ReadCase{"u16be", "12 34", [](ByteReader& r) { return r.U16BE(); }, 0x1234, true, 2},
    ReadCase{"u32le", "78 56 34 12", [](ByteReader& r) { return r.U32LE(); }, 0x12345678, true, 4},
    ReadCase{"u32be", "FE DC BA 98 00", [](ByteReader& r) { return r.U32BE(); }, 0xFEDCBA98, true, 4},
    ReadCase{"u64le", "08 07 06 05 04 03 02 81", [](ByteReader& r) { return r.U64LE(); }, 0x8102030405060708, true, 8},
    ReadCase{"u64be", "81 02 03 04 05 06 07 08", [](ByteReader& r) { return r.U64BE(); }, 0x8102030405060708, true, 8},
    ReadCase{"i32le_negative", "FE FF FF FF", [](ByteReader& r) { return uint64_t(r.I32LE() == -2); }, 1, true, 4},
    ReadCase{"i32be_negative", "FF FF FF FE", [](ByteReader& r) { return uint64_t(r.I32BE() == -2); }, 1, true, 4},
    ReadCase{"f32le", "00 00 80 3F", [](ByteReader& r) { return uint64_t(r.F32LE() == 1.0f); }, 1, true, 4},
    ReadCase{"f32be", "C0 00 00 00", [](ByteReader& r) { return uint64_t(r.F32BE() == -2.0f); }, 1, true, 4},
    ReadCase{"bytes", "01 02 03", [](ByteReader& r) { return uint64_t(r.Bytes(2) == Hex("01 02")); }, 1, true, 2},
    ReadCase{"all_bytes", "01 02 03", [](ByteReader& r) { return uint64_t(r.Bytes(3).size()); }, 3, true, 3},
    ReadCase{"skip", "01 02 03", [](ByteReader& r) { return uint64_t(r.Skip(2)); }, 1, true, 2},
    ReadCase{"nothing_from_nothing", "", [](ByteReader& r) { return uint64_t(r.Skip(0)); }, 1, true, 0},
    // Reads past the end take nothing and give 0.
    ReadCase{"u8_of_nothing", "", [](ByteReader& r) { return r.U8(); }, 0, false, 0},
    ReadCase{"u16_short", "12", [](ByteReader& r) { return r.U16BE(); }, 0, false, 0},
    ReadCase{"u32_short", "12 34 56", [](ByteReader& r) { return r.U32LE(); }, 0, false, 0},
    ReadCase{"u64_short", "01 02 03 04 05 06 07", [](ByteReader& r) { return r.U64BE(); }, 0, false, 0},
    ReadCase{"f32_short", "00 00 80", [](ByteReader& r) { return uint64_t(r.F32LE()); }, 0, false, 0},
    ReadCase{"bytes_one_too_many", "01 02 03", [](ByteReader& r) { return uint64_t(r.Bytes(4).size()); }, 0, false, 0},
    ReadCase{"skip_one_too_many", "01 02 03", [](ByteReader& r) { return uint64_t(r.Skip(4)); }, 0, false, 0},
    // Counts that would wrap a signed or a pointer sum.
    ReadCase{"huge_count", "01 02 03", [](ByteReader& r) { return uint64_t(r.Bytes(kHuge).size()); }, 0, false, 0},
    ReadCase{"huge_skip_after_a_read", "01 02 03",
             [](ByteReader& r) {
               // U8 takes 01 and moves to position 1. Skip(kHuge - 1) must then fail rather than
               // wrap position plus count, so the sum is 1 + 0 and the position stays at 1.
               return sumInOrder({r.U8(), r.Skip(kHuge - 1)});
             },
             1, false, 1},
    ReadCase{"negative_count", "01 02 03",
             [](ByteReader& r) { return uint64_t(r.Bytes(uint64_t(int64_t(-1))).size()); }, 0, false, 0},
    // A failed reader stays failed, even for reads that would fit.
    ReadCase{"failure_sticks", "01 02 03",
             [](ByteReader& r) {
               // U32BE needs 4 bytes and only 3 exist, so it fails with 0. U8 and Skip(0) would
               // fit, but the failure sticks, so both give 0 and the position stays 0.
               return sumInOrder({r.U32BE(), r.U8(), r.Skip(0)});
             },
             0, false, 0},
    ReadCase{"record_then_short", "00 01 02 03 04",
             [](ByteReader& r) {
               // 00 01 big-endian is 1 and 02 03 little-endian is 0x0302. The third read needs 2
               // bytes with 1 left, so it fails with 0 and the position stops at 4.
               return sumInOrder({r.U16BE(), r.U16LE(), r.U16BE()});
             },
             1 + 0x0302, false, 4}),
  [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// Asks whether count items of itemBytes each fit in what remains.
struct HoldsCase {
  const char* name;
  uint64_t count, itemBytes;
  bool holds;
};

class ByteReaderHoldsCases : public testing::TestWithParam<HoldsCase> {};

TEST_P(ByteReaderHoldsCases, TellsWhetherCountItemsRemainWithoutOverflow)
{
  const QByteArray data(12, 'x');
  ByteReader reader(data);
  // Twelve bytes minus two skipped leaves the ten bytes every case in the table is measured
  // against.
  reader.Skip(2);  // ten bytes remain
  EXPECT_EQ(reader.Holds(GetParam().count, GetParam().itemBytes), GetParam().holds);
  EXPECT_TRUE(reader.Ok()) << "asking reads nothing";
  EXPECT_EQ(reader.Pos(), 2);
}

// In product_wraps_to_small, 2^62 * 8 is 2^65, which wraps to 0 in 64 bits and would look like it
// fits. In empty_items, kHuge * 0 is 0, so it holds.
INSTANTIATE_TEST_SUITE_P(Counts, ByteReaderHoldsCases,
                         testing::Values(HoldsCase{"exactly", 5, 2, true}, HoldsCase{"one_item_too_many", 6, 2, false},
                                         HoldsCase{"bytes", 10, 1, true}, HoldsCase{"one_byte_too_many", 11, 1, false},
                                         HoldsCase{"none", 0, 4, true}, HoldsCase{"empty_items", kHuge, 0, true},
                                         HoldsCase{"product_wraps_to_small", uint64_t(1) << 62, 8, false},
                                         HoldsCase{"huge_count", kHuge, 1, false},
                                         HoldsCase{"huge_items", 1, kHuge, false}),
                         [](const testing::TestParamInfo<HoldsCase>& info) { return info.param.name; });

// Once Skip(5) fails on 4 bytes, even a request for zero items is refused and nothing counts as
// remaining.
TEST(ByteReader, FailedReaderHoldsNothing)
{
  const QByteArray data(4, 'x');
  ByteReader reader(data);
  EXPECT_FALSE(reader.Skip(5));
  EXPECT_FALSE(reader.Holds(0));
  EXPECT_EQ(reader.Remaining(), 0);
}

TEST(ByteStream, WrittenFieldsReadBack)
{
  QByteArray out;
  // The writer is a temporary; chaining works because each call returns the writer, and every call
  // appends to out.
  ByteWriter(out).U8(7).U16LE(0xBEEF).U16BE(0xCAFE).U32LE(1).U32BE(2).I32LE(-3).I32BE(-4).F32LE(0.5f).F32BE(-0.25f);
  ByteReader in(out);
  // Reads must follow the write order exactly, since the bytes carry no field markers.
  EXPECT_EQ(in.U8(), 7);
  EXPECT_EQ(in.U16LE(), 0xBEEF);
  EXPECT_EQ(in.U16BE(), 0xCAFE);
  EXPECT_EQ(in.U32LE(), 1u);
  EXPECT_EQ(in.U32BE(), 2u);
  EXPECT_EQ(in.I32LE(), -3);
  EXPECT_EQ(in.I32BE(), -4);
  // 0.5 and -0.25 are exact in binary floating point, so exact equality is the right check after a
  // round trip.
  EXPECT_EQ(in.F32LE(), 0.5f);
  EXPECT_EQ(in.F32BE(), -0.25f);
  EXPECT_TRUE(in.Ok());
  EXPECT_EQ(in.Remaining(), 0);
}

}  // namespace
