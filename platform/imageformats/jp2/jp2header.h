#pragma once

#include <QByteArray>

#include <openjpeg.h>

#include <utility>
#include <vector>

// The boxes of a JP2 file, and the colour boxes of its header (colour space,
// palette, component mapping, channel definition) turned into
// the picture's channels, the way OpenJPEG applies them to a decoded image.

// The range [content, end) of the first box of the given type among the boxes
// in [begin, end) of data, or {-1, -1}. A box length of 1 is followed by a
// 64-bit length, 0 runs to end.
std::pair<qsizetype, qsizetype> FindJp2Box(const QByteArray& data, qsizetype begin, qsizetype end, const char* type);

// Where one channel of the picture takes its samples from.
struct Jp2Channel {
  OPJ_UINT32 component = 0;  // in the codestream
  int paletteColumn = -1;    // the palette column the samples index, or -1: the samples themselves
  OPJ_UINT32 precision = 8;  // bits of the channel's values
  bool isSigned = false;
  // As the channel definition gives it: 0 colour, 1 opacity, 2 premultiplied
  // opacity, others unspecified; 0 without a channel definition.
  OPJ_UINT16 type = 0;
};

struct Jp2Channels {
  std::vector<Jp2Channel> channels;  // in the picture's order
  OPJ_COLOR_SPACE colourSpace = OPJ_CLRSPC_UNKNOWN;
  bool defined = false;  // a channel definition gave the channels' types
  int paletteEntries = 0;
  int paletteColumns = 0;
  std::vector<OPJ_UINT32> palette;  // paletteEntries rows of paletteColumns values
};

// The channels of a JP2 file whose codestream header is header. False where
// the boxes contradict each other or the codestream's components, as OpenJPEG
// then refuses the file too.
bool ReadJp2Channels(const QByteArray& data, const opj_image_t& header, Jp2Channels& out);
// The channels of a bare codestream: its components as they are.
Jp2Channels CodestreamChannels(const opj_image_t& header);
