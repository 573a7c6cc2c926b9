#pragma once

#include <QByteArray>

#include <openjpeg.h>

#include <memory>

// OpenJPEG streams over memory, and owning handles for OpenJPEG objects.

// opj_stream_t and opj_codec_t are both void, hence one deleter each.
struct OpjStreamDeleter {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct OpjCodecDeleter {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct OpjImageDeleter {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
using OpjStream = std::unique_ptr<opj_stream_t, OpjStreamDeleter>;
using OpjCodec = std::unique_ptr<opj_codec_t, OpjCodecDeleter>;
using OpjImage = std::unique_ptr<opj_image_t, OpjImageDeleter>;

// A read stream over data, which must outlive it.
OpjStream OpenOpjReadStream(const QByteArray& data);
// A write stream that fills out (seeks back included); out must outlive it.
OpjStream OpenOpjWriteStream(QByteArray& out);
// Silences the codec's messages: nothing is printed or logged.
void SilenceOpjCodec(opj_codec_t* codec);
