/*
 * Turns the colour boxes inside a JP2 file's "jp2h" header into the picture's channels. FindJp2Box
 * walks a run of sibling boxes through boxAt, and readColourBoxes uses it to find the header, then
 * feeds each colour, palette, mapping and definition box to its reader, all filling one
 * ColourBoxes. ReadJp2Channels then checks those boxes against the codestream's component count
 * with coloursAreSound, which may also rewrite the mapping. Only after that does it build the
 * channels, from the palette columns or the bare components, and apply the definition's swaps and
 * types.
 */
#include "jp2header.h"

#include "../../bytestream.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

constexpr OPJ_UINT16 kWholeImage = 65535;  // a channel definition's association with every colour

// The content range of the box at begin within [begin, end), or {-1, -1}
// when it is cut short or its length is impossible.
std::pair<qsizetype, qsizetype> boxAt(const QByteArray& data, qsizetype begin, qsizetype end)
{
  if (end - begin < 8)
    return {-1, -1};
  quint64 length = qFromBigEndian<quint32>(data.constData() + begin);
  qsizetype headerBytes = 8;
  // A length of 1 means a 64-bit length follows the type, and the content starts 16 bytes in
  // rather than 8.
  if (length == 1) {
    if (end - begin < 16)
      return {-1, -1};
    length = qFromBigEndian<quint64>(data.constData() + begin + 8);
    headerBytes = 16;
  } else if (length == 0) {
    length = quint64(end - begin);
  }
  // Rejects a length shorter than its own header, such as 5 with an 8-byte header, so a returned
  // range is never reversed.
  if (length < quint64(headerBytes) || length > quint64(end - begin))
    return {-1, -1};
  return {begin + headerBytes, begin + qsizetype(length)};
}

bool isType(const QByteArray& data, qsizetype content, const char* type)
{
  return std::memcmp(data.constData() + content - 4, type, 4) == 0;
}

struct Mapping {  // one entry of the component mapping box
  OPJ_UINT16 component;
  OPJ_BYTE type;  // 0 the component itself, 1 through the palette
  OPJ_BYTE column;
};

struct Definition {  // one entry of the channel definition box
  OPJ_UINT16 channel, type, association;
};

// The header's colour boxes as OpenJPEG reads them: the first colour space
// box (an enumeration or a profile), the palette, the mapping after it, the
// channel definition.
struct ColourBoxes {
  bool hasColour = false;
  OPJ_UINT32 enumeration = 0;  // 0 for a profile
  bool hasPalette = false;
  int entries = 0, columns = 0;
  std::vector<OPJ_UINT32> precision;  // per column
  std::vector<bool> isSigned;
  std::vector<OPJ_UINT32> table;
  bool hasMapping = false;
  std::vector<Mapping> mapping;
  bool hasDefinition = false;
  std::vector<Definition> definition;
};

bool readColour(ByteReader in, ColourBoxes& boxes)
{
  const OPJ_BYTE method = in.U8();
  in.Skip(2);  // precedence, approximation
  // Only the first colour box counts. Later ones are only read far enough to fail on short data.
  if (!in.Ok() || boxes.hasColour)
    return in.Ok();
  if (method == 1) {
    boxes.enumeration = in.U32BE();
    boxes.hasColour = in.Ok();
  } else if (method == 2) {
    boxes.hasColour = true;
  }
  return in.Ok();
}

bool readPalette(ByteReader in, ColourBoxes& boxes)
{
  constexpr int kMaxEntries = 1024;
  boxes.entries = in.U16BE();
  boxes.columns = in.U8();
  // A second palette box fails the whole header, as does an empty one or one with no columns.
  if (!in.Ok() || boxes.hasPalette || boxes.entries == 0 || boxes.entries > kMaxEntries || boxes.columns == 0)
    return false;
  for (int c = 0; c < boxes.columns; ++c) {
    const OPJ_BYTE depth = in.U8();
    // Bit 7 of the depth byte is the sign and the low bits are the precision less one: 0x87 gives
    // 8 bits, signed.
    boxes.precision.push_back((depth & 0x7F) + 1u);
    boxes.isSigned.push_back(depth & 0x80);
  }
  boxes.table.reserve(size_t(boxes.entries) * size_t(boxes.columns));
  for (int e = 0; e < boxes.entries; ++e)
    for (int c = 0; c < boxes.columns; ++c) {
      // Each value takes whole bytes, at most 4: a precision of 12 reads 2 bytes, and one of 32
      // reads 4.
      const int bytes = std::min<int>((boxes.precision[size_t(c)] + 7) / 8, 4);
      OPJ_UINT32 value = 0;
      for (int b = 0; b < bytes; ++b)
        value = (value << 8) | in.U8();
      boxes.table.push_back(value);
    }
  boxes.hasPalette = in.Ok();
  return in.Ok();
}

bool readMapping(ByteReader in, ColourBoxes& boxes)
{
  // A mapping is taken only after a palette, with one 4-byte entry per palette column.
  if (!boxes.hasPalette || boxes.hasMapping)
    return false;
  for (int c = 0; c < boxes.columns; ++c)
    boxes.mapping.push_back({in.U16BE(), in.U8(), in.U8()});
  boxes.hasMapping = in.Ok();
  return in.Ok();
}

bool readDefinition(ByteReader in, ColourBoxes& boxes)
{
  const OPJ_UINT16 count = in.U16BE();
  if (!in.Ok() || boxes.hasDefinition || count == 0 || !in.Holds(count, 6))
    return false;
  for (int i = 0; i < count; ++i)
    boxes.definition.push_back({in.U16BE(), in.U16BE(), in.U16BE()});
  boxes.hasDefinition = true;
  return true;
}

bool readColourBoxes(const QByteArray& data, ColourBoxes& boxes)
{
  const auto header = FindJp2Box(data, 0, data.size(), "jp2h");
  if (header.first < 0)
    return false;
  // Every child box of the header is visited in order. One cut short fails the lot, and boxes of
  // other types are stepped over.
  for (qsizetype at = header.first; at < header.second;) {
    const auto box = boxAt(data, at, header.second);
    if (box.first < 0)
      return false;
    const ByteReader content(QByteArrayView(data).sliced(box.first, box.second - box.first));
    if ((isType(data, box.first, "colr") && !readColour(content, boxes)) ||
        (isType(data, box.first, "pclr") && !readPalette(content, boxes)) ||
        (isType(data, box.first, "cmap") && !readMapping(content, boxes)) ||
        (isType(data, box.first, "cdef") && !readDefinition(content, boxes)))
      return false;
    at = box.second;
  }
  return true;
}

// OpenJPEG's checks of the channel definition against the channels, and of
// the mapping against the palette and the components, with its repair of a
// single component mapped oddly.
bool coloursAreSound(ColourBoxes& boxes, OPJ_UINT32 components)
{
  const bool mapped = boxes.hasPalette && boxes.hasMapping;
  // With both a palette and a mapping the channels are the palette's columns, otherwise the
  // codestream's components.
  const OPJ_UINT32 channels = mapped ? OPJ_UINT32(boxes.columns) : components;
  for (const Definition& d : boxes.definition) {
    // Associations count colours from 1, so association 3 names channel index 2. Associations of 0
    // and kWholeImage name no single channel.
    if (d.channel >= channels ||
        (d.association != kWholeImage && d.association > 0 && OPJ_UINT32(d.association - 1) >= channels))
      return false;
  }
  // A definition must name every channel at least once.
  for (OPJ_UINT32 c = 0; boxes.hasDefinition && c < channels; ++c)
    if (std::none_of(boxes.definition.begin(), boxes.definition.end(),
                     [c](const Definition& d) { return d.channel == c; }))
      return false;
  if (!mapped)
    return true;
  std::vector<bool> used(size_t(boxes.columns), false);
  bool sound = true;
  for (int i = 0; i < boxes.columns; ++i) {
    const Mapping& m = boxes.mapping[size_t(i)];
    if (m.component >= components)
      sound = false;
    // A direct mapping (type 0) must name column 0, and a palette mapping must name its own
    // column, with each column used once at most.
    if (m.type > 1 || m.column >= boxes.columns || (used[m.column] && m.type == 1) || (m.type == 0 && m.column != 0) ||
        (m.type == 1 && m.column != i))
      sound = false;
    else
      used[m.column] = true;
  }
  for (int i = 0; i < boxes.columns; ++i)
    if (!used[size_t(i)] && boxes.mapping[size_t(i)].type != 0)
      sound = false;
  // Example: 1 component, 3 columns, each mapped direct to column 0. Only column 0 is used, which
  // is still sound, so all three become palette mappings of columns 0, 1 and 2.
  if (sound && components == 1 && std::find(used.begin(), used.end(), false) != used.end())
    for (int i = 0; i < boxes.columns; ++i)
      boxes.mapping[size_t(i)] = {boxes.mapping[size_t(i)].component, 1, OPJ_BYTE(i)};
  return sound;
}

OPJ_COLOR_SPACE colourSpaceOf(OPJ_UINT32 enumeration)
{
  switch (enumeration) {
  case 16: return OPJ_CLRSPC_SRGB;
  case 17: return OPJ_CLRSPC_GRAY;
  case 18: return OPJ_CLRSPC_SYCC;
  case 24: return OPJ_CLRSPC_EYCC;
  case 12: return OPJ_CLRSPC_CMYK;
  default: return OPJ_CLRSPC_UNKNOWN;
  }
}

}  // namespace

std::pair<qsizetype, qsizetype> FindJp2Box(const QByteArray& data, qsizetype begin, qsizetype end, const char* type)
{
  while (begin < end) {
    const auto box = boxAt(data, begin, end);
    // A malformed box ends the walk, so a box after it is never found.
    if (box.first < 0)
      break;
    if (isType(data, box.first, type))
      return box;
    begin = box.second;
  }
  return {-1, -1};
}

bool ReadJp2Channels(const QByteArray& data, const opj_image_t& header, Jp2Channels& out)
{
  ColourBoxes boxes;
  if (!readColourBoxes(data, boxes) || !coloursAreSound(boxes, header.numcomps))
    return false;
  out = Jp2Channels{};
  out.colourSpace = colourSpaceOf(boxes.enumeration);
  if (boxes.hasPalette && boxes.hasMapping) {
    // Each column's precision and sign go to its channel, the palette's or not.
    for (int i = 0; i < boxes.columns; ++i) {
      const Mapping& m = boxes.mapping[size_t(i)];
      // A direct channel still takes its column's precision and sign from the palette.
      out.channels.push_back(
        {m.component, m.type == 1 ? i : -1, boxes.precision[size_t(i)], boxes.isSigned[size_t(i)]});
    }
    out.paletteEntries = boxes.entries;
    out.paletteColumns = boxes.columns;
    out.palette = std::move(boxes.table);
  } else {
    out.channels = CodestreamChannels(header).channels;
  }
  // The definition in its order: a colour channel associated with another
  // colour swaps places with it, later entries following the swap.
  std::vector<Definition>& definition = boxes.definition;
  const size_t count = out.channels.size();
  // Example: with 3 channels, an entry for channel 0, type 0, association 3 swaps channels 0 and
  // 2. Later entries naming 0 then name 2, and those naming 2 name 0.
  for (size_t i = 0; i < definition.size(); ++i) {
    const OPJ_UINT16 channel = definition[i].channel, association = definition[i].association;
    // Entries naming a channel beyond the picture's, or an association beyond them, change
    // nothing.
    if (channel >= count)
      continue;
    if (association != 0 && association != kWholeImage) {
      const OPJ_UINT16 associated = OPJ_UINT16(association - 1);
      if (associated >= count)
        continue;
      if (channel != associated && definition[i].type == 0) {
        std::swap(out.channels[channel], out.channels[associated]);
        for (size_t j = i + 1; j < definition.size(); ++j) {
          if (definition[j].channel == channel)
            definition[j].channel = associated;
          else if (definition[j].channel == associated)
            definition[j].channel = channel;
        }
      }
    }
    // The type lands on whatever channel now sits at this index, after any swap above.
    out.channels[channel].type = definition[i].type;
  }
  // A definition marking every channel as colour leaves defined false, the same as having no
  // definition.
  out.defined = std::any_of(out.channels.begin(), out.channels.end(), [](const Jp2Channel& c) { return c.type != 0; });
  return true;
}

Jp2Channels CodestreamChannels(const opj_image_t& header)
{
  Jp2Channels out;
  out.colourSpace = header.color_space;
  for (OPJ_UINT32 i = 0; i < header.numcomps; ++i)
    out.channels.push_back({i, -1, header.comps[i].prec, header.comps[i].sgnd != 0});
  return out;
}
