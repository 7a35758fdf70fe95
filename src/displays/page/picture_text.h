// The adapter's picture as text, for the page's picture hook.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "adapter/vga.h"

// The bytes in base64 (RFC 4648, with = padding).
std::string Base64(const uint8_t* bytes, size_t size);

// The 64 000 shown pixel indices followed by the 256 DAC entries as 768 bytes (red, green,
// blue, 6 bits each), in base64.
std::string PictureText(const Vga& vga);
