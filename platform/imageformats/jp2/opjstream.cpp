/*
 * Adapts a QByteArray to OpenJPEG's stream callbacks. Each stream owns one heap Cursor holding
 * either the input bytes or the output buffer, plus a position. freeCursor deletes that Cursor
 * when the stream is destroyed. Reads report end of data once the position reaches the size.
 * Writes grow the buffer with zeros, so forward skips and seeks past its end leave zero bytes.
 */
#include "opjstream.h"

#include <algorithm>
#include <cstring>

namespace {

// A non-null buffer marks a write cursor; data and size serve only reading.
struct Cursor {
  QByteArray* buffer;  // the write target, or null when reading
  const char* data;    // the bytes read
  OPJ_UINT64 size;
  OPJ_UINT64 pos = 0;
};

OPJ_SIZE_T readBytes(void* out, OPJ_SIZE_T count, void* user)
{
  auto* c = static_cast<Cursor*>(user);
  if (c->pos >= c->size)
    return OPJ_SIZE_T(-1);  // end of data
  const OPJ_SIZE_T n = OPJ_SIZE_T(std::min<OPJ_UINT64>(count, c->size - c->pos));
  std::memcpy(out, c->data + c->pos, n);
  c->pos += n;
  return n;
}

OPJ_SIZE_T writeBytes(void* in, OPJ_SIZE_T count, void* user)
{
  auto* c = static_cast<Cursor*>(user);
  const OPJ_UINT64 end = c->pos + count;
  const qsizetype old = c->buffer->size();
  if (end > OPJ_UINT64(old)) {
    c->buffer->resize(qsizetype(end));
    // With a 10-byte buffer, pos 12 and count 4, end is 16: bytes 10 to 15 are zeroed, then 12 to
    // 15 are overwritten.
    std::memset(c->buffer->data() + old, 0, size_t(end - old));  // also fills any gap skipped over
  }
  std::memcpy(c->buffer->data() + c->pos, in, count);
  c->pos = end;
  return count;
}

OPJ_OFF_T skipBytes(OPJ_OFF_T count, void* user)
{
  auto* c = static_cast<Cursor*>(user);
  const OPJ_UINT64 limit = c->buffer ? OPJ_UINT64(c->buffer->size()) : c->size;
  if (count < 0) {
    // Backward skips stop at the start and report the distance actually moved.
    const OPJ_UINT64 back = std::min<OPJ_UINT64>(OPJ_UINT64(-count), c->pos);
    c->pos -= back;
    return -OPJ_OFF_T(back);
  }
  if (c->buffer) {  // skipping forward while writing leaves zero bytes behind
    c->pos += OPJ_UINT64(count);
    return count;
  }
  const OPJ_UINT64 ahead = std::min<OPJ_UINT64>(OPJ_UINT64(count), limit - std::min(limit, c->pos));
  c->pos += ahead;
  // Reading past the end reports -1 rather than a zero-length skip.
  return ahead == 0 && count > 0 ? OPJ_OFF_T(-1) : OPJ_OFF_T(ahead);
}

OPJ_BOOL seekTo(OPJ_OFF_T pos, void* user)
{
  auto* c = static_cast<Cursor*>(user);
  // While writing, a seek may pass the buffer's end; the next write fills the gap.
  if (pos < 0 || (!c->buffer && OPJ_UINT64(pos) > c->size))
    return OPJ_FALSE;
  c->pos = OPJ_UINT64(pos);
  return OPJ_TRUE;
}

void freeCursor(void* user)
{
  delete static_cast<Cursor*>(user);
}

void ignoreMessage(const char*, void*) {}

OpjStream openStream(Cursor* cursor, bool input)
{
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, input ? OPJ_TRUE : OPJ_FALSE);
  if (!stream) {
    // The stream never took the cursor, so it is freed here.
    delete cursor;
    return nullptr;
  }
  opj_stream_set_user_data(stream, cursor, freeCursor);
  if (input) {
    opj_stream_set_user_data_length(stream, cursor->size);
    opj_stream_set_read_function(stream, readBytes);
  } else {
    opj_stream_set_write_function(stream, writeBytes);
  }
  opj_stream_set_skip_function(stream, skipBytes);
  opj_stream_set_seek_function(stream, seekTo);
  return OpjStream(stream);
}

}  // namespace

OpjStream OpenOpjReadStream(const QByteArray& data)
{
  return openStream(new Cursor{nullptr, data.constData(), OPJ_UINT64(data.size())}, true);
}

OpjStream OpenOpjWriteStream(QByteArray& out)
{
  // The stream writes from position 0, so stale bytes must not remain after the encoded data.
  out.clear();
  return openStream(new Cursor{&out, nullptr, 0}, false);
}

void SilenceOpjCodec(opj_codec_t* codec)
{
  opj_set_info_handler(codec, ignoreMessage, nullptr);
  opj_set_warning_handler(codec, ignoreMessage, nullptr);
  opj_set_error_handler(codec, ignoreMessage, nullptr);
}
