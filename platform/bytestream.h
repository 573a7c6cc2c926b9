#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

// Fields of binary file formats, each in the byte order its format gives:
// LE little-endian (least significant byte first), BE big-endian. Floats are
// their IEEE 754 single-precision bit pattern in that order.

// Appends fields to a byte array it does not own; every call returns the
// writer so that the fields of one record can follow one another.
class ByteWriter {
public:
  explicit ByteWriter(QByteArray& Out) : FOut(Out) {}

  ByteWriter& U8(uint8_t Value);
  ByteWriter& U16LE(uint16_t Value);
  ByteWriter& U16BE(uint16_t Value);
  ByteWriter& U32LE(uint32_t Value);
  ByteWriter& U32BE(uint32_t Value);
  ByteWriter& I32LE(int32_t Value);
  ByteWriter& I32BE(int32_t Value);
  ByteWriter& F32LE(float Value);
  ByteWriter& F32BE(float Value);
  // The bytes as they are (a four-character type code, a block of data).
  ByteWriter& Bytes(QByteArrayView Data);

private:
  QByteArray& FOut;
};

// Reads fields from bytes it does not own (they must outlive it). Every read
// first checks what remains: one that would run past the end reads nothing,
// gives 0 or an empty view, and leaves the reader failed for good, so that a
// record can be read whole and Ok() asked once. Counts are unsigned 64-bit, so
// a length field of any width is passed as it is and a huge or negative one
// fails instead of wrapping round.
class ByteReader {
public:
  explicit ByteReader(QByteArrayView Data) : FData(Data) {}

  // False once any read or skip ran past the end.
  bool Ok() const { return FOk; }
  // Bytes read so far, and bytes left after them (0 once failed).
  qsizetype Pos() const { return FPos; }
  qsizetype Remaining() const { return FOk ? FData.size() - FPos : 0; }
  // Whether Count items of ItemBytes each remain, without overflow: lets a
  // reader refuse a count before it allocates for it. Reads nothing.
  bool Holds(uint64_t Count, uint64_t ItemBytes = 1) const;

  uint8_t U8();
  uint16_t U16LE();
  uint16_t U16BE();
  uint32_t U32LE();
  uint32_t U32BE();
  uint64_t U64LE();
  uint64_t U64BE();
  int32_t I32LE();
  int32_t I32BE();
  float F32LE();
  float F32BE();
  // The next Count bytes, as a view into the data.
  QByteArrayView Bytes(uint64_t Count);
  // Passes over Count bytes; false (and failed) when fewer remain.
  bool Skip(uint64_t Count);

private:
  // Sets Bytes to the next Count bytes and passes them; false (and failed)
  // when fewer remain.
  bool Take(uint64_t Count, const uint8_t*& Bytes);
  // A field of Size bytes (1 to 8) in the given order; 0 when it does not fit.
  uint64_t Read(int Size, bool BigEndian);

  QByteArrayView FData;
  qsizetype FPos = 0;
  bool FOk = true;
};
