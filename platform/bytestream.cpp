/*
 * Encodes and decodes the fixed-width fields of ByteWriter and ByteReader. Every writer call ends
 * in appendBytes, which places each byte by shifting, so the host's byte order never matters, and
 * appends to the borrowed array. Every reader call ends in Take, which asks Holds first and on a
 * shortfall fails the reader for good; valueOf then rebuilds the number.
 */
#include "bytestream.h"

#include <bit>

namespace {

// Value's Size low bytes, least significant first or most significant first.
void appendBytes(QByteArray& out, uint64_t value, int size, bool bigEndian)
{
  char bytes[8];
  for (int i = 0; i < size; ++i)
    bytes[bigEndian ? size - 1 - i : i] = char(value >> (8 * i));
  out.append(bytes, size);
}

uint64_t valueOf(const uint8_t* bytes, int size, bool bigEndian)
{
  uint64_t value = 0;
  for (int i = 0; i < size; ++i)
    value |= uint64_t(bytes[bigEndian ? size - 1 - i : i]) << (8 * i);
  return value;
}

}  // namespace

ByteWriter& ByteWriter::U8(uint8_t Value)
{
  FOut.append(char(Value));
  return *this;
}

ByteWriter& ByteWriter::U16LE(uint16_t Value)
{
  appendBytes(FOut, Value, 2, false);
  return *this;
}

ByteWriter& ByteWriter::U16BE(uint16_t Value)
{
  appendBytes(FOut, Value, 2, true);
  return *this;
}

ByteWriter& ByteWriter::U32LE(uint32_t Value)
{
  appendBytes(FOut, Value, 4, false);
  return *this;
}

ByteWriter& ByteWriter::U32BE(uint32_t Value)
{
  appendBytes(FOut, Value, 4, true);
  return *this;
}

ByteWriter& ByteWriter::I32LE(int32_t Value)
{
  return U32LE(uint32_t(Value));
}

ByteWriter& ByteWriter::I32BE(int32_t Value)
{
  return U32BE(uint32_t(Value));
}

ByteWriter& ByteWriter::F32LE(float Value)
{
  return U32LE(std::bit_cast<uint32_t>(Value));
}

ByteWriter& ByteWriter::F32BE(float Value)
{
  return U32BE(std::bit_cast<uint32_t>(Value));
}

ByteWriter& ByteWriter::Bytes(QByteArrayView Data)
{
  FOut.append(Data);
  return *this;
}

bool ByteReader::Holds(uint64_t Count, uint64_t ItemBytes) const
{
  if (!FOk)
    return false;
  // Dividing Remaining instead of multiplying Count keeps a huge Count from wrapping round; an
  // item size of 0 always holds.
  return ItemBytes == 0 || Count <= uint64_t(Remaining()) / ItemBytes;
}

bool ByteReader::Take(uint64_t Count, const uint8_t*& Bytes)
{
  // The assignment both fails the reader for good and returns false.
  if (!Holds(Count))
    return FOk = false;
  Bytes = reinterpret_cast<const uint8_t*>(FData.data()) + FPos;
  // Holds proved Count at most Remaining, so the cast cannot truncate.
  FPos += qsizetype(Count);
  return true;
}

uint64_t ByteReader::Read(int Size, bool BigEndian)
{
  const uint8_t* bytes;
  // Bytes is only read after a successful Take; a failed one gives 0.
  return Take(uint64_t(Size), bytes) ? valueOf(bytes, Size, BigEndian) : 0;
}

uint8_t ByteReader::U8()
{
  return uint8_t(Read(1, false));
}

uint16_t ByteReader::U16LE()
{
  return uint16_t(Read(2, false));
}

uint16_t ByteReader::U16BE()
{
  return uint16_t(Read(2, true));
}

uint32_t ByteReader::U32LE()
{
  return uint32_t(Read(4, false));
}

uint32_t ByteReader::U32BE()
{
  return uint32_t(Read(4, true));
}

uint64_t ByteReader::U64LE()
{
  return uint64_t(Read(8, false));
}

uint64_t ByteReader::U64BE()
{
  return uint64_t(Read(8, true));
}

int32_t ByteReader::I32LE()
{
  return int32_t(U32LE());
}

int32_t ByteReader::I32BE()
{
  return int32_t(U32BE());
}

float ByteReader::F32LE()
{
  return std::bit_cast<float>(U32LE());
}

float ByteReader::F32BE()
{
  return std::bit_cast<float>(U32BE());
}

QByteArrayView ByteReader::Bytes(uint64_t Count)
{
  const uint8_t* bytes;
  return Take(Count, bytes) ? QByteArrayView(bytes, qsizetype(Count)) : QByteArrayView();
}

bool ByteReader::Skip(uint64_t Count)
{
  const uint8_t* bytes;
  return Take(Count, bytes);
}
