/*
 * Backs a Wayland buffer with anonymous memory mapped here and shared with the compositor; the
 * caller keeps the filled struct and passes it back to be resized or freed.
 */
#include "displays/wayland/shm_buffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

bool MakeShmBuffer(wl_shm* shm, int width, int height, const wl_buffer_listener* listener, void* data,
                   ShmBuffer* buffer) {
  FreeShmBuffer(buffer);
  // Four bytes a pixel: 320 x 240 takes 307200 bytes, in rows of 1280.
  const size_t bytes = static_cast<size_t>(width) * height * 4;
  const int fd = memfd_create("picture", MFD_CLOEXEC);
  if (fd < 0) return false;
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    close(fd);
    return false;
  }
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    close(fd);
    return false;
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(bytes));
  buffer->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_ARGB8888);
  wl_shm_pool_destroy(pool);
  // The mapping and the duplicate descriptor libwayland made for the compositor keep the memory
  // alive after this.
  close(fd);
  wl_buffer_add_listener(buffer->buffer, listener, data);
  buffer->pixels = static_cast<uint32_t*>(memory);
  buffer->bytes = bytes;
  buffer->width = width;
  buffer->height = height;
  return true;
}

void FreeShmBuffer(ShmBuffer* buffer) {
  if (buffer->buffer != nullptr) wl_buffer_destroy(buffer->buffer);
  if (buffer->pixels != nullptr) munmap(buffer->pixels, buffer->bytes);
  *buffer = {};
}
