#pragma once

#include <QByteArray>

#include <cstdint>
#include <span>

// Lossless JPEG 2000 coding through OpenJPEG, the one set-up of the .jp2
// writer and the icns element: one layer at rate 0, the reversible 5/3
// wavelet, 64 x 64 code-blocks, LRCP, one tile, no region of interest.

// 8-bit unsigned components taken from pixels of four bytes each.
struct Jpeg2000Pixels {
  const uint8_t* rows;  // the first byte of the top row
  int width;
  int height;
  qsizetype bytesPerLine;
  std::span<const int> componentBytes;  // the byte of a pixel that each component takes, at most four
};

struct Jpeg2000Coding {
  bool jp2File;          // a JP2 file with OpenJPEG's boxes; otherwise the bare codestream
  int resolutions;       // wavelet resolution levels; OpenJPEG refuses more than the smaller edge allows
  bool colourTransform;  // the reversible colour transform over the first three components
  bool lastIsOpacity;    // marks the last component as opacity (the JP2 file's channel definition)
  int threads;           // worker threads of the coder; the codestream is the same for any count
};

// Codes pixels into out, replacing its content. False on failure, out then
// holding no usable data.
bool EncodeLosslessJpeg2000(const Jpeg2000Pixels& pixels, const Jpeg2000Coding& coding, QByteArray& out);
