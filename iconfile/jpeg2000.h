#pragma once

#include <QByteArray>

#include <cstdint>

class TpvBitmap;

// Appends a JP2 file of Bitmap to Stream: four 8-bit components, blue, green,
// red and alpha in this order, straight colour, coded losslessly (one layer at
// rate 0, reversible 5/3 wavelet, 6 resolution levels, 64 x 64 code-blocks,
// LRCP, one tile, no component transform); a channel definition maps them to
// sRGB's red, green, blue and opacity. Returns false, having appended
// nothing, when the encoding fails.
bool EncodeJpeg2000(const TpvBitmap& Bitmap, QByteArray& Stream);

// A component's entry in the channel definition box.
struct TChannelDescription {
  uint16_t Type;         // 0 colour, 1 opacity
  uint16_t Association;  // the sRGB colour (1 red, 2 green, 3 blue), 0 the whole image
};
// Components 0, 1, 2 are colours 3, 2, 1; component 3 is the image's opacity.
TChannelDescription ChannelAssociation(int Component);

// The "ic08" element of Bitmap stretched to 256 x 256 pixels: the header and
// the JP2 file. After a failed encoding the element is its header alone.
QByteArray EncodeIcns256(const TpvBitmap& Bitmap);

// The "ic08" element of Image at its own size.
QByteArray Jpeg2000Element(const TpvBitmap& Image);
