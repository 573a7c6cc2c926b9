#pragma once

#include <cstdint>

#include <sys/stat.h>

// Tells one file from another that has taken its name since, or from the
// same file rewritten in place: where it lives (device and inode), and its
// size and modification time. A default identity matches no file.
struct TFileIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = -1;
  int64_t ModifiedNs = 0;  // nanoseconds since the epoch

  bool operator==(const TFileIdentity&) const = default;
};

// The identity of the file status describes.
inline TFileIdentity FileIdentityOf(const struct stat& status)
{
  return {uint64_t(status.st_dev), uint64_t(status.st_ino), int64_t(status.st_size),
          int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}
