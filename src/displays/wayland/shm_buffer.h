// A shared-memory ARGB picture the compositor reads, and which it holds from the commit
// that attaches it until it releases it.
#pragma once

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>

struct ShmBuffer {
  wl_buffer* buffer = nullptr;
  uint32_t* pixels = nullptr;
  size_t bytes = 0;
  int width = 0, height = 0;
  bool busy = false;  // attached and not yet released
};

// Makes *buffer width x height, its release reported to listener with data; false when the
// memory could not be had (*buffer then empty).
bool MakeShmBuffer(wl_shm* shm, int width, int height, const wl_buffer_listener* listener, void* data,
                   ShmBuffer* buffer);

// Frees what *buffer holds; it is empty after.
void FreeShmBuffer(ShmBuffer* buffer);
